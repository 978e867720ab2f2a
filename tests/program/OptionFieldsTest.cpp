// The option column of the real program as a user sees it: the custom output folder is
// shown in its field (after a restart and when first chosen), and a typed width, height
// or volume that cannot be used goes back to the value it had, or shows the value used.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

// The option column (342 px at the right of the task window, 20 px inner padding).
constexpr int kOptionLeft = kWindowWidth - 7 - 342;
// The custom folder's field, below the folder list ("输出目录") of the audio options.
const XRect kFolderText{kOptionLeft + 26, 728, 180, 20};
constexpr int kFolderListX = kOptionLeft + 200, kFolderListY = 690, kCustomItemY = 762;
// The volume's edit (three digits, right aligned) of the audio options.
const XRect kVolumeText{kOptionLeft + 250, 632, 26, 20};
constexpr int kVolumeEditX = kOptionLeft + 262, kVolumeEditY = 642;
// The custom width's edit of the video options (the row below "分辨率").
const XRect kWidthText{kOptionLeft + 56, 374, 42, 20};
constexpr int kWidthEditX = kOptionLeft + 75, kWidthEditY = 384;
// A point of the column's heading: a click there ends the editing of a field.
constexpr int kNeutralX = kOptionLeft + 200, kNeutralY = 7 + 40 + 80 + 12 + 25;

// Pixels of text: bright ones on the dark fields.
int BrightPixels(const XPixels& px, const XRect& r)
{
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const uint32_t v = px.At(x, y);
            if (((v >> 16) & 0xFF) > 0xA0 && ((v >> 8) & 0xFF) > 0xA0 && (v & 0xFF) > 0xA0) ++n;
        }
    return n;
}

class OptionFields : public RealProgram {
protected:
    std::string Song(const std::string& name, bool video)
    {
        const std::string path = m_media.File(name);
        WriteOptions o;
        o.withVideo = video;
        o.video.width = 160;
        o.video.height = 120;
        std::string err;
        EXPECT_TRUE(WriteMedia(path, Mix().Add(Voice().LevelDb(-8).For(2)), o, &err)) << err;
        return path;
    }
    // Replaces the text of the edit at (x, y) by typed (nothing: cleared) and ends the
    // editing with a click elsewhere; then the field as it is shown once it is steady.
    XPixels TypeInto(unsigned long main, int x, int y, const std::string& typed, const XRect& field)
    {
        Click(main, x, y);
        Keys("End BackSpace BackSpace BackSpace BackSpace BackSpace");
        if (!typed.empty()) Type(typed);
        Click(main, kNeutralX, kNeutralY);
        MoveTo(main, kWindowWidth / 2, 20);
        XPixels px;
        EXPECT_TRUE(WaitSteady(main, field, px));
        return px;
    }
    void CloseAndAnswer(unsigned long main, int start)
    {
        ASSERT_TRUE(m_client.RequestClose(main));
        const unsigned long ask = WaitDialog(main, "提示", 60000);
        ASSERT_NE(ask, 0u) << "closing did not ask first";
        Answer(ask, "Return");
        ASSERT_EQ(m_run->WaitExit(start, 60000), 0);
    }
};

TEST_F(OptionFields, TheSavedCustomFolderIsShownAfterARestart)
{
    const std::string song = Song("song.wav", false);
    // A folder longer than its field: the field shows the end of it.
    const std::string folder = m_media.Path() + "/a folder with a rather long name for the outputs/" + kOutputFolder + "/";
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), {{"Main", {{"output_mdl", "1"}}},
                                                   {"Audio", {{"output_original_dir", "0"}, {"output_dir_name", folder}}}}));
    int start = -1;
    const unsigned long main = StartAndWaitMain(&start);
    ASSERT_NE(main, 0u) << "the main window did not show";
    DropAndWaitListed(main, {song});
    MoveTo(main, kWindowWidth / 2, 20);
    XPixels px;
    ASSERT_TRUE(WaitSteady(main, kFolderText, px));
    Shot(main, "xvfb_options_saved_folder");
    EXPECT_GT(BrightPixels(px, kFolderText), 40) << "the saved custom folder's field is empty";
    CloseAndAnswer(main, start);
}

