/*
 * Drives an FFmpeg output context from the choice of format to the trailer, adjusting stream
 * parameters to what certain containers take. The order is InitOutputFmt, AddStream for the
 * streams, WriteHead, WritePacket for the packets, WriteTrailer; they all work on the one context
 * in m_fmtCtx and record failures in m_error. The codec tables at the top replace the format's own
 * defaults when GetDefaultCodecs is asked.
 */
#include "MCMuxerBase.h"

#include "AvHandles.h"
#include "MCString.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// The extensions text is compared as a whole with the muxer's own list, so "rm,ra" matches a
// format listing exactly that and not one listing just "rm".
struct CodecRow {
    const char* extensions;
    AVCodecID codec;
};

const CodecRow kVideoDefaults[] = {
    {"avi", AV_CODEC_ID_H264}, {"flv", AV_CODEC_ID_H264}, {"wtv", AV_CODEC_ID_H264},
    {"rm,ra", AV_CODEC_ID_RV20}, {"webm", AV_CODEC_ID_VP8}, {"asf,wmv,wma", AV_CODEC_ID_MPEG4},
    {"ts,m2t,m2ts,mts", AV_CODEC_ID_H264},
};
const CodecRow kTextSubtitleDefaults[] = {
    {"mp4", AV_CODEC_ID_MOV_TEXT}, {"mkv", AV_CODEC_ID_ASS}, {"mov", AV_CODEC_ID_MOV_TEXT},
    {"webm", AV_CODEC_ID_WEBVTT}, {"3gp", AV_CODEC_ID_MOV_TEXT},
};
const CodecRow kBitmapSubtitleDefaults[] = {
    {"mp4", AV_CODEC_ID_DVD_SUBTITLE}, {"mkv", AV_CODEC_ID_DVD_SUBTITLE},
};
const CodecRow kAudioDefaults[] = {
    {"mkv", AV_CODEC_ID_AAC},
};

// The array length is deduced, so a table can grow without a count to maintain. Without a matching
// row the output keeps its value.
template <size_t N>
void ApplyOverride(const CodecRow (&rows)[N], const char* extensions, int* out)
{
    if (!out)
        return;
    for (const auto& r : rows)
        if (std::strcmp(r.extensions, extensions) == 0) {
            *out = r.codec;
            return;
        }
}

bool NameIs(const AVFormatContext* ctx, const char* name)
{
    return ctx && ctx->oformat && ctx->oformat->name && std::strcmp(ctx->oformat->name, name) == 0;
}

bool IsWmaPath(const AVFormatContext* ctx)
{
    return ctx && ctx->url && GetFileExtension(ctx->url) == "wma";
}

// A custom layout can own memory, so it is released before the default layout overwrites the
// structure.
void SetChannels(AVCodecParameters* par, int channels)
{
    av_channel_layout_uninit(&par->ch_layout);
    av_channel_layout_default(&par->ch_layout, channels);
}

} // namespace

// The asf muxer also writes real video files, so there the file extension decides.
bool IsCoverArtOutput(const AVFormatContext* ctx)
{
    return NameIs(ctx, "mp3") || NameIs(ctx, "flac") || (NameIs(ctx, "asf") && IsWmaPath(ctx));
}

MCMuxerBase::~MCMuxerBase() { FreeHandle<AVOutputFormatContextPtr>(m_fmtCtx); }

int MCMuxerBase::InitOutputFmt(const char* path, const char* formatName)
{
    if (!path) {
        m_error.SetError(AVERROR(EINVAL), "MCMuxerBase::InitOutputFmt");
        return AVERROR(EINVAL);
    }
    AVFormatContext* ctx = nullptr;
    int ret = avformat_alloc_output_context2(&ctx, nullptr, formatName, path);
    if (ret >= 0 && !ctx)
        ret = AVERROR(ENOMEM);
    if (ret < 0) {
        m_error.SetError(ret, "MCMuxerBase::InitOutputFmt");
        return ret;
    }
    // The temporary muxer's destructor closes and frees the previous output. This happens only
    // after the new context exists, so a failed call leaves the current one in place.
    if (m_fmtCtx) {
        MCMuxerBase old;
        old.Adopt(m_fmtCtx);
    }
    m_path = path;
    m_fmtCtx = ctx;
    return 0;
}

