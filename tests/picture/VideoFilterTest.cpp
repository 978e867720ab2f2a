// The node-level graph: every node step built straight into the graph gives
// the picture it promises, and the tracked size follows.
#include <gtest/gtest.h>

#include <functional>

#include "MCVideoFilter.h"
#include "MediaFixture.h"
#include "PictureTestUtil.h"

extern "C" {
#include <libavfilter/buffersink.h>
}

using namespace picturetest;

// Runs each node step of the filter graph on its own and checks the frames that come out. Every
// case takes a fresh 160 x 120 graph through a fixed order: blank graph, one step, configure, push
// frames, end the input, drain the sink. The size the graph tracks is compared before configuring,
// the size of the first real frame after draining, so the two cannot drift apart unnoticed.
TEST(VideoFilter, NodeStepsGiveTheirPicture)
{
    bvtest::TempDir dir;
    // The space, quotes and colon are deliberate: quotes and colons are special in filter graph
    // syntax, so the path only works if the step escapes it.
    const std::string logo = dir.File("logo 'a:b'.png");
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=white:s=8x8 -frames:v 1 \"" + logo + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // A palette picture holds its 256 colours as 16 x 16 pixels.
    const std::string palette = dir.File("palette 'a:b'.png");
    const std::string cmd2 = "ffmpeg -v error -y -f lavfi -i color=c=red:s=16x16 -frames:v 1 \"" + palette + "\"";
    ASSERT_EQ(std::system(cmd2.c_str()), 0);
    // The odd crop of 101 x 61 comes out as 100 x 60, since 4:2:0 chroma covers pixels in pairs.
    // At 45 degrees the bounding box is (160 + 120) * 0.7071 = 197.99 on both sides, cut to 197,
    // while half a degree keeps the frame size.
    const struct {
        const char* name;
        std::function<int(MCVideoFilter&)> step;
        int width, height;  // tracked and produced
    } kCases[] = {
        {"crop", [](auto& g) { return g.AddCrop(101, 61, 4, 6); }, 100, 60},
        {"pad", [](auto& g) { return g.AddPad(200, 150, 20, 15); }, 200, 150},
        {"scale", [](auto& g) { return g.AddScale(80, 60); }, 80, 60},
        {"half a degree", [](auto& g) { return g.AddRotate(0.5); }, 160, 120},
        {"quarter turn", [](auto& g) { return g.AddRotate(90); }, 120, 160},
        {"half turn", [](auto& g) { return g.AddRotate(180); }, 160, 120},
        {"three quarters", [](auto& g) { return g.AddRotate(270); }, 120, 160},
        {"45 degrees", [](auto& g) { return g.AddRotate(45); }, 197, 197},
        {"45 degrees as text", [](auto& g) { return g.AddRotateText("45"); }, 197, 197},
        {"colour balance", [](auto& g) { return g.AddColorBalance(0.2, 0, -0.2); }, 160, 120},
        {"speed", [](auto& g) { return g.AddSetPts(2); }, 160, 120},
        {"eq", [](auto& g) { return g.AddEq(1.2, 0.1, 1); }, 160, 120},
        {"deinterlace", [](auto& g) { return g.AddDeinterlace(); }, 160, 120},
        {"generated palette", [](auto& g) { return g.AddPalette(false, ""); }, 160, 120},
        {"palette file", [palette](auto& g) { return g.AddPalette(true, palette); }, 160, 120},
        {"picture overlay", [logo](auto& g) { return g.AddMovieOverlay(logo, 16, 16, 4, 4); }, 160, 120},
    };
    // A failed ASSERT leaves the whole test, so the cases after it do not run.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MCVideoFilter g;
        ASSERT_EQ(g.InitBlank(AV_PIX_FMT_YUV420P, 160, 120), 0);
        ASSERT_EQ(c.step(g), 0);
        EXPECT_EQ(g.m_width, c.width);
        EXPECT_EQ(g.m_height, c.height);
        ASSERT_NE(g.ConfigureGraph(), nullptr);
        std::vector<FramePtr> out;
        for (int i = 0; i < 3; ++i) {
            FramePtr f = MakeFrame(160, 120, AV_PIX_FMT_YUV420P, i, i, {0, 1}, true);
            ASSERT_EQ(g.PushFrame(f.get()), 0);
        }
        // A null frame ends the input, so that filters holding frames back release them before the
        // sink is drained.
        ASSERT_EQ(g.PushFrame(nullptr), 0);
        for (;;) {
            FramePtr f(av_frame_alloc());
            if (av_buffersink_get_frame(g.Sink(), f.get()) < 0)
                break;
            out.push_back(std::move(f));
        }
        // Guards out[0] below; the number of frames is not compared.
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0]->width, c.width);
        EXPECT_EQ(out[0]->height, c.height);
        EXPECT_EQ(out[0]->format, AV_PIX_FMT_YUV420P);
    }
}

TEST(VideoFilter, StepsWithoutAGraphDoNothing)
{
    MCVideoFilter g;
    EXPECT_EQ(g.AddRotate(90), 0);
    EXPECT_EQ(g.AddEq(2, 0, 1), 0);
    // The missing file causes no error here, as the step returns 0 without a graph.
    EXPECT_EQ(g.AddSubtitles("/nonexistent.srt", 160, 120, AVRational{1, 1}), 0);
    EXPECT_EQ(g.m_width, 0);
    EXPECT_EQ(g.ConfigureGraph(), nullptr);
    EXPECT_EQ(g.InitGraph(), -1) << "no callback";
    FramePtr f = MakeFrame(16, 16, AV_PIX_FMT_YUV420P, 0);
    // A real frame is pushed, so the error comes from the absent graph and not from an empty
    // input.
    EXPECT_EQ(g.PushFrame(f.get()), AVERROR(EINVAL));
}
