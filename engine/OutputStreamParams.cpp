/*
 * Derives one output stream's codec parameters, encoder options and time base from the job
 * settings and the matching input stream. SetupOutputStreamParams picks and checks the codec, then
 * branches by media type; the helpers write into the parameters it allocated and the dictionary it
 * was given. The codec id has to be in place before the helpers run, because quality and bit rate
 * depend on it. Streams that are copied go through CopyInputToStream instead, and
 * ApplyOutputMetadata works on both containers once their streams exist.
 */
#include "OutputStreamParams.h"

#include "AvHandles.h"

#include <string>

#include "MCCodecCaps.h"
#include "MCDeMuxerBase.h"
#include "MCEnCoderBase.h"
#include "MCMuxerBase.h"
#include "MCString.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

// Gate for the job's quality level: an encoder outside this list gets no "crf" entry from it.
bool TakesCrf(int id)
{
    switch (id) {
    case AV_CODEC_ID_MPEG1VIDEO: case AV_CODEC_ID_MPEG2VIDEO: case AV_CODEC_ID_H263: case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_MPEG4: case AV_CODEC_ID_FLV1: case AV_CODEC_ID_H264: case AV_CODEC_ID_THEORA:
    case AV_CODEC_ID_VP8: case AV_CODEC_ID_VP9: case AV_CODEC_ID_HEVC:
        return true;
    default:
        return false;
    }
}

// Flag 0 makes av_dict_set replace an existing key, so pairs applied last win over the values
// computed before them.
void SetOptions(AVDictionary** dict, const std::map<std::string, std::string>& pairs)
{
    for (const auto& [k, v] : pairs)
        av_dict_set(dict, k.c_str(), v.c_str(), 0);
}

void SetupVideoParams(const JobOptions& job, const AVStream* input, AVCodecParameters* out, AVDictionary** options,
                      AVRational* timeBase)
{
    const AVCodecParameters* in = input->codecpar;
    // A fixed rate wins over the factor, and the factor works on the input's rate: 2000000 with
    // 0.5 gives 1000000. With neither, 0 leaves the rate unstated.
    if (job.videoBitRate >= 1)
        out->bit_rate = job.videoBitRate;
    else if (job.videoBitRateFactor != 1.0f)
        out->bit_rate = int64_t(float(in->bit_rate) * job.videoBitRateFactor);
    else
        out->bit_rate = 0;
    // Clearing the lowest bit makes both sides even, as 4:2:0 chroma is halved in each direction:
    // 853 becomes 852.
    out->width = (job.width >= 1 ? job.width : in->width) & ~1;
    out->height = (job.height >= 1 ? job.height : in->height) & ~1;
    out->chroma_location = in->chroma_location;
    out->format = AV_PIX_FMT_YUV420P;

    // An unknown rate (0/1) or a broken one never turns into a 1/0 time base.
    AVRational rate = SanitizeFrameRate(input, av_guess_frame_rate(nullptr, const_cast<AVStream*>(input), nullptr));
    // Both parts must be positive before the inversion below; 25 frames per second stands in
    // otherwise.
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational{25, 1};
    *timeBase = av_inv_q(rate);
    if (input->disposition & AV_DISPOSITION_ATTACHED_PIC)
        *timeBase = AVRational{1, 25};
    // Comes last, so the job's rate also overrides the one set for an attached picture. A rate is
    // the inverse of a time base: 30000/1001 becomes 1001/30000.
    if (job.frameRateNum > 0 && job.frameRateDen > 0)
        *timeBase = AVRational{job.frameRateDen, job.frameRateNum};

    // Level 1 gives 17, level 2 gives 23 and anything higher 29; a level of 0 or less adds
    // nothing.
    if (job.quality >= 1 && TakesCrf(out->codec_id))
        av_dict_set(options, "crf", job.quality == 1 ? "17" : job.quality == 2 ? "23" : "29", 0);
    if (out->codec_id == AV_CODEC_ID_GIF && job.edits.paletteSelection)
        av_dict_set(options, "pal8select", "1", 0);
    // Applied after the entries above so that an explicit "crf" or "pal8select" from the job
    // replaces the derived one.
    SetOptions(options, job.videoEncoderOptions);
}

} // namespace

