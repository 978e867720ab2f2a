#pragma once
// One owner per FFmpeg handle. Each kind of handle is freed here and nowhere
// else: code holds its handles in these owners, and a record whose field must
// stay a plain pointer frees it with FreeHandle, through the same deleter.
//
//   AVCodecContextPtr        avcodec_free_context
//   AVFramePtr               av_frame_free
//   AVPacketPtr              av_packet_free
//   AVFilterGraphPtr         avfilter_graph_free (with every filter in it)
//   AVInputFormatContextPtr  avformat_close_input (also for a context never
//                            opened; I/O the caller brought stays open)
//   AVOutputFormatContextPtr the file (avio_closep) unless the muxer needs
//                            none or the I/O is the caller's, then the context
//   AVIOContextPtr           avio_closep, for I/O opened with avio_open2
//   SwrContextPtr, SwsContextPtr
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

struct AVCodecContextDeleter {
    void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); }
};
struct AVFrameDeleter {
    void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
struct AVPacketDeleter {
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct AVFilterGraphDeleter {
    void operator()(AVFilterGraph* g) const noexcept { avfilter_graph_free(&g); }
};
struct AVInputFormatContextDeleter {
    void operator()(AVFormatContext* c) const noexcept { avformat_close_input(&c); }
};
struct AVOutputFormatContextDeleter {
    void operator()(AVFormatContext* c) const noexcept
    {
        if (!c)
            return;
        if (c->oformat && !(c->oformat->flags & AVFMT_NOFILE) && !(c->flags & AVFMT_FLAG_CUSTOM_IO))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct AVIOContextDeleter {
    void operator()(AVIOContext* io) const noexcept { avio_closep(&io); }
};
struct SwrContextDeleter {
    void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* s) const noexcept { sws_freeContext(s); }
};

using AVCodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;
using AVFramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;
using AVFilterGraphPtr = std::unique_ptr<AVFilterGraph, AVFilterGraphDeleter>;
using AVInputFormatContextPtr = std::unique_ptr<AVFormatContext, AVInputFormatContextDeleter>;
using AVOutputFormatContextPtr = std::unique_ptr<AVFormatContext, AVOutputFormatContextDeleter>;
using AVIOContextPtr = std::unique_ptr<AVIOContext, AVIOContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

// Frees a handle kept in a plain pointer field through its owner's deleter
// and nulls the field: FreeHandle<AVFramePtr>(m_frame).
template <class Owner>
void FreeHandle(typename Owner::pointer& raw) noexcept
{
    typename Owner::deleter_type{}(raw);
    raw = nullptr;
}
