// File and folder operations on fixtures made in a scratch folder.
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <string>

#include <dirent.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "HttpTestServer.h"
#include "TempDir.h"
#include "FileOps.h"
#include "TextUtil.h"

using bvtest::PathExists;
using bvtest::ReadBytes;
using bvtest::TempDir;
using bvtest::WriteBytes;

namespace {

// Checks the file and folder helpers on real entries in a scratch folder that is new for each
// test. A test builds its input with plain POSIX calls and WriteBytes, passes wide paths to the
// helper, and then judges both the return value and what is left on disk. Two rules recur: copying
// and deleting treat a symbolic link as an entry of its own and leave its target alone, and a
// failed replacement leaves the old content in place. Tests that change the file size limit or the
// resource lookup, which belong to the whole process, put them back before they end.
std::wstring W(const std::string& s) { return Utf8ToWide(s); }

// Uses lstat, which describes the link itself. stat would follow it and report the target's type.
// A missing path gives false.
bool IsLink(const std::string& p)
{
    struct stat st{};
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Counts names that begin with a dot as well, so a hidden temporary file would be noticed. A
// folder that cannot be opened gives 0, the same as an empty one.
int EntryCount(const std::string& folder)
{
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        closedir(d);
    }
    return n;
}

// Makes one level only, so parents must be made first. The assertion leaves just this helper: the
// test is marked as failed, but its body carries on.
void MakeDir(const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0) << p; }

} // namespace

class FileOps : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so no test sees another's files.
    TempDir dir;
};

