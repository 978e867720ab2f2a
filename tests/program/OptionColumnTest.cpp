// The option column of the real program as rows come and go: what it shows on the screen
// after a row is shown or hidden is what it has painted (no row missing, cut or drawn
// twice, without any resize), its volume and folder rows stay where they are drawn and
// can be used, and when its rows do not fit it scrolls; in a window fitted to a small
// screen at 150 % the column scrolls, so its lowest row can be reached and used, and the
// custom folder's row chosen there is scrolled into view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

// The rows of the video options at 100 %: 36 px high, 47 px apart. The rows below the
// resolution list move down by one row while the custom size row shows.
constexpr int kRowStep = 47;
constexpr int kFormatListY = kOptionTop + 66, kSizeListY = kOptionTop + 198, kCodecListY = kOptionTop + 283;
constexpr int kVolumeRowTop = kOptionTop + 453;
constexpr int kListX = kOptionLeft + 200;
// A row's label: 72 px at the left of the row.
XRect Label(int rowTop) { return {kOptionLeft + 20, rowTop, 72, 36}; }
XRect VolumeText(int rowTop) { return {kOptionLeft + 250, rowTop + 7, 26, 20}; }

// The heights in the column at which the window shows the label that ref shows at
// label: where every pixel of it is the same.
std::vector<int> LabelRows(const XPixels& px, const XPixels& ref, const XRect& label)
{
    std::vector<int> rows;
    for (int top = kOptionColumn.y; top + label.height <= kOptionColumn.y + kOptionColumn.height; ++top) {
        bool same = true;
        for (int y = 0; y < label.height && same; ++y)
            for (int x = 0; x < label.width && same; ++x)
                same = px.At(label.x + x, top + y) == ref.At(label.x + x, label.y + y);
        if (same) rows.push_back(top);
    }
    return rows;
}

using OptionColumn = RealProgram;

TEST_F(OptionColumn, RowsShownOrHiddenReachTheScreenAtOnceAndTheRowsBelowStayUsable)
{
    int start = -1;
    const unsigned long main = StartWithListed(
        {{"Main", {{"output_mdl", "3"}}},
         {"Video", {{"output_original_dir", "1"}, {"output_dir_name", LongFolder()}}}},
        {WriteSong("clip.mp4", true)}, start);
    ASSERT_NE(main, 0u);
    MoveTo(main, kWindowWidth / 2, 20);
    XPixels first;
    ASSERT_TRUE(WaitSteady(main, kOptionColumn, first));
    Shot(main, "xvfb_column_first");
    // The labels as the column first shows them, automatic size and the sources' folders.
    const XRect volumeLabel = Label(kVolumeRowTop), folderLabel = Label(kVolumeRowTop + kRowStep);
    ASSERT_EQ(LabelRows(first, first, volumeLabel), std::vector<int>{volumeLabel.y});
    ASSERT_EQ(LabelRows(first, first, folderLabel), std::vector<int>{folderLabel.y});

    // Each step picks an item of a list with the keys of its drop-down: the last, the
    // first, the next or the previous one, and Return.
    auto pick = [&](int listY, const std::string& keys) { PickFromList(main, kListX, listY, keys); };
    const struct {
        const char* step;
        int listY;
        const char* keys;
        bool customSize, customFolder;
    } kSteps[] = {
        {"the custom size", kSizeListY, "End", true, false},
        {"another codec", kCodecListY + kRowStep, "Home", true, false},
        // Another container keeps the custom size.
        {"another container", kFormatListY, "Down", true, false},
        {"the first container again", kFormatListY, "Up", true, false},
        {"the automatic size", kSizeListY, "Up", false, false},
        {"the custom folder", kVolumeRowTop + kRowStep + 18, "Down", false, true},
    };
    int volume = 101;
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.step);
        XPixels before;
        ASSERT_TRUE(m_client.Capture(main, before));
        pick(s.listY, s.keys);
        if (HasFatalFailure()) return;
        XPixels shown, again;
        ASSERT_TRUE(WaitSteady(main, kOptionColumn, shown));
        Shot(main, std::string("xvfb_column_step") + std::to_string(volume - 100));
        EXPECT_GT(shown.Changed(before, kOptionColumn), 0.0) << "the step changed nothing";
        // What the screen shows is what the window has painted.
        ASSERT_TRUE(WaitShownAgain(main, kOptionColumn, again));
        EXPECT_EQ(shown.Changed(again, kOptionColumn), 0.0) << "the screen showed another picture than the window's";
        // Each label once, where the layout puts it.
        const int volumeTop = kVolumeRowTop + (s.customSize ? kRowStep : 0);
        EXPECT_EQ(LabelRows(shown, first, volumeLabel), std::vector<int>{volumeTop}) << "音量";
        EXPECT_EQ(LabelRows(shown, first, folderLabel), std::vector<int>{volumeTop + kRowStep}) << "输出目录";
        if (s.customFolder) {
            const XRect folderText{kOptionLeft + 26, volumeTop + 2 * kRowStep + 9, 180, 20};
            EXPECT_GT(BrightPixels(shown, folderText), 40) << "the custom folder's field is empty";
        }
        // The volume's edit is where it is drawn: a volume typed there is taken and shown.
        const XRect volumeText = VolumeText(volumeTop);
        const XPixels typed = TypeInto(main, kOptionLeft + 262, volumeTop + 18, std::to_string(++volume), volumeText);
        EXPECT_GT(typed.Changed(shown, volumeText), 0.0) << "the volume typed is not shown";
    }
    // Both custom rows at once are more than the column holds: the wheel over a label
    // scrolls it to its end, where the custom folder's row shows whole (the panel keeps
    // 5 px below it).
    pick(kSizeListY, "End");
    if (HasFatalFailure()) return;
    XPixels before, scrolled;
    ASSERT_TRUE(WaitSteady(main, kOptionColumn, before));
    MoveTo(main, kOptionLeft + 40, kOptionColumn.y + kOptionColumn.height / 2);
    ASSERT_EQ(Xdotool("click --repeat 3 --delay 60 5"), "");
    MoveTo(main, kWindowWidth / 2, 20);
    ASSERT_TRUE(WaitSteady(main, kOptionColumn, scrolled));
    Shot(main, "xvfb_column_both_custom_rows");
    EXPECT_GT(scrolled.Changed(before, kOptionColumn), 0.0) << "the column did not scroll";
    const int lastTop = kOptionColumn.y + kOptionColumn.height - 5 - 36;
    EXPECT_EQ(LabelRows(scrolled, first, folderLabel), std::vector<int>{lastTop - kRowStep}) << "输出目录";
    EXPECT_GT(BrightPixels(scrolled, {kOptionLeft + 26, lastTop + 9, 180, 20}), 40) << "the custom folder's field";
    CloseAndAnswer(main, start);
    Settings settings = ReadSettingsFile(SettingsPath());
    EXPECT_EQ(settings["Video"]["filter_volume"], std::to_string(volume));
    EXPECT_EQ(settings["Video"]["output_original_dir"], "0");
    EXPECT_EQ(settings["Video"]["output_custom_resolution"], "1");
}