// Aims at 16000 bits for each full 2000 Hz and rounds up to a rate in the table for the layer and
// MPEG version. For MP3 at 32000 Hz the aim is 256000, which is in the table; at 44100 Hz it is
// 352000, above the last entry, so 320000 is returned.
int64_t DefaultMpegAudioBitRate(int codecId, int* sampleRate)
{
    static const int kL3Mpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kL3Mpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int kL2Mpeg1[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static const int kL2Mpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    int rate = *sampleRate;
    // Taken from the requested rate, before any replacement: 8000 Hz becomes 44100, yet the aim
    // stays 64000.
    const int64_t base = int64_t(rate / 2000) * 16000;
    bool mpeg2 = rate == 16000 || rate == 22050 || rate == 24000;
    if (!mpeg2 && rate != 32000 && rate != 44100 && rate != 48000)
        *sampleRate = 44100;
    const bool layer2 = codecId == AV_CODEC_ID_MP2;
    const int* row = layer2 ? (mpeg2 ? kL2Mpeg2 : kL2Mpeg1) : (mpeg2 ? kL3Mpeg2 : kL3Mpeg1);
    // The rows ascend, so the first entry that reaches the aim is the smallest sufficient one.
    for (int i = 0; i < 14; ++i)
        if (row[i] >= base / 1000)
            return int64_t(row[i]) * 1000;
    return int64_t(row[13]) * 1000;
}

// Needs out->codec_id set by the caller. An explicit bit rate is kept and then adjusted together
// with the other values; without one, a default is derived from the sample rate.
int SetupAudioStreamParams(const JobOptions& job, AVCodecParameters* out, const AVCodecParameters* in,
                           AVRational* timeBase, AVDictionary** options)
{
    out->format = in->format;
    out->sample_rate = job.sampleRate >= 1 ? job.sampleRate : in->sample_rate;
    const bool explicitRate = job.audioBitRate > 0;
    if (explicitRate) {
        // The job counts in kilobits: 128 becomes 128000.
        out->bit_rate = int64_t(job.audioBitRate * 1000);
    } else {
        if (out->sample_rate < 8000)
            out->sample_rate = 8000;
        // Depends on the sample rate alone, not on the channels: 48000 Hz gives 384000, and half
        // of that, 192000, for Vorbis and Opus.
        const int64_t base = int64_t(out->sample_rate / 2000) * 16000;
        // This call may change the sample rate too, which is why the time base is computed only at
        // the end.
        if (out->codec_id == AV_CODEC_ID_MP2 || out->codec_id == AV_CODEC_ID_MP3)
            out->bit_rate = DefaultMpegAudioBitRate(out->codec_id, &out->sample_rate);
        else if (out->codec_id == AV_CODEC_ID_VORBIS || out->codec_id == AV_CODEC_ID_OPUS)
            out->bit_rate = base / 2;
        else
            out->bit_rate = base;
    }
    int channels = job.channels >= 1 ? job.channels : in->ch_layout.nb_channels;
    if (channels < 1)
        channels = 2;
    // Runs before the channel layout and time base are built, so both follow the values as they
    // stand after the call.
    if (explicitRate) {
        int64_t bitRate = out->bit_rate;
        AdjustAudioEncoderParams(out->codec_id, bitRate, out->sample_rate, channels);
        out->bit_rate = bitRate;
    }
    av_channel_layout_uninit(&out->ch_layout);
    av_channel_layout_default(&out->ch_layout, channels);

    if (out->codec_id == AV_CODEC_ID_FLAC && job.flacCompressionLevel != 0) {
        av_dict_set_int(options, "compression_level", job.flacCompressionLevel, 0);
    } else if (out->codec_id == AV_CODEC_ID_VORBIS && job.vorbisQuality != 0) {
        // Quality 5 gives 590. The qscale flag selects quality-based encoding, and appending keeps
        // flags already in the dictionary.
        av_dict_set_int(options, "global_quality", int64_t(job.vorbisQuality) * 118, 0);
        av_dict_set(options, "flags", "+qscale", AV_DICT_APPEND);
    }
    *timeBase = AVRational{1, out->sample_rate > 0 ? out->sample_rate : 44100};
    SetOptions(options, job.audioEncoderOptions);
    return 0;
}

int SetupOutputStreamParams(const JobOptions& job, int defaultCodecId, const AVStream* input,
                            AVCodecParameters** par, AVDictionary** options, AVRational* timeBase)
{
    if (!input || !par || !options || !timeBase)
        return AVERROR(EINVAL);
    const AVCodecParameters* in = input->codecpar;
    const int type = in->codec_type;
    // The type is range-checked before it indexes the job's table, since an unknown type is
    // negative. An entry of 0 means the job made no choice.
    int codecId = (type >= 0 && type < 5 && job.codecIds[type] != 0) ? job.codecIds[type] : defaultCodecId;
    const AVCodec* codec = avcodec_find_encoder(AVCodecID(codecId));
    if (!codec && codecId == int(in->codec_id))
        codec = avcodec_find_decoder(AVCodecID(codecId));  // such a stream can only be copied
    if (!codec || codec->type != in->codec_type)
        return AVERROR(EINVAL);
    // Allocated only after the checks have passed, so each error return leaves *par untouched.
    AVCodecParameters* out = avcodec_parameters_alloc();
    if (!out)
        return AVERROR(ENOMEM);
    out->codec_id = AVCodecID(codecId);
    out->codec_type = codec->type;
    switch (codec->type) {
    case AVMEDIA_TYPE_VIDEO:
        SetupVideoParams(job, input, out, options, timeBase);
        break;
    case AVMEDIA_TYPE_AUDIO:
        SetupAudioStreamParams(job, out, in, timeBase, options);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        out->width = in->width;
        out->height = in->height;
        *timeBase = input->time_base;
        break;
    default:
        break;
    }
    *par = out;
    return 0;
}

int ApplyOutputMetadata(JobOptions& job, MCDeMuxerBase& demuxer, MCMuxerBase& muxer)
{
    AVFormatContext* ic = demuxer.FormatContext();
    AVFormatContext* oc = muxer.FormatContext();
    if (!ic || !oc)
        return AVERROR(EINVAL);
    // The unsigned comparison keeps a stale index from reading past the stream array.
    AVStream* inAudio = demuxer.m_audioIndex >= 0 && unsigned(demuxer.m_audioIndex) < ic->nb_streams
                            ? ic->streams[demuxer.m_audioIndex]
                            : nullptr;
    AVStream* outAudio = nullptr;
    for (unsigned i = 0; i < oc->nb_streams && !outAudio; ++i)
        if (oc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            outAudio = oc->streams[i];

    // Ogg keeps its tags on the stream rather than on the container, so they are read from the
    // audio stream there.
    const bool ogg = ic->iformat && ic->iformat->name && std::string(ic->iformat->name) == "ogg";
    job.tags.ReadTags(ogg && inAudio ? inAudio->metadata : ic->metadata, false);
    AVDictionary* tags = job.tags.WriteTags(UsesUtf8Tags(MCUtf8ToWide(muxer.m_path)));
    int ret = 0;
    if (tags)
        ret = av_dict_copy(&oc->metadata, tags, 0);
    if (inAudio && outAudio) {
        // An empty key with AV_DICT_IGNORE_SUFFIX walks through all entries. Keys already on the
        // output stream are kept, and "rotate" is left out.
        const AVDictionaryEntry* e = nullptr;
        while ((e = av_dict_get(inAudio->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
            if (std::string(e->key) != "rotate")
                ret = av_dict_set(&outAudio->metadata, e->key, e->value, AV_DICT_DONT_OVERWRITE);
    }
    av_dict_free(&tags);
    return ret < 0 ? ret : 0;
}

int CopyInputToStream(const AVStream* in, AVStream* out, AVRational timeBase)
{
    // A temporary codec context carries the parameters across; the owner frees it on every return
    // path.
    const AVCodecContextPtr owner(avcodec_alloc_context3(nullptr));
    AVCodecContext* ctx = owner.get();
    if (!ctx)
        return AVERROR(ENOMEM);
    int ret = avcodec_parameters_to_context(ctx, in->codecpar);
    if (ret >= 0) {
        ctx->time_base = timeBase;
        if (ctx->codec_type == AVMEDIA_TYPE_AUDIO) {
            const int align = ctx->block_align;
            // These block sizes do not describe the stream usefully in another container, so they
            // are cleared rather than copied.
            if ((ctx->codec_id == AV_CODEC_ID_MP3 && (align == 1 || align == 576 || align == 1152)) ||
                ctx->codec_id == AV_CODEC_ID_AC3)
                ctx->block_align = 0;
        }
        CopyEncoderToStream(out, ctx);
        // A tag belongs to the input's container; 0 lets the muxer choose one that fits its own
        // format.
        out->codecpar->codec_tag = 0;
        ret = 0;
    }
    return ret;
}
