/*
 * Checks the string helpers in narrow and wide form: splitting paths, converting between UTF-8,
 * wide and OEM text, splitting lists, and telling whether bytes need OEM decoding. The conversions
 * must accept malformed input and put U+FFFD in its place, and both forms of a path helper must
 * agree, so one table drives them both.
 */
#include <gtest/gtest.h>

#include "MCString.h"

TEST(MCString, PathParts)
{
    // The title keeps its leading slash, so directory, title and extension can be joined back
    // together. Without a slash the directory is the whole path, as "file.mp4" shows, and a dot
    // counts only after the last slash.
    const struct { const char* path; const char* ext; const char* dir; const char* title; } kCases[] = {
        {"/a.b/c", "", "/a.b", "/c"},
        {"/dir.v2/file", "", "/dir.v2", "/file"},
        {"/dir/file.tar.gz", "gz", "/dir", "/file.tar"},
        {"/dir/file.", "", "/dir", "/file"},
        {"/dir/file.mp4", "mp4", "/dir", "/file"},
        {"file.mp4", "mp4", "file.mp4", "file"},
        {"/dir/FILE.TS", "TS", "/dir", "/FILE"},
        // A backslash is an ordinary file-name character here.
        {"/dir/a\\b.wma", "wma", "/dir", "/a\\b"},
        {"", "", "", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(GetFileExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(MCGetDirectory(c.path), c.dir) << c.path;
        EXPECT_EQ(MCGetFileTitle(c.path), c.title) << c.path;
        const std::wstring w = MCUtf8ToWide(c.path);
        EXPECT_EQ(GetFileExtensionW(w), MCUtf8ToWide(c.ext)) << c.path;
        EXPECT_EQ(MCGetDirectoryW(w), MCUtf8ToWide(c.dir)) << c.path;
        EXPECT_EQ(MCGetFileTitleW(w), MCUtf8ToWide(c.title)) << c.path;
    }
}

TEST(MCString, ConversionsRoundTripAndReplaceInvalidBytes)
{
    const std::string zh = "人声分离/歌曲.mp3";
    EXPECT_EQ(MCUtf8ToWide(zh), L"人声分离/歌曲.mp3");
    EXPECT_EQ(MCWideToUtf8(L"人声分离/歌曲.mp3"), zh);
    EXPECT_EQ(MCWideToOem(L"é"), "\xC3\xA9");  // the OEM code page is UTF-8 here
    EXPECT_EQ(OemToWide("\xC3\xA9"), L"é");
    EXPECT_EQ(MCUtf8ToOem(zh), zh);
    EXPECT_EQ(MCOemToUtf8(zh), zh);
    // Invalid sequences are replaced, never crash.
    EXPECT_EQ(MCUtf8ToWide("a\xE9z"), L"a\xFFFDz");
    EXPECT_EQ(MCUtf8ToWide("\xE4\xB8"), L"\xFFFD\xFFFD");  // a cut-off sequence, byte by byte
    EXPECT_EQ(MCUtf8ToWide("\xED\xA0\x80"), L"\xFFFD\xFFFD\xFFFD");  // an encoded surrogate
    // wchar_t has 32 bits here, so a character beyond U+FFFF takes one unit and no surrogate pair.
    EXPECT_EQ(MCUtf8ToWide("\xF0\x9F\x8E\xB5"), std::wstring(1, wchar_t(0x1F3B5)));
    // A lone surrogate has no valid UTF-8 form, so the bytes of U+FFFD are written instead.
    EXPECT_EQ(MCWideToUtf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
    // Input stops at its first zero unit, narrow and wide alike.
    EXPECT_EQ(MCUtf8ToWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(MCWideToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(MCUtf8ToWide(""), L"");
}

TEST(MCString, SplitString)
{
    using V = std::vector<std::wstring>;
    EXPECT_EQ(MCSplitString(L"mov,mp4,m4a", L","), (V{L"mov", L"mp4", L"m4a"}));
    EXPECT_EQ(MCSplitString(L"a,b,", L","), (V{L"a", L"b", L""}));
    // The result has one part more than there are separators, so empty text gives one empty part.
    // An empty separator gives no parts at all.
    EXPECT_EQ(MCSplitString(L"", L","), (V{L""}));
    EXPECT_EQ(MCSplitString(L"abc", L","), (V{L"abc"}));
    EXPECT_EQ(MCSplitString(L",a", L","), (V{L"", L"a"}));
    EXPECT_EQ(MCSplitString(L"a::b", L"::"), (V{L"a", L"b"}));
    EXPECT_TRUE(MCSplitString(L"a,b", L"").empty());
}

TEST(MCString, NeedsOemDecoding)
{
    // False means that the bytes are valid UTF-8 with at least one multi-byte character. Plain
    // ASCII and empty text give true, as do a stray continuation byte, a cut-off sequence and a
    // lead byte followed by a plain letter.
    const struct { std::string bytes; bool want; } kCases[] = {
        {"abc", true},
        {"", true},
        {"\xC3\xA9", false},
        {"\xE9", true},
        {"\xE4\xB8", true},
        {"\xE4\xB8\xAD\xE6\x96\x87", false},
        {"\x80", true},
        {"a\xC3", true},
        {"\xC3\x41", true},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(NeedsOemDecoding(c.bytes), c.want) << testing::PrintToString(c.bytes);
}

TEST(MCString, SmallHelpers)
{
    EXPECT_EQ(MCGetFileSizeW(L"/nonexistent/file"), 0);
    const std::wstring a = MCNextCounterText(), b = MCNextCounterText();
    // The counter is shared between calls, so only the difference can be checked, not the starting
    // value.
    EXPECT_EQ(std::stoll(b), std::stoll(a) + 1);
    const unsigned char bytes[] = {0x12, 0x34, 0x56, 0x78};
    // With 0 the first byte is the most significant; with -1 the bytes are taken in the machine's
    // own order.
    EXPECT_EQ(MCReadUInt32(bytes, 0), 0x12345678u);
    EXPECT_EQ(MCReadUInt32(bytes, -1), 0x78563412u);  // x86_64 is little-endian
    EXPECT_EQ(MCReadUInt32(nullptr, 0), 0u);
    char* s = MCMakeCharString('x');
    EXPECT_STREQ(s, "x");
    // The buffer is longer than the text needs, with zeros after it, and the caller frees it with
    // delete[].
    EXPECT_EQ(s[3], 0);
    delete[] s;
}
