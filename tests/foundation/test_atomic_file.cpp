// Moves that must never replace, cross-device moves, and copies to the longest names:
// the Win32 file functions and the foundation's file operations over the one
// copy-through-a-temporary-file helper. File-system races and failures are staged
// with the fault injection of FaultInjection.h.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FaultInjection.h"
#include "FileOps.h"
#include "TempDir.h"
#include "TextUtil.h"
#include "win32/AtomicFile.h"
#include "win32/Profile.h"
#include "win32/Error.h"
#include "win32/File.h"

using bvtest::PathExists;
using bvtest::ReadBytes;
using bvtest::WriteBytes;

namespace {

int EntryCount(const std::string& folder)
{
    const auto entries = std::filesystem::directory_iterator(folder);
    return static_cast<int>(std::distance(begin(entries), end(entries)));
}

std::wstring W(const std::string& s) { return Utf8ToWide(s); }

}  // namespace

// Where the file system cannot rename without replacing, a file that another process
// creates at the target between any check and the move is never overwritten.
TEST(AtomicFile, MoveWithoutReplaceNeverOverwritesAFileCreatedMeanwhile)
{
    fault::Scope faults;
    bvtest::TempDir dir;
    const std::string src = dir.file("mine"), dst = dir.file("theirs");
    WriteBytes(src, "mine");
    auto theyCreate = [dst] { WriteBytes(dst, "theirs"); };
    fault::Inject({"renameat2", dst, EINVAL});
    // The other process strikes right after the mover's first look at the target.
    fault::Inject({"access", dst, 0, nullptr, theyCreate});
    fault::Inject({"link", dst, 0, theyCreate});
    EXPECT_FALSE(MoveFileExW(W(src).c_str(), W(dst).c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ReadBytes(dst), "theirs");
    EXPECT_EQ(ReadBytes(src), "mine");
}

TEST(AtomicFile, RenameNoReplaceFallbacksForFilesAndFolders)
{
    fault::Scope faults;
    bvtest::TempDir dir;
    const struct {
        bool folder;
        bool targetExists;
        int want;
    } kCases[] = {{false, false, 0}, {false, true, EEXIST}, {true, false, 0}, {true, true, EEXIST}};
    int n = 0;
    for (const auto& c : kCases) {
        const std::string src = dir.file("s" + std::to_string(n)), dst = dir.file("d" + std::to_string(n));
        ++n;
        if (c.folder) {
            ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
            WriteBytes(src + "/inner", "in");
        } else {
            WriteBytes(src, "src");
        }
        if (c.targetExists) WriteBytes(dst, "old");
        fault::Inject({"renameat2", dst, EINVAL});  // a file system without RENAME_NOREPLACE
        EXPECT_EQ(bv::file::RenameNoReplace(src, dst), c.want) << n;
        if (c.want == 0) {
            EXPECT_FALSE(PathExists(src)) << n;
            EXPECT_EQ(ReadBytes(c.folder ? dst + "/inner" : dst), c.folder ? "in" : "src") << n;
        } else {
            EXPECT_TRUE(PathExists(src)) << n;
            EXPECT_EQ(ReadBytes(dst), "old") << n;
        }
    }
}

// Across file systems the move copies and then removes the source; a source that cannot
// be removed makes the move fail, and the copy made where nothing stood goes again.
TEST(AtomicFile, CrossDeviceMoveChecksTheRemovalOfTheSource)
{
    fault::Scope faults;
    bvtest::TempDir dir;
    const std::string src = dir.file("src"), dst = dir.file("dst");
    WriteBytes(src, "payload");
    fault::Inject({"renameat2", dst, EXDEV});
    fault::Inject({"unlink", src, EACCES});
    EXPECT_FALSE(MoveFileExW(W(src).c_str(), W(dst).c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadBytes(src), "payload");
    EXPECT_FALSE(PathExists(dst));
    EXPECT_EQ(EntryCount(dir.path()), 1) << "no temporary file is left";

    // Without the staged failure the same move succeeds.
    fault::Inject({"renameat2", dst, EXDEV});
    EXPECT_TRUE(MoveFileExW(W(src).c_str(), W(dst).c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(ReadBytes(dst), "payload");
    EXPECT_FALSE(PathExists(src));

    // The foundation's replacing move reports the same failure.
    WriteBytes(src, "second");
    fault::Inject({"rename", dst, EXDEV});
    fault::Inject({"unlink", src, EACCES});
    EXPECT_FALSE(MoveFileReplace(W(src), W(dst)));
    EXPECT_EQ(ReadBytes(src), "second");
}

// A name of 242 to 255 bytes is valid; the temporary file of the copy must be as well.
TEST(AtomicFile, CopiesToTheLongestNames)
{
    bvtest::TempDir dir;
    const std::string src = dir.file("src");
    WriteBytes(src, "long");
    for (std::size_t length : {241u, 242u, 250u, 255u}) {
        const std::string name(length, 'n');
        const std::string dst = dir.file(name);
        EXPECT_TRUE(CopyFileW(W(src).c_str(), W(dst).c_str(), TRUE)) << length << " error " << GetLastError();
        EXPECT_EQ(ReadBytes(dst), "long") << length;
        EXPECT_TRUE(CopyFileW(W(src).c_str(), W(dst).c_str(), FALSE)) << length;
        const std::string copied = dir.file("c" + name.substr(1));
        EXPECT_TRUE(CopyFiles(W(src), W(copied), false)) << length;
        EXPECT_EQ(ReadBytes(copied), "long") << length;
        ::unlink(dst.c_str());
        ::unlink(copied.c_str());
    }
    EXPECT_EQ(EntryCount(dir.path()), 1) << "no temporary file is left";
}

// INI files are written through the same temporary-file helper, so a settings file
// may have the longest name the file system takes too.
TEST(AtomicFile, ProfileWritesToTheLongestNames)
{
    bvtest::TempDir dir;
    for (std::size_t length : {242u, 255u}) {
        const std::string ini = dir.file(std::string(length - 4, 'i') + ".ini");
        EXPECT_TRUE(WritePrivateProfileStringW(L"Main", L"mode", L"2", W(ini).c_str()))
            << length << " error " << GetLastError();
        wchar_t value[8] = {};
        EXPECT_EQ(GetPrivateProfileStringW(L"Main", L"mode", L"", value, 8, W(ini).c_str()), 1u) << length;
        EXPECT_STREQ(value, L"2") << length;
        ::unlink(ini.c_str());
    }
    EXPECT_EQ(EntryCount(dir.path()), 0) << "no temporary file is left";
}

TEST(AtomicFile, WriteThroughTempKeepsModesAndLeavesNothingOnFailure)
{
    bvtest::TempDir dir;
    const std::string target = dir.file("t");
    ASSERT_EQ(bv::file::WriteThroughTemp(target, 0640, false, [](int fd) {
                  return ::write(fd, "abc", 3) == 3 ? 0 : errno;
              }),
              0);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(bv::file::WriteThroughTemp(target, 0, false, [](int) { return 0; }), EEXIST);
    EXPECT_EQ(bv::file::WriteThroughTemp(target, 0, true, [](int) { return ENOSPC; }), ENOSPC);
    EXPECT_EQ(ReadBytes(target), "abc");
    EXPECT_EQ(bv::file::WriteThroughTemp(dir.path(), 0, true, [](int) { return 0; }), EISDIR);
    EXPECT_EQ(EntryCount(dir.path()), 1) << "no temporary file is left";
}
