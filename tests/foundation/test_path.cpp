// Path helpers: separators, taking apart, standard folders, file sizes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "PathUtil.h"
#include "TempDir.h"
#include "TextUtil.h"

TEST(PathSeparators, NativeFormAndSlashes)
{
    std::wstring p = L"a/b\\c";
    ToBackslashes(p);
    EXPECT_EQ(p, L"a/b\\c");  // "\" is a name character here
    EXPECT_EQ(ToForwardSlashes(L"/x/y"), L"/x/y");
    // An empty path stays empty, since a slash would turn it into the root. A slash already there
    // is not doubled, and a trailing backslash does not count as one.
    const struct { std::wstring in, want; } kAppend[] = {{L"", L""}, {L"/a", L"/a/"}, {L"/a/", L"/a/"}, {L"a\\", L"a\\/"}};
    // Taken by value because AppendSlash changes its argument in place.
    for (auto c : kAppend) {
        AppendSlash(c.in);
        EXPECT_EQ(c.in, c.want);
    }
    std::wstring b = L"/music";
    // Despite the name it appends the native separator, a forward slash.
    AppendBackslash(b);
    EXPECT_EQ(b, L"/music/");
    std::wstring s = L"/a/b//";
    // One separator is removed per call, so "/a/b//" keeps a slash. The root is left alone, as
    // stripping it would give an empty path.
    EXPECT_EQ(StripTrailingSeparator(s), L"/a/b/");
    std::wstring root = L"/";
    EXPECT_EQ(StripTrailingSeparator(root), L"/");
}

TEST(PathSeparators, SamePath)
{
    EXPECT_TRUE(SamePath(L"/Music/", L"/music"));
    // Two empty paths do not count as the same path.
    EXPECT_FALSE(SamePath(L"", L""));
    EXPECT_FALSE(SamePath(L"/a/b", L"/a/c"));
    EXPECT_EQ(NormalizePathForCompareCopy(L"/A/B/"), L"/a/b");
}

