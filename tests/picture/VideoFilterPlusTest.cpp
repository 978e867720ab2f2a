// The description builder: the text of every builder, label numbering, the
// tracked size, and the graph it configures.
#include <gtest/gtest.h>

#include <functional>

#include "MCVideoFilterPlus.h"
#include "MediaFixture.h"
#include "PictureTestUtil.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

using namespace picturetest;

namespace {

// A builder over a real graph: buffer source (w x h yuv420p) and sink.
struct GraphStart : IVideoFilterInit {
    int w, h;
    GraphStart(int width, int height) : w(width), h(height) {}
    int InitFilterGraph(AVFilterGraph** graph, AVFilterContext** source, AVFilterContext** sink) override
    {
        AVFilterGraph* g = avfilter_graph_alloc();
        char args[128];
        snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", w, h,
                 int(AV_PIX_FMT_YUV420P));
        // The sink is created only if the source was, and the graph is handed over in either case
        // with the error code as result. The two filters are not linked here; configuring the
        // graph joins them, through the chain or directly.
        int ret = avfilter_graph_create_filter(source, avfilter_get_by_name("buffer"), "src", args, nullptr, g);
        if (ret >= 0)
            ret = avfilter_graph_create_filter(sink, avfilter_get_by_name("buffersink"), "sink", nullptr, nullptr, g);
        *graph = g;
        return ret;
    }
};

// Closes a copy, so the builder's own chain stays open and its state can still be checked
// afterwards. The closed text lacks the semicolon that ends the raw chain. With nothing added, the
// current label is still "in" and the text is empty.
std::string Closed(MCVideoFilterPlus& b)
{
    std::string text;
    FilterOptionSet copy = b.m_chain;
    EXPECT_EQ(copy.Finish({"in"}, b.m_currentLabel, text), 0);
    return text;
}

}  // namespace

