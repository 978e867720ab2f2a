// File items.
#include <gtest/gtest.h>

#include <dirent.h>

#include "MediaFixture.h"
#include "TextUtil.h"
#include "jobs/FileInfo.h"

namespace {

// The count includes the "." and ".." entries and the descriptor opendir itself holds, so only the
// difference between two calls means anything. If the folder cannot be opened the result is 0.
size_t OpenDescriptors()
{
    size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

TEST(FileItem, SizeText)
{
    CFileInfo item(L"/none/x.mp3");
    // The unit changes only above 1048576 bytes: exactly that many is still 1024.00KB, one more is
    // 1.00MB. There is no larger unit, so 5 GiB reads 5120.00MB.
    const struct { uint64_t size; const wchar_t* text; } cases[] = {
        {1048576, L"1024.00KB"}, {1048577, L"1.00MB"}, {0, L"0.00KB"}, {5ull << 30, L"5120.00MB"}, {1536, L"1.50KB"}};
    for (const auto& c : cases) {
        item.size = c.size;
        EXPECT_EQ(item.GetSizeText(), c.text) << c.size;
    }
}

TEST(FileItem, DurationText)
{
    CFileInfo item(L"/none/x.mp3");
    // Fractions are cut, not rounded: 59.99 stays at 59 seconds. Hours may take three digits, as
    // 360000 / 3600 = 100, and a negative duration reads as zero.
    const struct { double seconds; const wchar_t* text; } cases[] = {
        {3661.9, L"01:01:01"}, {59.99, L"00:00:59"}, {360000, L"100:00:00"}, {-1.0, L"00:00:00"}, {0, L"00:00:00"}};
    for (const auto& c : cases) {
        item.duration = c.seconds;
        EXPECT_EQ(item.GetDurationText(), c.text) << c.seconds;
    }
}

TEST(FileItem, NamesFormatAndSize)
{
    bvtest::TempDir dir;
    ASSERT_TRUE(bvtest::WriteGarbage(dir.File("Song.MP3"), 1234));
    CFileInfo item(Utf8ToWide(dir.File("Song.MP3")));
    EXPECT_EQ(item.fileName, L"Song.MP3");
    EXPECT_EQ(item.folder, Utf8ToWide(dir.Path() + "/"));
    EXPECT_EQ(item.format.id, 0);
    EXPECT_EQ(item.size, 1234u);
    EXPECT_EQ(item.state, FileItemNew);
    EXPECT_EQ(item.percent->load(), 0);

    // This file is never created, so its size is 0. Without an extension the name still gets a
    // trailing dot, and the format lookup gives 97, its answer for no match.
    CFileInfo bare(Utf8ToWide(dir.File("noext")));
    EXPECT_EQ(bare.fileName, L"noext.");
    EXPECT_EQ(bare.format.id, 97);
    EXPECT_EQ(bare.size, 0u);
}

TEST(FileItem, KeysAreUniqueAndNoSourceStaysOpen)
{
    bvtest::TempDir dir;
    ASSERT_TRUE(bvtest::WriteGarbage(dir.File("a.wav"), 100));
    // The items stay alive in the vector until the second count, so a descriptor held by one of
    // them would show there.
    const size_t before = OpenDescriptors();
    std::vector<std::unique_ptr<CFileInfo>> items;
    std::set<uint64_t> keys;
    for (int i = 0; i < 50; ++i) {
        // Readable and unreadable sources alike get keys of their own.
        items.push_back(std::make_unique<CFileInfo>(Utf8ToWide(dir.File(i % 2 ? "a.wav" : "missing.wav"))));
        EXPECT_TRUE(keys.insert(items.back()->Key()).second);
        EXPECT_NE(items.back()->Key(), 0u);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(FileItem, TakesDurationAndTagsOfAMediaRecord)
{
    CFileInfo item(L"/none/x.mp3");
    item.SetMediaInfo(nullptr);
    EXPECT_EQ(item.duration, 0);
    MCMedia media;
    media.duration = 12.5;
    media.tagSet.SetTitle(L"标题");
    media.tagSet.SetArtist(L"Artist");
    item.SetMediaInfo(&media);
    EXPECT_EQ(item.duration, 12.5);
    EXPECT_EQ(item.tags.GetTitle(L"-"), L"标题");
    EXPECT_EQ(item.tags.GetArtist(L"-"), L"Artist");
    // A record with no album gives empty text, not the "-" passed in.
    EXPECT_EQ(item.tags.GetAlbum(L"-"), L"");
}

}  // namespace