TEST_F(FileOps, KindTests)
{
    WriteBytes(dir / "f.txt", "x");
    MakeDir(dir / "d");
    ASSERT_EQ(symlink((dir / "f.txt").c_str(), (dir / "lf").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    WriteBytes(dir / "ro.txt", "x");
    chmod((dir / "ro.txt").c_str(), 0444);
    // A link is judged by its target, so lf counts as a file. The FIFO exists but is neither
    // folder nor plain file, and a missing path is false for all three questions, read-only
    // included.
    const struct {
        std::string path;
        bool isDir, isFile, readOnly;
    } kCases[] = {
        {dir / "f.txt", false, true, false}, {dir / "d", true, false, false},
        {dir / "missing", false, false, false}, {dir / "lf", false, true, false},
        {dir / "fifo", false, false, false}, {dir / "ro.txt", false, true, true},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(IsDirectory(W(c.path)), c.isDir) << c.path;
        EXPECT_EQ(IsPlainFile(W(c.path)), c.isFile) << c.path;
        EXPECT_EQ(IsReadOnly(W(c.path)), c.readOnly) << c.path;
    }
    EXPECT_FALSE(IsDirectory(L""));
}

TEST_F(FileOps, ExclusiveOpenSeesLocks)
{
    const std::string p = dir / "locked.bin";
    WriteBytes(p, "data");
    EXPECT_TRUE(CanOpenExclusive(W(p)));
    EXPECT_TRUE(CanOpenExclusiveRead(W(p)));
    const int fd = open(p.c_str(), O_RDONLY);
    // A flock lock belongs to the open file description and not to the process, so it also blocks
    // the helper's own separate open within this process.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(CanOpenExclusive(W(p)));
    EXPECT_FALSE(CanOpenExclusiveRead(W(p)));
    // This was the only descriptor for the lock, so closing it releases the lock.
    close(fd);
    EXPECT_TRUE(CanOpenExclusive(W(p)));
    EXPECT_FALSE(CanOpenExclusive(W(dir / "missing")));
    EXPECT_FALSE(CanOpenExclusive(W(dir.path())));
}

TEST_F(FileOps, SizesIncludingPast4GiB)
{
    WriteBytes(dir / "a.bin", std::string(12345, 'a'));
    EXPECT_EQ(GetFileSize64(nullptr), -1);
    EXPECT_EQ(GetFileSize64(W(dir / "missing").c_str()), -1);
    EXPECT_EQ(GetFileSize64(W(dir.path()).c_str()), -1);
    EXPECT_EQ(GetFileSize64(W(dir / "a.bin").c_str()), 12345);
    EXPECT_EQ(GetFileSize32(W(dir / "a.bin")), 12345u);
    // The name may hold a wildcard. At this point a.bin is the only match, as big.bin is made
    // further down.
    EXPECT_EQ(GetFileSize32(W(dir / "*.bin")), 12345u);
    // The 32-bit form gives 0 for a missing file, which cannot be told from an empty one. The
    // 64-bit form returns -1 instead.
    EXPECT_EQ(GetFileSize32(W(dir / "missing")), 0u);
    EXPECT_EQ(GetFileSize32(W(dir / "*.none")), 0u);
    // A sparse file of 5 GiB: the 32-bit form keeps the low 32 bits only.
    const std::string big = dir / "big.bin";
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    // Extends the file without writing data, so the 5 GiB take up next to no disk space. The LL
    // suffix is needed because 5 << 30 does not fit an int.
    ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
    close(fd);
    EXPECT_EQ(GetFileSize64(W(big).c_str()), 5LL << 30);
    // 5 GiB is 4 GiB plus 1 GiB. The 4 GiB part lies above bit 31 and is lost, which leaves 1 <<
    // 30.
    EXPECT_EQ(GetFileSize32(W(big)), 1u << 30);
}

TEST_F(FileOps, Md5TextsAndSameContent)
{
    WriteBytes(dir / "abc", "abc");
    WriteBytes(dir / "abc2", "abc");
    WriteBytes(dir / "other", "abd");
    EXPECT_EQ(FileMd5Hex(W(dir / "abc")), L"900150983cd24fb0d6963f7d28e17f72");
    // Failure gives 32 zeros, not an empty text, so the length of the result does not show whether
    // the file was read.
    EXPECT_EQ(FileMd5Hex(W(dir / "missing")), std::wstring(32, L'0'));
    EXPECT_TRUE(SameFileContent(W(dir / "abc"), W(dir / "abc")));
    EXPECT_TRUE(SameFileContent(W(dir / "abc"), W(dir / "abc2")));
    EXPECT_FALSE(SameFileContent(W(dir / "abc"), W(dir / "other")));
    // The two digest texts are equal here, so the comparison must rest on a successful read and
    // not on the texts alone.
    EXPECT_FALSE(SameFileContent(W(dir / "missing"), W(dir / "missing")));
}

// Entries whose content cannot be read are never the same content, although neither
// has a digest and both digest texts are zeros.
TEST_F(FileOps, UnreadableEntriesAreNotTheSameContent)
{
    ASSERT_EQ(::mkdir((dir / "folder1").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "folder2").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    WriteBytes(dir / "empty", "");
    // Reading the process's memory at offset 0 fails (EIO), even for root.
    ASSERT_EQ(::symlink("/proc/self/mem", (dir / "mem").c_str()), 0);
    // Pairs that name the same entry twice show that equal paths are not taken as equal content
    // without reading.
    const struct { const char* a; const char* b; } kCases[] = {
        {"folder1", "folder2"},
        {"folder1", "folder1"},
        {"fifo", "fifo"},  // nor does a FIFO hang the caller
        {"mem", "mem"},
        {"empty", "folder1"},
    };
    for (const auto& c : kCases) {
        EXPECT_FALSE(SameFileContent(W(dir / c.a), W(dir / c.b))) << c.a << " " << c.b;
        EXPECT_EQ(FileMd5Hex(W(dir / c.b)), c.b == std::string("empty") ? L"d41d8cd98f00b204e9800998ecf8427e"
                                                                          : std::wstring(32, L'0'))
            << c.b;
    }
    // An empty file can be read, so unlike the entries above it does equal itself.
    EXPECT_TRUE(SameFileContent(W(dir / "empty"), W(dir / "empty")));
}

TEST_F(FileOps, WholeFileWriteReplacesAndKeepsMode)
{
    const std::string p = dir / "w.bin";
    ASSERT_TRUE(WriteWholeFile(W(p), "hello", 5));
    EXPECT_EQ(ReadBytes(p), "hello");
    // An unusual mode, so that a replacement file made with default permissions would show up
    // below.
    chmod(p.c_str(), 0640);
    // Shorter than the old content on purpose: writing over it without truncating would leave
    // "byelo".
    ASSERT_TRUE(WriteWholeFile(W(p), "bye", 3));
    EXPECT_EQ(ReadBytes(p), "bye");
    struct stat st{};
    stat(p.c_str(), &st);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A length of zero is refused, so this helper cannot be used to empty a file. The old content
    // stays, as checked below.
    EXPECT_FALSE(WriteWholeFile(W(p), "x", 0));
    EXPECT_FALSE(WriteWholeFile(W(p), nullptr, 3));
    EXPECT_FALSE(WriteWholeFile(L"", "x", 1));
    EXPECT_FALSE(WriteWholeFile(W(dir / "no/such/folder/f"), "x", 1));
    MakeDir(dir / "adir");
    EXPECT_FALSE(WriteWholeFile(W(dir / "adir"), "x", 1));
    EXPECT_EQ(ReadBytes(p), "bye");
    // The two entries are w.bin and adir.
    EXPECT_EQ(EntryCount(dir.path()), 2) << "no temporary file is left behind";
}

TEST_F(FileOps, FailedWholeFileWriteLosesNothing)
{
    const std::string p = dir / "old.bin";
    WriteBytes(p, "old content");
    // Writes past 1,000 bytes fail with EFBIG while the limit holds.
    std::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, a write beyond the limit returns an error. By default the signal
    // would end the whole test process.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(5000, 'n');
    const bool ok = WriteWholeFile(W(p), big.data(), static_cast<std::uint32_t>(big.size()));
    // Restored before any check, so that a failed expectation cannot leave later tests with the
    // small limit.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadBytes(p), "old content");
    EXPECT_EQ(EntryCount(dir.path()), 1) << "no temporary file is left behind";
}

TEST_F(FileOps, Utf16FileReading)
{
    // Lengths are given explicitly because the bytes contain NULs. The byte order mark is kept in
    // the result, and the surrogate pair D83D DE00 becomes one wide character. The last case has
    // 518 bytes of 0x41, which make 259 units of U+4141, and then a B that must not be lost.
    const struct {
        std::string bytes;
        std::wstring want;
    } kCases[] = {
        {std::string("\xFF\xFEh\0i\0", 6), L"\uFEFFhi"},
        {std::string("a\0\0\0b\0", 6), L"a"},                       // a NUL ends its chunk
        {std::string("\x3D\xD8\x00\xDE", 4), L"\U0001F600"},         // a surrogate pair
        {std::string(), L""},
        {std::string(518, 'A') + std::string("B\0", 2), std::wstring(259, L'\x4141') + L"B"},
    };
    for (const auto& c : kCases) {
        WriteBytes(dir / "u16", c.bytes);
        // Filled beforehand to show that the result replaces the old text and is not appended to
        // it, even when the file is empty.
        std::wstring out = L"junk";
        EXPECT_TRUE(ReadUtf16File(W(dir / "u16"), out));
        EXPECT_EQ(out, c.want) << c.bytes.size();
    }
    std::wstring out = L"junk";
    EXPECT_FALSE(ReadUtf16File(W(dir / "missing"), out));
    EXPECT_TRUE(out.empty());
}

TEST_F(FileOps, ChineseTextFilesWithoutTouchingTheLocale)
{
    // A null locale only queries. The answer is copied because a later setlocale call may
    // overwrite the returned buffer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // In GBK, D6 D0 is 中 and CE C4 is 文. The ASCII part takes one byte per character.
    WriteBytes(dir / "gbk.txt", "\xD6\xD0\xCE\xC4 ok");
    std::wstring out;
    ASSERT_TRUE(TextFileReader(W(dir / "gbk.txt"), out));
    EXPECT_EQ(out, L"中文 ok");
    // The literal is split because b is a hex digit and would otherwise become part of the \xFF
    // escape.
    WriteBytes(dir / "bad.txt", "a\xFF" "b");
    ASSERT_TRUE(TextFileReader(W(dir / "bad.txt"), out));
    // The invalid byte becomes one replacement character, and the b after it is not swallowed.
    EXPECT_EQ(out, L"a\uFFFDb");
    EXPECT_FALSE(TextFileReader(W(dir / "missing"), out));
    EXPECT_FALSE(TextFileReader(L"", out));
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);

    WriteBytes(dir / "four.txt", "\xD6\xD0\xCE\xC4");
    char16_t buffer[8] = {};
    // The size is in bytes, not characters: eight char16_t are 16 bytes. The four GBK bytes become
    // two units.
    ASSERT_TRUE(TextFileReader(W(dir / "four.txt"), buffer, sizeof buffer));
    EXPECT_EQ(std::u16string(buffer, 2), u"中文");
    EXPECT_FALSE(TextFileReader(W(dir / "four.txt"), buffer, 4)); // the file is not smaller than the buffer
    WriteBytes(dir / "ascii.txt", "abcdef");
    // The six-byte file passes the size check against 8, so this refusal comes from the converted
    // length.
    EXPECT_FALSE(TextFileReader(W(dir / "ascii.txt"), buffer, 8)); // 12 bytes of UTF-16 do not fit
}

TEST_F(FileOps, ResourceExtraction)
{
    SetResourceLookup(nullptr);
    EXPECT_FALSE(ExtractResourceToFile(7, L"BIN", W(dir / "r.bin")));
    static const char kData[] = "resource bytes";
    // kData is static, so the lambda needs no capture and the pointer it hands out stays valid
    // after it returns.
    SetResourceLookup([](int id, const std::wstring& type, const void*& data, std::size_t& size) {
        if (id != 7 || type != L"BIN") return false;
        data = kData;
        // Leaves out the terminating NUL of the literal, which gives 14 bytes.
        size = sizeof kData - 1;
        return true;
    });
    EXPECT_TRUE(ExtractResourceToFile(7, L"BIN", W(dir / "r.bin")));
    EXPECT_EQ(ReadBytes(dir / "r.bin"), "resource bytes");
    EXPECT_FALSE(ExtractResourceToFile(8, L"BIN", W(dir / "r8.bin")));
    // The lookup fails before anything is written, so not even an empty file appears.
    EXPECT_FALSE(PathExists(dir / "r8.bin"));
    SetResourceLookup(nullptr);
}

TEST_F(FileOps, CopyNeverFollowsLinksOutOfTheTree)
{
    // outside/secret.txt must neither be copied nor changed; tree/ links to it.
    MakeDir(dir / "outside");
    WriteBytes(dir / "outside/secret.txt", "secret");
    MakeDir(dir / "tree");
    MakeDir(dir / "tree/sub");
    WriteBytes(dir / "tree/a.txt", "A");
    WriteBytes(dir / "tree/sub/b.txt", "B");
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "tree/dirlink").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside/secret.txt").c_str(), (dir / "tree/filelink").c_str()), 0);

    // The target does not exist yet, so it becomes the copy itself: the content lands in copy/,
    // not in copy/tree/.
    ASSERT_TRUE(CopyFiles(W(dir / "tree"), W(dir / "copy"), false));
    EXPECT_EQ(ReadBytes(dir / "copy/a.txt"), "A");
    EXPECT_EQ(ReadBytes(dir / "copy/sub/b.txt"), "B");
    EXPECT_TRUE(IsLink(dir / "copy/dirlink"));
    EXPECT_TRUE(IsLink(dir / "copy/filelink"));
    EXPECT_EQ(EntryCount(dir / "outside"), 1);

    // Into an existing folder, and onto an existing name.
    MakeDir(dir / "into");
    ASSERT_TRUE(CopyFiles(W(dir / "tree/a.txt"), W(dir / "into"), false));
    EXPECT_EQ(ReadBytes(dir / "into/a.txt"), "A");
    WriteBytes(dir / "into/a.txt", "old");
    // With the last argument true, a taken name makes the copy go to "a (2).txt". With false, as
    // below, the existing file is replaced.
    ASSERT_TRUE(CopyFiles(W(dir / "tree/a.txt"), W(dir / "into"), true));
    EXPECT_EQ(ReadBytes(dir / "into/a.txt"), "old");
    EXPECT_EQ(ReadBytes(dir / "into/a (2).txt"), "A");
    ASSERT_TRUE(CopyFiles(W(dir / "tree/a.txt"), W(dir / "into/a.txt"), false));
    EXPECT_EQ(ReadBytes(dir / "into/a.txt"), "A");

    // A copy placed inside its own source would keep finding its own output, so it is refused.
    EXPECT_FALSE(CopyFiles(W(dir / "tree"), W(dir / "tree/sub"), false)) << "a folder into itself";
    EXPECT_FALSE(CopyFiles(W(dir / "missing"), W(dir / "x"), false));
}

TEST_F(FileOps, MoveAndCollisions)
{
    WriteBytes(dir / "m.txt", "M");
    ASSERT_TRUE(MoveFiles(W(dir / "m.txt"), W(dir / "n.txt"), false));
    EXPECT_FALSE(PathExists(dir / "m.txt"));
    EXPECT_EQ(ReadBytes(dir / "n.txt"), "M");

    MakeDir(dir / "box");
    WriteBytes(dir / "box/n.txt", "existing");
    ASSERT_TRUE(MoveFiles(W(dir / "n.txt"), W(dir / "box"), true));
    EXPECT_EQ(ReadBytes(dir / "box/n.txt"), "existing");
    EXPECT_EQ(ReadBytes(dir / "box/n (2).txt"), "M");

    // A folder onto a non-empty folder of the same name merges.
    MakeDir(dir / "src");
    MakeDir(dir / "src/box");
    WriteBytes(dir / "src/box/new.txt", "new");
    // box already exists in the target and is not empty, so a plain rename would fail. The content
    // has to be moved entry by entry, and the emptied source folder removed.
    ASSERT_TRUE(MoveFiles(W(dir / "src/box"), W(dir.path()), false));
    EXPECT_EQ(ReadBytes(dir / "box/new.txt"), "new");
    EXPECT_EQ(ReadBytes(dir / "box/n.txt"), "existing");
    EXPECT_FALSE(PathExists(dir / "src/box"));
    EXPECT_FALSE(MoveFiles(W(dir / "box"), W(dir / "box/inner"), false));
}

TEST_F(FileOps, DeleteNeverFollowsLinks)
{
    MakeDir(dir / "outside");
    WriteBytes(dir / "outside/keep.txt", "keep");
    MakeDir(dir / "tree");
    MakeDir(dir / "tree/sub");
    WriteBytes(dir / "tree/sub/x", "x");
    // The link sits one level down, so the recursion must also check entries that it meets in
    // subfolders.
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "tree/sub/link").c_str()), 0);
    ASSERT_TRUE(DeleteFiles(W(dir / "tree")));
    EXPECT_FALSE(PathExists(dir / "tree"));
    EXPECT_EQ(ReadBytes(dir / "outside/keep.txt"), "keep");
    // The tree is gone by now: deleting something that does not exist counts as failure.
    EXPECT_FALSE(DeleteFiles(W(dir / "tree")));
    EXPECT_FALSE(DeleteFiles(L""));
}

