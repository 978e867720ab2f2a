// Subtitles burnt into the picture: text subtitles (SRT, ASS) through libass,
// bitmap subtitles (DVD) through the overlay canvas, from a subtitle file or
// from the input's own subtitle stream. Pixels under the subtitle change,
// elsewhere they stay exactly as they were, and a subtitle leaves the picture
// when its time is over.
#include <gtest/gtest.h>

#include <cstdlib>

#include "MediaFixture.h"
#include "PictureTestUtil.h"

using namespace picturetest;

namespace {

// Runs eight synthetic pictures through the real frame converter, with subtitles set and without,
// and compares the two results sample by sample. RunPicture sets up the converter and collects its
// output, Reference gives the plain run, and LumaDiff or Differences counts the changed samples
// inside and outside the area where the subtitle belongs. Subtitle files, and videos that carry a
// subtitle stream, are written to the fixture's folder first, because the converter takes them by
// path during set-up. One test works below the converter and drives a filter graph by hand to read
// the sizes of its links.
constexpr int kW = 320, kH = 240;
constexpr AVPixelFormat kYuv = AV_PIX_FMT_YUV420P;

// Eight frames, one every half second (0 to 3.5 s), through a converter with
// these settings; the output runs at 2 frames per second, so output i is at i/2 s.
std::vector<FramePtr> RunPicture(const VideoFilterSettings& s, int* error, int w = kW, int h = kH, AVRational sar = {1, 1})
{
    MCImageConvertBase conv(s);
    // Input timestamps count half seconds (time base 1/2) and the output runs at 2 per second, so
    // input i falls exactly in output slot i and no picture is repeated or skipped.
    Contexts ctx = MakeContexts(w, h, kYuv, {1, 2}, {2, 1}, w, h, kYuv, {2, 1}, sar);
    *error = conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1);
    // A failed set-up gives an empty vector, so a caller checks the error or the size before it
    // indexes the result.
    if (*error != 0)
        return {};
    std::vector<FramePtr> in;
    for (int i = 0; i < 8; ++i)
        in.push_back(MakeFrame(w, h, kYuv, i, 0, sar));
    return RunFrames(conv, std::move(in), error);
}

// The plain run to compare with. Its error code stays inside, so a failed set-up reaches the
// caller just as an empty vector.
std::vector<FramePtr> Reference()
{
    int error = 0;
    return RunPicture(VideoFilterSettings(), &error);
}

// x1 and y1 lie one past the end: {100, 180, 220, 210} covers columns 100 to 219 and rows 180 to
// 209, which Area counts as 120 * 30 = 3600 samples.
struct Rect { int x0, y0, x1, y1; };

int Area(const Rect& r) { return (r.x1 - r.x0) * (r.y1 - r.y0); }

// Pixels that differ inside `inside`, and pixels that differ in the rest of
// the frame outside `near` (a margin around it where edges may be blended).
void Differences(const AVFrame* a, const AVFrame* b, const Rect& inside, const Rect& near, int* in, int* out)
{
    *in = LumaDiff(a, b, inside.x0, inside.y0, inside.x1, inside.y1);
    *out = 0;
    // Walks kW x kH, so both frames must have that size. A difference of a single luma step counts
    // here, while samples in the margin between the two rectangles go into neither total.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (x < near.x0 || x >= near.x1 || y < near.y0 || y >= near.y1)
                *out += std::abs(Luma(a, x, y) - Luma(b, x, y)) > 0;
}

// The 64x48 video is a mere carrier for the subtitle stream; the pictures that receive the text
// are those RunPicture makes. The function returns void because gtest's ASSERT macros leave it
// without a value.
void MakeTextSubtitleVideo(const std::string& srt, const std::string& out)
{
    // The double quotes keep a name with spaces, brackets or a single quote together as one shell
    // word, so paths given here must not contain a double quote, a dollar sign or a backquote.
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=gray:s=64x48:r=5:d=4 -i \"" + srt +
                            "\" -map 0 -map 1 -c:v mpeg4 -c:s srt \"" + out + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

void MakeBitmapSubtitleVideo(const std::string& dvd, const std::string& out)
{
    // The subtitle stream is copied because DVD subtitles are bitmaps, which ffmpeg cannot encode
    // to a text format such as srt.
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=gray:s=64x48:r=5:d=4 -i \"" + dvd +
                            "\" -map 0 -map 1 -c:v mpeg4 -c:s copy \"" + out + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// One cue from 0 to 2 s, so outputs 0 to 3 carry text. The empty line closes the cue.
const char* const kSrt =
    "1\n00:00:00,000 --> 00:00:02,000\nHELLO WORLD\n\n";

// Top-aligned, so that the text lands where the SRT's does not.
const char* const kAss =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
    "MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Sans,28,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,8,10,10,10,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,HELLO WORLD\n";

// Start, end, x, y, width, height. A box no longer shows at its end time: outputs 4 (2.0 s) and 6
// (3.0 s) are expected to be plain.
const std::vector<bvtest::BitmapSubtitle> kBoxes = {
    {0.0, 2.0, 100, 180, 120, 30},  // frames 0 to 3
    {2.5, 3.0, 20, 20, 40, 20},     // frame 5 only
};

}  // namespace

class BurnIn : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bvtest::QuietFfmpegLog(); }
    bvtest::TempDir dir;
};

