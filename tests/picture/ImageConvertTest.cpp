// The frame converter on synthetic frames: each picture step gives frames of
// the size, format and timing the settings ask for; the output grid; the drain
// at the end; and the failures it reports.
#include <gtest/gtest.h>

#include <functional>

#include "PictureTestUtil.h"

using namespace picturetest;

namespace {

// Drives the frame converter with synthetic frames and hand-made codec contexts, with no file or
// real codec involved. A test fills VideoFilterSettings, builds the converter from them, calls
// InitConvert with the decoder and encoder contexts, and then sends frames through RunFrames or
// one at a time. Checks look at the output frames (size, format, timestamp, single pixels, buffer
// pointers) and in places at the filter description or the recorded error. Timestamps go in on the
// decoder's time base and come out as slot numbers of the output rate, which is what many of the
// expected counts rest on.
constexpr AVPixelFormat kYuv = AV_PIX_FMT_YUV420P;

// Timestamps run first, first + step, and so on, while the picture number starts again at 0 in
// each call. A second batch meant to follow the first therefore has to pass its own first value.
std::vector<FramePtr> Frames(int count, int w = 160, int h = 120, int64_t step = 1, AVRational sar = {1, 1},
                             bool interlaced = false, int64_t first = 0)
{
    std::vector<FramePtr> v;
    for (int i = 0; i < count; ++i)
        v.push_back(MakeFrame(w, h, kYuv, first + i * step, i, sar, interlaced));
    return v;
}

// Equal timestamps fail as well, since two pictures may not share an output slot.
void ExpectStrictlyIncreasing(const std::vector<FramePtr>& out, const char* what)
{
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_GT(out[i]->pts, out[i - 1]->pts) << what << " at output " << i;
}

// x1 and y1 are exclusive, and the rectangle must not be empty, as the sum is divided by its area.
double MeanLuma(const AVFrame* f, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += Luma(f, x, y);
    return sum / double((x1 - x0) * (y1 - y0));
}

}  // namespace

