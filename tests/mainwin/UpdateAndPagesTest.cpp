// The update check in the running program (the update button, an update asked for
// during a batch), the updater's start, and the pages the configuration names.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "MainWindow.h"
#include "MainWindowEnv.h"
#include "ModalDialogRegistry.h"
#include "PartCaption.h"
#include "ProductInfoProvider.h"
#include "SongFile.h"
#include "TaskList.h"
#include "TextUtil.h"
#include "UpdateCheck.h"

using namespace mwtest;
using namespace bvtest;

namespace {

// The bottom bar's update button.
SOUI::SWindow* UpdateButton(CBllMain& c)
{
    // The lookup goes through the bottom bar, so a button of the same name elsewhere in the window
    // is not taken. A missing bar gives null just as a missing button does, and callers check for
    // it before use.
    SOUI::SWindow* bottom = c.MainWindow()->FindChildByName(L"part_bottom");
    return bottom ? bottom->FindChildByName(L"btn_update") : nullptr;
}

// Looks for a posted request to end without taking it from the queue: PM_NOREMOVE leaves it for
// the message loop, so asking changes nothing and can be repeated.
bool QuitPending()
{
    MSG msg{};
    return ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
}

}  // namespace

TEST(Updater, IsNamedByItsWholePathBesideTheExecutable)
{
    // The link leads to the running test binary, so the expected folder does not depend on the
    // directory the test is started from.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::wstring path = UpdaterPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), L'/');
    EXPECT_EQ(std::filesystem::path(path), self.parent_path() / "QvUp");
}

TEST(Updater, GetsItsArgumentsAsTheyStandWithoutAShell)
{
    TempDir dir;
    const std::string program = dir.File("fake updater");
    const std::string record = dir.File("argv.txt");
    // The script writes one line per argument it receives. The stream is a temporary, closed at
    // the end of this statement, so the script is complete on disk before it is made executable
    // and started.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record << "'\n";
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    // Blanks, quotes and shell words inside the values stay inside their argument.
    const std::wstring app = Utf8ToWide(dir.File("my app's $(touch pwned); `id`/brevindo"));
    const auto arguments = BuildUpdaterArguments(app, 4242, L"https://up.example/?a=1&b=2", L"Brevindo 306");
    ASSERT_EQ(StartUpdater(Utf8ToWide(program), arguments), 0);
    std::vector<std::string> lines;
    // StartUpdater does not hand back the script's output, so the record is polled, for about 5 s
    // at most (200 rounds of 25 ms). Each round reads the file from its beginning, hence the
    // clearing: lines kept from a half-written record would be counted twice.
    for (int i = 0; i < 200 && lines.size() < arguments.size(); ++i) {
        ::usleep(25000);
        lines.clear();
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    // An argument split at its blanks would give more lines than arguments, a dropped one fewer.
    ASSERT_EQ(lines.size(), arguments.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(Utf8ToWide(lines[i]), arguments[i]) << i;
    // A relative name is looked up in the working directory, the next check in the temporary
    // folder: the two places where an executed "touch" would most likely leave its file.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
    // A name without its folder is never looked up anywhere.
    EXPECT_EQ(StartUpdater(L"QvUp", arguments), ENOENT);
    EXPECT_EQ(StartUpdater(L"", arguments), ENOENT);
}

class Updates : public ProgramTest {
protected:
    void ClickUpdate()
    {
        SOUI::SWindow* button = UpdateButton(Ctl());
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsVisible(TRUE));
        const SOUI::CRect rc = button->GetWindowRect();
        // Clicks the middle of the button: edges at 100 and 180 give x = 140.
        Click(MainHwnd(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    }
};

TEST_F(Updates, TheUpdateButtonShowsOnlyForANewerVersion)
{
    const struct {
        const char* settings;
        bool shown;
    } kCases[] = {
        {"", false},
        {"LatestVersion=306\n", false},
        {"LatestVersion=305\n", false},
        {"LatestVersion=310\n", true},
        {"LatestVersion=abc\n", false},
    };
    AnswerDialogs(2);  // the silent check's question at the start: not now
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.settings);
        // Written before the start, because the button is judged by what the starting program
        // reads. Each round therefore runs a program of its own.
        SetProductSettings(c.settings);
        StartProgram();
        SOUI::SWindow* button = UpdateButton(Ctl());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->IsVisible(FALSE) != 0, c.shown);
        StopProgram();
    }
}