TEST_F(BurnIn, TextSubtitlesFromAFile)
{
    // Rows 0 to 79 and rows 144 to 239. The two cases swap them, so text drawn at the wrong end of
    // the picture fails both checks.
    const Rect top{0, 0, kW, kH / 3}, bottom{0, kH * 3 / 5, kW, kH};
    const struct { const char* file; const char* text; Rect where; Rect elsewhere; } kCases[] = {
        {"a.srt", kSrt, bottom, top},
        {"b.ass", kAss, top, bottom},
    };
    const auto ref = Reference();
    ASSERT_EQ(ref.size(), 8u);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(bvtest::WriteText(dir.File(c.file), c.text));
        VideoFilterSettings s;
        s.subtitleFile = dir.File(c.file);
        int error = 0;
        const auto out = RunPicture(s, &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(out.size(), 8u);
        // Output 2 is at 1.0 s, in the middle of the cue. The count is a loose lower bound, as the
        // exact glyph pixels depend on the font, while the next check has a tolerance of 0 and
        // allows no change at all.
        EXPECT_GT(LumaDiff(out[2].get(), ref[2].get(), c.where.x0, c.where.y0, c.where.x1, c.where.y1), 50);
        EXPECT_EQ(LumaDiff(out[2].get(), ref[2].get(), c.elsewhere.x0, c.elsewhere.y0, c.elsewhere.x1,
                           c.elsewhere.y1, 0),
                  0);
        // After two seconds the text is gone.
        EXPECT_EQ(LumaDiff(out[6].get(), ref[6].get(), 0, 0, kW, kH, 0), 0);
    }
}

TEST_F(BurnIn, BitmapSubtitlesFromAFile)
{
    std::string err;
    ASSERT_TRUE(bvtest::WriteDvdSubtitles(dir.File("boxes.mkv"), kBoxes, kW, kH, &err)) << err;
    VideoFilterSettings s;
    s.subtitleFile = dir.File("boxes.mkv");
    int error = 0;
    const auto out = RunPicture(s, &error);
    ASSERT_EQ(error, 0);
    const auto ref = Reference();
    ASSERT_EQ(out.size(), 8u);
    // Each near rectangle is its box grown by 2 pixels on every side.
    const Rect box1{100, 180, 220, 210}, near1{98, 178, 222, 212};
    const Rect box2{20, 20, 60, 40}, near2{18, 18, 62, 42};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        int in = 0, outside = 0;
        if (i <= 3) {
            Differences(out[i].get(), ref[i].get(), box1, near1, &in, &outside);
            // 3600 * 9 / 10 = 3240 samples must change; the remaining tenth leaves room for places
            // where the box and the picture have a similar luma.
            EXPECT_GE(in, Area(box1) * 9 / 10);
            EXPECT_EQ(outside, 0);
        } else if (i == 5) {
            Differences(out[i].get(), ref[i].get(), box2, near2, &in, &outside);
            EXPECT_GE(in, Area(box2) * 9 / 10);
            EXPECT_EQ(outside, 0);
        } else {
            // Between and after the subtitles the picture is untouched.
            EXPECT_EQ(LumaDiff(out[i].get(), ref[i].get(), 0, 0, kW, kH, 0), 0);
        }
    }
}