TEST(ImageConvert, EachStepGivesTheAskedPicture)
{
    // An empty check means that size, format and timing are all that is tested for that step.
    const struct {
        const char* name;
        std::function<void(VideoFilterSettings&)> set;
        int outW, outH;
        AVPixelFormat outFmt;
        bool interlaced;
        // Checks the first output against the first input.
        std::function<void(const AVFrame* in, const AVFrame* out)> check;
    } kCases[] = {
        {"nothing", [](auto&) {}, 160, 120, kYuv, false,
         [](const AVFrame* in, const AVFrame* out) { EXPECT_EQ(LumaDiff(in, out, 0, 0, 160, 120, 0), 0); }},
        {"deinterlace", [](auto&) {}, 160, 120, kYuv, true, nullptr},
        {"colour balance", [](auto& s) { s.redBalance = 0.5; s.blueBalance = -0.5; }, 160, 120, kYuv, false,
         [](const AVFrame* in, const AVFrame* out) {
             EXPECT_GT(std::abs(out->data[2][0] - in->data[2][0]), 8) << "the red difference plane moves";
         }},
        {"eq brightness", [](auto& s) { s.brightness = 0.2; }, 160, 120, kYuv, false,
         [](const AVFrame* in, const AVFrame* out) {
             EXPECT_GT(MeanLuma(out, 0, 0, 160, 120), MeanLuma(in, 0, 0, 160, 120) + 20);
         }},
        {"half turn", [](auto& s) { s.rotation = 90; s.displayRotation = 90; }, 160, 120, kYuv, false,
         [](const AVFrame* in, const AVFrame* out) {
             // 90 degrees from the edit and 90 from the display rotation add up to 180, so the
             // size stays and both coordinates are mirrored: (10, 7) comes from (149, 112).
             for (auto [x, y] : {std::pair{0, 0}, {10, 7}, {159, 119}})
                 EXPECT_EQ(Luma(out, x, y), Luma(in, 159 - x, 119 - y)) << x << "," << y;
         }},
        {"quarter turn", [](auto& s) { s.rotation = 90; }, 120, 160, kYuv, false,
         [](const AVFrame* in, const AVFrame* out) {
             // Clockwise: the input's bottom-left corner comes to the top left.
             EXPECT_EQ(Luma(out, 0, 0), Luma(in, 0, 119));
             // The input's top-left corner moves to the top right, which tells a clockwise turn
             // from a counter-clockwise one.
             EXPECT_EQ(Luma(out, 119, 0), Luma(in, 0, 0));
         }},
        {"crop", [](auto& s) { s.cropLeft = 10; s.cropTop = 20; s.cropWidth = 101; s.cropHeight = 61; }, 100, 60,
         kYuv, false,
         [](const AVFrame* in, const AVFrame* out) {
             EXPECT_EQ(Luma(out, 0, 0), Luma(in, 10, 20));
             // The odd 101x61 request comes out as 100x60, because 4:2:0 chroma covers two pixels
             // each way. Output (99, 59) is input (10 + 99, 20 + 59), so the picture was cut and
             // not scaled.
             EXPECT_EQ(Luma(out, 99, 59), Luma(in, 109, 79));
         }},
        {"scale", [](auto&) {}, 320, 240, kYuv, false, nullptr},
        {"letterbox", [](auto&) {}, 320, 180, kYuv, false,
         [](const AVFrame*, const AVFrame* out) {
             // 4:3 into 16:9: 240 x 180 in the middle, black bars of 40 beside it.
             EXPECT_LE(MeanLuma(out, 0, 0, 38, 180), 17.0);
             // The picture spans columns 40 to 279. The checks stay 2 columns away from each edge,
             // where scaling may blend picture and bar.
             EXPECT_LE(MeanLuma(out, 282, 0, 320, 180), 17.0);
             EXPECT_GT(MeanLuma(out, 42, 0, 278, 180), 40.0);
         }},
        {"stretch", [](auto& s) { s.keepAspect = 0; }, 320, 180, kYuv, false,
         [](const AVFrame*, const AVFrame* out) { EXPECT_GT(MeanLuma(out, 0, 0, 20, 180), 17.0); }},
        {"palette", [](auto& s) { s.usePalette = 1; }, 160, 120, AV_PIX_FMT_PAL8, false, nullptr},
        {"user chain", [](auto& s) {
             // The labels a and b are the user's own. Finish names them as the chain's input and
             // output, so it has to come after the filter is added.
             s.userChain.AddFilter({"a"}, "hflip", {}, {"b"});
             std::string text;
             ASSERT_EQ(s.userChain.Finish({"a"}, "b", text), 0);
         },
         160, 120, kYuv, false,
         [](const AVFrame* in, const AVFrame* out) { EXPECT_EQ(Luma(out, 0, 5), Luma(in, 159, 5)); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        VideoFilterSettings s;
        c.set(s);
        MCImageConvertBase conv(s);
        Contexts ctx = MakeContexts(160, 120, kYuv, {1, 25}, {25, 1}, c.outW, c.outH, c.outFmt, {25, 1});
        ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0) << conv.m_error.message;
        // A separate copy of the first input for the comparison, made with the same arguments,
        // because the frames given to RunFrames are handed over.
        FramePtr firstIn = MakeFrame(160, 120, kYuv, 0, 0, {1, 1}, c.interlaced);
        int error = 0;
        auto out = RunFrames(conv, Frames(10, 160, 120, 1, {1, 1}, c.interlaced), &error);
        EXPECT_EQ(error, 0) << conv.m_error.message << " " << conv.m_error.where;
        ASSERT_EQ(out.size(), 10u);
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i]->width, c.outW);
            EXPECT_EQ(out[i]->height, c.outH);
            EXPECT_EQ(out[i]->format, c.outFmt);
            EXPECT_EQ(out[i]->pts, int64_t(i));
        }
        // Calling an empty std::function would throw.
        if (c.check)
            c.check(firstIn.get(), out[0].get());
    }
}

