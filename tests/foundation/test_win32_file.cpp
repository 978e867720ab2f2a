// The file, module and special-folder functions of platform/win32.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "SpecialFolder.h"
#include "TempDir.h"
#include "TextUtil.h"
#include "win32/Error.h"
#include "win32/File.h"
#include "win32/Module.h"
#include "win32/Shell.h"

using bvtest::ReadBytes;
using bvtest::ScopedEnv;
using bvtest::WriteBytes;

// Runs the Win32-style calls against the real file system, mostly inside a temporary directory of
// the test's own. Files are largely prepared and checked with WriteBytes, ReadBytes and POSIX
// calls, so a wrapper is not judged only by its own answers. Where an error code matters,
// GetLastError is read straight after the failing call, before another call can replace it. The
// folder tests first point environment variables into the temporary directory, so the expected
// paths can be computed from it.
TEST(Win32File, HandlesReadWriteSeekSize)
{
    bvtest::TempDir dir;
    std::wstring path = dir.wfile(L"h.bin");
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(f, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    LARGE_INTEGER pos{}, at{};
    pos.QuadPart = (LONGLONG(1) << 32) + 1;  // beyond 4 GiB: the offset is 64-bit
    ASSERT_TRUE(SetFilePointerEx(f, pos, &at, FILE_BEGIN));
    EXPECT_EQ(at.QuadPart, pos.QuadPart);
    // Writing past the end leaves a gap that reads as zeros; where the file system supports sparse
    // files, the 4 GiB in between take up almost no disk space.
    ASSERT_TRUE(WriteFile(f, "!", 1, &n, nullptr));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(f, &size));
    EXPECT_EQ(size.QuadPart, pos.QuadPart + 1);
    DWORD high = 0;
    // The size is 2^32 + 2 bytes, the offset 2^32 + 1 and the one byte written there, so the low
    // half is 2 and the high half is 1.
    EXPECT_EQ(GetFileSize(f, &high), 2u);
    EXPECT_EQ(high, 1u);
    // Offset 6 is the "w" of "hello world". ReadFile adds no terminator, so the string below is
    // built from the count it reports.
    pos.QuadPart = 6;
    ASSERT_TRUE(SetFilePointerEx(f, pos, nullptr, FILE_BEGIN));
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(f, buf, 5, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "world");
    EXPECT_TRUE(CloseHandle(f));
    // Closing twice, or closing something that is no handle, fails without harm.
    EXPECT_FALSE(CloseHandle(f));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // An arbitrary value has to be recognised as no handle without being followed as a pointer.
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x1234)));
    EXPECT_FALSE(ReadFile(f, buf, 1, &n, nullptr));

    // CREATE_NEW never opens an existing file; OPEN_EXISTING of a missing one fails.
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(CreateFileW(dir.wfile(L"none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The slash makes this PATH_MAX + 1 characters, too long even before the NUL, and the error
    // must say so rather than report a missing file.
    std::wstring longPath = L"/" + std::wstring(PATH_MAX, L'x');
    EXPECT_EQ(CreateFileW(longPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST(Win32File, CreateNewRefusesAPlantedLink)
{
    bvtest::TempDir dir;
    WriteBytes(dir.file("victim"), "precious");
    // The link's target exists, so an open that followed the link would reach the victim.
    // Exclusive creation has to count the link itself as an existing file.
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file("planted").c_str()), 0);
    EXPECT_EQ(CreateFileW(dir.wfile(L"planted").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // The "x" in the mode asks the C run-time open for the same exclusive creation.
    FILE* f = nullptr;
    EXPECT_NE(_wfopen_s(&f, dir.wfile(L"planted").c_str(), L"wx"), 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(ReadBytes(dir.file("victim")), "precious");
}

TEST(Win32File, FindFilesAndAttributes)
{
    bvtest::TempDir dir;
    // Five bytes each, the size checked for c.mp3 below. The last two names form a pair: if
    // "[live]" were read as a set of letters, the pattern "s [live].flac" would match "s l.flac"
    // instead of its own name.
    for (const char* name : {"a.txt", "b.txt", "c.mp3", "noext", "s [live].flac", "s l.flac"}) WriteBytes(dir.file(name), "12345");
    ::mkdir(dir.file("sub").c_str(), 0700);
    // Gathers the matches in a set, so the order in which the directory is read does not matter.
    // With no match it returns before any other file call, which leaves the last error for the
    // caller to check.
    auto list = [&](const std::wstring& pattern) {
        std::set<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW((dir.wpath() + L"/" + pattern).c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return names;
        do names.insert(data.cFileName);
        while (FindNextFileW(h, &data));
        // Tells a finished listing from one that broke off, and is read before FindClose can
        // change the error.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(h));
        return names;
    };
    EXPECT_EQ(list(L"*.txt"), (std::set<std::wstring>{L"a.txt", L"b.txt"}));
    // As on Windows, "*.*" also matches names without a dot, such as "noext" and "sub".
    EXPECT_EQ(list(L"*.*"), (std::set<std::wstring>{L".", L"..", L"a.txt", L"b.txt", L"c.mp3", L"noext", L"sub",
                                                    L"s [live].flac", L"s l.flac"}));
    // "[" is a plain character of a name, not a pattern.
    EXPECT_EQ(list(L"s [live]*"), (std::set<std::wstring>{L"s [live].flac"}));
    EXPECT_EQ(list(L"s [live].flac"), (std::set<std::wstring>{L"s [live].flac"}));
    EXPECT_TRUE(list(L"*.wma").empty());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    WIN32_FIND_DATAW data;
    // A missing directory is reported differently from an existing one in which nothing matches,
    // which gave ERROR_FILE_NOT_FOUND above.
    EXPECT_EQ(FindFirstFileW((dir.wpath() + L"/missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    HANDLE one = FindFirstFileW(dir.wfile(L"c.mp3").c_str(), &data);
    ASSERT_NE(one, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    FindClose(one);

    EXPECT_TRUE(PathIsDirectoryW(dir.wfile(L"sub").c_str()));
    EXPECT_FALSE(PathIsDirectoryW(dir.wfile(L"a.txt").c_str()));
    EXPECT_TRUE(GetFileAttributesW(dir.wfile(L"sub").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // INVALID_FILE_ATTRIBUTES has every bit set, so testing only the directory bit would take a
    // missing path for a directory; callers have to compare with this value first.
    EXPECT_EQ(GetFileAttributesW(dir.wfile(L"zz").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(PathFileExistsW(nullptr));
}

TEST(Win32File, DeletesNeverFollowLinks)
{
    bvtest::TempDir dir;
    ::mkdir(dir.file("real").c_str(), 0700);
    WriteBytes(dir.file("real/keep.txt"), "k");
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("real/keep.txt").c_str(), dir.file("filelink").c_str()), 0);
    // Succeeds although the directory behind the link is not empty, because only the link is
    // removed.
    EXPECT_TRUE(RemoveDirectoryW(dir.wfile(L"dirlink").c_str()));
    EXPECT_TRUE(DeleteFileW(dir.wfile(L"filelink").c_str()));
    EXPECT_EQ(ReadBytes(dir.file("real/keep.txt")), "k");
    // "real" still holds keep.txt, so removing it directly must fail, and DeleteFileW must refuse
    // it because it is a directory.
    EXPECT_FALSE(RemoveDirectoryW(dir.wfile(L"real").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(DeleteFileW(dir.wfile(L"real").c_str()));
    EXPECT_TRUE(CreateDirectoryW(dir.wfile(L"new").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(dir.wfile(L"new").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST(Win32File, MoveAndCopyNeverOverwriteUnlessAsked)
{
    bvtest::TempDir dir;
    WriteBytes(dir.file("a"), "A");
    WriteBytes(dir.file("b"), "B");
    EXPECT_FALSE(MoveFileExW(dir.wfile(L"a").c_str(), dir.wfile(L"b").c_str(), 0));
    EXPECT_EQ(ReadBytes(dir.file("b")), "B");
    // The last argument of CopyFileW makes an existing target an error: TRUE leaves "b" alone
    // here, while FALSE below replaces the "A" in "c" with "B".
    EXPECT_FALSE(CopyFileW(dir.wfile(L"a").c_str(), dir.wfile(L"b").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadBytes(dir.file("b")), "B");
    EXPECT_TRUE(CopyFileW(dir.wfile(L"a").c_str(), dir.wfile(L"c").c_str(), TRUE));
    EXPECT_EQ(ReadBytes(dir.file("c")), "A");
    EXPECT_TRUE(CopyFileW(dir.wfile(L"b").c_str(), dir.wfile(L"c").c_str(), FALSE));
    EXPECT_EQ(ReadBytes(dir.file("c")), "B");
    EXPECT_TRUE(MoveFileExW(dir.wfile(L"a").c_str(), dir.wfile(L"b").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadBytes(dir.file("b")), "A");
    EXPECT_FALSE(PathFileExistsW(dir.wfile(L"a").c_str()));
    // A copy whose source cannot be opened must not leave an empty target behind.
    EXPECT_FALSE(CopyFileW(dir.wfile(L"missing").c_str(), dir.wfile(L"d").c_str(), FALSE));
    EXPECT_FALSE(PathFileExistsW(dir.wfile(L"d").c_str()));
}

TEST(Win32File, RunTimeOpenWritesUtf16Bom)
{
    bvtest::TempDir dir;
    FILE* f = nullptr;
    ASSERT_EQ(_wfopen_s(&f, dir.wfile(L"u.ini").c_str(), L"w, ccs=UTF-16LE"), 0);
    // Nothing is written before the close, so the two bytes found below come from the open itself.
    std::fclose(f);
    EXPECT_EQ(ReadBytes(dir.file("u.ini")), "\xFF\xFE");
    // f still holds the pointer of the file closed above, so the null check that follows proves
    // that a failed open resets it.
    EXPECT_NE(_wfopen_s(&f, dir.wfile(L"no/dir.ini").c_str(), L"w"), 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(_wfopen(dir.wfile(L"x").c_str(), L"q"), nullptr);  // bad mode
    FILE* g = _wfopen(dir.wfile(L"u.ini").c_str(), L"rb");
    ASSERT_NE(g, nullptr);
    std::fclose(g);
    EXPECT_EQ(_waccess(dir.wfile(L"u.ini").c_str(), 0), 0);
}

TEST(Win32File, ProcessFolders)
{
    wchar_t buf[8];
    DWORD need = GetFullPathNameW(L"/a/b/../c/./file", 8, buf, nullptr);
    EXPECT_EQ(need, 10u);  // "/a/c/file" and its NUL
    std::wstring full(16, L'\0');
    wchar_t* part = nullptr;
    // With enough room the result is the length without the NUL, 9 here, whereas the short buffer
    // above got the needed size with it, 10. The part pointer leads into the caller's buffer, at
    // the file name.
    DWORD n = GetFullPathNameW(L"/a/b/../c/./file", 16, full.data(), &part);
    EXPECT_EQ(std::wstring(full.c_str(), n), L"/a/c/file");
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, L"file");
    // Going up from the root stays at the root.
    EXPECT_EQ(GetFullPathNameW(L"/../..", 16, full.data(), nullptr), 1u);
    EXPECT_STREQ(full.c_str(), L"/");

    wchar_t exe[8];
    // A cut path returns the buffer size, not the length needed: seven characters and a NUL fill
    // the eight places. This relies on the test program's path having at least eight characters.
    EXPECT_EQ(GetModuleFileNameW(nullptr, exe, 8), 8u);  // cut, like Windows
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(exe[7], 0);
    EXPECT_EQ(LoadLibraryW(L"no_such_library.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    bvtest::TempDir dir;
    ScopedEnv tmp("TMPDIR", dir.path());
    wchar_t tbuf[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tbuf), 0u);
    // The folder comes back with a slash at its end, though TMPDIR was set without one.
    EXPECT_EQ(std::wstring(tbuf), dir.wpath() + L"/");
}

TEST(Win32Shell, SpecialFoldersAreXdgFolders)
{
    bvtest::TempDir dir;
    ScopedEnv home("HOME", dir.path());
    ScopedEnv data("XDG_DATA_HOME", dir.file("data"));
    ScopedEnv config("XDG_CONFIG_HOME", dir.file("cfg"));
    ::mkdir(dir.file("cfg").c_str(), 0700);
    // Music and videos are named here and documents are not, so the table below covers a "$HOME"
    // path, an absolute path and the fallback to "Documents" under the home folder.
    WriteBytes(dir.file("cfg/user-dirs.dirs"), "XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_VIDEOS_DIR=\"/srv/v\"\n");
    const struct { int csidl; std::string want; } kCases[] = {
        {CSIDL_COMMON_APPDATA, dir.file("data/")},
        {CSIDL_APPDATA, dir.file("cfg/")},
        {CSIDL_PROFILE, dir.path() + "/"},
        {CSIDL_MYMUSIC, dir.file("Musik/")},
        {CSIDL_MYVIDEO, "/srv/v/"},
        {CSIDL_PERSONAL, dir.file("Documents/")},
        {CSIDL_STARTUP, dir.file("cfg/autostart/")},
        {CSIDL_WINDOWS, ""},
        {CSIDL_PROGRAM_FILES, ""},
    };
    // Paths end in a slash, and the two Windows-only folders give an empty string, so a caller
    // must check for that before appending a name.
    for (const auto& c : kCases) EXPECT_EQ(WideToUtf8(SpecialFolderPath(c.csidl)), c.want) << c.csidl;
    EXPECT_EQ(CSysSpecialFolder::GetDownloadsDir(), dir.wfile(L"Downloads"));
    // Creation on request.
    wchar_t buf[MAX_PATH];
    // The test makes "cfg" by hand but not "data"; the final TRUE asks for the folder to be
    // created.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_COMMON_APPDATA, TRUE));
    EXPECT_TRUE(PathIsDirectoryW(buf));
    EXPECT_EQ(IsUserAnAdmin() != FALSE, ::geteuid() == 0);
}

TEST(PathAppendBuilder, JoinRules)
{
    // A part is joined with one slash unless the path already ends in one, and doubled slashes are
    // not collapsed: "a/" and "/b" give "a//b". An empty part adds no extra separator.
    CPathAppend p;
    p.append(L"a").append(L"b");
    EXPECT_EQ(p.path(), L"a/b");
    p.clear();
    p.append(L"a/").append(L"/b");
    EXPECT_EQ(p.path(), L"a//b");
    p.clear();
    p.append(L"a").append(L"").append(L"c/d");
    EXPECT_EQ(p.path(), L"a/c/d");
}

TEST(Win32Module, LibrariesLoadByTheirWindowsNames)
{
    // A system library of Windows answers only the exports this layer offers.
    const struct { const wchar_t* library; const char* symbol; bool found; } kCases[] = {
        {L"User32.dll", "GetDpiForWindow", true},
        {L"user32", "GetDpiForSystem", true},
        {L"C:/Windows/System32/Shcore.dll", "GetDpiForMonitor", true},
        {L"User32.dll", "GetDpiForMonitor", false},
        {L"Shcore.dll", "NoSuchExport", false},
    };
    // Letter case, a missing ".dll" and a full Windows path make no difference to loading. Exports
    // belong to their library: GetDpiForMonitor is found in Shcore but not in User32.
    for (const auto& c : kCases) {
        HMODULE module = LoadLibraryW(c.library);
        ASSERT_NE(module, nullptr) << c.library;
        EXPECT_EQ(GetProcAddress(module, c.symbol) != nullptr, c.found) << c.symbol;
        EXPECT_TRUE(FreeLibrary(module));
    }

    // MediaInfo is Debian's shared library, found by its soname.
    HMODULE mediaInfo = LoadLibraryW(L"MediaInfo.dll");
    // Needs the MediaInfo library installed on the machine that runs the tests.
    ASSERT_NE(mediaInfo, nullptr);
    EXPECT_NE(GetProcAddress(mediaInfo, "MediaInfo_New"), nullptr);
    EXPECT_TRUE(FreeLibrary(mediaInfo));
}
