// System helpers: folders, mount points, shutdown requests, autostart entries,
// shortcuts and version records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "HttpTestServer.h"
#include "TempDir.h"
#include "SystemUtil.h"
#include "TextUtil.h"

using bvtest::PathExists;
using bvtest::ReadBytes;
using bvtest::ScopedEnv;
using bvtest::TempDir;
using bvtest::WriteBytes;

namespace {

// Runs the system helpers inside temporary folders and with changed environment variables, then
// checks their return values, the desktop files they write and the commands they would start.
// CommandLog stands in for the command runner, so a shutdown test only records argument vectors,
// and ExecLineOf takes the command line out of a desktop file for exact comparison. The runner and
// the environment belong to the whole process, so a test sets them up before its first call and
// keeps the guarding objects alive until its last.
std::wstring W(const std::string& s) { return Utf8ToWide(s); }

// Records the programs that would have run.
struct CommandLog {
    CommandLog()
    {
        // The runner keeps this object's address, so the object must stay in place while it is
        // installed. It reads status at each call, which lets a test change the answer between
        // requests.
        SetSystemCommandRunner([this](const std::vector<std::string>& argv) {
            runs.push_back(argv);
            return status;
        });
    }
    ~CommandLog() { SetSystemCommandRunner(nullptr); }
    std::vector<std::vector<std::string>> runs;
    int status = 0;
};

std::string ExecLineOf(const std::string& desktopFile)
{
    const std::string text = ReadBytes(desktopFile);
    // The leading newline ties the match to the start of a line, so a key such as TryExec is not
    // taken. In "X\nExec=ab\n" the match is at 1 and the next newline at 9, so 2 characters from
    // position 7 give "ab".
    const auto at = text.find("\nExec=");
    if (at == std::string::npos) return std::string();
    const auto end = text.find('\n', at + 1);
    return text.substr(at + 6, end - at - 6);
}

} // namespace

TEST(SystemUtil, ParentFolderTable)
{
    // Only the text after the last slash is dropped, so "/a/b/" gives "/a/b". The root is its own
    // parent, and a name without a slash has an empty one.
    const struct {
        std::wstring in, want;
    } kCases[] = {
        {L"/a/b", L"/a"}, {L"/a/b/", L"/a/b"}, {L"/x", L"/"}, {L"/", L"/"},
        {L"", L""},       {L"name", L""},      {L"rel/x.txt", L"rel"},
        {L"/" + std::wstring(400, L'd') + L"/f", L"/" + std::wstring(400, L'd')},
    };
    for (const auto& c : kCases) EXPECT_EQ(ParentFolderOfPath(c.in), c.want) << WideToUtf8(c.in);
}

TEST(SystemUtil, CreatePathFolders)
{
    TempDir dir;
    EXPECT_TRUE(CreatePathFolders(W(dir / "a/b/c")));
    EXPECT_TRUE(PathExists(dir / "a/b/c"));
    // Folders that already exist count as success.
    EXPECT_TRUE(CreatePathFolders(W(dir / "a/b/c")));
    WriteBytes(dir / "file", "x");
    EXPECT_FALSE(CreatePathFolders(W(dir / "file/sub")));
    EXPECT_FALSE(CreatePathFolders(L""));
}

