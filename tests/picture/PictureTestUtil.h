#pragma once
// Synthetic frames, codec contexts standing for a decoder and an encoder, and a
// runner that drives the frame converter the way the conversion does.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AvHandles.h"
#include "MCImageConvertBase.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace picturetest {

using FramePtr = AVFramePtr;
using CodecCtxPtr = AVCodecContextPtr;

// A frame whose planes hold a smooth gradient that moves with `index`, so that
// every frame differs and the picture has structure for the filters to work on.
inline FramePtr MakeFrame(int width, int height, AVPixelFormat format, int64_t pts, int index = 0,
                          AVRational sar = {1, 1}, bool interlaced = false)
{
    FramePtr f(av_frame_alloc());
    f->width = width;
    f->height = height;
    f->format = format;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    for (int p = 0; p < 4 && f->data[p]; ++p) {
        const bool chroma = (p == 1 || p == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
        const int bytes = av_image_get_linesize(format, width, p);
        const int rows = chroma ? AV_CEIL_RSHIFT(height, d->log2_chroma_h) : height;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < bytes; ++x)
                f->data[p][y * f->linesize[p] + x] = uint8_t(chroma ? 128 : 16 + ((x + y + 3 * index) % 200));
    }
    f->pts = pts;
    f->sample_aspect_ratio = sar;
    f->interlaced_frame = interlaced ? 1 : 0;
    f->top_field_first = 1;
    return f;
}

struct Contexts {
    CodecCtxPtr decoder;
    CodecCtxPtr encoder;
};

// Stand-ins for an opened decoder and encoder: only the fields the converter reads.
inline Contexts MakeContexts(int inW, int inH, AVPixelFormat inFmt, AVRational inTb, AVRational inRate, int outW,
                             int outH, AVPixelFormat outFmt, AVRational outRate, AVRational sar = {1, 1})
{
    Contexts c{CodecCtxPtr(avcodec_alloc_context3(nullptr)), CodecCtxPtr(avcodec_alloc_context3(nullptr))};
    c.decoder->width = inW;
    c.decoder->height = inH;
    c.decoder->pix_fmt = inFmt;
    c.decoder->pkt_timebase = inTb;
    c.decoder->framerate = inRate;
    c.decoder->sample_aspect_ratio = sar;
    c.encoder->width = outW;
    c.encoder->height = outH;
    c.encoder->pix_fmt = outFmt;
    c.encoder->framerate = outRate;
    c.encoder->time_base = AVRational{outRate.den, outRate.num};
    return c;
}

// Collects every frame the converter hands out now (until it asks for input).
inline int Collect(MCImageConvertBase& conv, std::vector<FramePtr>& out)
{
    for (;;) {
        FramePtr f(av_frame_alloc());
        const int ret = conv.GetFrameConvert(f.get());
        if (ret != 0)
            return ret;
        out.push_back(std::move(f));
    }
}

// Feeds the frames (consumed), then drains: the outputs in order. *error gets
// the first failure, if any.
inline std::vector<FramePtr> RunFrames(MCImageConvertBase& conv, std::vector<FramePtr> frames, int* error = nullptr)
{
    std::vector<FramePtr> out;
    int first = 0;
    for (auto& f : frames) {
        int ret = conv.SendFrameConvert(f.get());
        if (ret == 0)
            ret = Collect(conv, out);
        if (ret < 0 && ret != AVERROR(EAGAIN) && !first)
            first = ret;
    }
    int ret = conv.Flush();
    if (ret == 0)
        ret = Collect(conv, out);
    if (ret != AVERROR_EOF && !first)
        first = ret;
    if (error)
        *error = first;
    return out;
}

// Luma (first plane) value at a pixel.
inline int Luma(const AVFrame* f, int x, int y) { return f->data[0][y * f->linesize[0] + x]; }

// Number of luma samples that differ by more than `tolerance` in a rectangle.
inline int LumaDiff(const AVFrame* a, const AVFrame* b, int x0, int y0, int x1, int y1, int tolerance = 8)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += std::abs(Luma(a, x, y) - Luma(b, x, y)) > tolerance;
    return n;
}

}  // namespace picturetest
