/*
 * Decoded audio goes through an effect chain into a queue, and GetFrameConvert cuts that queue
 * into encoder frames. SendFrameConvert stamps a frame and feeds the chain, rebuilding it first
 * when the input format changes; Collect moves finished samples from chain to queue. The queue has
 * the encoder's format and outlives chain rebuilds, so output runs on across them. Two counters
 * carry time: m_nextPts in input samples, m_outPts in output samples. InitConvert must come first
 * because it creates the queue, and Flush comes after the last frame so that the tail can be
 * fetched.
 */
#include "MCAudioConvertBase.h"

#include "AvHandles.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// Stands in when the encoder names no frame size, since the queue and the cutting both need a
// positive one.
constexpr int kDefaultFrameSize = 2048;

// The comparison gives 0 for equal, 1 for different and a negative code on error, so a layout that
// cannot be compared counts as changed.
bool SameLayout(const AVChannelLayout& a, const AVChannelLayout& b) { return av_channel_layout_compare(&a, &b) == 0; }

} // namespace

MCAudioFilter::MCAudioFilter() : linker(QAE::__gnrLinkerFfmpeg()) {}

MCAudioFilter::~MCAudioFilter()
{
    if (linker)
        QAE::__releaseLinker(&linker);
}

// An effect handed to the linker is not released here; without a linker nothing takes it, so it is
// released at once. The argument object is a per-entry copy, released at the end of each turn,
// whether or not an effect was created for the type.
int MCAudioFilter::AddEffects(EffectArgList& effects)
{
    for (const EffectArg& entry : effects) {
        IAEArg* args = QAE::__gnrArg();
        if (args)
            args->CopyFrom(entry.arg);
        if (QAE::IAEEffect* effect = QAE::__gnrEffect(entry.type)) {
            if (args)
                effect->GetArgSink()->SetArg(args);
            if (linker)
                linker->AddEffect(0, effect);
            else
                QAE::__releaseEffect(&effect);
        }
        QAE::__releaseArg(&args);
    }
    effects.clear();
    return 0;
}

int MCAudioFilter::Configure(int inFormat, int inChannels, int inRate, int outFormat, int outChannels, int outRate,
                             int64_t size)
{
    if (linker)
        linker->Configure(0, QAE::__FffmtToAefmt(inFormat), inChannels, inRate, QAE::__FffmtToAefmt(outFormat),
                          outChannels, outRate);
    frameSize = size;
    return 0;
}

int MCAudioFilter::SendFrame(const AVFrame* frame)
{
    return linker ? linker->SendFrame(0, frame) : AVERROR(EINVAL);
}

// Takes one frame straight from the chain, whereas the converter's Collect takes everything ready
// and leaves the cutting to its queue. Whatever `out` held is dropped first, even when no frame
// follows.
int MCAudioFilter::ReceiveFrame(AVFrame* out)
{
    if (!out)
        return AVERROR(EINVAL);
    av_frame_unref(out);
    if (!linker)
        return AVERROR_EOF;
    const int64_t waiting = linker->AvailableSamples();
    AVFramePtr taken;
    if (running) {
        // Exactly one frame waiting is not enough while running: with a frame size of 1024, 1024
        // samples give AVERROR(EAGAIN) and 1025 give a frame. Something is thus left for the
        // draining after Stop.
        if (waiting <= frameSize)
            return AVERROR(EAGAIN);
        taken.reset(linker->ReceiveFrame(int(frameSize), false));
    } else {
        if (waiting <= 0)
            return AVERROR_EOF;
        taken.reset(linker->ReceiveFrame(int(frameSize), true));
        // The stopped chain may have had fewer samples than asked for; the count is set to the
        // full size so that the padding belongs to the frame.
        if (taken)
            taken->nb_samples = int(frameSize);
    }
    if (!taken)
        return AVERROR(EIO);
    av_frame_move_ref(out, taken.get());
    return 0;
}

int MCAudioFilter::Start()
{
    running = 1;
    return linker && linker->Start(true) == 0 ? 0 : AVERROR(EIO);
}

int MCAudioFilter::Stop()
{
    running = 0;
    return linker && linker->Start(false) == 0 ? 0 : AVERROR(EIO);
}

MCAudioConvertBase::MCAudioConvertBase(const AudioConvertSettings& settings)
    : m_settings(settings), m_filter(std::make_shared<MCAudioFilter>())
{
}

MCAudioConvertBase::~MCAudioConvertBase()
{
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
    av_channel_layout_uninit(&m_inLayout);
    av_channel_layout_uninit(&m_outLayout);
}

