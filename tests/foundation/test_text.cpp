// Text conversions, formatting, URL coding, trimming, replacing and MD5 texts.
#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>

#include "core/SString.h"
#include "TextUtil.h"

// Feeds fixed inputs to the text helpers and compares the whole result, so each table row or check
// states one rule of a helper. The tests call the helpers directly and pass nothing on to one
// another; the numeric locale is the one process-wide setting changed here, and it is put back.
// The expected values rely on a wchar_t wide enough for a whole code point. Inputs with an inner
// NUL are built with an explicit length, because a bare literal would already end there.
TEST(TextConvert, ToolkitStrings)
{
    // The toolkit's strings convert like the plain ones: up to the first NUL, invalid
    // input replaced, and the OEM form is UTF-8 here.
    const struct { std::string utf8; std::wstring wide; } kFromUtf8[] = {
        {"\xE4\xBA\xBA\xE5\xA3\xB0", L"人声"},
        {std::string("ab\0cd", 5), L"ab"},
        {"a\xFFz", L"a\xFFFDz"},
        {"", L""},
    };
    for (const auto& c : kFromUtf8) {
        const SOUI::SStringW s = Utf8ToSString(c.utf8);
        // PrintToString escapes NUL and non-ASCII bytes, so a failing row can be told from the
        // others in the log.
        EXPECT_EQ(std::wstring(s), c.wide) << testing::PrintToString(c.utf8);
    }
    const struct { std::wstring wide; std::string utf8; } kToNarrow[] = {
        {L"人声 2", "\xE4\xBA\xBA\xE5\xA3\xB0 2"},
        {std::wstring(L"x\0y", 3), "x"},
        {std::wstring(1, wchar_t(0x1F3B5)), "\xF0\x9F\x8E\xB5"},
        {L"", ""},
    };
    for (const auto& c : kToNarrow) {
        const SOUI::SStringW s(c.wide);
        EXPECT_EQ(std::string(SStringToUtf8(s)), c.utf8) << testing::PrintToString(c.utf8);
        EXPECT_EQ(std::string(SStringToOem(s)), c.utf8) << testing::PrintToString(c.utf8);
        // Ties the toolkit route to the plain one: a change to the OEM form of only one of them
        // fails here.
        EXPECT_EQ(std::string(SStringToOem(s)), WideToOem(c.wide));
    }
}

TEST(TextConvert, Utf8RoundTripAndNulCut)
{
    const std::string utf8 = "a\xE4\xB8\xAD\xF0\x9F\x8E\xB5z";  // a, U+4E2D, U+1F3B5, z
    std::wstring wide = Utf8ToWide(utf8);
    // Nine bytes (1 + 3 + 4 + 1) become four characters. With 16-bit units the last symbol would
    // take two and the size would be five.
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[1], L'\x4E2D');
    EXPECT_EQ(static_cast<std::uint32_t>(wide[2]), 0x1F3B5u);
    EXPECT_EQ(WideToUtf8(wide), utf8);
    EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(WideToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
}

