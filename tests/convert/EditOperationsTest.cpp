// The editing operations of MediaConverter on generated inputs, checked by
// probing and decoding their outputs.
#include "ConvertTestUtil.h"

using namespace bvtest;
using namespace convtest;

namespace {

class EditOperations : public testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }

    // 6 s: 300 Hz for 2 s, 600 Hz for 2 s, 900 Hz for 2 s; with a picture when asked.
    std::string ThreeTones(const char* name, bool video)
    {
        Mix mix;
        mix.Add(Sine(300).LevelDb(-12).For(2).Fade(0)).Add(Sine(600).LevelDb(-12).At(2).For(2).Fade(0));
        mix.Add(Sine(900).LevelDb(-12).At(4).For(2).Fade(0));
        WriteOptions o;
        o.withVideo = video;
        o.video.width = 96;
        o.video.height = 64;
        std::string err;
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteMedia(path, mix, o, &err)) << err;
        return path;
    }

    static int Cut(const std::string& in, const std::string& out, const std::vector<TimeRange>& ranges)
    {
        MediaConverter c;
        JobOptions job;
        job.timeRanges = ranges;
        testing::internal::CaptureStdout();
        const int ret = c.Cut(in, out, job);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // Cut reports silently
        return ret;
    }

    TempDir dir;
};

double Tone(const AudioBuffer& a, double from, double to, double hz)
{
    return ToneAmplitude(Slice(a.channels[0], a.sampleRate, from, to), a.sampleRate, hz);
}

TEST_F(EditOperations, CutJoinsTheListedRangesInOrder)
{
    const std::string src = ThreeTones("tones.mp4", true);
    ASSERT_EQ(Cut(src, dir.File("cut.mp4"), {{500000, 1500000}, {4500000, 5500000}}), 0);
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("cut.mp4"), info));
    EXPECT_NEAR(info.duration, 2.0, 0.15);
    AudioBuffer a;
    ASSERT_TRUE(DecodeAudio(dir.File("cut.mp4"), a));
    EXPECT_GT(Tone(a, 0.2, 0.8, 300), 0.15);
    EXPECT_LT(Tone(a, 0.2, 0.8, 900), 0.02);
    EXPECT_GT(Tone(a, 1.2, 1.8, 900), 0.15);
    EXPECT_LT(Tone(a, 1.2, 1.8, 600), 0.02);
    std::vector<uint8_t> rgb;
    std::string err;
    EXPECT_TRUE(DecodeVideoFrame(dir.File("cut.mp4"), 1.8, rgb, &err)) << err;
}

TEST_F(EditOperations, CutWithoutRangesKeepsEverythingAndARangePastTheEndStopsThere)
{
    const std::string src = ThreeTones("tones.wav", false);
    ASSERT_EQ(Cut(src, dir.File("all.mp3"), {}), 0);
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("all.mp3"), info));
    EXPECT_NEAR(info.duration, 6.0, 0.15);
    ASSERT_EQ(Cut(src, dir.File("tail.wav"), {{5000000, 60000000}, {0, 1000000}}), 0);
    AudioBuffer a;
    ASSERT_TRUE(DecodeAudio(dir.File("tail.wav"), a));
    EXPECT_NEAR(a.Duration(), 2.0, 0.1);
    EXPECT_GT(Tone(a, 0.2, 0.8, 900), 0.15);
    EXPECT_GT(Tone(a, 1.2, 1.8, 300), 0.15);
}

TEST_F(EditOperations, CutRefusesRangesThatCutNothing)
{
    const std::string src = ThreeTones("bad.wav", false);
    const std::vector<TimeRange> kBad[] = {{{2000000, 1000000}}, {{1000000, 1000000}}, {{-5, 1000}}};
    for (const auto& ranges : kBad) {
        MediaConverter c;
        JobOptions job;
        job.timeRanges = ranges;
        EXPECT_EQ(c.Cut(src, dir.File("bad.mp3"), job), AVERROR(EINVAL));
        EXPECT_EQ(c.GetError().where, "MediaConverter::Cut");
    }
}

}  // namespace