TEST(SystemUtil, MountPointsAsDriveStrings)
{
    // The filler is not NUL, so a terminator the call failed to write cannot pass unnoticed.
    std::vector<wchar_t> buffer(65536, L'#');
    ASSERT_EQ(GetLogicalDrivesAsUser(static_cast<DWORD>(buffer.size()), buffer.data()), 0u);
    std::size_t at = 0, count = 0;
    // Each entry ends in a NUL and an empty entry ends the list. For "/" and "/home/" the index
    // goes 0, 2, 9, so the room needed is 10.
    while (buffer[at] != L'\0') {
        const std::wstring entry(buffer.data() + at);
        EXPECT_EQ(entry.front(), L'/') << WideToUtf8(entry);
        EXPECT_EQ(entry.back(), L'/') << WideToUtf8(entry);
        at += entry.size() + 1;
        ++count;
    }
    // With room for the list but not for its final NUL the call must fail, not truncate.
    const DWORD need = static_cast<DWORD>(at + 1);
    std::vector<wchar_t> small(need, L'#');
    EXPECT_EQ(GetLogicalDrivesAsUser(need, small.data()), 0u);
    if (count > 0) {
        EXPECT_EQ(GetLogicalDrivesAsUser(need - 1, small.data()), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        // The successful call before left an entry here, so this shows that a failing call empties
        // the list.
        EXPECT_EQ(small[0], L'\0');
    }
    EXPECT_EQ(GetLogicalDrivesAsUser(0, small.data()), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(SystemUtil, ShutdownRequestsGoToSystemd)
{
    CommandLog log;
    ScopedEnv session("XDG_SESSION_ID", "c7");
    EXPECT_EQ(ShutdownSystem(3, false), 0);
    EXPECT_EQ(ShutdownSystem(-1, false), 0);
    EXPECT_TRUE(log.runs.empty()) << "an unknown mode runs nothing";
    // The result is 1 for an accepted request and 0 otherwise, unlike the exit status of the
    // command, where 0 is success.
    EXPECT_EQ(ShutdownSystem(1, false), 1);
    EXPECT_EQ(ShutdownSystem(2, true), 1);
    EXPECT_EQ(ShutdownSystem(0, false), 1);
    const std::vector<std::vector<std::string>> want = {
        {"systemctl", "poweroff"},
        {"systemctl", "reboot", "--check-inhibitors=no"},
        {"loginctl", "terminate-session", "c7"},
    };
    EXPECT_EQ(log.runs, want);
    log.status = 1;
    EXPECT_EQ(ShutdownSystem(1, false), 0) << "a refused request is no success";
}

TEST(SystemUtil, ShutdownToolsAreLookedUpInPath)
{
    TempDir dir;
    mkdir((dir / "bin").c_str(), 0755);
    for (const char* tool : {"systemctl", "loginctl"}) {
        WriteBytes(dir / "bin/" + tool, "#!/bin/sh\nexit 0\n");
        chmod((dir / "bin/" + tool).c_str(), 0755);
    }
    {
        ScopedEnv path("PATH", dir / "bin");
        EXPECT_EQ(EnableShutdownPrivilege(), 1);
    }
    {
        // This folder holds bin but not the tools themselves, so the lookup must fail.
        ScopedEnv path("PATH", dir.path());
        EXPECT_EQ(EnableShutdownPrivilege(), 0);
    }
}

TEST(SystemUtil, AutostartEntries)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
    EXPECT_FALSE(IsAutostartRegistered(L"Brevindo"));
    const std::vector<std::wstring> argv = {L"/opt/b b/run", L"--x=\"q\"", L"100%", L"$HOME", L"a\\b"};
    ASSERT_TRUE(SetAutostart(true, L"Brevindo", argv));
    const std::string file = dir / "config/autostart/Brevindo.desktop";
    EXPECT_TRUE(IsAutostartRegistered(L"Brevindo"));
    // Quoted per argument: ", `, $ and \ escaped, % doubled, then "\" written as "\\".
    EXPECT_EQ(ExecLineOf(file), R"("/opt/b b/run" "--x=\\"q\\"" "100%%" "\\$HOME" "a\\\\b")");
    EXPECT_NE(ReadBytes(file).find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    // Removal needs no command; an empty one is refused only when registering.
    ASSERT_TRUE(SetAutostart(false, L"Brevindo", {}));
    EXPECT_FALSE(PathExists(file));
    EXPECT_FALSE(IsAutostartRegistered(L"Brevindo"));

    // The name becomes a file name, so it may not be empty or lead out of the folder. A line break
    // in an argument would start a new line in the entry.
    const struct {
        std::wstring name;
        std::vector<std::wstring> argv;
    } kRefused[] = {
        {L"", {L"/bin/true"}},
        {L"../escape", {L"/bin/true"}},
        {L"..", {L"/bin/true"}},
        {L"ok", {L"/bin/true", L"line\nbreak"}},
        {L"ok", {}},
    };
    for (const auto& c : kRefused) EXPECT_FALSE(SetAutostart(true, c.name, c.argv)) << WideToUtf8(c.name);
    EXPECT_FALSE(PathExists(dir / "config/escape.desktop"));
    EXPECT_FALSE(PathExists(dir / "config/autostart/ok.desktop"));
}

TEST(SystemUtil, LongAutostartCommandIsNotRegistered)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    // The entry is written, yet the query below does not count it: success here is no promise that
    // a very long command is reported as registered.
    ASSERT_TRUE(SetAutostart(true, L"Long", {L"/bin/" + std::wstring(1100, L'x')}));
    EXPECT_FALSE(IsAutostartRegistered(L"Long"));
}

TEST(SystemUtil, ShortcutsAreDesktopLaunchers)
{
    TempDir dir;
    // The .lnk ending is replaced by .desktop, the base name becomes the Name key, and the Desktop
    // folder is created on the way.
    ASSERT_TRUE(CreateShortcut(W(dir / "Desktop/Brevindo.lnk"), L"/opt/brevindo/brevindo", {L"--open", L"a b"},
                               L"Separate voices", L"/opt/brevindo/icon.png", 0));
    const std::string file = dir / "Desktop/Brevindo.desktop";
    ASSERT_TRUE(PathExists(file));
    const std::string text = ReadBytes(file);
    EXPECT_NE(text.find("\nName=Brevindo\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nComment=Separate voices\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=/opt/brevindo/icon.png\n"), std::string::npos) << text;
    // The working folder is the launcher's own folder, not the program's.
    EXPECT_NE(text.find("\nPath=" + dir / "Desktop" + "\n"), std::string::npos) << text;
    EXPECT_EQ(ExecLineOf(file), R"("/opt/brevindo/brevindo" "--open" "a b")");
    struct stat st{};
    stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0111, 0111u) << "launchers must be executable";

    WriteBytes(dir / "blocker", "x");
    EXPECT_FALSE(CreateShortcut(W(dir / "blocker/x.desktop"), L"/bin/true", {}, L"", L"", 0));
    // Accepting the line break would let the target add a key of its own to the launcher.
    EXPECT_FALSE(CreateShortcut(W(dir / "bad.desktop"), L"/bin/true\nX-Evil=1", {}, L"", L"", 0));
}

TEST(SystemUtil, VersionRecords)
{
    const FileVersion sys = GetFileVersion(L"ntdll.dll");
    EXPECT_EQ(sys.major, 10u);
    EXPECT_EQ(sys.minor, 0u);
    EXPECT_EQ(sys.build, 19045u);
    // A file without a version record gives zeros in all four fields.
    const FileVersion none = GetFileVersion(L"/bin/sh");
    EXPECT_EQ(none.major + none.minor + none.build + none.revision, 0u);
    EXPECT_EQ(GetWindowsVersion().major, 10u);
    EXPECT_EQ(GetWindowsVersion().build, 19045u);
}
