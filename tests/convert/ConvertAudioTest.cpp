// Audio conversions end to end through MediaConverter::Convert, checked by
// probing and decoding each output.
#include <cmath>

#include "ConvertTestUtil.h"

using namespace bvtest;
using namespace convtest;

namespace {

// gtest builds a new fixture object for each test, so dir is a separate TempDir object each time.
// Within one test the outputs share that folder and need names of their own, or a later run would
// write over an earlier result.
class ConvertAudio : public testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }

    // A 3 s stereo 44.1 kHz tone pair written as WAV with tags.
    std::string Source()
    {
        // The two tones differ in pitch and level and are panned to opposite sides, so the left
        // and right channels hold different signals.
        Mix mix;
        mix.Add(Sine(440).LevelDb(-12).For(3).Panned(-0.5)).Add(Sine(660).LevelDb(-18).For(3).Panned(0.5));
        WriteOptions o;
        o.tags.title = "Source title";
        o.tags.artist = "Source artist";
        std::string err;
        const std::string path = dir.File("src.wav");
        // An ASSERT macro returns from a void function, so it cannot be used in this one, which
        // returns the path. A failed write is recorded with EXPECT, and the caller still gets the
        // path and fails again at its own conversion.
        EXPECT_TRUE(WriteMedia(path, mix, o, &err)) << err;
        return path;
    }

    TempDir dir;
};

TEST_F(ConvertAudio, EveryAudioOutputFormatIsWrittenWithTheJobsParameters)
{
    const std::string src = Source();
    // rate, channels and kbps are what the job asks for, where -1 leaves the choice to the engine;
    // wantRate and wantChannels are what the output must have. They differ where the engine
    // chooses or the format restricts it: b.mp3 asks for nothing and keeps the source's 44100 Hz
    // stereo, while a.amr asks for no rate or layout and must come out as 8000 Hz mono.
    const struct {
        const char* name;
        const char* muxer;
        const char* codec;
        int rate, channels;
        double kbps;
        int wantRate, wantChannels;
    } kCases[] = {
        {"a.mp3", "", "mp3", 48000, 1, 192, 48000, 1},
        {"b.mp3", "", "mp3", -1, -1, -1, 44100, 2},
        {"a.wav", "", "pcm_s16le", 22050, 1, -1, 22050, 1},
        {"a.ogg", "", "vorbis", 48000, 2, 128, 48000, 2},
        {"a.flac", "", "flac", 32000, 1, -1, 44100, 1},  // FLAC rates go up to the next listed one
        {"a.mp2", "", "mp2", 48000, 2, 256, 48000, 2},
        {"a.m4a", "", "aac", 44100, 2, 160, 44100, 2},
        {"a.m4r", "ipod", "aac", 44100, 1, 96, 44100, 1},
        {"a.ac3", "", "ac3", 48000, 2, 192, 48000, 2},
        {"a.amr", "", "amr_nb", -1, -1, 12.2, 8000, 1},
        {"a.wma", "", "wmav2", 44100, 2, 128, 44100, 2},
    };
    for (const auto& c : kCases) {
        // The AMR encoder is an optional library in an FFmpeg build, so its row is passed over
        // where the encoder is absent instead of failing the test.
        if (std::string(c.codec) == "amr_nb" && !HasEncoder("libopencore_amrnb"))
            continue;
        SCOPED_TRACE(c.name);
        JobOptions job;
        job.muxerName = c.muxer;
        // With copying ruled out the audio has to pass through decoder and encoder, which is where
        // the requested rate, channels and bit rate take effect.
        job.allowStreamCopy = 0;
        job.sampleRate = c.rate;
        job.channels = c.channels;
        job.audioBitRate = c.kbps;
        job.tags.SetTitle(L"Job title");
        const std::string out = dir.File(c.name);
        ProgressLog log;
        const ConvertResult r = RunConvert(src, out, job, &log);
        // ASSERT ends the whole test, not just this row, so the rows after a failed conversion are
        // not run. The trace above names the row that failed.
        ASSERT_EQ(r.code, 0) << r.printed;
        EXPECT_EQ(r.printed, "");
        ProbeInfo info;
        std::string err;
        ASSERT_TRUE(Probe(out, info, &err)) << err;
        const StreamInfo* a = info.First(StreamKind::Audio);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->codec, c.codec);
        EXPECT_EQ(a->sampleRate, c.wantRate);
        EXPECT_EQ(a->channels, c.wantChannels);
        EXPECT_NEAR(info.duration, 3.0, 0.15);
        // The stream's bit rate is compared only for requests above 100 kbps, which leaves out the
        // -1 rows, the 96 kbps ringtone and AMR, and Vorbis is left out by name. The tolerance is
        // 15 percent: a request for 192 accepts about 163 to 221 kbps.
        if (c.kbps > 100 && std::string(c.codec) != "vorbis") {
            EXPECT_NEAR(double(a->bitRate) / 1000.0, c.kbps, c.kbps * 0.15);
        }
        // ExpectMonotonic accepts an empty list and back() on an empty vector is undefined, so at
        // least one report has to be there first.
        ASSERT_FALSE(log.steps.empty());
        ExpectMonotonic(log.steps);
        EXPECT_EQ(log.steps.back().done, 100);
        EXPECT_EQ(log.steps.back().total, 100);
    }
}

