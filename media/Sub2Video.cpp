/*
 * Turns a decoded bitmap subtitle into a BGRA picture with a time span. Sub2VideoUpdate first gets
 * a cleared buffer from Sub2VideoBlank, then has Sub2VideoCopyRect look up each rectangle's pixels
 * in its palette, and finally sets the time from the subtitle.
 */
#include "Sub2Video.h"

#include <cstring>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

int Sub2VideoBlank(const SubtitleCanvasSize& size, AVFrame* canvas)
{
    if (!canvas)
        return AVERROR(EINVAL);
    // av_frame_unref resets every field, so the timestamp is saved here and put back once the new
    // buffer is ready.
    const int64_t pts = canvas->pts;
    av_frame_unref(canvas);
    canvas->width = size.width;
    canvas->height = size.height;
    canvas->format = AV_PIX_FMT_BGRA;
    const int ret = av_frame_get_buffer(canvas, 0);
    if (ret < 0)
        return ret;
    // Rows are cleared one by one because linesize may exceed width * 4. Zero in all four bytes
    // includes alpha, which makes the pixel transparent.
    for (int y = 0; y < canvas->height; ++y)
        std::memset(canvas->data[0] + ptrdiff_t(y) * canvas->linesize[0], 0, size_t(canvas->width) * 4);
    canvas->pts = pts;
    return 0;
}

int Sub2VideoCopyRect(uint8_t* dst, int dstLineSize, int width, int height, const AVSubtitleRect* rect)
{
    if (rect->type != SUBTITLE_BITMAP) {
        av_log(nullptr, AV_LOG_WARNING, "sub2video: non-bitmap subtitle\n");
        return AVERROR(EINVAL);
    }
    // The sums are 64-bit so that they cannot overflow. On a 720 wide canvas x 700 with w 20 just
    // fits, and w 21 is refused.
    if (rect->x < 0 || rect->y < 0 || rect->w < 0 || rect->h < 0 || int64_t(rect->x) + rect->w > width ||
        int64_t(rect->y) + rect->h > height) {
        av_log(nullptr, AV_LOG_WARNING, "sub2video: rectangle (%d %d %d %d) overflowing %d %d\n", rect->x, rect->y,
               rect->w, rect->h, width, height);
        return AVERROR(EINVAL);
    }
    const uint8_t* src = rect->data[0];
    // Each source byte indexes a table of 32-bit colours, which are copied whole, without
    // blending.
    const uint32_t* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
    if (!src || !palette)
        return AVERROR(EINVAL);
    uint8_t* row = dst + ptrdiff_t(rect->y) * dstLineSize + ptrdiff_t(rect->x) * 4;
    for (int y = 0; y < rect->h; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(row);
        for (int x = 0; x < rect->w; ++x)
            out[x] = palette[src[x]];
        src += rect->linesize[0];
        row += dstLineSize;
    }
    return 0;
}

int Sub2VideoUpdate(const SubtitleCanvasSize& size, const AVSubtitle* sub, AVFrame* canvas)
{
    if (!canvas)
        return AVERROR(EINVAL);
    const int ret = Sub2VideoBlank(size, canvas);
    if (ret < 0)
        return ret;
    // A null subtitle leaves a transparent canvas that keeps its earlier pts.
    if (!sub)
        return 0;
    for (unsigned i = 0; i < sub->num_rects; ++i)
        (void)Sub2VideoCopyRect(canvas->data[0], canvas->linesize[0], canvas->width, canvas->height, sub->rects[i]);
    const uint32_t end = sub->end_display_time == 0xFFFFFFFFu ? 500 : sub->end_display_time;
    // The start is held at or below the end because the unsigned difference would wrap. With an
    // open end and a start of 700 ms both become 500, and the duration is 0.
    const uint32_t start = sub->start_display_time <= end ? sub->start_display_time : end;
    // Display times are in milliseconds and pts in microseconds, hence the factor 1000.
    canvas->pts = sub->pts == AV_NOPTS_VALUE ? 0 : sub->pts + int64_t(start) * 1000;
    canvas->pkt_duration = av_rescale_q(int64_t(end - start), AVRational{1, 1000}, AVRational{1, 1000000});
    return 0;
}