TEST(ImageConvert, SpeedChangesTimingOnTheOutputGrid)
{
    // At double speed inputs 0 to 19 land on 0 to 9.5, which is slots 0 to 9. At half speed ten
    // inputs land on 0, 2 and so on to 18; the gaps are filled, but nothing follows the last
    // picture, so the count is 2 * 10 - 1 = 19.
    const struct { double speed; int inFrames; size_t outFrames; int64_t lastPts; } kCases[] = {
        {2.0, 20, 10, 9},   // twice as fast: half the pictures, one per slot
        {0.5, 10, 19, 18},  // half as fast: each picture fills two slots
    };
    for (const auto& c : kCases) {
        VideoFilterSettings s;
        s.speed = c.speed;
        MCImageConvertBase conv(s);
        Contexts ctx = MakeContexts(160, 120, kYuv, {1, 25}, {25, 1}, 160, 120, kYuv, {25, 1});
        ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0);
        auto out = RunFrames(conv, Frames(c.inFrames));
        ASSERT_EQ(out.size(), c.outFrames) << c.speed;
        EXPECT_EQ(out.back()->pts, c.lastPts) << c.speed;
        ExpectStrictlyIncreasing(out, "speed");
    }
}

TEST(ImageConvert, FrameRateConversion)
{
    // Times go to the nearest slot, halves upwards. From 50 to 25, input 19 lies at 9.5 and takes
    // slot 10, giving slots 0 to 10. From 25 to 10, input 24 lies at 9.6 and takes slot 10 too. A
    // first frame in slot 3 gives slots 1 to 7, so slot 0 stays empty. Pictures 1500 / 25 = 60 s
    // apart are passed on without filling the gap.
    const struct {
        const char* name;
        AVRational inTb;
        int64_t step, first;
        int frames;
        AVRational outRate;
        size_t want;
    } kCases[] = {
        {"12.5 to 25 doubles every picture", {1, 25}, 2, 0, 10, {25, 1}, 19},
        {"50 to 25 keeps one picture per slot", {1, 50}, 1, 0, 20, {25, 1}, 11},
        {"25 to 10", {1, 25}, 1, 0, 25, {10, 1}, 11},
        {"first frame in slot 3 fills slots 1 and 2", {1, 25}, 1, 3, 5, {25, 1}, 7},
        {"a jump of a minute restarts the grid", {1, 25}, 1500, 0, 3, {25, 1}, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        VideoFilterSettings s;
        MCImageConvertBase conv(s);
        // The input rate is given as 0/1, unknown, so the result has to follow from the timestamps
        // alone.
        Contexts ctx = MakeContexts(160, 120, kYuv, c.inTb, {0, 1}, 160, 120, kYuv, c.outRate);
        ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0);
        auto out = RunFrames(conv, Frames(c.frames, 160, 120, c.step, {1, 1}, false, c.first));
        EXPECT_EQ(out.size(), c.want);
        ExpectStrictlyIncreasing(out, c.name);
    }
}

TEST(ImageConvert, AStepBackStartsANewRunAfterAReopenedInput)
{
    // As when a hook joins a second input: the converter is initialised again,
    // and the new input's pictures start at 0; they pass for the hook to move.
    VideoFilterSettings s;
    MCImageConvertBase conv(s);
    Contexts ctx = MakeContexts(160, 120, kYuv, {1, 25}, {25, 1}, 160, 120, kYuv, {25, 1});
    ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0);
    auto first = RunFrames(conv, Frames(5));
    ASSERT_EQ(first.size(), 5u);
    // The same converter is set up again after a complete run; this must clear its drained state,
    // or no further frame would get through.
    ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0);
    auto second = RunFrames(conv, Frames(5));
    ASSERT_EQ(second.size(), 5u);
    // The new pictures lie behind the last slot of the first run (4), yet they are neither dropped
    // nor renumbered to start at 5.
    for (size_t i = 0; i < second.size(); ++i)
        EXPECT_EQ(second[i]->pts, int64_t(i));
}

