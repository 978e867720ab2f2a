// The single-instance guard with real processes, the named mutex across processes, the
// simple instance check and the copy-data record.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "AppFolders.h"
#include "CopyData.h"
#include "PeerProcess.h"
#include "PumpWindow.h"
#include "SingleExe.h"
#include "TempDir.h"
#include "TextUtil.h"
#include "win32/Sync.h"
#include "win32/Thread.h"

namespace {

// The helper program with its standard input held open (closing it ends a waiting
// "first" helper), in a private runtime folder and on the headless back end.
class Helper : public wintest::PeerProcess {
public:
    Helper(const std::vector<std::string>& args, const std::string& runtimeDir)
    {
        std::vector<std::string> all{BV_SINGLE_INSTANCE_HELPER};
        all.insert(all.end(), args.begin(), args.end());
        m_started = Start(all, {"XDG_RUNTIME_DIR=" + runtimeDir, "BV_BACKEND=headless"}, true);
    }
    bool Started() const { return m_started; }
    // The next line of output, or "" after the time limit or at end of output.
    std::string ReadLine(int timeoutMs = 15000) { return PeerProcess::ReadLine(timeoutMs); }
    int Wait() { return PeerProcess::Wait(60000); }

private:
    bool m_started = false;
};

std::string PrivateRuntimeDir(const bvtest::TempDir& dir)
{
    std::string runtime = dir.file("run");
    ::mkdir(runtime.c_str(), 0700);
    return runtime;
}

}  // namespace

TEST(SingleInstance, SecondProcessIsRefusedAndActivatesTheFirst)
{
    bvtest::TempDir dir;
    std::string runtime = PrivateRuntimeDir(dir);
    Helper first({"first", "MUTEX_SEPARATORPROJECT", "MainClsBREVINDO", "Brevindo test"}, runtime);
    ASSERT_TRUE(first.Started());
    ASSERT_EQ(first.ReadLine(), "ready");
    {
        // The copy-data record carries an address of this process: it is never sent to a
        // window of another one.
        std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        HWND foreign = FindWindowW(L"MainClsBREVINDO", L"Brevindo test");
        if (saved.empty()) ::unsetenv("XDG_RUNTIME_DIR");
        else ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        ASSERT_NE(foreign, nullptr);
        CopyDataCommand cmd;
        cmd.code = kCopyDataRunScript;
        EXPECT_FALSE(SendCopyData(&cmd, foreign));
    }
    Helper second({"second", "MUTEX_SEPARATORPROJECT", "MainClsBREVINDO", "Brevindo test", "3000"}, runtime);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.ReadLine(), "refused");
    EXPECT_EQ(second.Wait(), 1);
    // The first one's minimised window was restored and brought to the foreground.
    EXPECT_EQ(first.ReadLine(), "activated");
    EXPECT_EQ(first.Wait(), 0);
    // With the first one gone, the next start is a first instance again.
    Helper third({"second", "MUTEX_SEPARATORPROJECT", "MainClsBREVINDO", "Brevindo test", "0"}, runtime);
    EXPECT_EQ(third.ReadLine(), "first");
    EXPECT_EQ(third.Wait(), 0);
}

TEST(SingleInstance, SecondGivesUpWhenTheFirstHasNoWindowYet)
{
    bvtest::TempDir dir;
    std::string runtime = PrivateRuntimeDir(dir);
    Helper first({"first", "M2", "MainClsBREVINDO", "No window", "nowindow"}, runtime);
    ASSERT_EQ(first.ReadLine(), "ready");
    auto start = std::chrono::steady_clock::now();
    Helper second({"second", "M2", "MainClsBREVINDO", "No window", "300"}, runtime);
    EXPECT_EQ(second.ReadLine(), "refused");
    EXPECT_EQ(second.Wait(), 1);
    // It looked for the window for its whole wait before giving up.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // Other mutex names are independent.
    Helper other({"second", "M3", "MainClsBREVINDO", "No window", "0"}, runtime);
    EXPECT_EQ(other.ReadLine(), "first");
    first.CloseInput();
    EXPECT_EQ(first.Wait(), 5);
}

