// The APE reader over the decompressor, on files written by the fixture library's encoder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <thread>

#include "ApeWriter.h"
#include "AppTestEnv.h"
#include "MediaFixture.h"
#include "TextUtil.h"
#include "ape/APEDecompress.h"
#include "readers/AnalysisApe.h"
#include "readers/AnalysisReader.h"

namespace {

std::vector<int16_t> TestSignal(size_t n)
{
    std::vector<int16_t> pcm(n);
    uint32_t noise = 12345;
    for (size_t i = 0; i < n; ++i) {
        noise = noise * 1664525u + 1013904223u;
        double v = 9000 * std::sin(2 * M_PI * 440 * double(i) / 44100) + 3000 * std::sin(2 * M_PI * 1234 * double(i) / 44100);
        pcm[i] = int16_t(v + double(int32_t(noise >> 16) % 500));
    }
    pcm[n / 2] = 32767;  // extremes code too
    pcm[n / 2 + 1] = -32768;
    return pcm;
}

std::vector<int16_t> WavSamples(const std::string& path)
{
    std::vector<uint8_t> bytes = bvtest::ReadBytes(path);
    std::vector<int16_t> pcm;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) pcm.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
    return pcm;
}

struct CountingCallback : APE::IAPEProgressCallback {
    void Progress(int percent) override { last = percent; ++calls; }
    int GetKillFlag() override { return kill; }
    void SetSourceKind(const char*) override {}
    int last = -1, calls = 0, kill = 0;
};

TEST(ApeReader, DecodesWhatTheFixtureEncoderWrote)
{
    bvtest::TempDir dir;
    const std::vector<int16_t> pcm = TestSignal(44100 + 777);
    ASSERT_TRUE(bvtest::WriteApe(dir.File("song.ape"), pcm, 44100, 4096));
    CountingCallback progress;
    ASSERT_EQ(DecompressFileW2(L"", L"x", &progress), APE_ERROR_BAD_PARAMETER);
    const std::wstring target = Utf8ToWide(dir.File("out.wav"));
    const std::wstring source = Utf8ToWide(dir.File("song.ape"));
    ASSERT_EQ(DecompressFileW2(source.c_str(), target.c_str(), &progress), APE_ERROR_SUCCESS);
    EXPECT_EQ(WavSamples(dir.File("out.wav")), pcm);
    EXPECT_EQ(progress.last, 100000);
    EXPECT_GT(progress.calls, 1);
    bvtest::ProbeInfo info;
    ASSERT_TRUE(bvtest::Probe(dir.File("out.wav"), info));
    EXPECT_EQ(info.First(bvtest::StreamKind::Audio)->sampleRate, 44100);
}

TEST(ApeReader, ReaderConvertsThroughTheFactory)
{
    bvtest::TempDir dir;
    const std::vector<int16_t> pcm = TestSignal(20000);
    ASSERT_TRUE(bvtest::WriteApe(dir.File("Song.APE"), pcm, 22050, 3000));
    ISAAnalysis* reader = CreateAnalysisForFile(dir.File("Song.APE").c_str());
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->Convert(dir.File("song.wav").c_str()));
    EXPECT_STREQ(reader->LastError(), "");
    EXPECT_EQ(WavSamples(dir.File("song.wav")), pcm);
    DeleteAnalysis(&reader);
}

TEST(ApeReader, TruncatedFileIsAFailureNotAShortSuccess)
{
    bvtest::TempDir dir;
    ASSERT_TRUE(bvtest::WriteApe(dir.File("full.ape"), TestSignal(40000), 44100, 4096));
    ASSERT_TRUE(bvtest::WriteTruncatedCopy(dir.File("full.ape"), dir.File("cut.ape"), 0.6));
    CAnalysisApe reader;
    reader.Open(dir.File("cut.ape").c_str());
    EXPECT_FALSE(reader.Convert(dir.File("cut.wav").c_str()));
    EXPECT_EQ(reader.LastResult(), APE_ERROR_INVALID_INPUT_FILE);
    EXPECT_STRNE(reader.LastError(), "");
    EXPECT_FALSE(PathExists(dir.File("cut.wav")));
}