int MCMuxerBase::AddStream(AVCodecParameters* par, AVRational* timeBase)
{
    if (!m_fmtCtx || !par || !timeBase) {
        m_error.SetError(AVERROR(EINVAL), "MCMuxerBase::AddStream");
        return AVERROR(EINVAL);
    }
    AVStream* st = avformat_new_stream(m_fmtCtx, avcodec_find_encoder(par->codec_id));
    if (!st) {
        m_error.SetError(AVERROR(ENOMEM), "MCMuxerBase::AddStream");
        return AVERROR(ENOMEM);
    }
    // The new stream's own tag is put back after the copy, since a tag from another container may
    // be refused by this one; left unset, the muxer picks its own.
    const uint32_t ownTag = st->codecpar->codec_tag;
    int ret = avcodec_parameters_copy(st->codecpar, par);
    if (ret < 0) {
        m_error.SetError(ret, "MCMuxerBase::AddStream");
        return ret;
    }
    st->codecpar->codec_tag = ownTag;
    // This is a request only: the video rules below may change it, and so may
    // avformat_write_header later. Packets must be scaled to the stream's time base as it stands
    // after the header.
    st->time_base = *timeBase;
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        ApplyVideoStreamQuirks(st);
    else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        ApplyAudioStreamQuirks(st);
    *timeBase = st->time_base;
    // The adjusted values go back to the caller, which for example gets 44100 after asking for
    // 48000 in an flv output.
    ret = avcodec_parameters_copy(par, st->codecpar);
    if (ret < 0) {
        m_error.SetError(ret, "MCMuxerBase::AddStream");
        return ret;
    }
    return st->index;
}

void MCMuxerBase::ApplyAudioStreamQuirks(AVStream* stream)
{
    if (!stream || !m_fmtCtx || !m_fmtCtx->oformat)
        return;
    AVCodecParameters* par = stream->codecpar;
    // Other rates all become 44100, whether higher or lower, and more than two channels become
    // stereo; mono is kept.
    if (NameIs(m_fmtCtx, "flv") || NameIs(m_fmtCtx, "swf")) {
        if (par->sample_rate != 11025 && par->sample_rate != 22050 && par->sample_rate != 44100)
            par->sample_rate = 44100;
        if (par->ch_layout.nb_channels > 2)
            SetChannels(par, 2);
    } else if (NameIs(m_fmtCtx, "mxf")) {
        par->sample_rate = 48000;
    } else if (NameIs(m_fmtCtx, "wtv")) {
        if (par->sample_rate < 44100)
            par->sample_rate = 44100;
    } else if (m_fmtCtx->oformat->video_codec == AV_CODEC_ID_MPEG1VIDEO) {
        par->sample_rate = 48000;
        par->bit_rate = 128000;
    }
}

void MCMuxerBase::ApplyVideoStreamQuirks(AVStream* stream)
{
    if (!stream || !m_fmtCtx || !m_fmtCtx->oformat)
        return;
    if (NameIs(m_fmtCtx, "mxf")) {
        // Integer division gives the rate: 1001/30000 yields 29 and so 1/30, while 1/50 yields 50
        // and so 1/60. A zero numerator counts as rate 0.
        const int fps = stream->time_base.num ? stream->time_base.den / stream->time_base.num : 0;
        stream->time_base = fps <= 30 ? AVRational{1, 30} : AVRational{1, 60};
    } else if (IsCoverArtOutput(m_fmtCtx)) {
        stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    }
}

