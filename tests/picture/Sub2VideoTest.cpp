// Drawing decoded bitmap subtitles onto the canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PictureTestUtil.h"
#include "Sub2Video.h"

using namespace picturetest;

namespace {

struct TestRect {
    AVSubtitleRect rect;
    std::vector<uint8_t> pixels;
    uint32_t palette[4] = {0x00000000u, 0xFFFF0000u, 0xFF00FF00u, 0x800000FFu};

    TestRect(int x, int y, int w, int h, AVSubtitleType type = SUBTITLE_BITMAP) : pixels(size_t(w) * h)
    {
        std::memset(&rect, 0, sizeof rect);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(1 + i % 3);
        rect.type = type;
        rect.x = x;
        rect.y = y;
        rect.w = w;
        rect.h = h;
        rect.nb_colors = 4;
        rect.data[0] = pixels.data();
        rect.linesize[0] = w;
        rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    }
};

uint32_t Pixel(const AVFrame* f, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, f->data[0] + y * f->linesize[0] + x * 4, 4);
    return v;
}

}  // namespace

TEST(Sub2Video, DrawsFittingRectanglesAndSkipsTheOthers)
{
    TestRect inside(2, 3, 4, 2), overflowing(60, 10, 5, 5), text(0, 0, 2, 2, SUBTITLE_TEXT), negative(-1, 0, 2, 2);
    AVSubtitleRect* rects[] = {&overflowing.rect, &text.rect, &negative.rect, &inside.rect};
    AVSubtitle sub;
    std::memset(&sub, 0, sizeof sub);
    sub.pts = 3000000;
    sub.start_display_time = 0;
    sub.end_display_time = 1500;
    sub.num_rects = 4;
    sub.rects = rects;
    FramePtr canvas(av_frame_alloc());
    ASSERT_EQ(Sub2VideoUpdate({64, 16}, &sub, canvas.get()), 0);
    EXPECT_EQ(canvas->format, AV_PIX_FMT_BGRA);
    EXPECT_EQ(canvas->width, 64);
    EXPECT_EQ(canvas->pts, 3000000);
    EXPECT_EQ(canvas->pkt_duration, 1500000);
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t v = Pixel(canvas.get(), x, y);
            const bool inRect = x >= 2 && x < 6 && y >= 3 && y < 5;
            if (inRect)
                EXPECT_EQ(v, inside.palette[inside.pixels[(y - 3) * 4 + (x - 2)]]) << x << "," << y;
            else
                EXPECT_EQ(v, 0u) << "only the fitting rectangle is drawn: " << x << "," << y;
            drawn += v != 0;
        }
    EXPECT_EQ(drawn, 8);
    // The one-pixel overflow alone is refused, with the copy's own code.
    TestRect edge(60, 0, 5, 1);
    EXPECT_EQ(Sub2VideoCopyRect(canvas->data[0], canvas->linesize[0], 64, 16, &edge.rect), AVERROR(EINVAL));
    EXPECT_EQ(Sub2VideoCopyRect(canvas->data[0], canvas->linesize[0], 64, 16, &text.rect), AVERROR(EINVAL));
}

TEST(Sub2Video, OpenEndLastsHalfASecond)
{
    AVSubtitle sub;
    std::memset(&sub, 0, sizeof sub);
    sub.pts = 1000000;
    sub.end_display_time = 0xFFFFFFFFu;
    FramePtr canvas(av_frame_alloc());
    ASSERT_EQ(Sub2VideoUpdate({8, 8}, &sub, canvas.get()), 0);
    EXPECT_EQ(canvas->pkt_duration, 500000);
}

TEST(Sub2Video, BlankCanvasLeavesEarlierReferencesIntact)
{
    TestRect r(0, 0, 2, 2);
    AVSubtitleRect* rects[] = {&r.rect};
    AVSubtitle sub;
    std::memset(&sub, 0, sizeof sub);
    sub.end_display_time = 100;
    sub.num_rects = 1;
    sub.rects = rects;
    FramePtr canvas(av_frame_alloc());
    ASSERT_EQ(Sub2VideoUpdate({4, 4}, &sub, canvas.get()), 0);
    FramePtr held(av_frame_clone(canvas.get()));  // as the filter graph holds it
    ASSERT_EQ(Sub2VideoBlank({4, 4}, canvas.get()), 0);
    EXPECT_EQ(Pixel(canvas.get(), 0, 0), 0u);
    EXPECT_NE(Pixel(held.get(), 0, 0), 0u);
    EXPECT_EQ(Sub2VideoBlank({4, 4}, nullptr), AVERROR(EINVAL));
}