TEST_F(BurnIn, BitmapCanvasHasTheDisplayShapeOfAnamorphicVideo)
{
    std::string err;
    ASSERT_TRUE(bvtest::WriteDvdSubtitles(dir.File("pal.mkv"), {{0, 1, 10, 10, 50, 20}}, 720, 576, &err)) << err;
    MCVideoFilter graph;
    struct Start : IVideoFilterInit {
        int InitFilterGraph(AVFilterGraph** g, AVFilterContext** src, AVFilterContext** sink) override
        {
            *g = avfilter_graph_alloc();
            // pix_fmt=0 is AV_PIX_FMT_YUV420P given as a number.
            int r = avfilter_graph_create_filter(src, avfilter_get_by_name("buffer"), "main",
                                                 "video_size=720x576:pix_fmt=0:time_base=1/25:pixel_aspect=16/15",
                                                 nullptr, *g);
            if (r >= 0)
                r = avfilter_graph_create_filter(sink, avfilter_get_by_name("buffersink"), "sink", nullptr, nullptr, *g);
            return r;
        }
    } start;
    // The graph gets a plain pointer to a local object, set before InitGraph needs a source and a
    // sink, so start has to live through the calls below.
    graph.m_graphInit = &start;
    ASSERT_EQ(graph.InitGraph(), 0);
    graph.m_width = 720;
    graph.m_height = 576;
    ASSERT_EQ(graph.AddSubtitles(dir.File("pal.mkv"), 720, 576, AVRational{16, 15}), 0);
    // libavfilter settles the link sizes while it configures the graph, so the outputs can be read
    // after this call and not before.
    ASSERT_NE(graph.ConfigureGraph(), nullptr);
    EXPECT_EQ(graph.SubtitleInputCount(), 1u);
    AVFilterContext* canvas = avfilter_graph_get_filter(graph.Graph(), "in0");
    AVFilterContext* scale = avfilter_graph_get_filter(graph.Graph(), "scale0");
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(scale, nullptr);
    // 720 * 16 / 15 = 768: the canvas has square pixels, and scale0 then squeezes it to the 720
    // columns that are really stored.
    EXPECT_EQ(canvas->outputs[0]->w, 768);
    EXPECT_EQ(canvas->outputs[0]->h, 576);
    EXPECT_EQ(scale->outputs[0]->w, 720);
    EXPECT_EQ(scale->outputs[0]->h, 576);
}

TEST_F(BurnIn, TheInputsOwnSubtitleStreamUnderAnAwkwardName)
{
    // Quotes, equals signs, colons, commas and brackets in the input's name.
    const std::string name = "it's a=b: c,[d].mkv";
    std::string err;
    ASSERT_TRUE(bvtest::WriteText(dir.File("a.srt"), kSrt));
    ASSERT_TRUE(bvtest::WriteDvdSubtitles(dir.File("boxes.mkv"), kBoxes, kW, kH, &err)) << err;
    const auto ref = Reference();
    const struct { const char* kind; Rect where; } kCases[] = {
        {"text", {0, kH * 3 / 5, kW, kH}},
        {"bitmap", {100, 180, 220, 210}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        // The kind in front gives the two inputs different names and adds a space to the awkward
        // characters.
        const std::string input = dir.File(std::string(c.kind) + " " + name);
        if (std::string(c.kind) == "text")
            MakeTextSubtitleVideo(dir.File("a.srt"), input);
        else
            MakeBitmapSubtitleVideo(dir.File("boxes.mkv"), input);
        VideoFilterSettings s;
        s.subtitleSource = input;
        int error = 0;
        const auto out = RunPicture(s, &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(out.size(), 8u);
        // Output 1 is at 0.5 s. The bitmap file also has a box near the top, but not before 2.5 s,
        // so the top third must be equal for both kinds. At output 7 (3.5 s) the subtitles of both
        // have ended.
        EXPECT_GT(LumaDiff(out[1].get(), ref[1].get(), c.where.x0, c.where.y0, c.where.x1, c.where.y1), 50);
        EXPECT_EQ(LumaDiff(out[1].get(), ref[1].get(), 0, 0, kW, kH / 3, 0), 0);
        EXPECT_EQ(LumaDiff(out[7].get(), ref[7].get(), 0, 0, kW, kH, 0), 0);
    }
}

TEST_F(BurnIn, FilesWithoutSubtitlesAreRefused)
{
    std::string err;
    bvtest::WriteOptions v;
    v.video.width = 64;
    v.video.height = 48;
    ASSERT_TRUE(bvtest::WriteVideoOnly(dir.File("plain.mkv"), 0.5, v, &err)) << err;
    ASSERT_TRUE(bvtest::WriteText(dir.File("notes.srt"), "just some notes\nnothing timed here\n"));
    // The first file has a video stream and no subtitles, the second is deliberately not written,
    // and the third holds text without a time line; each gives its own error code.
    const struct { const char* file; int want; } kCases[] = {
        {"plain.mkv", AVERROR_STREAM_NOT_FOUND},
        {"missing.srt", AVERROR(ENOENT)},
        {"notes.srt", AVERROR_INVALIDDATA},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        VideoFilterSettings s;
        s.subtitleFile = dir.File(c.file);
        // The converter is set up here and not through RunPicture, whose converter is gone on
        // return together with its m_error.
        MCImageConvertBase conv(s);
        Contexts ctx = MakeContexts(kW, kH, kYuv, {1, 2}, {2, 1}, kW, kH, kYuv, {2, 1});
        EXPECT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), c.want);
        EXPECT_EQ(conv.m_error.where, "MCImageConvertBase::ConfigureFilter");
        EXPECT_FALSE(conv.m_error.message.empty());
    }
}