// The result is negative whatever comes in: -1, 0 and positive values become AVERROR(EIO), while
// another negative code such as AVERROR(EINVAL) passes unchanged. Callers can therefore return it
// directly as their failure.
int MCAudioConvertBase::RecordChainError(const char* step, const MCAudioFilter* filter, int code)
{
    // The chain answers FFmpeg's code where it has one, else -1.
    code = code < 0 && code != -1 ? code : AVERROR(EIO);
    m_error.SetError(code, step);
    // The record keeps the engine's own text for the code; what the chain says
    // went wrong (a missing model, an argument out of range) is the developer's
    // clue and goes to the log.
    const char* text = filter && filter->linker ? filter->linker->GetLastError() : nullptr;
    // Without a linker, or when it has no text, the library-wide last error is used instead.
    if (!text || !*text)
        text = QAE::__lastError();
    av_log(nullptr, AV_LOG_ERROR, "%s: effect chain failed: %s\n", step, text && *text ? text : "no reason given");
    return code;
}

// May be called again for a new decoder: the input count is carried over, while the output queue
// is replaced and its timestamp restarted. The encoder's format must be known here, the decoder's
// need not be.
int MCAudioConvertBase::InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t firstPts)
{
    constexpr const char* kStep = "MCAudioConvertBase::InitConvert";
    if (!decoder || !encoder) {
        m_error.SetError(AVERROR(EINVAL), kStep);
        return AVERROR(EINVAL);
    }
    const int oldRate = m_inRate;
    m_inFormat = decoder->sample_fmt;
    av_channel_layout_uninit(&m_inLayout);
    av_channel_layout_copy(&m_inLayout, &decoder->ch_layout);
    m_inRate = decoder->sample_rate;
    // The count is in input samples, so it is rescaled to stay at the same moment: 44100 at 44100
    // Hz becomes 48000 at 48000 Hz. An unknown rate on either side leaves it alone.
    if (oldRate > 0 && m_inRate > 0)
        m_nextPts = av_rescale_q(m_nextPts, AVRational{1, oldRate}, AVRational{1, m_inRate});
    if (firstPts != -1)
        m_nextPts = firstPts;
    // A rate still unknown gives 1/1 rather than a zero denominator; Reconfigure sets the real
    // time base when the first frame arrives.
    m_timeBase = AVRational{1, std::max(m_inRate, 1)};

    m_outFormat = encoder->sample_fmt;
    av_channel_layout_uninit(&m_outLayout);
    av_channel_layout_copy(&m_outLayout, &encoder->ch_layout);
    m_outRate = encoder->sample_rate;
    m_frameSize = encoder->frame_size >= 1 ? encoder->frame_size : kDefaultFrameSize;
    const int caps = encoder->codec ? encoder->codec->capabilities : 0;
    // Decides how GetFrameConvert ends the stream: a short last frame is passed on if the encoder
    // has no fixed size or declares that it accepts one, otherwise it is padded.
    m_shortLastFrame = encoder->frame_size < 1 ||
                       (caps & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;

    if (m_outFormat < 0 || m_outLayout.nb_channels < 1 || m_outRate < 1) {
        m_error.SetError(AVERROR(EINVAL), kStep);
        return AVERROR(EINVAL);
    }
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
    // Two frames is only the starting capacity; the FIFO grows when a write needs more room.
    m_fifo = av_audio_fifo_alloc(AVSampleFormat(m_outFormat), m_outLayout.nb_channels, m_frameSize * 2);
    if (!m_fifo) {
        m_error.SetError(AVERROR(ENOMEM), kStep);
        return AVERROR(ENOMEM);
    }
    // Unset until Collect sees the first chain output, whose timestamp then becomes the start of
    // the output.
    m_outPts = AV_NOPTS_VALUE;
    // A decoder that learns its format only from the first frame leaves the
    // chain to be built when that frame arrives.
    if (m_inFormat < 0 || m_inLayout.nb_channels < 1 || m_inRate < 1)
        return 0;
    return ConfigureFilter(AudioConvertSettings(m_settings));
}

int MCAudioConvertBase::ConfigureFilter(const AudioConvertSettings& settings)
{
    auto filter = std::make_shared<MCAudioFilter>();
    // Stored before it is known to work, so on failure the broken chain replaces the old one.
    // Another holder of the old chain keeps it alive.
    m_filter = filter;
    if (!filter->linker) {
        m_error.SetError(AVERROR(ENOMEM), "MCAudioConvertBase::ConfigureFilter");
        return AVERROR(ENOMEM);
    }
    // AddEffects empties the list it is given, so it gets a copy; the settings must keep their
    // effects for the next rebuild.
    EffectArgList effects(settings.effects);
    filter->AddEffects(effects);
    filter->Configure(m_inFormat, m_inLayout.nb_channels, m_inRate, m_outFormat, m_outLayout.nb_channels, m_outRate,
                      m_frameSize);
    if (filter->Start() != 0)
        return RecordChainError("MCAudioConvertBase::ConfigureFilter", filter.get(), -1);
    return 0;
}

// Asks for exactly the number of samples available, without padding, so partial amounts simply add
// up in the queue. Nothing ready is success, not an error.
int MCAudioConvertBase::Collect(MCAudioFilter& filter, const char* step)
{
    if (!filter.linker || !m_fifo)
        return 0;
    const int ready = filter.linker->AvailableSamples();
    if (ready <= 0)
        return 0;
    const AVFramePtr out(filter.linker->ReceiveFrame(ready, false));
    if (!out)
        return RecordChainError(step, &filter, -1);
    // Only the first frame's timestamp counts; from then on GetFrameConvert advances the value by
    // the samples it hands out. A rebuilt chain thus cannot make the output jump, and a gap in the
    // input shows up in the output only if silence fills it.
    if (m_outPts == AV_NOPTS_VALUE)
        m_outPts = out->pts != AV_NOPTS_VALUE ? out->pts : 0;
    int ret = 0;
    // The FIFO copies by the format and channel count it was created with and cannot check the
    // frame's, so a mismatch has to be caught before the write.
    if (out->format != m_outFormat || out->ch_layout.nb_channels != m_outLayout.nb_channels)
        ret = AVERROR(EINVAL);
    else if (av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(out->extended_data), out->nb_samples) <
             out->nb_samples)
        ret = AVERROR(ENOMEM);
    if (ret < 0)
        m_error.SetError(ret, step);
    return ret;
}

