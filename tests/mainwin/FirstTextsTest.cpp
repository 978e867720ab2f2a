// The texts of the main window's first frame kept between starts: written only when they
// change, whole, without texts that would break a line; read back within the limits,
// skipping what is damaged; and the font warm-up takes them in place of its sample line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FirstTexts.h"
#include "MediaFixture.h"
#include "ProcessSetup.h"

using SOUI::TextSample;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

ino_t Inode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

const std::string kFont = "Noto Sans CJK SC,sans-serif 14px";
const std::string kBold = "Noto Sans CJK SC,sans-serif Bold 15px";

TEST(FirstTexts, AreKeptInOrderAndWrittenOnlyWhenTheyChange)
{
    bvtest::TempDir dir("bvfirsttexts");
    const std::string file = dir.File("first_texts");
    const std::vector<TextSample> texts = {{kBold, "Orvelle音频人声分离软件"},
                                           {kFont, "标题"},
                                           {kFont, "a\tb"},   // would split its line
                                           {kFont, "two\nlines"},
                                           {kFont, "输出目录"}};
    ASSERT_TRUE(RememberFirstTexts(texts, file));
    EXPECT_EQ(ReadAll(file), kBold + "\tOrvelle音频人声分离软件\n" + kFont + "\t标题\n" + kFont + "\t输出目录\n");
    const std::vector<TextSample> back = ReadFirstTexts(file);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], texts[0]);
    EXPECT_EQ(back[1], texts[1]);
    EXPECT_EQ(back[2], texts[4]);

    // The same texts again: the file is left as it is (a rewrite would replace it).
    const ino_t before = Inode(file);
    ASSERT_TRUE(RememberFirstTexts(back, file));
    EXPECT_EQ(Inode(file), before);
    // Others replace it whole, and no temporary file stays behind.
    ASSERT_TRUE(RememberFirstTexts({{kFont, "设置"}}, file));
    EXPECT_EQ(ReadFirstTexts(file), (std::vector<TextSample>{{kFont, "设置"}}));
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1u);
    // A folder that does not exist: nothing is written, and it says so.
    EXPECT_FALSE(RememberFirstTexts(texts, dir.File("missing/first_texts")));
    EXPECT_FALSE(RememberFirstTexts(texts, ""));
}

TEST(FirstTexts, ReadingSkipsDamageAndKeepsToTheLimits)
{
    bvtest::TempDir dir("bvfirsttexts");
    std::string many;
    for (size_t i = 0; i < SOUI::IRenderFactory::kTextRecordLimit + 10; ++i) many += kFont + "\t" + std::to_string(i) + "\n";
    const struct {
        const char* name;
        std::string bytes;
        size_t want;
    } kCases[] = {
        {"empty", "", 0},
        {"no tab", "just a line\n", 0},
        {"empty font or text", "\ttext\n" + kFont + "\t\n", 0},
        {"unfinished last line", kFont + "\tone\n" + kFont + "\ttwo", 1},
        {"carriage return", kFont + "\tone\r\n" + kFont + "\ttwo\n", 1},
        {"binary", std::string("\0\1\2\t\3\n", 6) + kFont + "\tok\n", 2},
        {"too many lines", many, SOUI::IRenderFactory::kTextRecordLimit},
        {"too large", std::string(kFirstTextsMaxBytes + 1, 'x'), 0},
    };
    for (const auto& c : kCases) {
        const std::string file = dir.File(c.name);
        WriteAll(file, c.bytes);
        EXPECT_EQ(ReadFirstTexts(file).size(), c.want) << c.name;
    }
    EXPECT_TRUE(ReadFirstTexts(dir.File("missing")).empty());
    EXPECT_TRUE(ReadFirstTexts("").empty());
}

// With a file of texts the warm-up lays those out and draws them, in fonts that the
// sample line has no size for, and still hands its map over.
TEST(FirstTextsDeathTest, TheWarmUpTakesTheKeptTextsAndHandsItsMapOver)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    bvtest::TempDir dir("bvfirsttexts");
    const std::string file = dir.File("first_texts");
    ASSERT_TRUE(RememberFirstTexts({{"Noto Sans CJK SC,sans-serif 21px", "人声分离"},
                                    {"Noto Sans CJK SC,sans-serif Bold 9px", "a rather long line of text that goes "
                                                                             "well past the edge of the surface it "
                                                                             "is drawn on, 人声分离 人声分离 人声分离"},
                                    {"not a font at all", "?"}},
                                   file));
    EXPECT_EXIT(
        {
            WarmUpFonts(file);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!WarmedFontsReady() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::_Exit(!WarmedFontsReady() ? 3 : UseWarmedFonts() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