TEST_F(FileOps, MoveFileReplaceKeepsBothOnFailure)
{
    WriteBytes(dir / "src", "new");
    WriteBytes(dir / "dst", "old");
    ASSERT_TRUE(MoveFileReplace(W(dir / "src"), W(dir / "dst")));
    EXPECT_EQ(ReadBytes(dir / "dst"), "new");
    EXPECT_FALSE(PathExists(dir / "src"));
    // The first move used up src, so this one has no source. It must fail without touching dst.
    EXPECT_FALSE(MoveFileReplace(W(dir / "src"), W(dir / "dst")));
    EXPECT_EQ(ReadBytes(dir / "dst"), "new");
    MakeDir(dir / "folder");
    WriteBytes(dir / "src2", "s2");
    // A file cannot replace a folder, and the source must survive the refusal.
    EXPECT_FALSE(MoveFileReplace(W(dir / "src2"), W(dir / "folder")));
    EXPECT_EQ(ReadBytes(dir / "src2"), "s2");
}

TEST_F(FileOps, CreateFolderRecursiveTable)
{
    WriteBytes(dir / "file", "x");
    // The order matters: the first row makes a/b/c, and the second finds it there and still
    // succeeds. A doubled slash counts as one. The last two rows fail because a plain file is in
    // the way and because a 300-character name is longer than common file systems allow.
    const struct {
        std::string path;
        int want;
        bool exists;
    } kCases[] = {
        {dir / "a/b/c/", 0, true},
        {dir / "a/b/c", 0, true},
        {dir / "a//b2", 0, true},
        {dir / "file/sub", -1, false},
        {dir / std::string(300, 'x') + "/y", -1, false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CreateFolderRecursive(W(c.path).c_str()), c.want) << c.path;
        struct stat st{};
        EXPECT_EQ(stat(c.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode), c.exists) << c.path;
    }
    // The casts choose between the wide and the narrow overload; a bare nullptr would be
    // ambiguous.
    EXPECT_EQ(CreateFolderRecursive(static_cast<const wchar_t*>(nullptr)), 22);
    EXPECT_EQ(CreateFolderRecursive(static_cast<const char*>(nullptr)), 22);
    EXPECT_EQ(CreateFolderRecursive((dir / "narrow/中").c_str()), 0);
    EXPECT_TRUE(PathExists(dir / "narrow/中"));
}

