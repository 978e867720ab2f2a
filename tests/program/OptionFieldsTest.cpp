// The option column of the real program as a user sees it: the custom output folder is
// shown in its field (after a restart and when first chosen), and a typed width, height
// or volume that cannot be used goes back to the value it had, or shows the value used.
// The settings are written before the start and read after the end.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

// The custom folder's field, below the folder list ("输出目录") of the audio options.
const XRect kFolderText{kOptionLeft + 26, 728, 180, 20};
constexpr int kFolderListX = kOptionLeft + 200, kFolderListY = 690, kCustomItemY = 762;
// The volume's edit (three digits, right aligned) of the audio options.
const XRect kVolumeText{kOptionLeft + 250, 632, 26, 20};
constexpr int kVolumeEditX = kOptionLeft + 262, kVolumeEditY = 642;
// The custom width's edit of the video options (the row below "分辨率").
const XRect kWidthText{kOptionLeft + 56, 374, 42, 20};
constexpr int kWidthEditX = kOptionLeft + 75, kWidthEditY = 384;

using OptionFields = RealProgram;

// What is typed into an edit, and what the field must then show: the value it had
// before (an empty reference) or the same as after typing the reference.
struct Typed {
    const char* typed;
    const char* shownAs;
};

TEST_F(OptionFields, TheSavedCustomFolderIsShownAfterARestart)
{
    int start = -1;
    const unsigned long main = StartWithListed(
        {{"Main", {{"output_mdl", "1"}}},
         {"Audio", {{"output_original_dir", "0"}, {"output_dir_name", LongFolder()}}}},
        {WriteSong("song.wav", false)}, start);
    ASSERT_NE(main, 0u);
    MoveTo(main, kWindowWidth / 2, 20);
    XPixels px;
    ASSERT_TRUE(WaitSteady(main, kFolderText, px));
    Shot(main, "xvfb_options_saved_folder");
    EXPECT_GT(BrightPixels(px, kFolderText), 40) << "the saved custom folder's field is empty";
    CloseAndAnswer(main, start);
}

TEST_F(OptionFields, TheCustomFolderIsShownWhenFirstChosen)
{
    // The sources' folders; then the custom folder chosen from the list.
    int start = -1;
    const unsigned long main = StartWithListed(
        {{"Main", {{"output_mdl", "1"}}},
         {"Audio", {{"output_original_dir", "1"}, {"output_dir_name", LongFolder()}}}},
        {WriteSong("song.wav", false)}, start);
    ASSERT_NE(main, 0u);
    Click(main, kFolderListX, kFolderListY);
    // The list's drop-down is a window of its own.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Dialogs(main).empty() && Clock::now() < deadline) Pause(50);
    ASSERT_FALSE(Dialogs(main).empty()) << "the folder list did not drop down";
    Click(main, kFolderListX, kCustomItemY);
    MoveTo(main, kWindowWidth / 2, 20);
    XPixels px;
    ASSERT_TRUE(WaitSteady(main, kFolderText, px));
    Shot(main, "xvfb_options_chosen_folder");
    EXPECT_GT(BrightPixels(px, kFolderText), 40) << "the chosen custom folder's field is empty";
    CloseAndAnswer(main, start);
    EXPECT_EQ(ReadSettingsFile(SettingsPath())["Audio"]["output_original_dir"], "0");
}

// The volume takes 1 to 200. Nothing, and letters (which the edit refuses), bring back
// the volume it had; a number out of the range is brought into it, and the field shows
// the volume used.
TEST_F(OptionFields, AnUnusableVolumeGoesBackAndOneOutOfRangeShowsTheVolumeUsed)
{
    int start = -1;
    const unsigned long main = StartWithListed({{"Main", {{"output_mdl", "1"}}}, {"Audio", {{"filter_volume", "90"}}}},
                                               {WriteSong("song.wav", false)}, start);
    ASSERT_NE(main, 0u);
    MoveTo(main, kWindowWidth / 2, 20);
    XPixels shown90;
    ASSERT_TRUE(WaitSteady(main, kVolumeText, shown90));
    ASSERT_GT(BrightPixels(shown90, kVolumeText), 10) << "the volume's edit shows nothing";
    std::map<std::string, XPixels> shown{{"", shown90}};
    // Another volume comes between a reference and the entry checked against it, so
    // that going back and being brought into the range look different.
    const Typed kCases[] = {{"", ""},    {"abc", ""}, {"200", "200"}, {"50", "50"}, {"999", "200"},
                            {"1", "1"}, {"50", "50"}, {"0", "1"}};
    for (const Typed& c : kCases) {
        const XPixels px = TypeInto(main, kVolumeEditX, kVolumeEditY, c.typed, kVolumeText);
        if (!shown.count(c.shownAs)) shown[c.shownAs] = px;
        EXPECT_EQ(px.Changed(shown[c.shownAs], kVolumeText), 0.0)
            << "typed \"" << c.typed << "\": the field does not show " << (*c.shownAs ? c.shownAs : "90");
    }
    ASSERT_GT(shown["200"].Changed(shown["1"], kVolumeText), 0.0) << "the field shows the same for 200 and 1";
    Shot(main, "xvfb_options_volume");
    CloseAndAnswer(main, start);
    EXPECT_EQ(ReadSettingsFile(SettingsPath())["Audio"]["filter_volume"], "1");
}

// A custom width or height takes 2 to 5000, even. Nothing, letters (refused) and 0
// bring back the size it had; a number out of the range is brought into it, an odd one
// made even, and the field shows the size used.
TEST_F(OptionFields, AnUnusableSizeGoesBackAndAnOddOrOutOfRangeOneShowsTheSizeUsed)
{
    int start = -1;
    const unsigned long main = StartWithListed(
        {{"Main", {{"output_mdl", "3"}}},
         {"Video", {{"output_custom_resolution", "1"}, {"output_width", "1280"}, {"output_height", "720"}}}},
        {WriteSong("clip.mp4", true)}, start);
    ASSERT_NE(main, 0u);
    MoveTo(main, kWindowWidth / 2, 20);
    XPixels shown1280;
    ASSERT_TRUE(WaitSteady(main, kWidthText, shown1280));
    ASSERT_GT(BrightPixels(shown1280, kWidthText), 10) << "the width's edit shows nothing";
    Shot(main, "xvfb_options_width");
    std::map<std::string, XPixels> shown{{"", shown1280}};
    const Typed kCases[] = {{"", ""},          {"abc", ""},         {"0", ""},       {"2", "2"},
                            {"1000", "1000"}, {"1", "2"},          {"5000", "5000"}, {"1000", "1000"},
                            {"9999", "5000"}, {"1001", "1000"}};
    for (const Typed& c : kCases) {
        const XPixels px = TypeInto(main, kWidthEditX, kWidthEditY, c.typed, kWidthText);
        if (!shown.count(c.shownAs)) shown[c.shownAs] = px;
        EXPECT_EQ(px.Changed(shown[c.shownAs], kWidthText), 0.0)
            << "typed \"" << c.typed << "\": the field does not show " << (*c.shownAs ? c.shownAs : "1280");
    }
    ASSERT_GT(shown["5000"].Changed(shown["2"], kWidthText), 0.0) << "the field shows the same for 5000 and 2";
    CloseAndAnswer(main, start);
    Settings settings = ReadSettingsFile(SettingsPath());
    EXPECT_EQ(settings["Video"]["output_width"], "1000");
    EXPECT_EQ(settings["Video"]["output_height"], "720");
}

}  // namespace
