// Drawing decoded bitmap subtitles onto the canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AvHandles.h"
#include "MediaFixture.h"
#include "PictureTestUtil.h"
#include "Sub2Video.h"
#include "SubtitleDemuxer.h"

using namespace picturetest;

namespace {

// The rect holds raw pointers into this object's own pixels and palette, so the object has to stay
// alive and in place while the rect is in use; a copy's rect would still point at the original's
// storage.
struct TestRect {
    AVSubtitleRect rect;
    std::vector<uint8_t> pixels;
    // Entry 0 is fully transparent and the bitmap never uses it. The other three are non-zero, so
    // a drawn pixel can be told from an untouched one by comparing with 0. The last one has alpha
    // 0x80.
    uint32_t palette[4] = {0x00000000u, 0xFFFF0000u, 0xFF00FF00u, 0x800000FFu};

    TestRect(int x, int y, int w, int h, AVSubtitleType type = SUBTITLE_BITMAP) : pixels(size_t(w) * h)
    {
        std::memset(&rect, 0, sizeof rect);
        // Indices cycle 1, 2, 3, 1 and so on. With a width of 4 the second row starts at i = 4,
        // which gives index 2, so neighbouring rows differ and a wrong row stride shows up.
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

// Reads the four BGRA bytes as one integer, which on a little-endian machine is 0xAARRGGBB: the
// same layout as the palette entries, with alpha in the top byte. Copying the bytes avoids an
// unaligned read.
uint32_t Pixel(const AVFrame* f, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, f->data[0] + y * f->linesize[0] + x * 4, 4);
    return v;
}

}  // namespace

TEST(Sub2Video, DrawsFittingRectanglesAndSkipsTheOthers)
{
    // On the 64 x 16 canvas the second rectangle ends at 60 + 5 = 65, one column too far; the
    // third is not a bitmap and the fourth starts left of the canvas.
    TestRect inside(2, 3, 4, 2), overflowing(60, 10, 5, 5), text(0, 0, 2, 2, SUBTITLE_TEXT), negative(-1, 0, 2, 2);
    // The drawable rectangle comes last, so the test fails if a skipped one ends the loop early.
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
    // Display times are in milliseconds and the canvas counts in microseconds: (1500 - 0) * 1000 =
    // 1500000.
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
    // 4 x 2 pixels, each counted because no colour used by the bitmap is 0.
    EXPECT_EQ(drawn, 8);
    // The one-pixel overflow alone is refused, with the copy's own code.
    TestRect edge(60, 0, 5, 1);
    // Called directly, the copy reports the refusal that the update above passed over while still
    // returning 0.
    EXPECT_EQ(Sub2VideoCopyRect(canvas->data[0], canvas->linesize[0], 64, 16, &edge.rect), AVERROR(EINVAL));
    EXPECT_EQ(Sub2VideoCopyRect(canvas->data[0], canvas->linesize[0], 64, 16, &text.rect), AVERROR(EINVAL));
}

TEST(Sub2Video, OpenEndLastsHalfASecond)
{
    AVSubtitle sub;
    std::memset(&sub, 0, sizeof sub);
    sub.pts = 1000000;
    // The largest 32-bit value stands for an unknown end. It must not be taken as a length in
    // milliseconds; the canvas gets 500000 microseconds instead.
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
    // The clone shares the canvas's buffer, so blanking has to give the canvas other memory.
    // Zeroing in place would also wipe the held picture, and the check on its first pixel would
    // fail.
    FramePtr held(av_frame_clone(canvas.get()));  // as the filter graph holds it
    ASSERT_EQ(Sub2VideoBlank({4, 4}, canvas.get()), 0);
    EXPECT_EQ(Pixel(canvas.get(), 0, 0), 0u);
    EXPECT_NE(Pixel(held.get(), 0, 0), 0u);
    EXPECT_EQ(Sub2VideoBlank({4, 4}, nullptr), AVERROR(EINVAL));
}

TEST(SubtitleDemuxer, NextCanvasWalksTheTimelineWithTransparentGaps)
{
    bvtest::TempDir dir;
    std::string err;
    // Two boxes, shown 1-2 s and 3-4 s on a 64 x 48 canvas.
    const std::vector<bvtest::BitmapSubtitle> events = {{1, 2, 8, 8, 16, 16}, {3, 4, 8, 8, 16, 16}};
    ASSERT_TRUE(bvtest::WriteDvdSubtitles(dir.File("boxes.mkv"), events, 64, 48, &err)) << err;
    SubtitleDemuxer reader(dir.File("boxes.mkv"));
    ASSERT_EQ(reader.Open(), 0);
    ASSERT_TRUE(reader.IsNotTextSubtitle());
    // The canvas size given here is the one the checks below expect of every canvas.
    ASSERT_EQ(reader.OpenDecoder(64, 48), 0);

    const struct {
        int64_t start, end;  // microseconds; INT64_MAX: for ever
        bool box;
    } kSpans[] = {
        {0, 1000000, false}, {1000000, 2000000, true}, {2000000, 3000000, false},
        {3000000, 4000000, true}, {4000000, INT64_MAX, false},
    };
    AVFrame* canvas = av_frame_alloc();
    ASSERT_NE(canvas, nullptr);
    // Each call moves the reader on to the next span, so the table must list the gaps as well as
    // the boxes, in time order.
    for (const auto& span : kSpans) {
        SCOPED_TRACE(span.start);
        ASSERT_EQ(reader.NextCanvas(canvas), 0);
        EXPECT_EQ(canvas->width, 64);
        EXPECT_EQ(canvas->height, 48);
        EXPECT_NEAR(double(canvas->pts), double(span.start), 50000.0);
        // For the last span the sum must be exactly INT64_MAX, so its duration has to be INT64_MAX
        // less the start; a plain INT64_MAX would overflow here for a start above 0.
        const int64_t end = canvas->pts + canvas->pkt_duration;
        if (span.end == INT64_MAX)
            EXPECT_EQ(end, INT64_MAX);
        else
            EXPECT_NEAR(double(end), double(span.end), 50000.0);
        // Inside the box the canvas is opaque exactly while a subtitle shows;
        // outside it stays transparent.
        EXPECT_EQ(Pixel(canvas, 16, 16) >> 24, span.box ? 0xFFu : 0u);
        EXPECT_EQ(Pixel(canvas, 40, 40) >> 24, 0u);
    }
    // After the last subtitle the canvas stays transparent.
    ASSERT_EQ(reader.NextCanvas(canvas), 0);
    // A call past the open-ended span still succeeds, and does not bring the last box back.
    EXPECT_EQ(Pixel(canvas, 16, 16) >> 24, 0u);
    FreeHandle<AVFramePtr>(canvas);
}