TEST_F(OptionFields, TheCustomFolderIsShownWhenFirstChosen)
{
    const std::string song = Song("song.wav", false);
    const std::string folder = m_media.Path() + "/a folder with a rather long name for the outputs/" + kOutputFolder + "/";
    // The sources' folders; then the custom folder chosen from the list.
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), {{"Main", {{"output_mdl", "1"}}},
                                                   {"Audio", {{"output_original_dir", "1"}, {"output_dir_name", folder}}}}));
    int start = -1;
    const unsigned long main = StartAndWaitMain(&start);
    ASSERT_NE(main, 0u) << "the main window did not show";
    DropAndWaitListed(main, {song});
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

TEST_F(OptionFields, AnUnusableVolumeGoesBackToTheValueItHad)
{
    const std::string song = Song("song.wav", false);
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), {{"Main", {{"output_mdl", "1"}}}, {"Audio", {{"filter_volume", "90"}}}}));
    int start = -1;
    const unsigned long main = StartAndWaitMain(&start);
    ASSERT_NE(main, 0u) << "the main window did not show";
    DropAndWaitListed(main, {song});
    MoveTo(main, kWindowWidth / 2, 20);
    XPixels shown90;
    ASSERT_TRUE(WaitSteady(main, kVolumeText, shown90));
    ASSERT_GT(BrightPixels(shown90, kVolumeText), 10) << "the volume's edit shows nothing";
    // Nothing, and letters (which the edit refuses): the volume it had.
    for (const char* typed : {"", "abc"}) {
        const XPixels px = TypeInto(main, kVolumeEditX, kVolumeEditY, typed, kVolumeText);
        EXPECT_EQ(px.Changed(shown90, kVolumeText), 0.0) << "typed \"" << typed << "\": the volume is not 90 again";
    }
    Shot(main, "xvfb_options_volume");
    CloseAndAnswer(main, start);
    EXPECT_EQ(ReadSettingsFile(SettingsPath())["Audio"]["filter_volume"], "90");
}

TEST_F(OptionFields, AnUnusableSizeGoesBackAndAnOddOneShowsTheSizeUsed)
{
    const std::string clip = Song("clip.mp4", true);
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(),
                                  {{"Main", {{"output_mdl", "3"}}},
                                   {"Video",
                                    {{"output_custom_resolution", "1"}, {"output_width", "1280"}, {"output_height", "720"}}}}));
    int start = -1;
    const unsigned long main = StartAndWaitMain(&start);
    ASSERT_NE(main, 0u) << "the main window did not show";
    DropAndWaitListed(main, {clip});
    MoveTo(main, kWindowWidth / 2, 20);
    XPixels shown1280;
    ASSERT_TRUE(WaitSteady(main, kWidthText, shown1280));
    ASSERT_GT(BrightPixels(shown1280, kWidthText), 10) << "the width's edit shows nothing";
    Shot(main, "xvfb_options_width");
    // Nothing and 0: the width it had.
    for (const char* typed : {"", "0"}) {
        const XPixels px = TypeInto(main, kWidthEditX, kWidthEditY, typed, kWidthText);
        EXPECT_EQ(px.Changed(shown1280, kWidthText), 0.0) << "typed \"" << typed << "\": the width is not 1280 again";
    }
    // An odd width is shown as the even one that is used.
    const XPixels shown1000 = TypeInto(main, kWidthEditX, kWidthEditY, "1000", kWidthText);
    const XPixels shown1001 = TypeInto(main, kWidthEditX, kWidthEditY, "1001", kWidthText);
    EXPECT_EQ(shown1001.Changed(shown1000, kWidthText), 0.0) << "1001 is not shown as the 1000 used";
    CloseAndAnswer(main, start);
    Settings settings = ReadSettingsFile(SettingsPath());
    EXPECT_EQ(settings["Video"]["output_width"], "1000");
    EXPECT_EQ(settings["Video"]["output_height"], "720");
}

}  // namespace