// The order matters: Stop must precede Collect so that the chain gives up its tail, and both must
// precede ConfigureFilter, which replaces m_filter.
int MCAudioConvertBase::Reconfigure(const AVFrame* frame)
{
    constexpr const char* kStep = "MCAudioConvertBase::SendFrameConvert";
    // What the old chain still holds is drained first, so no audio is lost and
    // the output's timestamps run on across the change.
    if (m_filter && m_filter->running) {
        if (m_filter->Stop() == 0) {
            const int ret = Collect(*m_filter, kStep);
            if (ret < 0)
                return ret;
        }
    }
    const int oldRate = m_inRate;
    av_channel_layout_uninit(&m_inLayout);
    // A frame that names no channels is treated as mono.
    if (frame->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&m_inLayout, &frame->ch_layout);
    else
        av_channel_layout_default(&m_inLayout, 1);
    m_inFormat = frame->format;
    m_inRate = frame->sample_rate;
    // Keeps the moment when the rate changes: 96000 at 48000 Hz (two seconds) becomes 88200 at
    // 44100 Hz. SendFrameConvert has already refused rates of zero or less.
    if (oldRate > 0)
        m_nextPts = av_rescale_q(m_nextPts, AVRational{1, oldRate}, AVRational{1, m_inRate});
    m_timeBase = AVRational{1, m_inRate};
    return ConfigureFilter(AudioConvertSettings(m_settings));
}

int MCAudioConvertBase::Send(const AVFrame* frame, const char* step)
{
    // Audio the chain refuses would vanish from the output: the run fails.
    const int ret = m_filter ? m_filter->SendFrame(frame) : -1;
    return ret == 0 ? 0 : RecordChainError(step, m_filter.get(), ret);
}

// The caller's frame is changed: its time base is overwritten and its timestamp may be. The
// timestamp is not converted, so it must already count samples at the input rate.
int MCAudioConvertBase::SendFrameConvert(AVFrame* frame)
{
    constexpr const char* kStep = "MCAudioConvertBase::SendFrameConvert";
    if (!frame || frame->nb_samples <= 0 || frame->sample_rate <= 0)
        return AVERROR(EINVAL);  // refused: the machine moves on to the next frame
    const bool configured = m_filter && m_filter->running;
    if (!configured || !SameLayout(frame->ch_layout, m_inLayout) || frame->sample_rate != m_inRate ||
        frame->format != m_inFormat) {
        const int ret = Reconfigure(frame);
        if (ret < 0)
            return ret;
    }
    frame->time_base = m_timeBase;
    if (m_gapFill && frame->pts != AV_NOPTS_VALUE) {
        const int64_t gap = frame->pts - m_nextPts;
        // Only gaps above a tenth of a second are filled. At 48000 Hz with 48000 expected next, a
        // frame at 57600 gets 9600 samples of silence before it, while one at 52000 gets none and
        // is moved back to 48000 below.
        if (gap > 0 && gap > int64_t(0.1 * m_inRate) && int32_t(uint32_t(gap)) < INT32_MAX) {
            const int ret = SendSilence(int(gap));
            if (ret < 0)
                return ret;
        }
        // After silence this changes nothing; small gaps and overlaps are closed here by putting
        // the frame directly behind the previous one.
        frame->pts = m_nextPts;
    }
    if (frame->pts == AV_NOPTS_VALUE)
        frame->pts = m_nextPts;
    // With gap filling off, a frame's own timestamp resets the running count, so later frames
    // without one continue from there.
    m_nextPts = frame->pts + frame->nb_samples;
    return Send(frame, kStep);
}