TEST(VideoFilterPlus, BuilderTexts)
{
    // Sizes start at 1920 x 1080. At 45 degrees both sides become (1920 + 1080) * 0.7071 = 2121.
    // Only 90, 180 and 270 use transposes or flips; -90 goes through the general rotation with the
    // sides swapped, and one degree either way adds nothing. Crop rounds 641 x 359 down to the
    // even 640 x 358 but keeps the odd offsets. Speed 2 scales timestamps by 1 / 2.
    const struct {
        const char* name;
        std::function<void(MCVideoFilterPlus&)> build;
        const char* text;
        // One counter serves all filter names, so a half turn gives hflip0 and then vflip1. A
        // generated palette uses four numbers: two for the outputs of split, one each for
        // palettegen and paletteuse. A palette file uses two, the first for the movie source,
        // which has no input.
        int width, height, labelsUsed;
    } kCases[] = {
        {"deinterlace", [](auto& b) { b.AddDeinterlace(); }, "[in]yadif[yadif0]", 1920, 1080, 1},
        {"colour balance", [](auto& b) { b.AddColorBalance(0.1, 0, -0.2); },
         "[in]colorbalance=rs=0.1:rm=0.1:rh=0.1:gs=0:gm=0:gh=0:bs=-0.2:bm=-0.2:bh=-0.2[colorbalance0]", 1920, 1080, 1},
        {"eq", [](auto& b) { b.AddEq(1.2, 0.1, 1); }, "[in]eq=contrast=1.2:brightness=0.1:saturation=1[eq0]", 1920,
         1080, 1},
        {"quarter turn", [](auto& b) { b.AddRotate(90.0); }, "[in]transpose=dir=clock[transpose0]", 1080, 1920, 1},
        {"three quarters", [](auto& b) { b.AddRotate(270.0); }, "[in]transpose=dir=cclock[transpose0]", 1080, 1920, 1},
        {"half turn", [](auto& b) { b.AddRotate(180.0); }, "[in]hflip[hflip0];[hflip0]vflip[vflip1]", 1920, 1080, 2},
        {"45 degrees", [](auto& b) { b.AddRotate(45.0); },
         "[in]rotate=angle=45.000000*PI/180:out_w=2121:out_h=2121[rotate0]", 2121, 2121, 1},
        {"minus quarter", [](auto& b) { b.AddRotate(-90.0); },
         "[in]rotate=angle=-90.000000*PI/180:out_w=1080:out_h=1920[rotate0]", 1080, 1920, 1},
        {"one degree", [](auto& b) { b.AddRotate(1.0); }, "", 1920, 1080, 0},
        {"minus one degree", [](auto& b) { b.AddRotate(std::string("-1")); }, "", 1920, 1080, 0},
        {"crop", [](auto& b) { b.AddCrop(641, 359, 3, 5); }, "[in]crop=w=640:h=358:x=3:y=5[crop0]", 640, 358, 1},
        {"speed 2", [](auto& b) { b.AddSetPts(2); }, "[in]setpts=0.500000*PTS[setpts0]", 1920, 1080, 1},
        {"speed 0.5", [](auto& b) { b.AddSetPts(0.5); }, "[in]setpts=2.000000*PTS[setpts0]", 1920, 1080, 1},
        {"scale", [](auto& b) { b.AddScale(1280, 720); }, "[in]scale=w=1280:h=720[scale0]", 1280, 720, 1},
        {"pad", [](auto& b) { b.AddPad(1280, 720, 7, 3); },
         "[in]pad=w=1280:h=720:x=7:y=3:color=#000000[pad0]", 1280, 720, 1},
        {"generated palette", [](auto& b) { b.AddPalette(false, ""); },
         "[in]split[split0][split1];[split0]palettegen=stats_mode=single:reserve_transparent=0[palettegen2];"
         "[split1][palettegen2]paletteuse=new=1[paletteuse3]",
         1920, 1080, 4},
        {"palette file", [](auto& b) { b.AddPalette(true, "D:\\pal\\p.png"); },
         "movie=filename='D\\:\\\\pal\\\\p.png'[movie0];[in][movie0]paletteuse=diff_mode=rectangle[paletteuse1]",
         1920, 1080, 2},
        {"chain of three",
         [](auto& b) {
             // Each call reads the label left by the one before it, so the order of calls is the
             // order of filters in the text.
             b.AddDeinterlace();
             b.AddEq(1.2, 0.1, 1);
             b.AddScale(1280, 720);
         },
         "[in]yadif[yadif0];[yadif0]eq=contrast=1.2:brightness=0.1:saturation=1[eq1];[eq1]scale=w=1280:h=720[scale2]",
         1280, 720, 3},
    };
    for (const auto& c : kCases) {
        MCVideoFilterPlus b;
        b.m_width = 1920;
        b.m_height = 1080;
        // The size must be set before this call, as rotations compute their output from it.
        c.build(b);
        EXPECT_EQ(Closed(b), c.text) << c.name;
        EXPECT_EQ(b.m_width, c.width) << c.name;
        EXPECT_EQ(b.m_height, c.height) << c.name;
        EXPECT_EQ(b.m_labelCounter, c.labelsUsed) << c.name;
        // When nothing was added the next filter must still read the source, so the label has to
        // be unchanged.
        if (c.labelsUsed == 0) {
            EXPECT_EQ(b.m_currentLabel, "in") << c.name;
        }
    }
}

TEST(VideoFilterPlus, PaletteAfterAChainReadsItsLabel)
{
    // Sets the state by hand as if two filters had already been added, the last one producing eq1.
    // Numbering must go on from 2 and split must read eq1 rather than the source. The chain itself
    // is empty, so its raw text is compared without closing it.
    MCVideoFilterPlus b;
    b.m_labelCounter = 1;
    b.m_currentLabel = "eq1";
    b.m_labelCounter = 2;
    b.AddPalette(false, "");
    EXPECT_EQ(b.m_chain.chain,
              "[eq1]split[split2][split3];[split2]palettegen=stats_mode=single:reserve_transparent=0[palettegen4];"
              "[split3][palettegen4]paletteuse=new=1[paletteuse5];");
}

TEST(VideoFilterPlus, EmptyChainLinksSourceToSink)
{
    GraphStart start(64, 48);
    MCVideoFilterPlus b;
    b.m_graphInit = &start;
    ASSERT_EQ(b.InitGraph(), 0);
    ASSERT_NE(b.ConfigureGraph(), nullptr);
    EXPECT_TRUE(b.IsConfigured());
    // An empty description adds no filters, so the graph holds just the source and sink, and
    // configuring still has to succeed by linking those two.
    EXPECT_EQ(b.m_description, "");
    EXPECT_EQ(b.Graph()->nb_filters, 2u);
}

