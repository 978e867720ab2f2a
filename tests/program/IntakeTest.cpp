// Intake in the real program as a user meets it: a dropped folder that links into the
// kernel's pseudo file systems is answered at once and gives only its own files, and the
// box that reports unreadable files takes its keys like every other box.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

// The task list's rows (as in the task-row tests): 44 px rows one pixel apart below the
// list's bar and header; a listed row shows one of three colours left of its duration.
constexpr int kListLeft = 7 + 5, kFirstRowTop = 7 + 40 + 80 + 12 + 7 + 36 + 68;
constexpr int RowCentreY(int row) { return kFirstRowTop + row * 45 + 22; }
bool RowListed(const XPixels& px, int row)
{
    const uint32_t c = px.At(kListLeft + 360, RowCentreY(row) - 18);
    return c == 0x2A2C3C || c == 0x222435 || c == 0x1F2130;
}

class Intake : public RealProgram {
protected:
    // The middle of the welcome field, on the screen.
    XRect DropPoint(unsigned long main)
    {
        XRect frame;
        EXPECT_TRUE(m_client.Geometry(main, frame));
        return {frame.x + kDropField.x + kDropField.width / 2, frame.y + kDropField.y + kDropField.height / 2, 0, 0};
    }
};

TEST_F(Intake, AFolderThatLinksProcSelfIsAnsweredAtOnceAndGivesOnlyItsOwnFiles)
{
    std::filesystem::create_directories(m_media.File("album"));
    WriteSong("album/one.wav", false);
    WriteSong("album/two.wav", false);
    // /proc/self/root is "/": followed, the walk would cover the whole machine.
    std::filesystem::create_directory_symlink("/proc/self", m_media.File("album/proc"));

    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), {{"Main", {{"output_mdl", "1"}}}}));
    const unsigned long main = StartAndWaitMain();
    ASSERT_NE(main, 0u) << "the main window did not show";
    const XRect at = DropPoint(main);
    std::string why;
    // The drop is finished as soon as the names are taken; the walk comes after it. The
    // drag source gives up after 10 s, long before a walk of the machine would end.
    ASSERT_TRUE(m_client.DropFiles({m_media.File("album")}, at.x, at.y, 10000, &why))
        << "the drag source waited for the walk: " << why;

    // Two rows come, and no message: nothing else was found or refused.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    XPixels px;
    while (Clock::now() < deadline && !(m_client.Capture(main, px) && RowListed(px, 1))) Pause(100);
    ASSERT_TRUE(RowListed(px, 1)) << "the folder's two files were not listed";
    ASSERT_TRUE(WaitNoDialog(main, 120000)) << "a message stays up after the drop";
    ASSERT_TRUE(WaitSteady(main, kOptionColumn, px));
    ASSERT_TRUE(m_client.Capture(main, px));
    Shot(main, "xvfb_intake_proc_link");
    EXPECT_TRUE(RowListed(px, 0));
    EXPECT_TRUE(RowListed(px, 1));
    EXPECT_FALSE(RowListed(px, 2)) << "files from outside the folder were listed";
}

TEST_F(Intake, TheUnreadableFilesBoxClosesWithReturnAndSpace)
{
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), {{"Main", {{"output_mdl", "1"}}}}));
    const unsigned long main = StartAndWaitMain();
    ASSERT_NE(main, 0u) << "the main window did not show";
    const XRect at = DropPoint(main);
    const char* const kKeys[] = {"Return", "space"};
    for (const char* key : kKeys) {
        SCOPED_TRACE(key);
        // A new name each time: a file reported once is not listed, so it may come again.
        const std::string broken = m_media.File(std::string("broken ") + key + ".mp3");
        WriteGarbage(broken, 4096, 7);
        std::string why;
        ASSERT_TRUE(m_client.DropFiles({broken}, at.x, at.y, 60000, &why)) << why;
        const unsigned long box = WaitDialog(main, "提示", 120000);
        ASSERT_NE(box, 0u) << "the unreadable file was not reported";
        XPixels shown;
        EXPECT_TRUE(WaitPainted(box, shown));
        Shot(box, "xvfb_unreadable_box");
        Answer(box, key);
        EXPECT_TRUE(Gone(box, 60000)) << "the box ignored the key";
        ASSERT_TRUE(WaitNoDialog(main, 60000));
    }
}

}  // namespace
