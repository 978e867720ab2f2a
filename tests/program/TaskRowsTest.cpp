// The task list of the real program as a user works with it: a click on a row (also with
// Ctrl held) selects it and opens its tags for typing, and the tags typed there reach
// the batch's output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

// The task list: the task window lies 12 px below the mode row, the list's bar is 36 px
// high (7 px below the window's top), the list (5 px from the left) has a 68 px header
// and 44 px rows one pixel apart. The option column is 342 px wide at the right.
constexpr int kListLeft = 7 + 5, kFirstRowTop = 7 + 40 + 80 + 12 + 7 + 36 + 68;
constexpr int RowCentreY(int row) { return kFirstRowTop + row * 45 + 22; }
constexpr int kOptionLeft = kWindowWidth - 7 - 342;
// The tag edits (title, then artist one row lower) right of their 44 px labels.
constexpr int kTagEditX = kOptionLeft + 20 + 44 + 60;
constexpr int kTitleEditY = 7 + 40 + 80 + 12 + 12 + 22 + 12 + 18, kArtistEditY = kTitleEditY + 48;

// The colour of a row's background away from its texts and pictures (the duration
// column's left side); the selected row takes the highlight colour #2A2C3C, the others
// alternate #1F2130 and #222435.
uint32_t RowColour(const XPixels& px, int row) { return px.At(kListLeft + 360, RowCentreY(row) - 18); }
constexpr uint32_t kSelected = 0x2A2C3C, kOddRow = 0x222435;

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) found.push_back(entry.path());
    return found;
}

class TaskRows : public RealProgram {
protected:
    // Waits until row shows the colour (true) or not (false), the pointer away from it.
    bool WaitRowColour(unsigned long main, int row, bool selected, int timeoutMs = 30000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        XPixels px;
        while (Clock::now() < deadline) {
            if (m_client.Capture(main, px) && (RowColour(px, row) == kSelected) == selected) return true;
            Pause(100);
        }
        return false;
    }
};

TEST_F(TaskRows, AClickedRowIsSelectedAndItsTypedTagsReachTheOutput)
{
    std::vector<std::string> songs;
    for (const char* name : {"first song.wav", "second song.wav"}) {
        songs.push_back(m_media.File(name));
        Mix mix;
        mix.Add(Voice().LevelDb(-8).For(3)).Add(Sine(220).LevelDb(-20).For(3));
        std::string err;
        ASSERT_TRUE(WriteMedia(songs.back(), mix, {}, &err)) << err;
    }
    // The vocal-extraction mode writes MP3, which keeps the tags.
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), {{"Main", {{"output_mdl", "1"}}}, {"Audio", {{"output_fmt", "0"}}}}));
    const unsigned long main = StartAndWaitMain();
    ASSERT_NE(main, 0u) << "the main window did not show";
    // One file after the other, so that the rows' order is known: the analyses of files
    // dropped together may end in any order. The second one is dropped on the list.
    DropAndWaitListed(main, {songs[0]});
    XRect frame;
    ASSERT_TRUE(m_client.Geometry(main, frame));
    std::string why;
    ASSERT_TRUE(m_client.DropFiles({songs[1]}, frame.x + 400, frame.y + 600, 60000, &why)) << why;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    XPixels px;
    while (Clock::now() < deadline && !(m_client.Capture(main, px) && RowColour(px, 1) == kOddRow)) Pause(100);
    ASSERT_EQ(RowColour(px, 1), kOddRow) << "the second file was not listed";
    ASSERT_TRUE(WaitNoDialog(main, 60000));
    Shot(main, "xvfb_rows_listed");

    // A click on the second row, on its size column, selects it: the pointer then leaves
    // the list so that the row's hover colour cannot stand in for the selection.
    Click(main, kListLeft + 300, RowCentreY(1));
    MoveTo(main, kWindowWidth / 2, 20);
    EXPECT_TRUE(WaitRowColour(main, 1, true)) << "the clicked row is not shown selected";
    Shot(main, "xvfb_rows_selected");
    // Ctrl+click on the first row adds it to the selection.
    Click(main, kListLeft + 40, RowCentreY(0), "ctrl");
    MoveTo(main, kWindowWidth / 2, 20);
    EXPECT_TRUE(WaitRowColour(main, 0, true)) << "the ctrl-clicked row is not shown selected";
    // A plain click on the first row's name makes it the one selected row.
    Click(main, kListLeft + 120, RowCentreY(0));
    MoveTo(main, kWindowWidth / 2, 20);
    EXPECT_TRUE(WaitRowColour(main, 1, false)) << "the second row stays selected after a click on the first";
    EXPECT_TRUE(WaitRowColour(main, 0, true));

    // The tags of the selected (first) file take typing.
    Click(main, kTagEditX, kTitleEditY);
    Type("Morning Light");
    Click(main, kTagEditX, kArtistEditY);
    Type("The Test Singers");
    Shot(main, "xvfb_rows_tags_typed");

    Click(main, kStartButtonX, kRowY);
    const unsigned long summary = WaitDialog(main, "提示", 180000);
    ASSERT_NE(summary, 0u) << "no summary after the batch";
    const auto outputs = FilesIn(std::filesystem::path(m_media.Path()) / kOutputFolder);
    ASSERT_EQ(outputs.size(), 2u);
    int tagged = 0;
    for (const auto& out : outputs) {
        ProbeInfo info;
        std::string err;
        ASSERT_TRUE(Probe(out.string(), info, &err)) << err;
        if (out.filename().string().rfind("first song_", 0) == 0) {
            EXPECT_EQ(info.Tag("title"), "Morning Light") << out;
            EXPECT_EQ(info.Tag("artist"), "The Test Singers") << out;
            ++tagged;
        } else {
            EXPECT_NE(info.Tag("title"), "Morning Light") << "the other file took the tags: " << out;
        }
    }
    EXPECT_EQ(tagged, 1);
    Answer(summary, "Escape");
}

}  // namespace