TEST(ImageConvert, RepeatedPicturesShareTheirBuffers)
{
    VideoFilterSettings s;
    MCImageConvertBase conv(s);
    // One input tick is 2/25 s, so four pictures land in slots 0, 2, 4 and 6, and repeats fill 1,
    // 3 and 5: seven outputs.
    Contexts ctx = MakeContexts(160, 120, kYuv, {2, 25}, {0, 1}, 160, 120, kYuv, {25, 1});
    ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0);
    auto out = RunFrames(conv, Frames(4));
    ASSERT_EQ(out.size(), 7u);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i]->pts, int64_t(i));
    // Outputs 0 and 1 are the same picture, output 2 the next one. Code that wants to draw on an
    // output frame must make it writable first, or it would change the repeat as well.
    EXPECT_EQ(out[0]->data[0], out[1]->data[0]);  // the repeat references, never copies
    EXPECT_NE(out[1]->data[0], out[2]->data[0]);
}

TEST(ImageConvert, FrameWithoutPtsIsDropped)
{
    VideoFilterSettings s;
    MCImageConvertBase conv(s);
    Contexts ctx = MakeContexts(160, 120, kYuv, {1, 25}, {25, 1}, 160, 120, kYuv, {25, 1});
    ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0);
    FramePtr f = MakeFrame(160, 120, kYuv, AV_NOPTS_VALUE);
    // EAGAIN asks for the next frame and is not a failure. The converter has released the frame's
    // buffers even though it did not use the picture, so the caller must not go on using it.
    EXPECT_EQ(conv.SendFrameConvert(f.get()), AVERROR(EAGAIN));
    EXPECT_EQ(f->buf[0], nullptr);
    FramePtr out(av_frame_alloc());
    EXPECT_EQ(conv.GetFrameConvert(out.get()), AVERROR(EAGAIN));
}

TEST(ImageConvert, DrainReleasesTheDeinterlacersLastFrame)
{
    VideoFilterSettings s;
    MCImageConvertBase conv(s);
    Contexts ctx = MakeContexts(160, 120, kYuv, {1, 25}, {25, 1}, 160, 120, kYuv, {25, 1});
    ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0);
    std::vector<FramePtr> out;
    for (auto& f : Frames(6, 160, 120, 1, {1, 1}, true)) {
        ASSERT_EQ(conv.SendFrameConvert(f.get()), 0);
        // Emptied after each send, so whatever is missing from the count below is held by the
        // filter and not merely waiting to be fetched.
        EXPECT_EQ(Collect(conv, out), AVERROR(EAGAIN));
    }
    EXPECT_LT(out.size(), 6u) << "the deinterlacer holds a frame back until it sees the next";
    ASSERT_EQ(conv.Flush(), 0);
    // After Flush the end is reported as EOF, where EAGAIN would ask for input that no longer
    // comes. The state lasts: another call below gives EOF again.
    EXPECT_EQ(Collect(conv, out), AVERROR_EOF);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out.back()->pts, 5);
    FramePtr more(av_frame_alloc());
    EXPECT_EQ(conv.GetFrameConvert(more.get()), AVERROR_EOF);
}

TEST(ImageConvert, ScalingFollowsTheSampleAspectRatio)
{
    // padX is the left bar. At 1:2, 160x120 displays as 80x120, leaving (160 - 80) / 2 = 40. At
    // 2:1 it displays as 320x120 and is fitted as 160x60, so the bars lie above and below and padX
    // is 0. PAL displays as 768x576, scaled to 960x720, leaving (1280 - 960) / 2 = 160. Turned,
    // the pixel shape becomes 15:16, so 576x720 displays as 540x720, leaving 18.
    const struct {
        const char* name;
        int inW, inH;
        AVRational sar;
        int rotation;
        int outW, outH;
        int padX;  // -1: no scale step at all
    } kCases[] = {
        {"square", 160, 120, {1, 1}, 0, 160, 120, -1},
        {"unknown counts as square", 160, 120, {0, 1}, 0, 160, 120, -1},
        {"1:2 is not square", 160, 120, {1, 2}, 0, 160, 120, 40},
        {"2:1 is not square", 160, 120, {2, 1}, 0, 160, 120, 0},
        {"PAL 16:15 into 720p", 720, 576, {16, 15}, 0, 1280, 720, 160},
        {"a quarter turn swaps the pixel shape", 720, 576, {16, 15}, 90, 576, 720, 18},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        VideoFilterSettings s;
        s.rotation = c.rotation;
        MCImageConvertBase conv(s);
        Contexts ctx = MakeContexts(c.inW, c.inH, kYuv, {1, 25}, {25, 1}, c.outW, c.outH, kYuv, {25, 1}, c.sar);
        ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0) << conv.m_error.message;
        // The description exists as soon as InitConvert succeeds, so the geometry can be read
        // before a frame is sent.
        const std::string& text = conv.Builder()->m_description;
        if (c.padX < 0) {
            EXPECT_EQ(text.find("scale"), std::string::npos) << text;
            continue;
        }
        // The colons on both sides keep a value such as 16 from matching 160.
        EXPECT_NE(text.find(":x=" + std::to_string(c.padX) + ":"), std::string::npos) << text;
        auto out = RunFrames(conv, Frames(2, c.inW, c.inH, 1, c.sar));
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0]->width, c.outW);
        EXPECT_EQ(out[0]->height, c.outH);
    }
}