TEST(ApeReader, NotAnApeFileAndAnEmptyDecodeFail)
{
    bvtest::TempDir dir;
    ASSERT_TRUE(bvtest::WriteGarbage(dir.File("junk.ape"), 5000, 9));
    CAnalysisApe reader;
    reader.Open(dir.File("junk.ape").c_str());
    EXPECT_FALSE(reader.Convert(dir.File("junk.wav").c_str()));
    EXPECT_FALSE(PathExists(dir.File("junk.wav")));
}

// A refused source or a target that is the source itself loses no file: the run never
// wrote the target, so an existing one stays as it was.
TEST(ApeReader, RefusedRunsLeaveExistingFilesAlone)
{
    bvtest::TempDir dir;
    ASSERT_TRUE(bvtest::WriteGarbage(dir.File("junk.ape"), 5000, 9));
    ASSERT_TRUE(bvtest::WriteApe(dir.File("song.ape"), TestSignal(8000), 44100, 4096));
    const std::vector<uint8_t> song = bvtest::ReadBytes(dir.File("song.ape"));
    const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p'};
    ASSERT_TRUE(bvtest::WriteBytes(dir.File("kept.wav"), kept));
    ASSERT_EQ(::symlink(dir.File("song.ape").c_str(), dir.File("alias.wav").c_str()), 0);
    const struct {
        const char* source;
        const char* target;
        int want;
    } kCases[] = {
        {"junk.ape", "kept.wav", APE_ERROR_INVALID_INPUT_FILE},
        {"song.ape", "song.ape", APE_ERROR_INVALID_OUTPUT_FILE},
        {"song.ape", "alias.wav", APE_ERROR_INVALID_OUTPUT_FILE},
    };
    for (const auto& c : kCases) {
        const std::wstring source = Utf8ToWide(dir.File(c.source));
        const std::wstring target = Utf8ToWide(dir.File(c.target));
        EXPECT_EQ(DecompressFileW2(source.c_str(), target.c_str(), nullptr), c.want) << c.source << " " << c.target;
    }
    EXPECT_EQ(bvtest::ReadBytes(dir.File("kept.wav")), kept);
    EXPECT_EQ(bvtest::ReadBytes(dir.File("song.ape")), song);
}

TEST(ApeReader, StopAbortsTheDecompression)
{
    bvtest::TempDir dir;
    ASSERT_TRUE(bvtest::WriteApe(dir.File("long.ape"), TestSignal(200000), 44100, 4096));
    CAnalysisApe reader;
    reader.Open(dir.File("long.ape").c_str());
    reader.SetStop(true);
    EXPECT_FALSE(reader.Convert(dir.File("long.wav").c_str()));
    EXPECT_EQ(reader.LastResult(), APE_ERROR_USER_STOPPED_PROCESSING);
    EXPECT_FALSE(PathExists(dir.File("long.wav")));
}

TEST(ApeReader, PauseAnswersAreAskedAgain)
{
    bvtest::TempDir dir;
    ASSERT_TRUE(bvtest::WriteApe(dir.File("p.ape"), TestSignal(8000), 44100, 4096));
    struct Pausing : CountingCallback {
        int GetKillFlag() override { return ++asked < 3 ? -1 : 0; }
        int asked = 0;
    } pausing;
    const std::string s = dir.File("p.ape"), t = dir.File("p.wav");
    ASSERT_EQ(DecompressFileW2(Utf8ToWide(s).c_str(), Utf8ToWide(t).c_str(), &pausing), APE_ERROR_SUCCESS);
    EXPECT_GE(pausing.asked, 3);
}

}  // namespace
