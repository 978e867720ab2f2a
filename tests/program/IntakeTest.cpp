// Intake in the real program as a user meets it: a dropped folder that links into the
// kernel's pseudo file systems is answered at once and gives only its own files, the
// import popup counts a large folder's files as they are read and its 取消 ends the
// import, and the box that reports unreadable files takes its keys like every other box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "SongFile.h"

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

// The import popup (450 x 332, 7 px of padding): its counter ends 30 px left of the
// right edge, in the row 24 px below the 40 px title bar and the 120 px banner (8 px
// lower), and 取消 (76 x 30) lies 30 px from the right and 20 px from the bottom.
const XRect kPopupCounter{450 - 7 - 30 - 110, 7 + 40 + 8 + 120 + 24 - 4, 110, 28};
constexpr int kCancelX = 450 - 7 - 30 - 38, kCancelY = 332 - 7 - 20 - 15;
// The list's bar, 30 px in from the list's sides: "源文件(n个)" at its left, "清空列表"
// (84 x 36) at its right, by the option column.
constexpr int kListBarTop = 7 + 40 + 80 + 12 + 7;
const XRect kListCount{7 + 30, kListBarTop, 260, 36};
constexpr int kClearX = kOptionLeft - 30 - 42, kClearY = kListBarTop + 18;

// The counter has been drawn: the popup's white shows behind its text.
bool Drawn(const XPixels& px, const XRect& r) { return px.At(r.x + 2, r.y + 2) == 0xFFFFFF; }

// The threads that the program started itself: they carry its name, while GTK's and
// GLib's helpers are named on their own. The import's workers are among them.
std::set<std::string> OwnThreads(pid_t pid)
{
    std::set<std::string> found;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    std::string name, own;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), own);
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(folder, ec)) {
        std::ifstream comm(task.path() / "comm");
        if (std::getline(comm, name) && name == own) found.insert(task.path().filename().string());
    }
    return found;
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

TEST_F(Intake, TheCounterMovesWhileALargeFolderIsReadAndCancellingListsNothingMore)
{
    ASSERT_TRUE(bvtest::WriteSong(m_media.File("one.mp3"), 0.2));
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), {{"Main", {{"output_mdl", "1"}}}}));
    int start = -1;
    const unsigned long main = StartAndWaitMain(&start);
    ASSERT_NE(main, 0u) << "the main window did not show";
    const pid_t pid = m_run->Pid(start);
    const std::set<std::string> idle = OwnThreads(pid);
    const XRect at = DropPoint(main);
    // A folder of 1,500 songs: one file under many names, as a large album folder holds
    // them.
    auto dropAlbum = [&](const std::string& name) {
        const std::string folder = m_media.File(name);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 1500; ++i)
            std::filesystem::create_hard_link(m_media.File("one.mp3"), folder + "/song " + std::to_string(i) + ".mp3");
        std::string why;
        EXPECT_TRUE(m_client.DropFiles({folder}, at.x, at.y, 60000, &why)) << why;
        return WaitDialog(main, "导入文件", 120000);
    };
    auto clearList = [&] {
        Click(main, kClearX, kClearY);
        const unsigned long ask = WaitDialog(main, "提示", 60000);
        ASSERT_NE(ask, 0u) << "清空列表 did not ask";
        Answer(ask, "Return");
        ASSERT_TRUE(WaitNoDialog(main, 60000));
    };

    // What the list's bar shows once the whole folder is listed.
    const unsigned long first = dropAlbum("whole album");
    ASSERT_NE(first, 0u) << "the import popup did not show";
    ASSERT_TRUE(Gone(first, 300000)) << "the import did not end";
    ASSERT_TRUE(WaitNoDialog(main, 60000));
    XPixels whole;
    ASSERT_TRUE(WaitSteady(main, kListCount, whole));

    // The import is cancelled with the popup's button, then with Escape, each time
    // while a folder is read.
    const struct {
        const char* way;
        bool key;
    } kWays[] = {{"取消", false}, {"Escape", true}};
    for (const auto& w : kWays) {
        SCOPED_TRACE(w.way);
        clearList();
        if (HasFatalFailure()) return;
        const unsigned long popup = dropAlbum(std::string("album ") + w.way);
        ASSERT_NE(popup, 0u) << "the import popup did not show";

        // The counter is drawn and moves on while the files are read: three different
        // counts show before the import ends.
        std::vector<XPixels> counts;
        XPixels px;
        const auto deadline = Clock::now() + std::chrono::seconds(300);
        while (counts.size() < 3 && Clock::now() < deadline && !Dialogs(main).empty()) {
            if (m_client.Capture(popup, px) && Drawn(px, kPopupCounter) &&
                (counts.empty() || px.Changed(counts.back(), kPopupCounter) > 0))
                counts.push_back(px);
            Pause(20);
        }
        Shot(popup, "xvfb_import_counting");
        ASSERT_EQ(counts.size(), 3u) << "the popup's counter did not move while the files were read";

        // The popup goes, and the import ends short of the whole folder.
        if (w.key) Answer(popup, "Escape");
        else Click(popup, kCancelX, kCancelY);
        ASSERT_TRUE(Gone(popup, 60000)) << "the popup stays";
        ASSERT_TRUE(WaitNoDialog(main, 60000));
        XPixels cancelled;
        ASSERT_TRUE(WaitSteady(main, kListCount, cancelled));
        Shot(main, "xvfb_import_cancelled");
        EXPECT_GT(cancelled.Changed(whole, kListCount), 0.0) << "the whole folder was listed";

        // The workers end with what they were reading; none of it is listed.
        auto working = [&] {
            for (const std::string& tid : OwnThreads(pid))
                if (!idle.count(tid)) return true;
            return false;
        };
        const auto until = Clock::now() + std::chrono::seconds(120);
        while (working() && Clock::now() < until) Pause(50);
        ASSERT_FALSE(working()) << "the import's workers did not end";
        XPixels after;
        ASSERT_TRUE(WaitSteady(main, kListCount, after));
        EXPECT_EQ(after.Changed(cancelled, kListCount), 0.0) << "files were listed after the import was cancelled";
        EXPECT_TRUE(Dialogs(main).empty()) << "the popup came back";
    }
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