TEST(ImageConvert, PalDisplayShapeIsLetterboxedExactly)
{
    VideoFilterSettings s;
    MCImageConvertBase conv(s);
    Contexts ctx = MakeContexts(720, 576, kYuv, {1, 25}, {25, 1}, 1280, 720, kYuv, {25, 1}, {16, 15});
    ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0);
    // 768x576 grows by 720 / 576 = 1.25 to 960x720. Each step reads the label the previous one
    // wrote.
    EXPECT_EQ(conv.Builder()->m_description,
              "[in]scale=w=960:h=720[scale0];[scale0]pad=w=1280:h=720:x=160:y=0:color=#000000[pad1]");
}

TEST(ImageConvert, SizeChangeRebuildsTheGraph)
{
    VideoFilterSettings s;
    MCImageConvertBase conv(s);
    Contexts ctx = MakeContexts(160, 120, kYuv, {1, 25}, {25, 1}, 160, 120, kYuv, {25, 1});
    ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0);
    auto frames = Frames(3);
    // The larger pictures carry on at timestamp 3, so a rebuild that restarted the timing would
    // show as a step back.
    for (auto& f : Frames(3, 320, 240, 1, {1, 1}, false, 3))
        frames.push_back(std::move(f));
    auto out = RunFrames(conv, std::move(frames));
    ASSERT_EQ(out.size(), 6u);
    for (const auto& f : out) {
        EXPECT_EQ(f->width, 160);
        EXPECT_EQ(f->height, 120);
    }
    ExpectStrictlyIncreasing(out, "rebuild");
}

TEST(ImageConvert, ARebuildLosesNoPictureTheOldGraphHeld)
{
    // Interlaced pictures, then progressive ones (a broadcast switching
    // programmes), then a new size: each change rebuilds the graph, and the
    // picture the deinterlacer held back still comes out, in order.
    VideoFilterSettings s;
    MCImageConvertBase conv(s);
    // The encoder's size is fixed at 160x120, so the graph rebuilt for 320x240 input has to scale
    // down to it.
    Contexts ctx = MakeContexts(160, 120, kYuv, {1, 25}, {25, 1}, 160, 120, kYuv, {25, 1});
    ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0);
    auto frames = Frames(4, 160, 120, 1, {1, 1}, true);
    for (auto& f : Frames(4, 160, 120, 1, {1, 1}, false, 4))
        frames.push_back(std::move(f));
    for (auto& f : Frames(4, 320, 240, 1, {1, 1}, true, 8))
        frames.push_back(std::move(f));
    // Timestamps run from 0 to 11 across the three batches, so the held picture must leave the old
    // graph before the new one delivers its first.
    auto out = RunFrames(conv, std::move(frames));
    ASSERT_EQ(out.size(), 12u);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i]->pts, int64_t(i));
        if (i > 0) {
            // Count and timestamps alone would not reveal a loss, because the output grid fills a
            // missing slot with a repeat. A repeat shares the buffer of the picture before it, so
            // differing pointers prove that each slot has its own picture.
            EXPECT_NE(out[i]->data[0], out[i - 1]->data[0]) << "picture " << i << " is a repeat, not its own";
        }
    }
}