int MCMuxerBase::WritePacket(AVPacket* packet)
{
    if (!m_fmtCtx || !packet) {
        m_error.SetError(AVERROR(EINVAL), "MCMuxerBase::WritePacket");
        return AVERROR(EINVAL);
    }
    if (int64_t(packet->size) > kMaxMuxPacketSize) {
        m_error.SetError(AVERROR(ENOSPC), "MCMuxerBase::WritePacket");
        return AVERROR(ENOSPC);
    }
    // The call takes over the packet's reference even when it fails. The refusals above return
    // earlier and leave the data with the caller.
    const int ret = av_interleaved_write_frame(m_fmtCtx, packet);
    if (ret < 0)
        m_error.SetError(ret, "MCMuxerBase::WritePacket");
    return ret;
}

int MCMuxerBase::WriteHead(AVDictionary* options)
{
    if (!m_fmtCtx) {
        m_error.SetError(AVERROR(EINVAL), "MCMuxerBase::WriteHead");
        return AVERROR(EINVAL);
    }
    // avformat_write_header replaces the dictionary it is given with the options it did not use,
    // so it gets a copy and the caller's stays whole.
    AVDictionary* opts = nullptr;
    av_dict_copy(&opts, options, 0);
    if (NameIs(m_fmtCtx, "mp3"))
        av_dict_set(&opts, "id3v2_version", "3", 0);
    int ret = 0;
    // A format that writes no file of its own gets no file opened for it.
    if (!(m_fmtCtx->oformat->flags & AVFMT_NOFILE) && !m_fmtCtx->pb)
        ret = avio_open(&m_fmtCtx->pb, m_path.c_str(), AVIO_FLAG_WRITE);
    if (ret >= 0)
        ret = avformat_write_header(m_fmtCtx, &opts);
    av_dict_free(&opts);
    if (ret < 0) {
        m_error.SetError(ret, "MCMuxerBase::WriteHead");
        return ret;
    }
    // The header call can also succeed with a positive value; callers get plain 0.
    return 0;
}

int MCMuxerBase::WriteTrailer()
{
    if (!m_fmtCtx) {
        m_error.SetError(AVERROR(EINVAL), "MCMuxerBase::WriteTrailer");
        return AVERROR(EINVAL);
    }
    // This also writes out packets still queued for interleaving. It needs a header written
    // before, and the file stays open until the context is freed.
    const int ret = av_write_trailer(m_fmtCtx);
    if (ret < 0)
        m_error.SetError(ret, "MCMuxerBase::WriteTrailer");
    return ret;
}

void MCMuxerBase::GetDefaultCodecs(int* video, int* audio, int* textSubtitle, int* bitmapSubtitle) const
{
    if (!m_fmtCtx || !m_fmtCtx->oformat)
        return;
    const AVOutputFormat* of = m_fmtCtx->oformat;
    if (of->video_codec != AV_CODEC_ID_NONE && video)
        *video = of->video_codec;
    if (of->audio_codec != AV_CODEC_ID_NONE && audio)
        *audio = of->audio_codec;
    if (of->subtitle_codec != AV_CODEC_ID_NONE) {
        const AVCodecDescriptor* d = avcodec_descriptor_get(of->subtitle_codec);
        // A codec without a descriptor counts as a bitmap one.
        int* out = d && (d->props & AV_CODEC_PROP_TEXT_SUB) ? textSubtitle : bitmapSubtitle;
        if (out)
            *out = of->subtitle_codec;
    }
    // The tables run last and so win over the format's value. They can also fill a kind the format
    // has no default for: mkv defaults to text subtitles, and its bitmap codec comes from the
    // table.
    if (of->extensions) {
        ApplyOverride(kVideoDefaults, of->extensions, video);
        ApplyOverride(kTextSubtitleDefaults, of->extensions, textSubtitle);
        ApplyOverride(kBitmapSubtitleDefaults, of->extensions, bitmapSubtitle);
        ApplyOverride(kAudioDefaults, of->extensions, audio);
    }
}