TEST(SingleInstance, NamedMutexAcrossProcessesAndWithinOne)
{
    bvtest::TempDir dir;
    std::string runtime = PrivateRuntimeDir(dir);
    std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    HANDLE mine = CreateMutexW(nullptr, FALSE, L"Shared/Name\\with:odd chars");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE again = CreateMutexW(nullptr, FALSE, L"Shared/Name\\with:odd chars");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    {
        Helper other({"second", "Shared/Name\\with:odd chars", "NoClass", "x", "0"}, runtime);
        EXPECT_EQ(other.ReadLine(), "refused");
        EXPECT_EQ(other.Wait(), 1);
    }
    // The lock folder is the user's own, mode 0700, and the file name stays inside it.
    struct stat st {};
    ASSERT_EQ(::stat((runtime + "/bv-mutex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    CloseHandle(again);
    CloseHandle(mine);
    {
        Helper other({"second", "Shared/Name\\with:odd chars", "NoClass", "x", "0"}, runtime);
        EXPECT_EQ(other.ReadLine(), "first");
        EXPECT_EQ(other.Wait(), 0);
    }
    // The simple check of the application folders uses the same mechanism; it keeps its
    // mutex for the life of the process, so only the process's first call is "first".
    static bool firstCall = true;
    bool another = CheckSingleInstance(L"x");
    if (firstCall) {
        EXPECT_FALSE(another);
    }
    firstCall = false;
    EXPECT_TRUE(CheckSingleInstance(L"x"));
    if (saved.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(SingleInstance, GuardFieldsAndFailures)
{
    CSingleExe guard;
    EXPECT_TRUE(guard.GetActivate());
    EXPECT_EQ(guard.GetWaitTimeout(), 120000);
    EXPECT_TRUE(guard.GetMutexName().empty());
    guard.SetWindowTitle(L"T");
    guard.SetMutexName(L"A");
    guard.SetWaitTimeout(3000);
    guard.SetActivate(false);
    guard.Reset();
    EXPECT_EQ(guard.GetWindowTitle(), L"T");  // the title stays
    EXPECT_TRUE(guard.GetMutexName().empty());
    EXPECT_EQ(guard.GetWaitTimeout(), 120000);
    EXPECT_TRUE(guard.GetActivate());
    // A mutex name that cannot be a lock file is a failure, reported as false.
    guard.SetMutexName(std::wstring(300, L'n').c_str());
    EXPECT_FALSE(guard.Check());
    EXPECT_EQ(guard.GetMutexHandle(), nullptr);
    EXPECT_TRUE(guard.CloseMutex());
}

TEST(MutexOwnership, RecursiveOwnerAndTimeouts)
{
    bvtest::TempDir dir;
    std::string runtime = PrivateRuntimeDir(dir);
    std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    HANDLE m = CreateMutexW(nullptr, TRUE, L"owned");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // re-entrant for its owner
    DWORD other = 0;
    std::thread([&] { other = WaitForSingleObject(m, 50); }).join();
    EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));
    std::thread([&] { other = ReleaseMutex(m) ? 1 : GetLastError(); }).join();
    EXPECT_EQ(other, static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    std::thread([&] {
        other = WaitForSingleObject(m, 1000);
        ReleaseMutex(m);
    }).join();
    EXPECT_EQ(other, static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(m);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_FAILED);
    if (saved.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(ThreadHandles, CooperativeSuspendAndWaitForEnd)
{
    std::atomic<int> steps{0};
    std::atomic<bool> stop{false};
    HANDLE handle = nullptr;
    std::atomic<bool> haveHandle{false};
    std::thread t([&] {
        HANDLE h = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &h, 0, FALSE, DUPLICATE_SAME_ACCESS);
        handle = h;
        haveHandle = true;
        while (!stop) {
            ThreadCheckpoint();
            ++steps;
            std::this_thread::yield();
        }
    });
    while (!haveHandle) std::this_thread::yield();
    EXPECT_EQ(GetThreadId(handle) != 0, true);
    EXPECT_EQ(SuspendThread(handle), 0u);
    while (!IsThreadHeldAtCheckpoint(handle)) std::this_thread::yield();
    int before = steps.load();
    EXPECT_TRUE(IsThreadHeldAtCheckpoint(handle));
    EXPECT_EQ(steps.load(), before);  // held at its checkpoint
    EXPECT_EQ(ResumeThread(handle), 1u);
    while (steps.load() < before + 5) std::this_thread::yield();
    stop = true;
    t.join();
    EXPECT_EQ(WaitForSingleObject(handle, 1000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_EQ(SuspendThread(handle), static_cast<DWORD>(-1));
    EXPECT_FALSE(ThreadCheckpoint());  // never suspended: passes at once
}

TEST(CopyData, RecordLayoutAndSending)
{
    static_assert(sizeof(CopyDataCommand) == 536);
    CopyDataCommand fresh;
    EXPECT_EQ(fresh.code, -1);
    EXPECT_EQ(fresh.textPointer, nullptr);
    for (char16_t c : fresh.text) ASSERT_EQ(c, 0);

    std::vector<std::wstring> scripts;
    std::vector<LRESULT> answers;
    PumpWindow target([&](HWND, UINT msg, WPARAM, LPARAM lParam) {
        if (msg != WM_COPYDATA) return;
        const CopyDataCommand* record = ReadCopyData(lParam);
        if (record && record->code == kCopyDataRunScript && record->textPointer) scripts.push_back(record->textPointer);
        if (!record) scripts.push_back(L"<ignored>");
    });
    std::wstring script = L"adStatus('shown')";
    CopyDataCommand cmd;
    cmd.code = kCopyDataRunScript;
    cmd.textPointer = script.c_str();
    COPYDATASTRUCT cds = MakeCopyDataStruct(&cmd);
    EXPECT_EQ(cds.cbData, 536u);
    EXPECT_EQ(cds.dwData, 0u);
    SendCopyData(&cmd, target.hwnd());
    ASSERT_EQ(scripts.size(), 1u);  // ran before SendCopyData returned
    EXPECT_EQ(scripts[0], script);
    EXPECT_FALSE(SendCopyData(&cmd, nullptr));
    EXPECT_FALSE(SendCopyData(nullptr, target.hwnd()));
    // Records of another size are ignored by the receiver.
    for (DWORD size : {535u, 537u}) {
        COPYDATASTRUCT bad{0, size, &cmd};
        SendMessageW(target.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&bad));
    }
    EXPECT_EQ(scripts, (std::vector<std::wstring>{script, L"<ignored>", L"<ignored>"}));
}

TEST(CatchHelper, MissingLibraryIsAFailureWithItsText)
{
    CCatchHelperDll helper;  // loads at once; no such library lies beside the tests
    EXPECT_EQ(helper.GetInterface(), nullptr);
    EXPECT_EQ(helper.GetErrorText(), L"无法加载DLL,catchhelper.dll");
    EXPECT_FALSE(helper.Load());
    EXPECT_TRUE(helper.Release());
    EXPECT_TRUE(helper.FreeModule());
}

TEST(SingleInstance, GlobalGuardStartsReset)
{
    CSingleExe& guard = GlobalSingleExe();
    EXPECT_EQ(&guard, &GlobalSingleExe());
    EXPECT_TRUE(guard.GetActivate());
    EXPECT_EQ(guard.GetWaitTimeout(), 120000);
    EXPECT_EQ(guard.GetMutexHandle(), nullptr);
}