TEST_F(ConvertAudio, TagsOfTheJobWinAndTheInputsAreKept)
{
    const std::string src = Source();
    // The three tags cover the three cases: title is set on both sides and the job's must win,
    // album comes from the job alone, and artist exists only in the source and must survive.
    JobOptions job;
    job.allowStreamCopy = 0;
    job.tags.SetFormatNames("mp3");
    job.tags.SetTitle(L"Job title");
    job.tags.SetAlbum(L"Job album");
    const std::string out = dir.File("tags.mp3");
    const ConvertResult r = RunConvert(src, out, job);
    ASSERT_EQ(r.code, 0) << r.printed;
    ProbeInfo info;
    ASSERT_TRUE(Probe(out, info));
    EXPECT_EQ(info.Tag("title"), "Job title");
    EXPECT_EQ(info.Tag("album"), "Job album");
    EXPECT_EQ(info.Tag("artist"), "Source artist");
}

TEST_F(ConvertAudio, TheVolumeEffectOfTheJobReachesTheOutputInListOrder)
{
    const std::string src = Source();
    AudioBuffer in;
    // The reference level is measured on the decoded source, not worked out from the tone's
    // decibels, so panning and the WAV's own rounding are in both sides of the comparison.
    ASSERT_TRUE(DecodeAudio(src, in));
    // Two volume effects in a row multiply: 0.5 x 0.5 gives a quarter.
    JobOptions job;
    job.allowStreamCopy = 0;
    job.edits.effects.push_back(VolumeEffect(0.5f));
    job.edits.effects.push_back(VolumeEffect(0.5f));
    const std::string out = dir.File("quiet.wav");
    const ConvertResult r = RunConvert(src, out, job);
    ASSERT_EQ(r.code, 0) << r.printed;
    AudioBuffer got;
    ASSERT_TRUE(DecodeAudio(out, got));
    ASSERT_EQ(got.Channels(), 2);
    // Half a second is left out at each end of the 3 s tone, so that what happens at its start and
    // end does not weigh on the level. The tolerance is 3 percent of the expected value.
    const double want = Rms(Slice(in.channels[0], 44100, 0.5, 2.5)) * 0.25;
    EXPECT_NEAR(Rms(Slice(got.channels[0], 44100, 0.5, 2.5)), want, want * 0.03);
    // The job's volume factor is one more effect after the list.
    job.edits.volume = 2.0;
    const std::string out2 = dir.File("half.wav");
    ASSERT_EQ(RunConvert(src, out2, job).code, 0);
    ASSERT_TRUE(DecodeAudio(out2, got));
    // The same job is used again, so both halving effects are still in its list: 0.5 x 0.5 x 2.0
    // gives 0.5, twice the earlier quarter. The tolerance of want * 0.06 is again 3 percent of
    // this doubled level.
    EXPECT_NEAR(Rms(Slice(got.channels[0], 44100, 0.5, 2.5)), want * 2, want * 0.06);
}

TEST_F(ConvertAudio, AVideoInputWithTheVideoDroppedGivesAnAudioFile)
{
    WriteOptions v;
    v.withVideo = true;
    v.video.width = 160;
    v.video.height = 120;
    std::string err;
    const Mix mix = ToneMix(2);
    ASSERT_TRUE(WriteMedia(dir.File("clip.mp4"), mix, v, &err)) << err;
    JobOptions job;
    job.allowStreamCopy = 0;
    // The clip has a picture and sound; only the picture is switched off, so the audio must come
    // out alone and at its full length.
    job.keepVideo = 0;
    const std::string out = dir.File("clip.m4a");
    const ConvertResult r = RunConvert(dir.File("clip.mp4"), out, job);
    ASSERT_EQ(r.code, 0) << r.printed;
    ProbeInfo info;
    ASSERT_TRUE(Probe(out, info));
    EXPECT_EQ(info.Count(StreamKind::Video), 0);
    EXPECT_EQ(info.Count(StreamKind::Audio), 1);
    EXPECT_NEAR(info.duration, 2.0, 0.15);
}

TEST_F(ConvertAudio, ACoverPictureIsCarriedIntoMp3AndFlac)
{
    const Mix mix = ToneMix(2);
    WriteOptions o;
    o.cover = CoverKind::Png;
    o.coverSize = 96;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("cover.mp3"), mix, o, &err)) << err;
    for (const char* name : {"out.mp3", "out.flac"}) {
        SCOPED_TRACE(name);
        JobOptions job;
        job.allowStreamCopy = 0;
        const ConvertResult r = RunConvert(dir.File("cover.mp3"), dir.File(name), job);
        ASSERT_EQ(r.code, 0) << r.printed;
        ProbeInfo info;
        ASSERT_TRUE(Probe(dir.File(name), info));
        // FFmpeg presents a cover as a video stream that holds one attached picture, which is why
        // it is looked up among the video streams. The size of 96 x 96 shows that the picture kept
        // its dimensions.
        const StreamInfo* pic = info.First(StreamKind::Video, true);
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->width, 96);
        EXPECT_EQ(pic->height, 96);
        // The cover is a stream without a running time of its own, and it must not change the
        // length of the file.
        EXPECT_NEAR(info.duration, 2.0, 0.15);
    }
}

}  // namespace