int MCAudioConvertBase::SendSilence(int count)
{
    constexpr const char* kStep = "MCAudioConvertBase::SendSilence";
    if (count <= 0)
        return 0;
    const AVFramePtr owner(av_frame_alloc());
    AVFrame* silence = owner.get();
    int ret = silence ? 0 : AVERROR(ENOMEM);
    if (ret == 0) {
        silence->format = m_inFormat;
        silence->sample_rate = m_inRate;
        silence->nb_samples = count;
        ret = av_channel_layout_copy(&silence->ch_layout, &m_inLayout);
    }
    if (ret == 0)
        ret = av_frame_get_buffer(silence, 0);
    if (ret == 0) {
        // Silence depends on the sample format (unsigned 8-bit is centred on 0x80), so zeroing the
        // buffer would not do for all formats.
        av_samples_set_silence(silence->extended_data, 0, count, m_inLayout.nb_channels, AVSampleFormat(m_inFormat));
        silence->pts = m_nextPts;
        silence->time_base = m_timeBase;
        m_nextPts += count;
        ret = Send(silence, kStep);
    } else {
        m_error.SetError(ret, kStep);
    }
    return ret;
}

int MCAudioConvertBase::JoinFrames(AVFrame* first, AVFrame* second)
{
    if (!first || !second)
        return AVERROR(EINVAL);
    const int channels = first->ch_layout.nb_channels;
    const auto format = AVSampleFormat(first->format);
    if (first->sample_rate != second->sample_rate || channels != second->ch_layout.nb_channels ||
        first->format != second->format)
        return 0;
    const int total = first->nb_samples + second->nb_samples;
    // The second frame's count serves as the resampler's input rate, so it must be positive.
    if (second->nb_samples <= 0 || first->nb_samples < 0 || channels <= 0)
        return 0;

    // The second frame's count and the sum stand in for the two rates, so the
    // resampler stretches those samples over both frames.
    SwrContext* rawSwr = nullptr;
    // With 512 and 1024 samples the "rates" are 1024 in and 1536 out: the second frame's audio is
    // stretched by 1.5, its first 512 results going to `first` and the other 1024 to `second`.
    int ret = swr_alloc_set_opts2(&rawSwr, &first->ch_layout, format, total, &second->ch_layout, format,
                                  second->nb_samples, 0, nullptr);
    const SwrContextPtr swr(rawSwr);
    if (ret >= 0)
        ret = swr_init(swr.get());
    const AVFramePtr owner(ret >= 0 ? av_frame_alloc() : nullptr);
    AVFrame* joined = owner.get();
    if (ret >= 0 && !joined)
        ret = AVERROR(ENOMEM);
    if (ret >= 0) {
        joined->format = format;
        joined->sample_rate = first->sample_rate;
        joined->nb_samples = total;
        ret = av_channel_layout_copy(&joined->ch_layout, &first->ch_layout);
    }
    if (ret >= 0)
        ret = av_frame_get_buffer(joined, 0);
    // The resampler may deliver fewer samples than the total even after the flush; the rest is
    // then silence instead of uninitialised memory.
    if (ret >= 0)
        ret = av_samples_set_silence(joined->extended_data, 0, total, channels, format);
    // Both frames are overwritten at the end; if their buffers are shared, this gives them private
    // copies so that other holders see no change.
    if (ret >= 0)
        ret = av_frame_make_writable(first);
    if (ret >= 0)
        ret = av_frame_make_writable(second);
    int got = 0;
    if (ret >= 0)
        ret = got = swr_convert(swr.get(), joined->extended_data, total, const_cast<const uint8_t**>(second->extended_data),
                                second->nb_samples);
    if (ret >= 0 && got < total) {
        // What the resampler holds back comes out with the flush.
        uint8_t* rest[AV_NUM_DATA_POINTERS] = {};
        const int planes = av_sample_fmt_is_planar(format) ? channels : 1;
        // Bytes from one sample position to the next within a plane: interleaved 16-bit stereo
        // steps by 4, planar 16-bit by 2. The flush must continue directly behind the samples
        // already written.
        const int unit = av_get_bytes_per_sample(format) * (planes == 1 ? channels : 1);
        for (int p = 0; p < planes && p < AV_NUM_DATA_POINTERS; ++p)
            rest[p] = joined->extended_data[p] + ptrdiff_t(got) * unit;
        ret = swr_convert(swr.get(), rest, total - got, nullptr, 0);
    }
    if (ret >= 0) {
        const int planes = av_sample_fmt_is_planar(format) ? channels : 1;
        const size_t unit = size_t(av_get_bytes_per_sample(format)) * (planes == 1 ? channels : 1);
        const size_t head = unit * size_t(first->nb_samples);
        const size_t tail = unit * size_t(second->nb_samples);
        for (int p = 0; p < planes; ++p) {
            std::memcpy(first->extended_data[p], joined->extended_data[p], head);
            std::memcpy(second->extended_data[p], joined->extended_data[p] + head, tail);
        }
        // swr_convert leaves a sample count in ret, while callers expect 0 for success.
        ret = 0;
    }
    return ret;
}

