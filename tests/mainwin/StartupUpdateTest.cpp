// The silent update check at start-up: with a newer version on the server the user is
// asked once, and an accepted update starts the updater once. The updater stand-in
// beside the executable appends a line to BV_UPDATER_START_LOG for every start.
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "MainWindowEnv.h"
#include "ModalDialogRegistry.h"

using namespace mwtest;

namespace {

bool QuitPending()
{
    MSG msg{};
    return ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
}

// Waits for every child of this process to end: the updaters started so far have then
// written their lines.
void ReapChildren()
{
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
}

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

class StartupUpdate : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ::setenv("BV_UPDATER_START_LOG", log.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("BV_UPDATER_START_LOG");
        ProgramTest::TearDown();
    }
    std::string log = dir.File("updater-starts.txt");
};

TEST_F(StartupUpdate, AsksOnceAndStartsTheUpdaterOnce)
{
    const struct {
        int answer;
        std::size_t starts;
        bool closes;
    } kCases[] = {{1, 1, true}, {2, 0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.answer);
        std::remove(log.c_str());
        seen.clear();
        SetProductSettings("LatestVersion=310\n");
        AnswerDialogs(c.answer);
        StartProgram();
        // Whatever the start-up posted comes before this mark; once it has run, or the
        // program has been asked to end (after which the loop dispatches nothing), and
        // no dialog is open, every check the start asked for has been answered.
        // The mark is shared with the callback, which may run after this case has ended.
        auto marked = std::make_shared<bool>(false);
        RunLater([marked] { *marked = true; });
        ASSERT_TRUE(WaitFor([&] {
            return (*marked || QuitPending()) && ModalDialogRegistry::Instance().IsEmpty() && !seen.empty();
        }));
        std::size_t asked = 0;
        for (const auto& d : seen) asked += d.Has(L"检测到新版本，是否关闭软件并更新？") ? 1 : 0;
        EXPECT_EQ(asked, 1u);
        ReapChildren();
        const auto starts = Lines(log);
        ASSERT_EQ(starts.size(), c.starts);
        for (const auto& line : starts) EXPECT_NE(line.find("/appfile="), std::string::npos) << line;
        EXPECT_EQ(QuitPending(), c.closes);
        StopProgram();
    }
}