TEST_F(Updates, AnUpdateAskedForDuringABatchWaitsForTheBatch)
{
    ASSERT_TRUE(WriteSong(FileA("long.wav"), 30));
    SetProductSettings("LatestVersion=310\n");
    AnswerDialogs(2);  // the update question: not now
    StartProgram();
    ClickNamed(L"btn_select_vocals");
    Drop({File("long.wav")});
    CBllMain& c = Ctl();
    ASSERT_TRUE(WaitFor([&] { return AnalysisIdle() && c.Adapter().getCount() == 1; }));
    ClickNamed(L"btn_task_start_all");
    // The click has to fall inside the batch, so at least one task must have started first.
    ASSERT_TRUE(WaitFor([&] { return c.Started() >= 1; }, 60));
    // The question asked at start-up may already be recorded. Left in, it would end the next wait
    // at once and be taken for the answer to this click.
    seen.clear();
    ClickUpdate();
    ASSERT_TRUE(WaitFor([&] { return !seen.empty(); }, 20));
    EXPECT_TRUE(seen[0].Has(L"请在处理完成过后再执行此操作。"));
    for (const auto& d : seen) EXPECT_FALSE(d.Has(L"检测到新版本"));
    // The window stays, nothing asked the program to end, and the batch goes on to its end.
    EXPECT_TRUE(::IsWindow(MainHwnd()));
    EXPECT_FALSE(QuitPending());
    // Being idle is not enough, as a batch that was broken off is idle too; the row's state shows
    // that it was finished.
    ASSERT_TRUE(WaitFor([&] { return BatchIdle() && c.Files().ItemAt(0)->state == FileItemDone; }, 240));
    bool output = false;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() + "/" + WideToUtf8(ProductFolderName)))
        output = output || e.file_size() > 0;
    EXPECT_TRUE(output);

    // Once the batch is over the update is offered.
    WaitFor([&] { return ModalDialogRegistry::Instance().IsEmpty(); }, 10);
    // Drops the batch's summary, which would otherwise be the first dialog seen below.
    seen.clear();
    ClickUpdate();
    ASSERT_TRUE(WaitFor([&] { return !seen.empty(); }, 20));
    EXPECT_TRUE(seen[0].Has(L"检测到新版本，是否关闭软件并更新？"));
    EXPECT_TRUE(::IsWindow(MainHwnd()));
    EXPECT_FALSE(QuitPending());
}

TEST_F(Updates, PagesOpenOnlyWhenTheyAreWebAddresses)
{
    const std::wstring fallback = L"https://built.in/page";
    const struct {
        const wchar_t* url;
        bool opened;  // else the built-in page
    } kCases[] = {
        {L"https://example.com/help", true}, {L"HTTP://Example.com/x", true},     {L"file:///etc/passwd", false},
        {L"javascript:alert(1)", false},     {L"/usr/bin/xterm", false},          {L"", false},
        {L" https://example.com", false},    {L"ftp://example.com/", false},
    };
    // The opener's record grows over the cases, one address per round, whether the given page or
    // the built-in one was opened. The last entry belongs to the current case.
    std::size_t n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(WideToUtf8(c.url));
        EXPECT_TRUE(OpenWebPage(nullptr, c.url, fallback));
        const auto opened = opener.Opened(++n);
        ASSERT_EQ(opened.size(), n);
        EXPECT_EQ(opened.back(), WideToUtf8(c.opened ? c.url : fallback));
    }
}

TEST_F(Updates, TheMenuOpensTheConfiguredPagesOrTheBuiltInOnes)
{
    // The tutorial address is no web address: the built-in one opens instead.
    SetProductSettings("jcurl=file:///etc/passwd\nsqurl=https://community.example/board\n");
    StartProgram();
    ::PostMessageW(MainHwnd(), WM_COMMAND, MAKEWPARAM(1, 0), 0);
    Pump();
    auto opened = opener.Opened(1);
    ASSERT_EQ(opened.size(), 1u) << opened[0] << " | " << opened[1];
    EXPECT_EQ(opened[0], "https://www.orvelle.com/help/separator");
    ::PostMessageW(MainHwnd(), WM_COMMAND, MAKEWPARAM(3, 0), 0);
    Pump();
    // The record still holds the first page, so the second command's page is at index 1.
    opened = opener.Opened(2);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], "https://community.example/board");
}
