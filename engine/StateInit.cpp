// The initial state: opens input and output, decides copy or re-encode per
// stream, creates decoders, encoders, bitstream filters and converters, writes
// the output header.
//
// Section index
//   1. StateInit::StateHandle
//   2. OpenStreams and its rules (display size, copy rule, parameter copy)
//   3. ApplyAmvAudioFrameSize
//   4. CreateConverters and BuildConvertSettings
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ConvertStates.h"
#include "MCCodecCaps.h"
#include "MCImageConvertBase.h"
#include "OutputStreamParams.h"

extern "C" {
#include <libavutil/display.h>
}

namespace {

// Output streams are added in this order, so it also fixes their indexes in the output. A slot
// without a usable stream is passed over: with no video, audio becomes output stream 0.
constexpr int kSetupSlots[] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE};

// av_dict_free wants the address of a pointer so that it can clear it. The deleter receives the
// pointer by value, and the address of that local copy is enough.
struct DictFree {
    void operator()(AVDictionary* d) const noexcept { av_dict_free(&d); }
};

// A copied stream never passes the converter, so a single changed edit rules the copy out. The
// comparison is exact: contrast 1.01 already forces a re-encode. For cropLeft the mark for no crop
// is -1, since 0 is a real left edge. displayRotation is not tested, because OpenStreams carries
// the stream's own turn over as side data.
bool PictureEditsNeutral(const StreamSetupSettings& s)
{
    return s.speed == 1.0 && s.contrast == 1.0 && s.brightness == 0.0 && s.saturation == 1.0 &&
           s.redBalance == 0.0 && s.greenBalance == 0.0 && s.blueBalance == 0.0 && s.cropLeft == -1 &&
           s.rotation == 0 && s.subtitleFile.empty() && s.subtitleSource.empty() &&
           s.filterOptions.labelBalance.empty();
}

// Speed is tested here as well as for the picture, so a speed change takes both streams out of the
// copy path and they stay in step.
bool AudioEditsNeutral(const StreamSetupSettings& s)
{
    return s.mixFile.empty() && s.volume == 1.0 && s.speed == 1.0 && s.effects.empty();
}

// The rate gets inverted in CopyRule, so a zero or negative part must not get through. An unknown
// rate of 0/1 becomes 25/1.
AVRational SafeRate(AVRational rate)
{
    return rate.num > 0 && rate.den > 0 ? rate : AVRational{25, 1};
}

// Decides whether packets can go to the muxer unchanged. The output parameters must ask for what
// the input already has, and no edit may be pending. Only the fields named below count; a
// different bit rate alone does not prevent a copy.
bool CopyRule(const AVCodecParameters* out, AVRational outTb, const AVStream* in, AVRational rate,
              const StreamSetupSettings& s)
{
    const AVCodecParameters* ip = in->codecpar;
    if (out->codec_id != ip->codec_id)
        return false;
    // The output time base must equal one frame of the input. At 30000/1001 frames per second that
    // is 1001/30000; an output set to 1/25 means new timing and therefore a re-encode.
    if (out->codec_type == AVMEDIA_TYPE_VIDEO)
        return out->width == ip->width && out->height == ip->height && av_cmp_q(outTb, av_inv_q(rate)) == 0 &&
               PictureEditsNeutral(s);
    // av_channel_layout_compare returns 0 for equal layouts, a positive value for different ones
    // and a negative one on error, so an invalid layout also leads to a re-encode.
    if (out->codec_type == AVMEDIA_TYPE_AUDIO)
        return out->sample_rate == ip->sample_rate && av_channel_layout_compare(&out->ch_layout, &ip->ch_layout) == 0 &&
               out->ch_layout.nb_channels == ip->ch_layout.nb_channels && AudioEditsNeutral(s);
    // Subtitles and other kinds are never copied; they go through a decoder and an encoder.
    return false;
}

// The effect chain takes 1 kHz to 768 kHz and 1 to 32 channels. A header
// outside that range describes no recording anyone made: the file is damaged.
constexpr int kLowestHeaderRate = 1000;
constexpr int kHighestHeaderRate = 768000;
constexpr int kMostHeaderChannels = 32;