TEST_F(FileOps, EnsureFileFolderCreatesTheFolderOnly)
{
    // Everything after the last slash is taken as the file name and is not created.
    EXPECT_EQ(EnsureFileFolder(W(dir / "new/dir/file.txt")), 0);
    EXPECT_TRUE(PathExists(dir / "new/dir"));
    EXPECT_FALSE(PathExists(dir / "new/dir/file.txt"));
    WriteBytes(dir / "plain", "x");
    EXPECT_EQ(EnsureFileFolder(W(dir / "plain")), 0);
    // plain is a file, so no folder can be made below it.
    EXPECT_EQ(EnsureFileFolder(W(dir / "plain/x/y.txt")), -1);
}

TEST_F(FileOps, FolderDeletion)
{
    // Used twice. It needs t to be absent, because MakeDir fails on an existing folder.
    auto build = [&] {
        MakeDir(dir / "t");
        MakeDir(dir / "t/s");
        WriteBytes(dir / "t/f1", "1");
        WriteBytes(dir / "t/s/f2", "2");
    };
    MakeDir(dir / "outside");
    WriteBytes(dir / "outside/keep", "k");

    build();
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "t/s/link").c_str()), 0);
    // With false, files and links are removed at every depth but the subfolders stay, so t/s
    // remains as an empty folder.
    EXPECT_TRUE(DeleteFolderContents(W(dir / "t"), false));
    EXPECT_FALSE(PathExists(dir / "t/f1"));
    EXPECT_FALSE(PathExists(dir / "t/s/f2"));
    EXPECT_TRUE(PathExists(dir / "t/s"));
    EXPECT_FALSE(PathExists(dir / "t/s/link"));
    EXPECT_EQ(ReadBytes(dir / "outside/keep"), "k");
    EXPECT_FALSE(DeleteFolder(W(dir / "t"), false)) << "the emptied subfolder remains";
    EXPECT_TRUE(DeleteFolder(W(dir / "t"), true));
    EXPECT_FALSE(PathExists(dir / "t"));

    // A missing folder is already without content, so this succeeds. An empty path is refused.
    EXPECT_TRUE(DeleteFolderContents(W(dir / "missing"), true));
    EXPECT_FALSE(DeleteFolderContents(L"", true));
    EXPECT_FALSE(DeleteFolder(L"", true));

    build();
    ASSERT_EQ(symlink((dir / "outside/keep").c_str(), (dir / "t/filelink").c_str()), 0);
    // Works on the top level only: f1 and the link go, while t/s and its file stay. The path may
    // end in a slash.
    EXPECT_TRUE(DeleteFolderFiles(W(dir / "t/").c_str()));
    EXPECT_FALSE(PathExists(dir / "t/f1"));
    EXPECT_FALSE(PathExists(dir / "t/filelink"));
    EXPECT_EQ(ReadBytes(dir / "t/s/f2"), "2");
    EXPECT_EQ(ReadBytes(dir / "outside/keep"), "k");
    EXPECT_FALSE(DeleteFolderFiles(nullptr));
}