TEST(TextConvert, InvalidUtf8BecomesReplacementNeverCrashes)
{
    // Each byte of a malformed sequence yields its own U+FFFD, so the cut two-byte input gives
    // two, not one. Decoding then goes on at the next byte, which is why the y after FF survives.
    const struct { std::string in; std::wstring want; } kCases[] = {
        {"\x80", L"\xFFFD"},
        {"\xE4\xB8", L"\xFFFD\xFFFD"},              // cut sequence
        {"\xC0\xAF", L"\xFFFD\xFFFD"},              // overlong "/"
        {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},    // surrogate
        {"\xF5\x80\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"x\xFFy", L"x\xFFFDy"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Utf8ToWide(c.in), c.want);
    // A wide character that is no Unicode scalar value narrows to U+FFFD, not to bad bytes.
    std::wstring bad(1, static_cast<wchar_t>(0xD800));
    EXPECT_EQ(WideToUtf8(bad), "\xEF\xBF\xBD");
    EXPECT_EQ(AnsiToUtf8(""), "");
    EXPECT_EQ(Utf8ToOem("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
}

TEST(TextConvert, Utf16Pairs)
{
    std::wstring wide = L"a";
    wide.push_back(static_cast<wchar_t>(0x1F3B5));
    std::u16string u16 = WideToUtf16(wide);
    ASSERT_EQ(u16.size(), 3u);
    // 0x1F3B5 - 0x10000 = 0xF3B5. Its upper ten bits, 0x3C, are added to 0xD800 and its lower ten,
    // 0x3B5, to 0xDC00.
    EXPECT_EQ(u16[1], 0xD83C);
    EXPECT_EQ(u16[2], 0xDFB5);
    EXPECT_EQ(Utf16ToWide(u16), wide);
    EXPECT_EQ(Utf16ToWide(std::u16string(1, char16_t(0xDC00))), L"\xFFFD");
}

TEST(TextFormat, WindowsFormsAndCLocale)
{
    EXPECT_EQ(FormatWString(L"adStatus('%s')", L"ok"), L"adStatus('ok')");
    // The value is 2^32, one more than 32 bits can hold, so reading the argument at the wrong
    // width would show.
    EXPECT_EQ(FormatWString(L"%I64i", 4294967296LL), L"4294967296");
    EXPECT_EQ(FormatWString(L"%S", "narrow"), L"narrow");
    EXPECT_EQ(FormatWString(L"%c", L'\x4E2D'), L"\x4E2D");
    EXPECT_EQ(FormatWString(L"%d%%", 50), L"50%");
    std::wstring out;
    EXPECT_EQ(FormatWString(out, L"%ls-%d", L"x", 3), L"x-3");
    EXPECT_EQ(out, L"x-3");
    EXPECT_EQ(FormatText("%s=%I64d", "k", 7LL), "k=7");
    // In a Windows wide format %s takes wide text and %S narrow text, while the C library here
    // reads %s as narrow. Hence %s turns into %ls, and both %S and %hs into %s; width and
    // precision pass through unchanged.
    EXPECT_EQ(TranslatePrintfFormat(std::wstring(L"%s %S %I64u %hs %5.2f")), L"%ls %s %llu %s %5.2f");
    // A long result still comes out whole.
    std::wstring longText(5000, L'q');
    EXPECT_EQ(FormatWString(L"%s", longText.c_str()), longText);

    // Numbers keep the "C" form even under a locale with a decimal comma.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string behind the
    // returned pointer.
    std::string saved = previous ? previous : "C";
    // Neither locale has to be installed. If both calls return null, the checks inside are skipped
    // and the test can still pass.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        EXPECT_EQ(FormatWString(L"%f", 1.5), L"1.500000");
        EXPECT_DOUBLE_EQ(WideToDouble(L"2.25"), 2.25);
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(FormatWString(L"%f", 0.1), L"0.100000");
}

TEST(TextNumbers, ParseLikeTheRunTime)
{
    // Leading blanks are skipped and parsing stops at the first character that is not part of the
    // number. Text without a number gives 0, not an error.
    EXPECT_EQ(WideToInt(L"  42abc"), 42);
    EXPECT_EQ(WideToInt(L"-7"), -7);
    EXPECT_EQ(WideToInt(L"true"), 0);
    EXPECT_EQ(WideToInt64(L"4294967296"), 4294967296LL);
    EXPECT_DOUBLE_EQ(WideToDouble(L"1.5x"), 1.5);
}

TEST(TextUrl, EncodeDecodeNormalize)
{
    EXPECT_EQ(UrlEncode("a b+c", false), "a%20b%2Bc");
    EXPECT_EQ(UrlEncode("~", false), "%7E");
    // With true, the input counts as an already built URL: separators and complete escapes stay. A
    // percent sign without two hex digits after it is escaped itself, so %zz becomes %25zz.
    EXPECT_EQ(UrlEncode("x=1&y=%2f", true), "x=1&y=%2f");
    EXPECT_EQ(UrlEncode("%zz", true), "%25zz");
    EXPECT_EQ(UrlEncode("%4", true), "%254");
    // The escapes for A and the slash stay as they are, while %20, %2B and a bare + each end up as
    // a space. Decoding is therefore not the exact reverse of UrlEncode.
    EXPECT_EQ(UrlDecode("%41%2F%20%2B+"), "%41%2F   ");
    EXPECT_EQ(UrlDecode("%4"), "%4");
    EXPECT_EQ(UrlDecode("100%"), "100%");
    EXPECT_EQ(UrlDecode("%3C%7e"), "<~");
    // ANSI is UTF-8 here, so the Chinese text reaches the URL as its UTF-8 escapes.
    EXPECT_EQ(UrlNormalize("http://h/p?q=\xE4\xB8\xAD&a=b+c"), "http://h/p?q=%E4%B8%AD&a=b%20c");
    // The escaped slash is neither turned into a path separator nor escaped a second time to
    // %252F.
    EXPECT_EQ(UrlNormalize("http://h/a%2Fb"), "http://h/a%2Fb");
}

TEST(TextUrl, IsUtf8Table)
{
    // True needs at least one multi-byte character and no malformed one. Plain ASCII and empty
    // text answer false, although they are valid UTF-8.
    const struct { std::string in; bool want; } kCases[] = {
        {"", false}, {"plain", false}, {"\xE4\xB8\xAD", true}, {"\xE4\xB8", false}, {"\x80", false},
        {"a\xC3\xA9", true}, {"\xC3", false},
    };
    for (const auto& c : kCases) EXPECT_EQ(IsUtf8(c.in), c.want) << c.in;
}

TEST(TextUrl, QueryStrings)
{
    // std::map sorts by key, so a comes before b in the result whatever the order here.
    std::map<std::string, std::string> q{{"b", "2"}, {"a", "1 1"}};
    EXPECT_EQ(BuildQueryString(q, true), "a=1%201&b=2");
    EXPECT_EQ(BuildQueryString(q, false), "a=1 1&b=2");
    EXPECT_EQ(BuildQueryString({}, true), "");
    // The question mark is added even when there are no parameters.
    EXPECT_EQ(AppendQueryString("http://x/", {}, true), "http://x/?");
}

TEST(TextTrim, PassesInOrder)
{
    EXPECT_EQ(TrimWhitespace(L"  x  "), L"x");
    EXPECT_EQ(TrimWhitespace(L"abc\r\n"), L"abc\r");
    EXPECT_EQ(TrimWhitespace(L" \t "), L"");
    // Spaces are stripped before tabs and not again afterwards. Here the tab shields the space
    // behind it, while in the next case the space goes first and then the tab.
    EXPECT_EQ(TrimWhitespace(L"\t x"), L" x");
    EXPECT_EQ(TrimWhitespace(L" \tx"), L"x");
    EXPECT_EQ(TrimChars(L"xxaxx", L"x"), L"a");
    EXPECT_EQ(TrimChars(L"xxx", L"x"), L"");
    EXPECT_EQ(TrimChars(L"abc", L""), L"abc");
    EXPECT_EQ(TrimWhitespaceNarrow("  \xE4\xB8\xAD "), "\xE4\xB8\xAD");
    EXPECT_EQ(TrimCharsNarrow("--a--", "-"), "a");
    EXPECT_TRUE(ContainsWhitespace(L"a b"));
    EXPECT_FALSE(ContainsWhitespace(L""));
    EXPECT_FALSE(ContainsWhitespace(L"ab"));
}

TEST(TextTrim, SplitTrimmedTable)
{
    // Inner and leading empty fields are kept, but an empty field after the last separator is
    // dropped. Empty input gives no field at all.
    const struct { std::wstring in; std::vector<std::wstring> want; } kCases[] = {
        {L" a , b ,", {L"a", L"b"}},
        {L"a,,b", {L"a", L"", L"b"}},
        {L"a,,b,", {L"a", L"", L"b"}},
        {L",a", {L"", L"a"}},
        {L"", {}},
    };
    for (const auto& c : kCases) {
        std::vector<std::wstring> out;
        SplitTrimmed(c.in, L",", out);
        EXPECT_EQ(out, c.want) << WideToUtf8(c.in);
    }
    // Results are added behind what the vector holds, so callers that reuse one must clear it
    // first.
    std::vector<std::wstring> appended{L"keep"};
    SplitTrimmed(L"x", L",", appended);
    EXPECT_EQ(appended, (std::vector<std::wstring>{L"keep", L"x"}));
}

TEST(TextReplace, FirstAllRescan)
{
    EXPECT_EQ(ReplaceFirst(L"aXbX", L"X", L"-"), L"a-bX");
    EXPECT_EQ(ReplaceFirst(L"", L"X", L"-"), L"");
    // Inserted text is not searched again; otherwise replacing X by XX would not end.
    EXPECT_EQ(ReplaceAll(L"aXbX", L"X", L"XX"), L"aXXbXX");
    EXPECT_EQ(ReplaceAll(L"abc", L"", L"-"), L"abc");
    // Here the result is searched again after a replacement: aaab, aab, ab, b.
    EXPECT_EQ(ReplaceAllRescan(L"aaab", L"ab", L"b"), L"b");
    // A replacement holding the searched text would never end: the text stays.
    EXPECT_EQ(ReplaceAllRescan(L"ab", L"a", L"aa"), L"ab");
}

TEST(TextCase, AsciiAndUnicode)
{
    // The é lies outside ASCII and must come through both in-place calls unchanged.
    wchar_t buf[] = L"aBc\x00E9";
    AsciiToUpperInPlace(buf);
    EXPECT_STREQ(buf, L"ABC\x00E9");
    AsciiToLowerInPlace(buf);
    EXPECT_STREQ(buf, L"abc\x00E9");
    // Passing null must simply return; there is no result to compare.
    AsciiToUpperInPlace(nullptr);
    EXPECT_EQ(ChangeCase(std::string("MiX"), true), "mix");
    EXPECT_EQ(ChangeCase(std::wstring(L"mix"), false), L"MIX");
}

TEST(TextException, MessagesBecomeWide)
{
    std::runtime_error e("bad \xE4\xB8\xAD");
    EXPECT_EQ(ExceptionTextToWide(e), L"bad \x4E2D");
    EXPECT_EQ(ExceptionUtf8TextToWide(e), L"bad \x4E2D");
}

TEST(TextMd5, HexForms)
{
    EXPECT_EQ(Md5Hex("abc", true), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex("abc", false), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Md5Hex("", 0, true), "d41d8cd98f00b204e9800998ecf8427e");
    // The digest equals that of the narrow "abc", so the text is hashed as narrow bytes and not as
    // wchar_t units.
    EXPECT_EQ(Md5HexOfWide(L"abc", true), L"900150983cd24fb0d6963f7d28e17f72");
}
