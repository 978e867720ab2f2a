// Tag texts as the file list shows them: probed by the engine and copied into the file
// item. Text that is not valid UTF-8 is read as GB18030, the code page that Chinese
// tagging tools write; valid UTF-8 stays UTF-8.
#include <gtest/gtest.h>

#include <memory>

#include "MCMedia.h"
#include "MediaFixture.h"
#include "MediaProbe.h"
#include "TextUtil.h"
#include "jobs/FileInfo.h"

namespace {

using namespace bvtest;

// "中文标题", "周杰伦" and "陶喆" (the last character lies outside GB2312, in GBK's
// extension) in GB18030.
const char kTitleGbk[] = "\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2";
const char kArtistGbk[] = "\xD6\xDC\xBD\xDC\xC2\xD7";
const char kAlbumGbk[] = "\xCC\xD5\x86\xB4";

// The tags of the file as the file item holds them after the probe.
bool ItemOf(const std::string& path, std::unique_ptr<CFileInfo>& item)
{
    MediaProbe probe;
    std::unique_ptr<MCMedia> media(probe.Probe(path.c_str()));
    if (!media) return false;
    item = std::make_unique<CFileInfo>(Utf8ToWide(path));
    item->SetMediaInfo(media.get());
    return true;
}

Mix Tone()
{
    Mix mix;
    mix.Add(Sine(330).LevelDb(-12).For(1.0));
    return mix;
}

TEST(TagText, GbkTagsAreReadAsChinese)
{
    // WAV keeps the bytes in its INFO list as they are; MP3 gets them in ID3v2 text
    // frames that claim UTF-8, as some tools write them.
    for (const char* name : {"gbk.wav", "gbk.mp3"}) {
        TempDir dir;
        WriteOptions o;
        o.tags.title = kTitleGbk;
        o.tags.artist = kArtistGbk;
        o.tags.album = kAlbumGbk;
        o.tags.genre = "Pop";
        std::string error;
        ASSERT_TRUE(WriteMedia(dir.File(name), Tone(), o, &error)) << name << ": " << error;
        std::unique_ptr<CFileInfo> item;
        ASSERT_TRUE(ItemOf(dir.File(name), item)) << name;
        EXPECT_EQ(item->tags.GetTitle(L""), L"中文标题") << name;
        EXPECT_EQ(item->tags.GetArtist(L""), L"周杰伦") << name;
        EXPECT_EQ(item->tags.GetAlbum(L""), L"陶喆") << name;
        EXPECT_EQ(item->tags.GetGenre(L""), L"Pop") << name;
    }
}

TEST(TagText, Utf8TagsStayUtf8)
{
    for (const char* name : {"utf8.wav", "utf8.mp3"}) {
        TempDir dir;
        WriteOptions o;
        o.tags.title = "中文标题";
        o.tags.artist = "Sigur Rós";
        std::string error;
        ASSERT_TRUE(WriteMedia(dir.File(name), Tone(), o, &error)) << name << ": " << error;
        std::unique_ptr<CFileInfo> item;
        ASSERT_TRUE(ItemOf(dir.File(name), item)) << name;
        EXPECT_EQ(item->tags.GetTitle(L""), L"中文标题") << name;
        EXPECT_EQ(item->tags.GetArtist(L""), L"Sigur Rós") << name;
    }
}

}  // namespace
