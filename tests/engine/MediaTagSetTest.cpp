/*
 * Checks how MediaTagSet stores tags under upper-case keys, and how it trades them with FFmpeg
 * dictionaries. The format names matter throughout: they decide which key the date setter writes
 * and the date getter looks up, so the order of SetFormatNames and SetDate changes the result.
 * Reading merges a dictionary into the tags already held, while writing builds a new dictionary
 * that the caller frees. The last test covers two free functions that judge a path by its
 * extension.
 */
#include <gtest/gtest.h>

#include "MediaTagSet.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace {
// Owns the dictionary for one test. av_dict_set allocates it on the first Set and may move the
// pointer, so d is passed by address; the destructor also copes with a Dict that was never filled.
struct Dict {
    AVDictionary* d = nullptr;
    ~Dict() { av_dict_free(&d); }
    Dict& Set(const char* k, const char* v) { av_dict_set(&d, k, v, 0); return *this; }
};
} // namespace

TEST(MediaTagSet, GettersFallBackOnlyWhenAbsent)
{
    MediaTagSet t;
    EXPECT_EQ(t.GetArtist(L"def"), L"def");
    t.SetArtist(L"");
    EXPECT_EQ(t.GetArtist(L"def"), L"");
    t.SetTitle(L"Song");
    t.SetAlbum(L"Album");
    t.SetGenre(L"Pop");
    EXPECT_EQ(t.GetTitle(L""), L"Song");
    EXPECT_EQ(t.GetAlbum(L""), L"Album");
    EXPECT_EQ(t.GetGenre(L""), L"Pop");
    EXPECT_EQ(t.tags.count(L"TITLE"), 1u);
}

TEST(MediaTagSet, DateKeyFollowsFormatNames)
{
    const struct { const char* formats; const wchar_t* key; } kCases[] = {
        {"mp3", L"TYER"},
        {"asf,wma", L"WM/YEAR"},
        {"wma", L"WM/YEAR"},
        {"mov,mp4,m4a,3gp,3g2,mj2", L"DATE"},
        {nullptr, L"DATE"},
        {"MP3", L"DATE"},  // names are compared exactly
    };
    for (const auto& c : kCases) {
        MediaTagSet t;
        t.SetFormatNames(c.formats);
        t.SetDate(L"2019");
        EXPECT_EQ(t.tags.size(), 1u);
        EXPECT_EQ(t.tags.count(c.key), 1u) << (c.formats ? c.formats : "null");
        EXPECT_EQ(t.GetDate(L"none"), L"2019");
    }
    // The key is chosen when the date is set.
    MediaTagSet t;
    t.SetDate(L"2001");
    // From here GetDate looks for TYER, so the value already stored under DATE stays in the map
    // but is no longer found.
    t.SetFormatNames("mp3");
    EXPECT_EQ(t.GetDate(L"none"), L"none");
    EXPECT_EQ(t.tags.at(L"DATE"), L"2001");
}

TEST(MediaTagSet, ReadTagsUpperCasesKeysAndHonoursOverwrite)
{
    Dict d;
    d.Set("title", "Song").Set("Artist", "人声");
    MediaTagSet t;
    t.ReadTags(d.d, true);
    EXPECT_EQ(t.GetTitle(L""), L"Song");
    EXPECT_EQ(t.GetArtist(L""), L"人声");
    Dict other;
    other.Set("TITLE", "Other");
    t.ReadTags(other.d, false);
    EXPECT_EQ(t.GetTitle(L""), L"Song");
    t.ReadTags(other.d, true);
    EXPECT_EQ(t.GetTitle(L""), L"Other");
    // A null dictionary adds and clears nothing, even with overwrite on: TITLE and ARTIST remain,
    // hence 2.
    t.ReadTags(nullptr, true);
    EXPECT_EQ(t.tags.size(), 2u);
}

TEST(MediaTagSet, ValuesThatAreNotUtf8AreDecodedWithoutLoss)
{
    Dict d;
    // 0xE9 opens a three-byte UTF-8 sequence, but the string ends there, so strict decoding fails.
    d.Set("album", "caf\xE9");  // Latin-1, not UTF-8
    MediaTagSet t;
    t.ReadTags(d.d, true);
    const std::wstring album = t.GetAlbum(L"");
    ASSERT_EQ(album.size(), 4u);
    EXPECT_EQ(album.substr(0, 3), L"caf");
    EXPECT_EQ(album[3], wchar_t(0xFFFD));  // the OEM code page is UTF-8: replaced, no crash
}

TEST(MediaTagSet, WriteTagsInKeyOrder)
{
    MediaTagSet empty;
    EXPECT_EQ(empty.WriteTags(true), nullptr);
    MediaTagSet t;
    // Artist is set before album, so finding ALBUM first below proves key order rather than
    // insertion order.
    t.SetArtist(L"歌手");
    t.SetAlbum(L"");
    AVDictionary* d = t.WriteTags(true);
    ASSERT_NE(d, nullptr);
    const AVDictionaryEntry* e = av_dict_get(d, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->key, "ALBUM");
    EXPECT_STREQ(e->value, "");
    // Passing the previous entry resumes the walk after it.
    e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->key, "ARTIST");
    EXPECT_STREQ(e->value, "歌手");
    av_dict_free(&d);
}

TEST(MediaTagSet, ConstructorsFromDictionary)
{
    Dict d;
    d.Set("date", "1999");
    MediaTagSet a(d.d);
    EXPECT_EQ(a.GetDate(L""), L"1999");
    // The format names do not rename keys being read: the date stays under DATE while GetDate asks
    // for TYER.
    MediaTagSet b(d.d, "mp3");
    EXPECT_EQ(b.GetDate(L"x"), L"x");  // mp3 dates live under TYER
    EXPECT_EQ(b.tags.at(L"DATE"), L"1999");
    MediaTagSet c = b;
    c.SetTitle(L"changed");
    EXPECT_EQ(b.GetTitle(L"none"), L"none");
}

TEST(MediaTagSet, Utf8AndWritability)
{
    // Extensions are compared with case, so .wav and .WAV differ in the UTF-8 answer, and .amr and
    // .AMR in writability. A dot in a directory name, as in /o.wav/a, gives no extension.
    const struct { const wchar_t* path; bool utf8; bool writable; } kCases[] = {
        {L"/o/a.wav", false, true},  {L"/o/a.aac", false, true}, {L"/o/a.WAV", true, true},
        {L"/o/a.mp3", true, true},   {L"/o/a", true, false},     {L"/o/a.amr", true, false},
        {L"/o/a.AMR", true, true},   {L"/o/a.ac3", true, false}, {L"/o/a.mp2", true, false},
        {L"/o.wav/a", true, false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(UsesUtf8Tags(c.path), c.utf8) << c.path;
        EXPECT_EQ(CanWriteTags(c.path), c.writable) << c.path;
    }
}