// Adds the queue and the chain's available samples to the next output timestamp: 10240 with 500
// queued and 300 in the chain gives 11040. Before any output the start counts as 0.
int64_t MCAudioConvertBase::OutputEndPts() const
{
    int64_t waiting = m_fifo ? av_audio_fifo_size(m_fifo) : 0;
    if (m_filter && m_filter->linker)
        waiting += m_filter->linker->AvailableSamples();
    return (m_outPts != AV_NOPTS_VALUE ? m_outPts : 0) + waiting;
}

int MCAudioConvertBase::GetFrameConvert(AVFrame* frame)
{
    constexpr const char* kStep = "MCAudioConvertBase::GetFrameConvert";
    if (!frame)
        return AVERROR(EINVAL);
    av_frame_unref(frame);
    if (!m_fifo) {
        m_error.SetError(AVERROR(EINVAL), kStep);
        return AVERROR(EINVAL);
    }
    if (m_filter) {
        const int ret = Collect(*m_filter, kStep);
        if (ret < 0)
            return ret;
    }
    const int waiting = av_audio_fifo_size(m_fifo);
    const bool running = m_filter && m_filter->running;
    // One full frame is held back while running, so the end of the stream is cut only after Flush,
    // when it is known to be the end. Once stopped, repeated calls empty the queue down to
    // AVERROR_EOF.
    if (running && waiting <= m_frameSize)
        return AVERROR(EAGAIN);
    if (!running && waiting <= 0)
        return AVERROR_EOF;

    const int take = std::min(waiting, m_frameSize);
    // With 300 samples left and a frame size of 1024, the frame has 300 samples if the encoder
    // takes short ones, else 1024, of which 724 are silence.
    const int length = take < m_frameSize && !m_shortLastFrame ? m_frameSize : take;
    frame->format = m_outFormat;
    frame->sample_rate = m_outRate;
    frame->nb_samples = length;
    int ret = av_channel_layout_copy(&frame->ch_layout, &m_outLayout);
    if (ret == 0)
        ret = av_frame_get_buffer(frame, 0);
    if (ret == 0 && av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(frame->extended_data), take) < take)
        ret = AVERROR(EIO);
    if (ret < 0) {
        av_frame_unref(frame);
        m_error.SetError(ret, kStep);
        return ret;
    }
    if (length > take)  // an encoder with a fixed frame size gets the tail padded with silence
        av_samples_set_silence(frame->extended_data, take, length - take, m_outLayout.nb_channels,
                               AVSampleFormat(m_outFormat));
    // Set whenever samples are queued, because Collect sets it before writing and InitConvert
    // resets it only together with a new queue. Padding counts in the advance below.
    frame->pts = m_outPts;
    frame->time_base = AVRational{1, m_outRate};
    m_outPts += length;
    return 0;
}

// Calling it twice does no harm. A frame sent afterwards finds the chain stopped, which makes
// SendFrameConvert build a new one.
int MCAudioConvertBase::Flush()
{
    if (!m_filter || !m_filter->running)
        return 0;  // nothing was ever configured, or it is already draining
    const int ret = m_filter->Stop();
    return ret == 0 ? 0 : RecordChainError("MCAudioConvertBase::Flush", m_filter.get(), ret);
}