// Why an audio header's sample rate and channel count cannot be converted, or
// empty when they can.
std::string AudioHeaderFault(int rate, int channels)
{
    // Both limits are inclusive, so 1000 Hz and 768000 Hz pass. The rate is judged first: when
    // rate and channel count are both out of range, the message names the rate only.
    if (rate < kLowestHeaderRate || rate > kHighestHeaderRate)
        return "文件头中的采样率(" + std::to_string(rate) + " Hz)不合理，文件可能已损坏";
    if (channels < 1 || channels > kMostHeaderChannels)
        return "文件头中的声道数(" + std::to_string(channels) + ")不合理，文件可能已损坏";
    return std::string();
}

// The picture's display size, turned by the edits' and the stream's rotation.
void DisplaySize(const AVCodecParameters* in, double degrees, int32_t& width, int32_t& height)
{
    const int w = in->width, h = in->height;
    AVRational sar = in->sample_aspect_ratio;
    // An unset aspect ratio (0/1) would reduce the width to nothing, so such pixels count as
    // square.
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    // The height is kept and the width is stretched to square pixels. For 720x576 with 16:15
    // pixels the display ratio is 4/3 and dw is 576 * 4 / 3 = 768.
    const AVRational dar = av_mul_q(AVRational{w, h}, sar);
    const int64_t dw = dar.den ? int64_t(h) * dar.num / dar.den : w;
    const double angle = degrees * M_PI / 180.0;
    const double c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
    // This is the bounding box of the turned picture. 768x576 at 90 degrees gives 576x768, and at
    // 45 degrees both sides are 950 after truncation. The absolute values keep the sizes positive
    // at 180 and 270 degrees.
    width = int32_t(c * double(dw) + s * double(h));
    height = int32_t(c * double(h) + s * double(dw));
}

} // namespace

// ---------------------------------------------------------------------------
// 1. StateInit::StateHandle
// ---------------------------------------------------------------------------

int StateInit::StateHandle(ConvertStateMachine& m)
{
    m.m_muxer = std::make_unique<MCMuxerBase>();
    m.UseDeMuxer(std::make_unique<MCDeMuxerBase>());
    // One settings object serves the whole setup: OpenStreams adds the stream's rotation and a
    // subtitle source to it, and CreateConverters builds the filters from the result.
    StreamSetupSettings settings(m.m_options.edits);
    int ret = m.OpenStreams(settings);
    if (ret == 0)
        ret = AddOwnStreams(m);
    if (ret == 0) {
        // The order matters. The AMV frame size has to be in the stream parameters before the
        // header is written. The converters come after it because writing a header may change a
        // stream's time base, which the bitstream filter takes over.
        m.ApplyAmvAudioFrameSize();
        ret = m.m_muxer->WriteHead(nullptr);
        if (ret != 0)
            m.SetFailedRecord(&m.m_muxer->m_error);
        else
            ret = m.CreateConverters(settings);
    }
    if (!m.m_frame)
        m.m_frame = av_frame_alloc();
    if (!m.m_frame && ret >= 0) {
        ret = AVERROR(ENOMEM);
        m.SetFallbackError(ret, "StateInit::StateHandle");
    }
    // Some failures arrive with a component's record only, such as a decoder that does not open in
    // OpenStreams. StateError uses the fallback when no record is filled.
    if (ret < 0)
        m.SetFallbackError(ret, "StateInit::StateHandle");
    m_next = ret < 0 ? kStateError : kStateDeMux;
    return ret;
}

// ---------------------------------------------------------------------------
// 2. OpenStreams
// ---------------------------------------------------------------------------