TEST(PathParts, FolderTitleExtensionTable)
{
    // The folder keeps its trailing slash and the extension has no dot. The title ends at the last
    // dot, so b.c.mp3 gives b.c. Without any slash the whole text is returned as the folder and
    // the title is empty.
    const struct { std::wstring in, folder, title, ext; } kCases[] = {
        {L"/a/b.c.mp3", L"/a/", L"b.c", L"mp3"},
        // A name whose only dot is its first character keeps it in its title and has
        // the extension after it.
        {L"/a/.mp3", L"/a/", L".mp3", L"mp3"},
        {L".mp3", L".mp3", L"", L"mp3"},
        {L"song.mp3", L"song.mp3", L"", L"mp3"},
        {L"/a/", L"/a/", L"", L""},
        {L"/a/b.MP3", L"/a/", L"b", L"MP3"},
        {L"/a/b.", L"/a/", L"b", L""},
        {L"/a/b", L"/a/", L"b", L""},
        // A dot in a folder name is never an extension.
        {L"/my.folder/name", L"/my.folder/", L"name", L""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(GetPathFolder(c.in), c.folder) << WideToUtf8(c.in);
        EXPECT_EQ(GetPathTitle(c.in), c.title) << WideToUtf8(c.in);
        EXPECT_EQ(GetPathExtension(c.in), c.ext) << WideToUtf8(c.in);
    }
    EXPECT_EQ(FileNameOf(L"/a/b/c.txt"), L"c.txt");
    // A trailing slash is skipped here, whereas GetPathTitle returns an empty title for "/a/".
    EXPECT_EQ(FileNameOf(L"/a/b/"), L"b");
    // ExtensionOf keeps the dot, unlike GetPathExtension above.
    EXPECT_EQ(ExtensionOf(L"/a/b/c.txt"), L".txt");
    EXPECT_EQ(ExtensionOf(L"/a.b/c"), L"");
    EXPECT_EQ(ExtensionOf(L""), L"");
}

TEST(PathParts, ParentAndNameAfterSeparator)
{
    // The preset text shows that ParentFolderOf leaves its output alone when it fails.
    std::wstring folder = L"untouched", name;
    EXPECT_FALSE(ParentFolderOf(L"x", folder));
    EXPECT_EQ(folder, L"untouched");
    EXPECT_FALSE(ParentFolderOf(L"ab", folder));
    EXPECT_TRUE(ParentFolderOf(L"/a/b/", folder));
    EXPECT_EQ(folder, L"/a/");
    EXPECT_TRUE(NameAfterSeparator(L"/a/b/", name));
    EXPECT_EQ(name, L"b");
    // Here failure clears the output: name still held "b" from the call before.
    EXPECT_FALSE(NameAfterSeparator(L"/", name));
    EXPECT_TRUE(name.empty());
}

TEST(PathParts, SplitPathFileAndFolder)
{
    bvtest::TempDir dir;
    std::wstring base = dir.wpath();
    // The folder has to exist on disk, because SplitPath treats the path of an existing folder as
    // a folder and not as a file name.
    std::filesystem::create_directories(dir.file("Users/x"));
    std::wstring drive, d, name, ext, last, folder;
    ASSERT_TRUE(SplitPath((base + L"/Users/x/song.mp3").c_str(), &drive, &d, &name, &ext, &last, &folder));
    EXPECT_EQ(drive, L"/");
    EXPECT_EQ(folder, base + L"/Users/x/");
    // The leading slash is returned as the drive, so d is the folder without it and the two
    // together give the folder again.
    EXPECT_EQ(L"/" + d, folder);
    EXPECT_EQ(name, L"song");
    EXPECT_EQ(ext, L".mp3");
    EXPECT_EQ(last, L"x");
    // An existing folder splits as a folder.
    ASSERT_TRUE(SplitPath((base + L"/Users/x").c_str(), &drive, &d, &name, &ext, &last, &folder));
    EXPECT_EQ(name, L"");
    EXPECT_EQ(ext, L"");
    EXPECT_EQ(last, L"x");
    EXPECT_EQ(folder, base + L"/Users/x/");
    // A null path fails and empties the parts left over from the previous call.
    EXPECT_FALSE(SplitPath(nullptr, &drive, &d, &name, &ext, &last, &folder));
    EXPECT_TRUE(drive.empty() && folder.empty());
    // Over-long: every part empty, false.
    std::wstring huge = L"/" + std::wstring(5000, L'a') + L"/f.mp3";
    EXPECT_FALSE(SplitPath(huge.c_str(), &drive, &d, &name, &ext, &last, &folder));
    EXPECT_TRUE(name.empty());
    // The new extension is passed with its dot.
    EXPECT_EQ(ChangeExtension(base + L"/Users/x/song.mp3", L".wav"), base + L"/Users/x/song.wav");
}

TEST(PathParts, FolderOf)
{
    bvtest::TempDir dir;
    EXPECT_EQ(FolderOf(L"/a/b.txt"), L"/a/");
    EXPECT_EQ(FolderOf(L"/"), L"/");
    EXPECT_EQ(FolderOf(dir.wpath()), dir.wpath());  // an existing folder comes back as it is
    EXPECT_EQ(FolderOf(L"/b.txt"), L"/");
}

TEST(PathParts, PathAppendName)
{
    std::wstring out;
    // The number says where the text goes: 0 before the name, 1 between name and extension, 2 on
    // both sides.
    ASSERT_TRUE(PathAppendName(L"/v/clip.mp4", L"x", 2, out));
    EXPECT_EQ(out, L"/v/xclipx.mp4");
    ASSERT_TRUE(PathAppendName(L"/music/song.mp3", L"_x", 1, out));
    EXPECT_EQ(out, L"/music/song_x.mp3");
    ASSERT_TRUE(PathAppendName(L"/music/song.mp3", L"p_", 0, out));
    EXPECT_EQ(out, L"/music/p_song.mp3");
    EXPECT_FALSE(PathAppendName(L"/v/clip.mp4", L"x", 3, out));
    // On an unknown number the output holds an error text instead of a path, so the return value
    // must be checked before it is used.
    EXPECT_EQ(out, L"PathAppendName->未知路径操作类型,3");
    // A relative path is made absolute against the current folder.
    ASSERT_TRUE(PathAppendName(L"rel.txt", L"1", 1, out));
    EXPECT_EQ(out.front(), L'/');
    // "/rel1.txt" is 9 characters long; the part before it depends on the current folder.
    EXPECT_EQ(out.substr(out.size() - 9), L"/rel1.txt");
}

TEST(PathFolders, FullPathCurrentModuleTemp)
{
    std::wstring full;
    // The dots are resolved in the text alone: "b/.." cancels out, and none of these folders needs
    // to exist.
    EXPECT_TRUE(GetFullPath(L"/a/./b/../c", full));
    EXPECT_EQ(full, L"/a/c");
    std::wstring cur;
    ASSERT_TRUE(GetCurrentDir(cur));
    EXPECT_EQ(cur.back(), L'/');
    EXPECT_TRUE(GetFullPath(L"x", full));
    EXPECT_EQ(full, cur + L"x");
    // An over-long path still returns true but leaves the result empty, so callers must also test
    // for an empty path.
    EXPECT_TRUE(GetFullPath(std::wstring(5000, L'a'), full));
    EXPECT_TRUE(full.empty());

    std::wstring exe, exeDir;
    ASSERT_TRUE(GetModulePath(exe));
    // "/foundation_tests" has 17 characters. The check ties this test to the name of the test
    // program.
    EXPECT_EQ(exe.substr(exe.size() - 17), L"/foundation_tests");
    ASSERT_TRUE(GetModuleDir(exeDir));
    EXPECT_EQ(exeDir + L"foundation_tests", exe);
    EXPECT_TRUE(FileExists(exe));
    EXPECT_FALSE(FileExists(L""));
    EXPECT_FALSE(FileExists(exeDir + L"no-such-file"));

    std::wstring temp = GetTempDir();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), L'/');
    std::wstring sys;
    ASSERT_TRUE(GetSystemDir(sys));
    EXPECT_EQ(sys, L"/usr/lib/");
}

TEST(PathFiles, SizeIsSixtyFourBit)
{
    bvtest::TempDir dir;
    std::string path = dir.file("sparse.bin");
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // A sparse file just over 4 GiB: a 32-bit size would read as 5.
    const off_t size = (off_t(1) << 32) + 5;
    // Growing the file with ftruncate sets its length without writing data, so the test does not
    // need 4 GiB of disk space.
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    EXPECT_EQ(GetFileSizeByPath(Utf8ToWide(path)), std::uint64_t(size));
    EXPECT_EQ(GetFileSizeByPath(dir.wfile(L"missing")), 0u);
    // A folder, a missing file and an empty path all give 0, so a size of 0 does not tell them
    // from an empty file.
    EXPECT_EQ(GetFileSizeByPath(dir.wpath()), 0u);
    EXPECT_EQ(GetFileSizeByPath(L""), 0u);
    // Names with pattern characters are names here.
    for (const char* name : {"a [b].mp3", "q?.mp3", "star*.mp3"}) {
        { std::ofstream(dir.file(name)) << "abc"; }
        // The stream is a temporary that is closed at the end of its statement, so the three bytes
        // are on file before the size is read.
        EXPECT_EQ(GetFileSizeByPath(Utf8ToWide(dir.file(name))), 3u) << name;
    }
}
