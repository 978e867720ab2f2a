/*
 * Opens one segment of a custom byte source as an FFmpeg input. InitDeMuxer closes the previous
 * segment, takes its own options out of the dictionary, opens the source at the given index and
 * lets FFmpeg probe the bytes. The source in m_io outlives the segments, while the format context
 * and the I/O context are replaced each time.
 */
#include "MCDeMuxIO.h"

#include "AvHandles.h"

#include <cstdlib>
#include <string>

#include "InputPolicy.h"
#include "MCString.h"

extern "C" {
#include <libavformat/avformat.h>
}

MCDeMuxIO::~MCDeMuxIO() { CloseSegment(); }

// The custom I/O context and its buffer belong to this demuxer, not to the
// format context: both are freed here, exactly once.
void MCDeMuxIO::CloseSegment()
{
    if (!m_fmtCtx)
        return;
    // The pointer has to be fetched before the format context that holds it is freed.
    AVIOContext* io = m_fmtCtx->pb;
    FreeHandle<AVInputFormatContextPtr>(m_fmtCtx);
    FreeIOContext(&io);
    // m_interrupt points into the format context just freed, so the surviving source must let go
    // of it.
    if (m_io)
        m_io->m_interrupt = nullptr;
}

int MCDeMuxIO::InitDeMuxer(const char* url, AVDictionary** options)
{
    constexpr const char* kStep = "MCDeMuxIO::InitDeMuxer";
    CloseSegment();
    AVDictionary* local = nullptr;
    AVDictionary** opts = options ? options : &local;
    auto fail = [&](int code, bool record) {
        av_dict_free(opts);
        if (record)
            m_error.SetError(code, kStep);
        return code;
    };
    const AVDictionaryEntry* kind = av_dict_get(*opts, "io", nullptr, 0);
    if (!kind)
        return fail(AVERROR_DEMUXER_NOT_FOUND, false);
    // The kind is checked only when no source exists yet; later segments reuse the present one.
    if (!m_io) {
        if (std::string(kind->value) != "kux")
            return fail(AVERROR_DEMUXER_NOT_FOUND, false);
        m_io = std::make_unique<KuxIOContext>();
    }
    av_dict_set(opts, "io", nullptr, 0);
    const AVDictionaryEntry* indexEntry = av_dict_get(*opts, "index", nullptr, 0);
    if (!indexEntry)
        return fail(AVERROR_DEMUXER_NOT_FOUND, false);
    // Text that is not a number gives segment 0.
    const int index = std::atoi(indexEntry->value);
    av_dict_set(opts, "index", nullptr, 0);
    if (!url)
        return fail(AVERROR(EINVAL), true);
    m_url = url;
    AVFormatContext* ctx = AllocContext();
    if (!ctx)
        return fail(AVERROR(ENOMEM), true);
    AVIOContext* io = m_io->Open(MCUtf8ToWide(m_url), index);
    if (!io) {
        FreeHandle<AVInputFormatContextPtr>(ctx);
        return fail(AVERROR_DEMUXER_NOT_FOUND, true);
    }
    // Reads stop when this demuxer is aborted.
    m_io->m_interrupt = &ctx->interrupt_callback;
    ctx->pb = io;
    ctx->flags |= AVFMT_FLAG_GENPTS | AVFMT_FLAG_CUSTOM_IO;
    RestrictInputOptions(opts);
    // No URL is passed because the bytes come from ctx->pb.
    int ret = avformat_open_input(&ctx, nullptr, nullptr, opts);
    if (ret < 0) {
        // A failed open frees the format context but leaves the custom I/O.
        m_io->m_interrupt = nullptr;
        FreeIOContext(&io);
        return fail(ret, true);
    }
    m_fmtCtx = ctx;
    ret = avformat_find_stream_info(ctx, nullptr);
    if (ret < 0) {
        CloseSegment();
        return fail(ret, true);
    }
    av_dict_free(opts);
    ChooseStreams(ctx);
    return 0;
}