// The main window at 150 % on a 1920 x 1080 screen is larger than the screen and is
// fitted to it: its option column is shorter than its rows.
class FittedWindow : public RealProgram {
protected:
    int ScreenWidth() const override { return 1920; }
    int ScreenHeight() const override { return 1080; }
    std::vector<std::string> SessionEnvironment() const override { return {"GDK_DPI_SCALE=1.5"}; }
    int ScalePercent() const override { return 150; }
};

TEST_F(FittedWindow, TheOptionColumnScrollsToItsLowestRowWhichCanBeUsedAndToTheRowItBringsOut)
{
    int start = -1;
    const unsigned long main = StartWithListed(
        {{"Main", {{"output_mdl", "1"}}},
         {"Audio", {{"output_original_dir", "1"}, {"output_dir_name", LongFolder()}}}},
        {WriteSong("song.wav", false)}, start);
    ASSERT_NE(main, 0u);
    XRect frame;
    ASSERT_TRUE(m_client.Geometry(main, frame));
    ASSERT_LE(frame.height, ScreenHeight());
    ASSERT_GT(frame.width, Scaled(kWindowWidth) - 30) << "not a 150 % window";
    // The column: 342 px at the right, from below the mode row to above the bottom bar.
    const int left = frame.width - Scaled(7 + 342), top = Scaled(kOptionTop);
    const int bottom = frame.height - Scaled(7 + 40 + 10);
    const XRect column{left, top, Scaled(332), bottom - top};
    // The lowest row once the column is scrolled to its end: 2 px above the column's
    // panel end, 36 px high.
    const int lowestY = bottom - Scaled(2) - Scaled(18);
    const int listX = left + Scaled(200), labelX = left + Scaled(40);

    // The wheel over the labels, or over the lists (which step their selection only
    // when asked to), scrolls the column to its end: the column as it shows before and
    // after.
    auto wheelDown = [&](int x, XPixels& before, XPixels& shown) {
        ASSERT_TRUE(WaitSteady(main, column, before));
        MoveTo(main, x, top + column.height / 2);
        ASSERT_EQ(Xdotool("click --repeat 10 --delay 60 5"), "");
        MoveTo(main, frame.width / 2, 20);
        ASSERT_TRUE(WaitSteady(main, column, shown));
    };
    auto scrollToEnd = [&](const char* what, int x) {
        XPixels before, shown;
        wheelDown(x, before, shown);
        ASSERT_GT(shown.Changed(before, column), 0.1) << what << ": the column did not scroll";
    };
    scrollToEnd("the folder list", labelX);
    Shot(main, "xvfb_fitted_column_end");
    // The folder list ("输出目录") is the lowest row: its drop-down offers "自定义目录"
    // second.
    Click(main, listX, lowestY);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Dialogs(main).empty() && Clock::now() < deadline) Pause(50);
    ASSERT_EQ(Dialogs(main).size(), 1u) << "the folder list did not drop down";
    const unsigned long dropDown = Dialogs(main).front();
    XRect list;
    ASSERT_TRUE(m_client.Geometry(dropDown, list));
    XPixels listShown;
    ASSERT_TRUE(WaitPainted(dropDown, listShown));
    Shot(dropDown, "xvfb_fitted_folder_list");
    ASSERT_EQ(Xdotool("mousemove --sync " + std::to_string(list.x + list.width / 2) + " " +
                      std::to_string(list.y + list.height * 3 / 4) + " click 1"),
              "");
    ASSERT_TRUE(WaitNoDialog(main, 60000)) << "the folder list stays down";
    // The custom folder's row now shows below it: the column scrolls it into view by
    // itself, to the column's end, where the wheel moves nothing further.
    XPixels shown, wheeled;
    wheelDown(listX, shown, wheeled);
    Shot(main, "xvfb_fitted_custom_folder");
    const XRect folderText{left + Scaled(26), lowestY - Scaled(10), Scaled(180), Scaled(20)};
    EXPECT_GT(BrightPixels(shown, folderText), 60) << "the custom folder's field does not show";
    EXPECT_EQ(wheeled.Changed(shown, column), 0.0) << "the custom folder's row was not scrolled into view";
    CloseAndAnswer(main, start);
    EXPECT_EQ(ReadSettingsFile(SettingsPath())["Audio"]["output_original_dir"], "0");
}

}  // namespace
