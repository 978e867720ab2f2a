#pragma once
// Bitmap subtitles drawn onto a transparent BGRA canvas, the picture that the
// overlay graph lays over the video. Canvas timestamps and durations are in
// microseconds.
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct SubtitleCanvasSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Replaces the canvas with a fresh buffer of the canvas size, fully
// transparent. 0, AVERROR(EINVAL) without a canvas frame, or the allocation's
// error. Buffers still referenced elsewhere (by the filter graph) stay intact.
int Sub2VideoBlank(const SubtitleCanvasSize& size, AVFrame* canvas);

// Copies one palettised rectangle to a BGRA picture. AVERROR(EINVAL), after a
// warning in FFmpeg's log, for a rectangle that is not a bitmap or does not
// fit inside width x height.
int Sub2VideoCopyRect(uint8_t* dst, int dstLineSize, int width, int height, const AVSubtitleRect* rect);

// Draws a decoded subtitle onto a cleared canvas; rectangles that cannot be
// drawn are skipped with a warning. The canvas pts becomes the subtitle's
// start (pts plus its start display time) and its duration the display time.
// An open end (0xFFFFFFFF) lasts 500 ms.
int Sub2VideoUpdate(const SubtitleCanvasSize& size, const AVSubtitle* sub, AVFrame* canvas);
