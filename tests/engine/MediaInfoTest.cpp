#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "MCMedia.h"
#include "MCString.h"
#include "MediaFixture.h"
#include "MediaInfoQuery.h"
#include "MediaProbe.h"

using namespace bvtest;

TEST(MediaInfo, ParseHmsDuration)
{
    const struct { const wchar_t* text; double want; } kCases[] = {
        {L"00:03:25.123", 205.123}, {L"01:00:00.000", 3600}, {L"", 0}, {L"1:02", 3602},
        {L"42.5", 42.5}, {L"Unable to load MediaInfo", 0}, {L"nan", 0}, {L"inf:inf:inf", 0},
        {L"00:00:01.5", 1.5},
    };
    for (const auto& c : kCases) {
        const double v = ParseHmsDuration(c.text);
        EXPECT_TRUE(std::isfinite(v)) << c.text;
        EXPECT_NEAR(v, c.want, 1e-9) << c.text;
    }
}

TEST(MediaInfo, Utf8ToWide)
{
    EXPECT_EQ(MediaInfoUtf8ToWide("/音乐/歌曲.mp3"), MCUtf8ToWide("/音乐/歌曲.mp3"));
    EXPECT_EQ(MediaInfoUtf8ToWide(""), L"");
}

TEST(MediaInfo, QueriesAnswerFromTheFile)
{
    ASSERT_TRUE(MediaInfoAvailable());
    TempDir dir;
    Mix mix;
    mix.Add(Sine(330).LevelDb(-10).For(3.0));
    WriteOptions o;
    o.bitRate = 128000;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("cbr.mp3"), mix, o, &err)) << err;
    const std::wstring mp3 = MCUtf8ToWide(dir.File("cbr.mp3"));
    EXPECT_DOUBLE_EQ(MediaInfoGetAudioBitRate(mp3.c_str()), 128.0);
    EXPECT_EQ(MediaInfoGetVideoBitRate(mp3.c_str()), 0);  // audio only
    EXPECT_NEAR(MediaInfoGetDuration(mp3.c_str()), 3.0, 0.1);
    EXPECT_NEAR(MediaInfoGetDuration(dir.File("cbr.mp3").c_str()), 3.0, 0.1);

    WriteOptions v;
    v.withVideo = true;
    v.video.width = 160;
    v.video.height = 120;
    v.video.codec = "mpeg4";
    v.video.bitRate = 400000;
    ASSERT_TRUE(WriteMedia(dir.File("clip.avi"), mix, v, &err)) << err;
    const std::wstring avi = MCUtf8ToWide(dir.File("clip.avi"));
    const int kbps = MediaInfoGetVideoBitRate(avi.c_str());
    EXPECT_GT(kbps, 50);
    EXPECT_LT(kbps, 2000);
}

TEST(MediaInfo, UnreadableFilesAndNullPathsGiveZero)
{
    EXPECT_EQ(MediaInfoGetDuration(L"/nonexistent/file.mp3"), 0.0);
    EXPECT_EQ(MediaInfoGetAudioBitRate(L"/nonexistent/file.mp3"), 0.0);
    EXPECT_EQ(MediaInfoGetVideoBitRate(L"/nonexistent/file.mp3"), 0);
    EXPECT_EQ(MediaInfoGetDuration(static_cast<const wchar_t*>(nullptr)), 0.0);
    EXPECT_EQ(MediaInfoGetDuration(static_cast<const char*>(nullptr)), 0.0);
}

// Runs in a fresh process: the library must not have been loaded before.
TEST(MediaInfoDeathTest, MissingLibraryGivesZeroAndTheProbeStillWorks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempDir dir;
            Mix mix;
            mix.Add(Sine(440).For(1.0));
            if (!WriteMedia(dir.File("a.wav"), mix))
                std::exit(2);
            MediaInfoSetLibraryName("libmediainfo-not-installed.so.0");
            const std::wstring wav = MCUtf8ToWide(dir.File("a.wav"));
            if (MediaInfoAvailable() || MediaInfoGetDuration(wav.c_str()) != 0 ||
                MediaInfoGetAudioBitRate(wav.c_str()) != 0 || MediaInfoGetVideoBitRate(wav.c_str()) != 0)
                std::exit(3);
            MediaProbe probe;
            std::unique_ptr<MCMedia> m(probe.Probe(dir.File("a.wav").c_str()));
            if (!m || !m->hasAudio || std::fabs(m->duration - 1.0) > 0.05)
                std::exit(4);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Damaged Matroska and FLV files of 1.4 and 1.6 kB on which Debian's MediaInfo
// loops without end (found by fuzzing the probe). The probe must come back,
// with sane numbers; once MediaInfo has hung on a file, it is not asked again.
TEST(MediaInfo, LoopingFilesDoNotHangTheProbe)
{
    const char* src = std::getenv("BV_TEST_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    MediaInfoSetTimeout(1000);
    for (const char* name : {"mediainfo-loop.mkv", "mediainfo-loop.flv"}) {
        const std::string path = std::string(src) + "/tests/engine/data/" + name;
        const std::wstring w = MCUtf8ToWide(path);
        EXPECT_EQ(MediaInfoGetDuration(w.c_str()), 0.0) << name;
        EXPECT_EQ(MediaInfoGetAudioBitRate(w.c_str()), 0.0) << name;
        MediaProbe probe;
        std::unique_ptr<MCMedia> m(probe.Probe(path.c_str()));
        if (m) {
            EXPECT_GE(m->duration, 0.0) << name;
            EXPECT_TRUE(std::isfinite(m->duration)) << name;
            EXPECT_GE(m->audio.bitRateKbps, 0.0) << name;
        }
    }
    // A readable file is still answered after a hang.
    TempDir dir;
    Mix mix;
    mix.Add(Sine(440).For(2.0));
    ASSERT_TRUE(WriteMedia(dir.File("ok.mp3"), mix));
    const std::wstring ok = MCUtf8ToWide(dir.File("ok.mp3"));
    EXPECT_NEAR(MediaInfoGetDuration(ok.c_str()), 2.0, 0.1);
    MediaInfoSetTimeout(10000);
}