TEST(ImageConvert, PixelFormatUnknownAtStartIsTakenFromTheFirstFrame)
{
    VideoFilterSettings s;
    MCImageConvertBase conv(s);
    Contexts ctx = MakeContexts(160, 120, AV_PIX_FMT_NONE, {1, 25}, {25, 1}, 160, 120, kYuv, {25, 1});
    ASSERT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), 0);
    // With no input format known InitConvert succeeds but builds no graph yet; the first frame
    // supplies the format.
    EXPECT_EQ(conv.Builder(), nullptr);
    std::vector<FramePtr> frames;
    frames.push_back(MakeFrame(160, 120, AV_PIX_FMT_YUV444P, 0));
    auto out = RunFrames(conv, std::move(frames));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->format, kYuv);
}

TEST(ImageConvert, FailuresAreRecordedUnderTheirStep)
{
    // split has one input and two outputs, while a step of the picture chain must lead from one
    // label to one other.
    auto badLabel = [](VideoFilterSettings& s) {
        s.userChain.AddFilter({"a"}, "split", {}, {"b", "c"});
        std::string text;
        (void)s.userChain.Finish({"a"}, FilterLabelList{"b", "c"}, text);  // two outputs: cannot be spliced
    };
    // The chain is well formed as text, so the unknown name comes to light when the graph is
    // built.
    auto unknownFilter = [](VideoFilterSettings& s) {
        s.userChain.AddFilter({"a"}, "nosuchfilter", {}, {"b"});
        std::string text;
        (void)s.userChain.Finish({"a"}, "b", text);
    };
    // The crop is 400 wide in a picture of 160.
    auto badOption = [](VideoFilterSettings& s) { s.cropLeft = 0; s.cropTop = 0; s.cropWidth = 400; s.cropHeight = 64; };
    // An unknown output format fails at once, unlike an unknown input format, because no later
    // frame could supply it.
    const struct {
        const char* name;
        std::function<void(VideoFilterSettings&)> set;
        AVPixelFormat outFmt;
        int want;
    } kCases[] = {
        {"output pixel format unknown", [](auto&) {}, AV_PIX_FMT_NONE, AVERROR(EINVAL)},
        {"user chain with two outputs", badLabel, kYuv, AVERROR(EINVAL)},
        {"user chain naming no filter", unknownFilter, kYuv, AVERROR_UNKNOWN},
        {"crop outside the picture", badOption, kYuv, AVERROR_UNKNOWN},
        {"subtitle file missing", [](auto& s) { s.subtitleFile = "/nonexistent/subs.srt"; }, kYuv, AVERROR(ENOENT)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        VideoFilterSettings s;
        c.set(s);
        // Kept to show that a failed set-up leaves the user's chain as it was, with none of the
        // converter's own steps or labels added.
        const FilterOptionSet chainBefore = s.userChain;
        MCImageConvertBase conv(s);
        Contexts ctx = MakeContexts(160, 120, kYuv, {1, 25}, {25, 1}, 160, 120, c.outFmt, {25, 1});
        EXPECT_EQ(conv.InitConvert(ctx.decoder.get(), ctx.encoder.get(), -1), c.want);
        EXPECT_EQ(conv.m_error.code, c.want);
        EXPECT_EQ(conv.m_error.where, "MCImageConvertBase::ConfigureFilter");
        EXPECT_FALSE(conv.m_error.message.empty());
        EXPECT_EQ(conv.Settings().userChain.chain, chainBefore.chain);
        // Later frames are refused, never pushed into a half-built graph.
        FramePtr f = MakeFrame(160, 120, kYuv, 0);
        // Two answers are accepted: a plain refusal with EINVAL, or the same error that set-up
        // gave.
        const int sent = conv.SendFrameConvert(f.get());
        EXPECT_TRUE(sent == AVERROR(EINVAL) || sent == c.want) << sent;
    }
}
