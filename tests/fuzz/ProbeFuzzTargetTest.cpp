// The probe's fuzz target on files it must understand and on damaged copies of them:
// every intact file gives a media record under the extension its first byte picks (a
// target that rejected its seeds would fuzz nothing), and cut or flipped copies go
// through without a crash or a negative duration (the target traps on one).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MediaFixture.h"
#include "MediaInfoQuery.h"
#include "ProbeFuzzTarget.h"

using namespace bvtest;

namespace {

// The input for a file: the index of its extension, then its bytes.
std::vector<std::uint8_t> Input(const std::string& ext, const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> in;
    for (std::size_t i = 0; i < std::size(kProbeFuzzExtensions); ++i)
        if (ext == kProbeFuzzExtensions[i]) in.push_back(static_cast<std::uint8_t>(i));
    if (in.empty()) return in;
    in.insert(in.end(), bytes.begin(), bytes.end());
    return in;
}

class ProbeFuzzTarget : public ::testing::TestWithParam<ProbeFuzzMediaInfo> {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }
    void SetUp() override
    {
        ProbeFuzzSetUp(GetParam());
        // The two ways must differ, or one of the fuzzers fuzzes the other's target.
        ASSERT_EQ(MediaInfoAvailable(), GetParam() == ProbeFuzzMediaInfo::kShortLimit)
            << "MediaInfo is not " << (GetParam() == ProbeFuzzMediaInfo::kShortLimit ? "asked" : "left out");
    }
    TempDir m_dir{"bvfuzztarget"};
};

TEST_P(ProbeFuzzTarget, IntactFilesGiveARecordAndDamagedOnesGoThrough)
{
    const char* kFiles[] = {"mp3", "wav", "flac", "ogg", "mkv", "mp4", "avi", "wma", "amr", "aac"};
    Mix mix;
    mix.Add(Sine(440).LevelDb(-12).For(0.5));
    for (const char* ext : kFiles) {
        const std::string path = m_dir.File(std::string("seed.") + ext);
        std::string err;
        ASSERT_TRUE(WriteMedia(path, mix, {}, &err)) << ext << ": " << err;
        const std::vector<std::uint8_t> bytes = ReadBytes(path);
        ASSERT_FALSE(bytes.empty()) << path;
        const std::vector<std::uint8_t> in = Input(ext, bytes);
        ASSERT_FALSE(in.empty()) << ext << " is not among the target's extensions";
        EXPECT_EQ(ProbeFuzzInput(in.data(), in.size()), 1) << "no record for the intact ." << ext;

        // Cut at a few places, and every 97th byte flipped: any answer, but no crash.
        for (std::size_t keep : {std::size_t{1}, in.size() / 7, in.size() / 2, in.size() - 1})
            (void)ProbeFuzzInput(in.data(), keep);
        std::vector<std::uint8_t> flipped = in;
        for (std::size_t i = 1 + 13; i < flipped.size(); i += 97) flipped[i] ^= 0xA5;
        (void)ProbeFuzzInput(flipped.data(), flipped.size());
    }
    EXPECT_EQ(ProbeFuzzInput(nullptr, 0), 0);
    const std::uint8_t onlyTheExtension[] = {0};
    EXPECT_EQ(ProbeFuzzInput(onlyTheExtension, 1), 0) << "an empty file gave a record";
}

INSTANTIATE_TEST_SUITE_P(MediaInfo, ProbeFuzzTarget,
                         ::testing::Values(ProbeFuzzMediaInfo::kLeftOut, ProbeFuzzMediaInfo::kShortLimit),
                         [](const auto& info) {
                             return info.param == ProbeFuzzMediaInfo::kLeftOut ? "LeftOut" : "ShortLimit";
                         });

}  // namespace
