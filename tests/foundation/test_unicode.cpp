// The one Unicode codec of the program (win32/Unicode.h): UTF-8, UTF-16 and wide text
// agree on malformed input and on embedded NUL characters in every direction.
#include <gtest/gtest.h>

#include <string>

#include "TextUtil.h"
#include "win32/Gb18030.h"
#include "win32/Unicode.h"

namespace {

std::wstring FromUtf8(const std::string& s) { return Utf8Decode(s.data(), s.size()); }
std::string ToUtf8(const std::wstring& w) { return Utf8Encode(w.data(), w.size()); }
std::wstring FromUtf16(const std::u16string& s) { return Utf16Decode(s.data(), s.size()); }
std::u16string ToUtf16(const std::wstring& w) { return Utf16Encode(w.data(), w.size()); }

}  // namespace

TEST(Unicode, ATextEndsAtItsFirstNulInEveryDirection)
{
    const std::wstring wide(L"a\x4E2D\0z", 4);
    const std::string utf8("a\xE4\xB8\xAD\0z", 6);
    const std::u16string utf16(u"a\x4E2D\0z", 4);
    EXPECT_EQ(ToUtf8(wide), "a\xE4\xB8\xAD");
    EXPECT_EQ(FromUtf8(utf8), L"a\x4E2D");
    EXPECT_EQ(ToUtf16(wide), u"a\x4E2D");
    EXPECT_EQ(FromUtf16(utf16), L"a\x4E2D");
    // Bad bytes after the NUL are not looked at.
    EXPECT_TRUE(Utf8Valid("ok\0\xFF", 4));
    EXPECT_FALSE(Utf8Valid("\xFF\0ok", 4));
    // The length limits the text as the NUL does.
    EXPECT_EQ(FromUtf8(std::string("abc")).size(), 3u);
    EXPECT_EQ(Utf8Decode("abc", 2), L"ab");
    // The text helpers follow the same rule.
    EXPECT_EQ(Utf8ToWide(utf8), L"a\x4E2D");
    EXPECT_EQ(WideToUtf8(wide), "a\xE4\xB8\xAD");
}

TEST(Unicode, MalformedInputBecomesReplacementCharacters)
{
    const struct {
        std::string in;
        std::wstring want;
    } kUtf8[] = {
        {"\x80", L"\xFFFD"},
        {"\xE4\xB8", L"\xFFFD\xFFFD"},              // cut sequence
        {"\xC0\xAF", L"\xFFFD\xFFFD"},              // overlong "/"
        {"\xE0\x80\xAF", L"\xFFFD\xFFFD\xFFFD"},    // overlong, three bytes
        {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},    // surrogate
        {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
        {"x\xFFy", L"x\xFFFDy"},
        {"\xF0\x9F\x8E\xB5", std::wstring(1, static_cast<wchar_t>(0x1F3B5))},
    };
    for (const auto& c : kUtf8) {
        EXPECT_EQ(FromUtf8(c.in), c.want) << c.in;
        EXPECT_EQ(Utf8Valid(c.in.data(), c.in.size()), c.want.find(L'\xFFFD') == std::wstring::npos) << c.in;
    }
    const struct {
        std::u16string in;
        std::wstring want;
    } kUtf16[] = {
        {u"\xD83C\xDFB5", std::wstring(1, static_cast<wchar_t>(0x1F3B5))},
        {std::u16string(1, 0xD83C), L"\xFFFD"},                 // lone high surrogate
        {std::u16string(1, 0xDFB5) + u"x", L"\xFFFDx"},         // lone low surrogate
        {std::u16string{0xD83C, 0xD83C, 0xDFB5}, L"\xFFFD" + std::wstring(1, static_cast<wchar_t>(0x1F3B5))},
    };
    for (const auto& c : kUtf16) EXPECT_EQ(FromUtf16(c.in), c.want);
    // Wide characters that are no scalar values are written as U+FFFD in both forms.
    for (wchar_t bad : {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}) {
        EXPECT_EQ(ToUtf8(std::wstring(1, bad)), "\xEF\xBF\xBD");
        EXPECT_EQ(ToUtf16(std::wstring(1, bad)), u"\xFFFD");
    }
}

TEST(Unicode, EveryScalarValueRoundTrips)
{
    std::wstring all;
    for (std::uint32_t cp = 1; cp <= 0x10FFFF; cp += (cp < 0x800 ? 1 : 97))
        if (cp < 0xD800 || cp > 0xDFFF) all.push_back(static_cast<wchar_t>(cp));
    EXPECT_EQ(FromUtf8(ToUtf8(all)), all);
    EXPECT_EQ(FromUtf16(ToUtf16(all)), all);
    const std::string utf8 = ToUtf8(all);
    EXPECT_TRUE(Utf8Valid(utf8.data(), utf8.size()));
}

TEST(Unicode, Gb18030DecodesChineseAndReplacesWhatItCannot)
{
    const struct { std::string bytes; std::wstring want; } kCases[] = {
        {"\xD6\xD0\xCE\xC4", L"中文"},                          // two-byte GB2312 characters
        {"\xCC\xD5\x86\xB4", L"陶喆"},                          // GBK's extension
        {"\x81\x30\x81\x30", std::wstring(1, wchar_t(0x80))},   // a four-byte sequence
        {"\x95\x32\x82\x36", std::wstring(1, wchar_t(0x20000))},  // beyond the BMP
        {"ab\xD6", L"ab\xFFFD"},                                 // cut off at the end
        {"\xFF" "a", L"\xFFFD" L"a"},                            // no sequence starts with FF
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},      // a NUL is a character
        {"", L""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Gb18030Decode(c.bytes.data(), c.bytes.size()), c.want) << testing::PrintToString(c.bytes);
}
