/*
 * Opens a media file or URL with FFmpeg, picks its best streams and serves packets from it.
 * InitDeMuxer builds a context through AllocContext, opens and probes it, and stores it in
 * m_fmtCtx only after everything has succeeded. The reading methods work on that context and
 * return 0 with an empty packet while there is none. Abort sets a flag that FFmpeg polls through
 * the interrupt callback, so it can end a blocking open or read.
 */
#include "MCDeMuxerBase.h"

#include "AvHandles.h"
#include "FormatName.h"
#include "InputPolicy.h"
#include "MCString.h"

extern "C" {
#include <libavformat/avformat.h>
}

int DeMuxerInterruptCallback(void* demuxer)
{
    // A non-zero answer makes FFmpeg give up the blocking operation. Relaxed order is enough
    // because the flag guards no other data.
    auto* self = static_cast<MCDeMuxerBase*>(demuxer);
    return self ? self->m_abort.load(std::memory_order_relaxed) : 0;
}

MCDeMuxerBase::~MCDeMuxerBase()
{
    if (m_fmtCtx)
        FreeHandle<AVInputFormatContextPtr>(m_fmtCtx);
}

AVFormatContext* MCDeMuxerBase::AllocContext()
{
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx)
        return nullptr;
    ctx->interrupt_callback.callback = DeMuxerInterruptCallback;
    // The context keeps a raw pointer to this object, so it must not outlive the demuxer.
    ctx->interrupt_callback.opaque = this;
    RestrictInputContext(ctx);
    return ctx;
}

void MCDeMuxerBase::ChooseStreams(AVFormatContext* ctx)
{
    // Probing may have read up to the end of the input; a leftover end mark could stop the reads
    // that follow.
    if (ctx->pb)
        ctx->pb->eof_reached = 0;
    // The current index is passed as the wanted stream, so a choice made beforehand is honoured; a
    // negative one lets FFmpeg choose. Audio is matched to the video's program, and subtitles to
    // the audio or, without audio, to the video.
    m_videoIndex = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, m_videoIndex, -1, nullptr, 0);
    m_audioIndex = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, m_audioIndex, m_videoIndex, nullptr, 0);
    m_subtitleIndex = av_find_best_stream(ctx, AVMEDIA_TYPE_SUBTITLE, m_subtitleIndex,
                                          m_audioIndex >= 0 ? m_audioIndex : m_videoIndex, nullptr, 0);
}