int ConvertStateMachine::OpenStreams(StreamSetupSettings& settings)
{
    // Fills the per-slot arrays, which are indexed by AVMediaType. A slot whose output stream
    // stays null is left out of the run, and the checks after the loop decide whether the run can
    // go on without it. Returns 0 or an error code.
    constexpr const char* kStep = "ConvertStateMachine::OpenStreams";
    int ret = m_demuxer->InitDeMuxer(m_inputPath.c_str(), nullptr);
    if (ret != 0) {
        SetFailedRecord(&m_demuxer->m_error);
        SetFallbackError(ret, kStep);
        return ret;
    }
    ret = m_muxer->InitOutputFmt(m_outputPath.c_str(), m_options.muxerName.empty() ? nullptr : m_options.muxerName.c_str());
    if (ret != 0) {
        SetFailedRecord(&m_muxer->m_error);
        SetFallbackError(ret, kStep);
        return ret;
    }
    // A value of 0 is AV_CODEC_ID_NONE: the container has no codec for that kind, and the loop
    // below then skips the stream.
    int defaults[4] = {0, 0, 0, 0};  // video, audio, text subtitle, bitmap subtitle
    m_muxer->GetDefaultCodecs(&defaults[0], &defaults[1], &defaults[2], &defaults[3]);

    AVFormatContext* ic = m_demuxer->FormatContext();
    AVFormatContext* oc = m_muxer->FormatContext();
    // A kind the demuxer did not find has a negative index and becomes a null stream.
    auto pick = [&](int index) { return index >= 0 && unsigned(index) < ic->nb_streams ? ic->streams[index] : nullptr; };
    m_inputStreams[AVMEDIA_TYPE_VIDEO] = pick(m_demuxer->m_videoIndex);
    m_inputStreams[AVMEDIA_TYPE_AUDIO] = pick(m_demuxer->m_audioIndex);
    m_inputStreams[AVMEDIA_TYPE_SUBTITLE] = pick(m_demuxer->m_subtitleIndex);

    int subtitleCodec = 0;
    if (const AVStream* sub = m_inputStreams[AVMEDIA_TYPE_SUBTITLE]; sub && m_options.keepSubtitles) {
        const AVCodecDescriptor* d = avcodec_descriptor_get(sub->codecpar->codec_id);
        // A codec without a descriptor is treated like a bitmap subtitle.
        subtitleCodec = d && (d->props & AV_CODEC_PROP_TEXT_SUB) ? defaults[2] : defaults[3];
        if (settings.rotation != 0 || settings.cropLeft != -1) {
            // A turned or cropped picture takes its subtitles burnt in.
            subtitleCodec = 0;
            settings.subtitleSource = m_inputPath;
        }
    }
    // The starting point for the run's offset; each stream that gets an output can only lower it
    // further down.
    if (ic->start_time != AV_NOPTS_VALUE)
        m_startOffset = ic->start_time;

    const bool globalHeader = oc->oformat && (oc->oformat->flags & AVFMT_GLOBALHEADER);
    int audioSkipCode = 0;  // why an audio stream the job wants was left out
    for (const int type : kSetupSlots) {
        AVStream* ist = m_inputStreams[type];
        const int codec = type == AVMEDIA_TYPE_VIDEO ? defaults[0] : type == AVMEDIA_TYPE_AUDIO ? defaults[1] : subtitleCodec;
        const bool keep = type == AVMEDIA_TYPE_VIDEO ? m_options.keepVideo
                        : type == AVMEDIA_TYPE_AUDIO ? m_options.keepAudio
                                                     : m_options.keepSubtitles;
        if (!ist || codec == 0 || !keep)
            continue;
        if (type == AVMEDIA_TYPE_VIDEO) {
            const AVRational guessed = av_guess_frame_rate(ic, ist, nullptr);
            // Below one frame per second, for example 1/2, or with an unknown rate of 0/1,
            // timestamps are left as read. The switch holds for the whole run: StateDeMux then
            // skips both the offset and the discontinuity fix, for audio too.
            if (guessed.num < guessed.den)
                m_options.rebaseTimestamps = 0;
        }
        // A stream that may be copied needs no decoder. Any other is tried on a throwaway decoder
        // first, and one that does not open is left out instead of ending the run. For audio the
        // error code is kept, because the checks after the loop may have to report it.
        if (!(m_options.allowStreamCopy && int(ist->codecpar->codec_id) == m_options.codecIds[type])) {
            MCDeCoderBase probe;
            const int decodable = probe.InitDeCoder(ist->codecpar, ist->time_base, nullptr);
            if (decodable != 0) {
                if (type == AVMEDIA_TYPE_AUDIO)
                    audioSkipCode = decodable;
                continue;
            }
        }
        if (type == AVMEDIA_TYPE_VIDEO) {
            if (ist->codecpar->width == 0 || ist->codecpar->height == 0)
                continue;
            settings.displayRotation = int32_t(std::lround(GetStreamRotation(ist)));
            // If either side is missing, both are replaced. The edit's rotation and the stream's
            // are added: a 1920x1080 picture with a 90 degree display turn gives 1080x1920, while
            // an edit of 90 and a stream turn of -90 cancel out.
            if (m_options.width < 1 || m_options.height < 1)
                DisplaySize(ist->codecpar, double(settings.rotation) + settings.displayRotation, m_options.width,
                            m_options.height);
        }
        AVCodecParameters* rawPar = nullptr;
        AVDictionary* rawOpts = nullptr;
        AVRational timeBase{0, 1};
        ret = SetupOutputStreamParams(m_options, codec, ist, &rawPar, &rawOpts, &timeBase);
        // Both results are owned from here on, ahead of the error check, so that every way out of
        // this pass frees them.
        std::unique_ptr<AVDictionary, DictFree> opts(rawOpts);
        std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)> par(
            rawPar, [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
        if (ret != 0) {
            SetFallbackError(ret, "SetupOutputStreamParams");
            return ret;
        }
        const int index = m_muxer->AddStream(par.get(), &timeBase);
        if (index < 0)
            break;  // the streams set up so far are written
        const AVRational rate = SafeRate(SanitizeFrameRate(ist, av_guess_frame_rate(nullptr, ist, nullptr)));
        // CopyRule reads the settings, so the subtitle source and rotation must be final by now.
        // The flag later steers StateDeMux, StateFlush and CreateConverters.
        m_copyFlags[type] = m_options.allowStreamCopy && CopyRule(par.get(), timeBase, ist, rate, settings) ? 1 : 0;
        AVStream* ost = oc->streams[index];
        m_outputStreams[type] = ost;
        const bool annexBCodec = ist->codecpar->codec_id == AV_CODEC_ID_H264 || ist->codecpar->codec_id == AV_CODEC_ID_HEVC;
        // A plain copy needs parameters only. H.264 and HEVC bound for a container without global
        // headers, such as MPEG-TS, need start codes in the packets: they take the other branch
        // although the flag stays 1, and CreateConverters adds the bitstream filter.
        if (m_copyFlags[type] && (globalHeader || !annexBCodec)) {
            ret = CopyInputToStream(ist, ost, timeBase);
            if (ret != 0) {
                SetFallbackError(ret, kStep);
                return ret;
            }
        } else {
            m_decoders[type] = std::make_unique<MCDeCoderBase>();
            AVDictionary* decOpts = nullptr;
            if (type == AVMEDIA_TYPE_VIDEO)
                av_dict_set(&decOpts, "threads", "auto", 0);  // pictures decode on every core
            ret = m_decoders[type]->InitDeCoder(ist->codecpar, ist->time_base, &decOpts);
            av_dict_free(&decOpts);
            if (ret != 0) {
                SetFailedRecord(&m_decoders[type]->m_error);
                return ret;
            }
            // Must come before InitEnCoder, which is given this decoder context.
            if (type == AVMEDIA_TYPE_VIDEO)
                m_decoders[type]->CodecContext()->framerate = rate;
            // The copy flag is asked first, so the hardware option has no effect on a copied
            // stream.
            if (m_copyFlags[type])
                m_encoders[type] = std::make_unique<MCEnCoderStreamCopy>();
            else if (m_options.useHardwareEncoders)
                m_encoders[type] = std::make_unique<MCEnCoderHw>();
            else
                m_encoders[type] = std::make_unique<MCEnCoderBase>();
            // Ownership leaves the smart pointer here because av_dict_set and InitEnCoder may
            // replace the dictionary behind the pointer they get. The av_dict_free below releases
            // whatever is left.
            AVDictionary* encOpts = opts.release();
            if (globalHeader)
                av_dict_set(&encOpts, "flags", "+global_header", AV_DICT_APPEND);
            ret = m_encoders[type]->InitEnCoder(par.get(), timeBase, &encOpts, m_decoders[type]->CodecContext());
            av_dict_free(&encOpts);
            if (ret != 0) {
                SetFailedRecord(&m_encoders[type]->m_error);
                SetFallbackError(ret, "MCEnCoderBase::InitEnCoder");
                return ret;
            }
            CopyEncoderToStream(ost, m_encoders[type]->CodecContext());
        }
        // AV_NOPTS_VALUE is a huge negative number and would win the minimum below. Counting as 0,
        // such a stream pulls a positive offset down to 0.
        if (ist->start_time == AV_NOPTS_VALUE)
            ist->start_time = 0;
        // The earliest start wins, so no stream is moved below zero. With a container start of
        // 1.40 s and audio starting at 1.38 s the offset is 1380000, which StateDeMux subtracts
        // from every stream alike.
        m_startOffset = std::min(m_startOffset, av_rescale_q(ist->start_time, ist->time_base, AV_TIME_BASE_Q));
    }

    // A run that would write nothing, or no audio although the job asks for it
    // and the container takes it, fails here instead of "succeeding" emptily.
    bool any = false;
    for (AVStream* s : m_outputStreams)
        any = any || s;
    // The demuxer does not choose an audio stream whose header lacks a rate or
    // a channel count: the first one the file declares then stands for it.
    const AVStream* audioIn = m_inputStreams[AVMEDIA_TYPE_AUDIO];
    for (unsigned i = 0; !audioIn && i < ic->nb_streams; ++i)
        if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audioIn = ic->streams[i];
    // The header is judged if nothing at all was set up, or if wanted audio is missing. 48000 Hz
    // with 0 channels ends here with the channel message; plausible values fall through to the
    // general errors below.
    if (audioIn && !m_outputStreams[AVMEDIA_TYPE_AUDIO] && (!any || (m_options.keepAudio && defaults[1] != 0))) {
        // An audio stream left out for its header's values is the file's fault.
        const std::string fault = AudioHeaderFault(audioIn->codecpar->sample_rate, audioIn->codecpar->ch_layout.nb_channels);
        if (!fault.empty()) {
            SetInputFault(AVERROR_INVALIDDATA, kStep, fault);
            return AVERROR_INVALIDDATA;
        }
    }
    if (!any) {
        SetFallbackError(AVERROR_STREAM_NOT_FOUND, kStep);
        return AVERROR_STREAM_NOT_FOUND;
    }
    if (m_options.keepAudio && m_inputStreams[AVMEDIA_TYPE_AUDIO] && defaults[1] != 0 &&
        !m_outputStreams[AVMEDIA_TYPE_AUDIO]) {
        // The code from the trial decoder says most. Without one, for example when AddStream
        // refused the stream, the generic code is used.
        ret = audioSkipCode < 0 ? audioSkipCode : AVERROR_STREAM_NOT_FOUND;
        SetFallbackError(ret, kStep);
        return ret;
    }

    AVStream* iv = m_inputStreams[AVMEDIA_TYPE_VIDEO];
    AVStream* ov = m_outputStreams[AVMEDIA_TYPE_VIDEO];
    // Copied pictures are not turned, so players still need the input's display matrix. A
    // re-encoded picture gets its rotation through the filter settings instead. If the side data
    // cannot be allocated, the run goes on without it.
    if (iv && ov && m_copyFlags[AVMEDIA_TYPE_VIDEO]) {
        size_t size = 0;
        if (const uint8_t* matrix = av_stream_get_side_data(iv, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
            if (uint8_t* dst = av_stream_new_side_data(ov, AV_PKT_DATA_DISPLAYMATRIX, size))
                std::memcpy(dst, matrix, size);
        }
    }
    // Runs before StateInit::StateHandle writes the header.
    ret = ApplyOutputMetadata(m_options, *m_demuxer, *m_muxer);
    if (ret != 0)
        SetFallbackError(ret, "ApplyOutputMetadata");
    return ret;
}

// ---------------------------------------------------------------------------
// 3. ApplyAmvAudioFrameSize
// ---------------------------------------------------------------------------

int ConvertStateMachine::ApplyAmvAudioFrameSize()
{
    AVFormatContext* oc = m_muxer ? m_muxer->FormatContext() : nullptr;
    AVStream* audio = m_outputStreams[AVMEDIA_TYPE_AUDIO];
    AVStream* video = m_outputStreams[AVMEDIA_TYPE_VIDEO];
    if (!oc || !oc->oformat || std::strcmp(oc->oformat->name, "amv") != 0 || !audio || !video)
        return 0;
    // One audio frame is made to last one video tick. With a time base of 1/16 and 22050 Hz a tick
    // is 62500 us, which gives 1378 samples and a block_align of 1379 / 2 + 8 = 697.
    const int64_t tickUs = av_rescale(1000000, video->time_base.num, video->time_base.den);
    const int samples = int(av_rescale(audio->codecpar->sample_rate, tickUs, 1000000));
    audio->codecpar->frame_size = samples;
    audio->codecpar->block_align = (samples + 1) / 2 + 8;
    // The encoder must use the same sizes as the stream parameters. A plainly copied audio stream
    // has no encoder, hence the test.
    if (auto& enc = m_encoders[AVMEDIA_TYPE_AUDIO]; enc && enc->CodecContext()) {
        enc->CodecContext()->frame_size = samples;
        enc->CodecContext()->block_align = (samples + 1) / 2 + 8;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// 4. CreateConverters and BuildConvertSettings
// ---------------------------------------------------------------------------

int ConvertStateMachine::CreateConverters(StreamSetupSettings& settings)
{
    constexpr const char* kStep = "ConvertStateMachine::CreateConverters";
    AVFormatContext* oc = m_muxer->FormatContext();
    const bool globalHeader = oc->oformat && (oc->oformat->flags & AVFMT_GLOBALHEADER);

    AudioConvertSettings audio;
    VideoFilterSettings video;
    StreamEditOptions::BuildConvertSettings(settings, audio, video);

    if (AVStream* ov = m_outputStreams[AVMEDIA_TYPE_VIDEO]) {
        // Subtitles that the output cannot carry are burnt into the picture.
        const AVStream* subIn = m_inputStreams[AVMEDIA_TYPE_SUBTITLE];
        // Looks at the output stream that was really created, so it also covers subtitles skipped
        // or refused in OpenStreams. The input file itself is the source to draw from, which needs
        // a decoder for its subtitle codec.
        if (subIn && !m_outputStreams[AVMEDIA_TYPE_SUBTITLE] && m_options.keepSubtitles &&
            avcodec_find_decoder(subIn->codecpar->codec_id))
            video.subtitleSource = m_inputPath;
        if (!m_copyFlags[AVMEDIA_TYPE_VIDEO]) {
            const AVCodecContext* enc = m_encoders[AVMEDIA_TYPE_VIDEO]->CodecContext();
            auto converter = std::make_unique<MCImageConvertBase>(video);
            // BuildConvertSettings knows nothing of the encoder and leaves the palette off, so it
            // is decided here, before InitConvert and while the concrete converter type is at
            // hand.
            converter->SetUsePalette(enc->codec_id == AV_CODEC_ID_GIF && enc->pix_fmt == AV_PIX_FMT_PAL8);
            m_imageConverter = std::move(converter);
            const int ret = m_imageConverter->InitConvert(m_decoders[AVMEDIA_TYPE_VIDEO]->CodecContext(), enc, -1);
            if (ret != 0) {
                SetFailedRecord(&m_imageConverter->m_error);
                return ret;
            }
        } else if (!globalHeader) {
            const AVCodecID id = m_inputStreams[AVMEDIA_TYPE_VIDEO]->codecpar->codec_id;
            // For other codecs the name stays null, no filter is set up and the packets are copied
            // unchanged.
            const char* name = id == AV_CODEC_ID_H264 ? "h264_mp4toannexb" : id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb" : nullptr;
            if (const AVBitStreamFilter* filter = name ? av_bsf_get_by_name(name) : nullptr) {
                AVBSFContext* raw = nullptr;
                int ret = av_bsf_alloc(filter, &raw);
                // The slot takes ownership before the result is checked, so a failure in a later
                // step does not leak the context; raw stays usable as a plain pointer.
                m_bsfs[AVMEDIA_TYPE_VIDEO].reset(raw);
                if (ret >= 0)
                    ret = avcodec_parameters_copy(raw->par_in, m_inputStreams[AVMEDIA_TYPE_VIDEO]->codecpar);
                if (ret >= 0)
                    ret = avcodec_parameters_copy(raw->par_out, ov->codecpar);
                if (ret >= 0) {
                    // StateDeMux has already rescaled copied packets to the output stream's time
                    // base, so the filter works in that base on both sides. av_bsf_init needs the
                    // parameters and the input time base set beforehand.
                    raw->time_base_in = ov->time_base;
                    raw->time_base_out = ov->time_base;
                    ret = av_bsf_init(raw);
                }
                if (ret < 0) {
                    SetFallbackError(ret, kStep);
                    return ret;
                }
            }
        }
    }
    if (m_outputStreams[AVMEDIA_TYPE_AUDIO] && !m_copyFlags[AVMEDIA_TYPE_AUDIO]) {
        // Values the decoder learns only from the first frame (0 until then)
        // are not judged here.
        const AVCodecContext* dec = m_decoders[AVMEDIA_TYPE_AUDIO]->CodecContext();
        const bool known = dec->sample_rate > 0 && dec->ch_layout.nb_channels > 0;
        // OpenStreams judges the header only for audio that was left out. This check covers audio
        // whose decoder did open, using the decoder's own values.
        const std::string fault = known ? AudioHeaderFault(dec->sample_rate, dec->ch_layout.nb_channels) : std::string();
        if (!fault.empty()) {
            SetInputFault(AVERROR_INVALIDDATA, kStep, fault);
            return AVERROR_INVALIDDATA;
        }
        m_audioConverter = std::make_unique<MCAudioConvertBase>(audio);
        const int ret = m_audioConverter->InitConvert(m_decoders[AVMEDIA_TYPE_AUDIO]->CodecContext(),
                                                      m_encoders[AVMEDIA_TYPE_AUDIO]->CodecContext(), -1);
        if (ret != 0) {
            SetFailedRecord(&m_audioConverter->m_error);
            return ret;
        }
    }
    return 0;
}

namespace {

// An effect entry made from a temporary argument set; the entry gets its own
// copy, and the temporary is released here.
template <typename Fill>
void AppendEffect(EffectArgList& list, AEEffectType type, Fill fill)
{
    IAEArg* args = QAE::__gnrArg();
    // Without an argument set the effect is left out silently; no error reaches the caller.
    if (!args)
        return;
    fill(*args);
    IAEArg* copy = QAE::__gnrArg();
    // The list entry takes over the copy. The temporary set is released below whether or not the
    // copy could be made.
    if (copy) {
        copy->CopyFrom(args);
        list.emplace_back(type, copy);
    }
    QAE::__releaseArg(&args);
}

} // namespace

void StreamEditOptions::BuildConvertSettings(const StreamSetupSettings& settings, AudioConvertSettings& audio,
                                             VideoFilterSettings& video)
{
    // Copies just the PictureEdits part that both types share; the fields outside it are set one
    // by one.
    static_cast<PictureEdits&>(video) = static_cast<const PictureEdits&>(settings);
    video.displayRotation = settings.displayRotation;
    video.userChain = settings.filterOptions;
    video.usePalette = 0;
    video.subtitleSource = settings.subtitleSource;

    audio.mixFile = settings.mixFile;
    audio.speed = settings.speed;
    audio.mixStart = settings.mixStart;
    audio.mixEnd = settings.mixEnd;
    audio.volume = settings.volume;
    // The job's own effects come first in the list; speed, volume and mixing are appended after
    // them, and a ratio of exactly 1.0 adds no entry.
    audio.effects = settings.effects;
    if (settings.speed != 1.0)
        AppendEffect(audio.effects, QAE::AE_EFFECT_SPEED,
                     [&](IAEArg& a) { a.SetFloat(QAE::kArgSpeedRatio, float(settings.speed)); });
    if (settings.volume != 1.0)
        AppendEffect(audio.effects, QAE::AE_EFFECT_VOLUME,
                     [&](IAEArg& a) { a.SetFloat(QAE::kArgVolumeRatio, float(settings.volume)); });
    // Mixing is also carried by an entry of the volume type, told apart by its arguments. With
    // volume 2.0 and a mix file the list gets two volume entries. The range is passed as start and
    // length, not as start and end.
    if (!settings.mixFile.empty())
        AppendEffect(audio.effects, QAE::AE_EFFECT_VOLUME, [&](IAEArg& a) {
            a.SetBool("mix_repeat", true);
            a.SetString(QAE::kArgMixFileName, settings.mixFile.c_str());
            a.SetInt64(QAE::kArgMixStart, settings.mixStart);
            a.SetInt64(QAE::kArgMixLength, settings.MixLength());
        });
}