TEST(VideoFilterPlus, ConfiguredChainProcessesFrames)
{
    GraphStart start(64, 48);
    MCVideoFilterPlus b;
    b.m_graphInit = &start;
    ASSERT_EQ(b.InitGraph(), 0);
    // The builder is told the source's size by hand. The turn makes 64 x 48 into 48 x 64, and the
    // scale then narrows it to 32 x 64, the size read from the sink below.
    b.m_width = 64;
    b.m_height = 48;
    b.AddRotate(90.0);
    b.AddScale(32, 64);
    ASSERT_NE(b.ConfigureGraph(), nullptr);
    // The text's filters stand first in the graph's list, in their order.
    EXPECT_STREQ(b.Graph()->filters[0]->filter->name, "transpose");
    EXPECT_STREQ(b.Graph()->filters[1]->filter->name, "scale");
    FramePtr f = MakeFrame(64, 48, AV_PIX_FMT_YUV420P, 0);
    ASSERT_EQ(b.PushFrame(f.get()), 0);
    FramePtr out(av_frame_alloc());
    // One frame in gives one frame out here, so no end of stream has to be sent first.
    ASSERT_EQ(av_buffersink_get_frame(b.Sink(), out.get()), 0);
    EXPECT_EQ(out->width, 32);
    EXPECT_EQ(out->height, 64);
}

TEST(VideoFilterPlus, UnbalancedChainLeavesTheGraphUntouched)
{
    GraphStart start(64, 48);
    MCVideoFilterPlus b;
    b.m_graphInit = &start;
    ASSERT_EQ(b.InitGraph(), 0);
    // The filter names are valid, so only the label count can reject this chain. That happens
    // before the text is parsed into the graph, which is why the filter count below is still 2.
    b.m_chain.AddFilter({"in"}, "null", {}, {"x"});
    b.m_chain.AddFilter({"x"}, "null", {}, {"y"});
    b.m_chain.AddFilter({"x"}, "null", {}, {"z"});  // x consumed twice, produced once
    b.m_currentLabel = "z";
    EXPECT_EQ(b.ConfigureGraph(), nullptr);
    EXPECT_FALSE(b.IsConfigured());
    EXPECT_EQ(b.Graph()->nb_filters, 2u);
}

TEST(VideoFilterPlus, RejectedDescriptionGivesNoGraph)
{
    GraphStart start(64, 48);
    MCVideoFilterPlus b;
    b.m_graphInit = &start;
    ASSERT_EQ(b.InitGraph(), 0);
    // The labels balance this time, so the chain closes properly and it is the filter library that
    // fails, on the unknown name.
    b.m_chain.AddFilter({"in"}, "nosuchfilter", {}, {"out0"});
    b.m_currentLabel = "out0";
    EXPECT_EQ(b.ConfigureGraph(), nullptr);
    EXPECT_FALSE(b.IsConfigured());
}

TEST(VideoFilterPlus, PaletteFileWithAwkwardNameIsRead)
{
    // A palette picture whose name holds every character the description
    // syntax treats specially.
    bvtest::TempDir dir;
    // The file name has to get through both the option and the graph level of escaping to reach
    // the movie source unchanged.
    const std::string palette = dir.File("it's a:b=c,[d];e\\f .png");
    // Double quotes keep the shell from splitting the name at its space or ending it at the
    // apostrophe; a backslash before an f stays as it is inside them. The ffmpeg program must be
    // on the path.
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=red:s=16x16 -frames:v 1 \"" + palette + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    GraphStart start(64, 48);
    MCVideoFilterPlus b;
    b.m_graphInit = &start;
    ASSERT_EQ(b.InitGraph(), 0);
    // The picture has to exist by now, because the movie source opens its file while the graph is
    // being built. A wrongly escaped name therefore shows up as a null graph on the next line.
    b.AddPalette(true, palette);
    ASSERT_NE(b.ConfigureGraph(), nullptr) << b.m_description;
    // Everything in the picture now uses the palette's single colour.
    FramePtr f = MakeFrame(64, 48, AV_PIX_FMT_YUV420P, 0);
    ASSERT_EQ(b.PushFrame(f.get()), 0);
    // A null frame marks the end of the stream, so a filter that waits for more input before
    // releasing its last frame lets it go, and the read below finds it.
    ASSERT_EQ(b.PushFrame(nullptr), 0);
    FramePtr out(av_frame_alloc());
    ASSERT_EQ(av_buffersink_get_frame(b.Sink(), out.get()), 0);
    EXPECT_EQ(out->width, 64);
}