int MCDeMuxerBase::InitDeMuxer(const char* url, AVDictionary** options)
{
    AVDictionary* local = nullptr;
    AVDictionary** opts = options ? options : &local;
    auto fail = [&](int code) {
        av_dict_free(opts);
        m_error.SetError(code, "MCDeMuxerBase::InitDeMuxer");
        return code;
    };
    if (!url)
        return fail(AVERROR(EINVAL));
    if (m_fmtCtx)
        FreeHandle<AVInputFormatContextPtr>(m_fmtCtx);
    m_url = url;
    AVFormatContext* ctx = AllocContext();
    if (!ctx)
        return fail(AVERROR(ENOMEM));
    // A value set by the caller is kept.
    av_dict_set(opts, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    RestrictInputOptions(opts);

    // The dictionary is consumed by the open; a retry gets its own copy.
    AVDictionary* retryOpts = nullptr;
    // Copied after the restrictions are applied, so a second open runs under the same ones.
    av_dict_copy(&retryOpts, *opts, 0);
    int ret;
    if (NormalizeFormatName(GetFileExtension(m_url).c_str()) == "mpegts") {
        // A transport-stream name is tried as one first. FFmpeg's forced
        // MPEG-TS open accepts any bytes, so an open that yields no stream
        // counts as failed too; the file then gets a second, detected open on a
        // fresh context (a failed open frees the context it was given).
        ret = avformat_open_input(&ctx, url, av_find_input_format("mpegts"), opts);
        if (ret >= 0) {
            ret = avformat_find_stream_info(ctx, nullptr);
            if (ret >= 0 && ctx->nb_streams == 0)
                ret = AVERROR_STREAM_NOT_FOUND;
            if (ret < 0)
                FreeHandle<AVInputFormatContextPtr>(ctx);
        }
        if (ret < 0) {
            ctx = AllocContext();
            if (!ctx) {
                av_dict_free(&retryOpts);
                return fail(AVERROR(ENOMEM));
            }
            // Ownership of the copy passes to opts, and clearing retryOpts keeps the clean-up
            // below from freeing it twice.
            av_dict_free(opts);
            *opts = retryOpts;
            retryOpts = nullptr;
            ret = avformat_open_input(&ctx, url, nullptr, opts);
            if (ret >= 0)
                ret = avformat_find_stream_info(ctx, nullptr);
            else
                ctx = nullptr;
        }
    } else {
        ret = avformat_open_input(&ctx, url, nullptr, opts);
        if (ret >= 0)
            ret = avformat_find_stream_info(ctx, nullptr);
        else
            ctx = nullptr;  // avformat_open_input freed it
    }
    av_dict_free(&retryOpts);
    av_dict_free(opts);
    if (ret < 0) {
        if (ctx)
            FreeHandle<AVInputFormatContextPtr>(ctx);
        return fail(ExplainRefusedInput(url, ret));
    }
    ChooseStreams(ctx);

    if (ctx->iformat && ctx->iformat->name) {
        // The format-specific repairs run on the finished context before the reading methods can
        // see it.
        const FmtBugfixerRegistry registry(m_durationQuery);
        if (auto fixer = registry.Create(ctx->iformat->name))
            fixer->Fix(ctx);
    }
    m_fmtCtx = ctx;
    return 0;
}

void MCDeMuxerBase::Abort() { m_abort.store(1, std::memory_order_relaxed); }

int MCDeMuxerBase::GetStreamPacket(AVPacket* packet)
{
    if (!packet)
        return AVERROR(EINVAL);
    av_packet_unref(packet);
    if (!m_fmtCtx)
        return 0;
    const int ret = av_read_frame(m_fmtCtx, packet);
    // The end of input and a temporary lack of data are normal results, so only the code is noted
    // and SetError is not called.
    if (ret == AVERROR_EOF || ret == AVERROR(EAGAIN)) {
        m_error.code = ret;
        return ret;
    }
    if (ret < 0) {
        m_error.SetError(ret, "MCDeMuxerBase::GetStreamPacket");
        return ret;
    }
    // Packets with only a decoding time use it as presentation time; if both are missing, pts
    // stays unset.
    if (packet->pts == AV_NOPTS_VALUE)
        packet->pts = packet->dts;
    return ret;
}

// Returns 0 both on success and when there is no picture, so the caller has to look at the
// packet's size.
int MCDeMuxerBase::GetAttachedPic(AVPacket* packet)
{
    if (!packet)
        return AVERROR(EINVAL);
    av_packet_unref(packet);
    if (!m_fmtCtx)
        return 0;
    AVStream* pic = nullptr;
    // A chosen video stream that is itself a cover picture comes first; otherwise the first stream
    // flagged as one is used.
    if (m_videoIndex >= 0 && unsigned(m_videoIndex) < m_fmtCtx->nb_streams &&
        (m_fmtCtx->streams[m_videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        pic = m_fmtCtx->streams[m_videoIndex];
    for (unsigned i = 0; !pic && i < m_fmtCtx->nb_streams; ++i)
        if (m_fmtCtx->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
            pic = m_fmtCtx->streams[i];
    if (!pic || pic->attached_pic.size <= 0)
        return 0;
    // The packet gets its own reference, and the stream keeps its picture for later calls.
    const int ret = av_packet_ref(packet, &pic->attached_pic);
    if (ret < 0)
        m_error.SetError(ret, "MCDeMuxerBase::GetAttachedPic");
    return ret;
}

void MCDeMuxerBase::DiscardStream(unsigned int streamIndex)
{
    // av_read_frame then skips this stream's packets; an index out of range is ignored.
    if (m_fmtCtx && streamIndex < m_fmtCtx->nb_streams)
        m_fmtCtx->streams[streamIndex]->discard = AVDISCARD_ALL;
}

int MCDeMuxerBase::SeekStream(int streamIndex, int64_t timestamp)
{
    if (!m_fmtCtx) {
        m_error.SetError(AVERROR(EINVAL), "MCDeMuxerBase::SeekStream");
        return AVERROR(EINVAL);
    }
    // The open limits accept any position FFmpeg finds for the timestamp, which counts in the
    // stream's time base, or in microseconds when streamIndex is -1.
    const int ret = avformat_seek_file(m_fmtCtx, streamIndex, INT64_MIN, timestamp, INT64_MAX, AVSEEK_FLAG_BACKWARD);
    if (ret != 0)
        m_error.SetError(ret, "MCDeMuxerBase::SeekStream");
    return ret;
}
