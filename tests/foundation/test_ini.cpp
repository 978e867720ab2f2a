// The typed INI store and the profile functions under it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <random>

#include "FileIni.h"
#include "TempDir.h"
#include "TextUtil.h"
#include "win32/Error.h"
#include "win32/Profile.h"

using bvtest::ReadBytes;
using bvtest::WriteBytes;

namespace {

// Gives the text as UTF-16 bytes with the low byte first and no byte order mark, so callers that
// build a whole file put "\xFF\xFE" in front themselves. U+4E2D becomes the bytes 2D 4E.
std::string Utf16Le(const std::wstring& text)
{
    std::string out;
    for (char16_t u : WideToUtf16(text)) {
        out.push_back(char(u & 0xFF));
        out.push_back(char(u >> 8));
    }
    return out;
}

// The same units with the high byte first, so U+4E2D becomes 4E 2D; the matching mark in front is
// "\xFE\xFF".
std::string Utf16Be(const std::wstring& text)
{
    std::string out;
    for (char16_t u : WideToUtf16(text)) {
        out.push_back(char(u >> 8));
        out.push_back(char(u & 0xFF));
    }
    return out;
}

}  // namespace

TEST(FileIni, SetFileCreatesBomAndReadCreatesNothing)
{
    bvtest::TempDir dir;
    CFileIni ini;
    std::wstring missing = dir.wfile(L"never.ini");
    ini.SetSection(L"Main");
    EXPECT_EQ(ini.GetString(L"k", L"dflt"), L"dflt");  // SetFile was not called for it
    CFileIni reader;
    reader.SetSection(L"Main");
    // Reading through the profile functions creates nothing either.
    wchar_t buf[16];
    // The result counts characters without the closing NUL, so the one-letter default gives 1.
    EXPECT_EQ(GetPrivateProfileStringW(L"Main", L"k", L"d", buf, 16, missing.c_str()), 1u);
    EXPECT_STREQ(buf, L"d");
    EXPECT_NE(::access(WideToUtf8(missing).c_str(), F_OK), 0);

    std::wstring path = dir.wfile(L"new.ini");
    ini.SetFile(path);
    // A new file holds the UTF-16LE mark and nothing else, which settles the encoding of the
    // values written later.
    EXPECT_EQ(ReadBytes(WideToUtf8(path)), "\xFF\xFE");
    // A second SetFile leaves an existing file alone.
    ASSERT_TRUE(ini.SetInt(L"a", 1));
    // The file holds a section and a key by now, so a SetFile that emptied or rewrote it would
    // show in the comparison below.
    std::string before = ReadBytes(WideToUtf8(path));
    ini.SetFile(path);
    EXPECT_EQ(ReadBytes(WideToUtf8(path)), before);
}

TEST(FileIni, EveryTypedValueRoundTripsThroughUtf16)
{
    bvtest::TempDir dir;
    CFileIni ini;
    std::wstring path = dir.wfile(L"option_output.ini");
    ini.SetFile(path);
    ini.SetSection(L"Audio");
    const std::wstring chinese = L"输出文件夹\x4E2D";
    std::wstring astral = L"x";
    // A character beyond U+FFFF needs two UTF-16 units, here D83C DFB5. Code that treated one wide
    // character as one unit would lose it on the way to disk.
    astral.push_back(static_cast<wchar_t>(0x1F3B5));
    ASSERT_TRUE(ini.SetString(L"folder", chinese));
    ASSERT_TRUE(ini.SetString(L"astral", astral.c_str()));
    ASSERT_TRUE(ini.SetInt(L"int", -128));
    // This is 12884901889, which does not fit in 32 bits; cut to its low half it would come back
    // as 1.
    ASSERT_TRUE(ini.SetInt64(L"big", 4294967296LL * 3 + 1));
    ASSERT_TRUE(ini.SetBool(L"yes", true));
    ASSERT_TRUE(ini.SetBool(L"no", false));
    // 200 is above the range of a signed char, where the same bits would mean -56. It is read back
    // through GetInt.
    ASSERT_TRUE(ini.SetByte(L"byte", 200));
    ASSERT_TRUE(ini.SetDouble(L"d", 0.1));
    ASSERT_TRUE(ini.SetFloat(L"f", 1.5f));
    ASSERT_TRUE(ini.SetStringList(L"list", {L"mp3", L"wav"}));
    ini.SetSection(L"Video");
    // The key "int" exists in both sections with different values, so a write or a lookup that
    // ignored the section would turn -128 into 7 or the reverse.
    ASSERT_TRUE(ini.SetInt(L"int", 7));

    // A second object holds none of the values set above, so what it returns has to come from the
    // file.
    CFileIni other;
    other.SetFile(path);
    other.SetSection(L"Audio");
    EXPECT_EQ(other.GetString(L"folder", L""), chinese);
    EXPECT_EQ(other.GetString(L"astral", L""), astral);
    EXPECT_EQ(other.GetInt(L"int", 0), -128);
    EXPECT_EQ(other.GetInt64(L"big", 0), 4294967296LL * 3 + 1);
    EXPECT_TRUE(other.GetBool(L"yes", false));
    EXPECT_FALSE(other.GetBool(L"no", true));
    EXPECT_EQ(other.GetInt(L"byte", 0), 200);
    // The stored form has six decimals, "0.100000", and parsing that gives the same double as the
    // literal 0.1.
    EXPECT_DOUBLE_EQ(other.GetDouble(L"d", 0), 0.1);
    EXPECT_FLOAT_EQ(other.GetFloat(L"f", 0), 1.5f);
    EXPECT_EQ(other.GetStringList(L"list", L","), (std::vector<std::wstring>{L"mp3", L"wav"}));
    EXPECT_EQ(other.GetProfileInt(L"int", 5), -128);
    EXPECT_EQ(other.GetProfileInt(L"none", 5), 5);
    other.SetSection(L"Video");
    EXPECT_EQ(other.GetInt(L"int", 0), 7);

    // The stored forms and the encoding on disk.
    std::string bytes = ReadBytes(WideToUtf8(path));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // Each line is looked for as raw UTF-16LE bytes together with its CR LF, so the line ends are
    // checked along with the text. The list line also shows that no separator follows the last
    // item.
    for (const wchar_t* line : {L"[Audio]\r\n", L"d=0.100000\r\n", L"f=1.500000\r\n", L"big=12884901889\r\n",
                                L"yes=1\r\n", L"list=mp3,wav\r\n"})
        EXPECT_NE(bytes.find(Utf16Le(line)), std::string::npos) << WideToUtf8(line);
    EXPECT_NE(bytes.find(Utf16Le(L"folder=" + chinese)), std::string::npos);
}

TEST(FileIni, GettersFallBackAndConvertLikeTheRunTime)
{
    bvtest::TempDir dir;
    std::string path = dir.file("t.ini");
    WriteBytes(path, "[S]\nempty=\ntwo=2\nminus=-1\nword=true\nnum=12abc\n");
    CFileIni ini;
    ini.SetFile(Utf8ToWide(path));
    ini.SetSection(L"S");
    EXPECT_EQ(ini.GetString(L"empty", L"dflt"), L"dflt");
    EXPECT_EQ(ini.GetString(L"missing", L"dflt"), L"dflt");
    // A number above zero is true, and -1 below is false, so GetBool is not a plain test for
    // nonzero. The defaults passed are the opposite of the expected results, which shows that the
    // stored value decided.
    EXPECT_TRUE(ini.GetBool(L"two", false));
    EXPECT_FALSE(ini.GetBool(L"minus", true));
    EXPECT_FALSE(ini.GetBool(L"word", true));
    EXPECT_EQ(ini.GetInt(L"num", 0), 12);
    // Text without leading digits converts to 0 and does not bring in the default 9. The default
    // is for a key that is missing or empty.
    EXPECT_EQ(ini.GetInt(L"word", 9), 0);
    // A missing list gives no items at all, not one empty item.
    EXPECT_TRUE(ini.GetStringList(L"missing", L",").empty());
    ini.SetSection(L"Nope");
    EXPECT_EQ(ini.GetInt(L"two", 42), 42);
    // A key written as the empty text reads back as the default.
    ini.SetSection(L"S");
    ASSERT_TRUE(ini.SetString(L"two", L""));
    EXPECT_EQ(ini.GetInt(L"two", 42), 42);
}

// Values come back whole whatever their length, so a long folder survives a restart.
TEST(FileIni, LongValuesAndHugeDoublesComeBackWhole)
{
    bvtest::TempDir dir;
    const std::wstring path = dir.wfile(L"l.ini");
    CFileIni ini;
    ini.SetFile(path);
    ini.SetSection(L"S");
    // 259 and 260 are neighbours, so a limit that is off by one there would show, and 5000 shows
    // that the value is not read into a buffer of a few hundred characters.
    const std::size_t kLengths[] = {259, 260, 400, 5000};
    for (std::size_t n : kLengths) ASSERT_TRUE(ini.SetString(L"v" + std::to_wstring(n), std::wstring(n, L'v')));
    // In fixed notation this number has 301 digits before the point, so its text is far longer
    // than that of everyday doubles.
    ASSERT_TRUE(ini.SetDouble(L"huge", 1e300));
    CFileIni reader;
    reader.SetFile(path);
    reader.SetSection(L"S");
    for (std::size_t n : kLengths) EXPECT_EQ(reader.GetString(L"v" + std::to_wstring(n), L""), std::wstring(n, L'v')) << n;
    EXPECT_DOUBLE_EQ(reader.GetDouble(L"huge", 0), 1e300);
}

// Numbers beyond int's range saturate as _wtoi does, never wrap around.
TEST(FileIni, IntsSaturateLikeTheRunTime)
{
    bvtest::TempDir dir;
    const std::string path = dir.file("n.ini");
    // 4294967297 is 2^32 + 1, so keeping just the low 32 bits would give 1, and -1 for its
    // negative. The value of "max" is exactly the limit and has to pass unchanged, while the
    // trailing letters end the number without spoiling it.
    WriteBytes(path, "[S]\nover=4294967297\nunder=-4294967297\nmax=2147483647\nhuge=99999999999999999999999x\n"
                     "big64=99999999999999999999\nsmall=-12abc\n");
    CFileIni ini;
    ini.SetFile(Utf8ToWide(path));
    ini.SetSection(L"S");
    const struct { const wchar_t* key; int want; } kCases[] = {
        {L"over", INT_MAX}, {L"under", INT_MIN}, {L"max", INT_MAX}, {L"huge", INT_MAX}, {L"small", -12},
    };
    for (const auto& c : kCases) EXPECT_EQ(ini.GetInt(c.key, 0), c.want) << WideToUtf8(c.key);
    EXPECT_TRUE(ini.GetBool(L"over", false));
    EXPECT_EQ(ini.GetInt64(L"big64", 0), INT64_MAX);
    // The text that saturates in GetInt is exact here, so the limit belongs to the type asked for
    // and not to the stored value.
    EXPECT_EQ(ini.GetInt64(L"over", 0), 4294967297LL);
}

// The values held in memory answer every read as the profile functions answer from the
// file, and a file changed by another writer is read again.
TEST(FileIni, HeldValuesAnswerLikeTheFile)
{
    bvtest::TempDir dir;
    const std::string longValue(300, 'v');
    std::string big = "[S]\nA=1\n";
    // Four hundred keys stand between A and b, so finding b means going through the whole section.
    for (int i = 0; i < 400; ++i) big += "key" + std::to_string(i) + "=" + std::string(40, 'x') + "\n";
    big += "b=last\n";
    // The two entries with a NUL inside give their length, 24 and 22 bytes, because a string built
    // from the bare literal would end at that NUL and lose the lines after it.
    const struct { const char* name; std::string bytes; } kFiles[] = {
        {"plain.ini", "[S]\nA=1\nb = two words \nquoted=\"q v\"\nempty=\n[T]\nA=other\n"},
        {"cases_and_twins.ini", "[s]\nKey=first\nKEY=second\n; A=comment\nnoequals\n[S]\nKey=third\n"},
        {"long.ini", "[S]\nlong=" + longValue + "\nA=x=y\n"},
        {"no_section.ini", "[T]\nA=1\n"},
        {"big.ini", big},
        {"missing.ini", ""},
        {"nul_in_value.ini", std::string("[S]\nA=x\0b=sneaky\nb=real\n", 24)},
        {"nul_in_key.ini", std::string("[S]\nk\0b=sneaky\nb=real\n", 22)},
    };
    // Several keys are asked for in both cases, so the object and the profile functions must agree
    // on how letter case and repeated keys are treated.
    const wchar_t* kKeys[] = {L"A", L"a", L"b", L"B", L"quoted", L"empty", L"Key", L"key", L"long", L"k", L"none"};
    for (const auto& f : kFiles) {
        const std::string path = dir.file(f.name);
        const std::wstring wpath = Utf8ToWide(path);
        // The missing file is left for SetFile to create, so both sides then read a file that
        // holds nothing but the byte order mark.
        if (std::string(f.name) != "missing.ini") WriteBytes(path, f.bytes);
        CFileIni ini;
        ini.SetFile(wpath);
        ini.SetSection(L"S");
        for (const wchar_t* key : kKeys) {
            // The longest value in the table has 300 characters, so this buffer never cuts the
            // expected text.
            std::vector<wchar_t> buffer(4096);
            GetPrivateProfileStringW(L"S", key, L"dflt", buffer.data(), 4096, wpath.c_str());
            // An empty value reads as the default.
            const std::wstring text = buffer[0] ? buffer.data() : L"dflt";
            EXPECT_EQ(ini.GetString(key, L"dflt"), text) << f.name << " " << WideToUtf8(key);
            // GetInt has its own default, so a text that fell back to "dflt" has to match -7. In
            // plain.ini the key A gives 1 and the key "none" gives -7.
            EXPECT_EQ(ini.GetInt(key, -7), text == L"dflt" ? -7 : WideToInt(text)) << f.name << " " << WideToUtf8(key);
        }
        // Another writer's change is seen at the next read, and a write goes on from it.
        WriteBytes(path, "\xFF\xFE" + Utf16Le(L"[S]\nA=changed\n"));
        EXPECT_EQ(ini.GetString(L"A", L""), L"changed") << f.name;
        ASSERT_TRUE(ini.SetString(L"b", L"written")) << f.name;
        // The exact bytes show that the write started from the other writer's text: nothing of the
        // earlier file returns, and the UTF-16 mark and the bare LF line ends are kept.
        EXPECT_EQ(ReadBytes(path), "\xFF\xFE" + Utf16Le(L"[S]\nA=changed\nb=written\n")) << f.name;
        // This change also switches the encoding to UTF-8 without a mark, so the reload has to
        // detect the encoding again.
        WriteBytes(path, "[S]\nb=again\n");
        EXPECT_EQ(ini.GetString(L"b", L""), L"again") << f.name;
    }
}

TEST(FileIni, LineBreaksAreRefusedAndTheFileStays)
{
    bvtest::TempDir dir;
    CFileIni ini;
    std::wstring path = dir.wfile(L"b.ini");
    ini.SetFile(path);
    ini.SetSection(L"S");
    ASSERT_TRUE(ini.SetString(L"k", L"v"));
    std::string before = ReadBytes(WideToUtf8(path));
    // Stored as it stands, the first value would end its own line and add a section with a key of
    // its own. The last one shows that a lone CR is refused too.
    for (const wchar_t* bad : {L"x\r\n[Evil]\r\ninjected=1", L"x\ny=2", L"x\r"}) {
        EXPECT_FALSE(ini.SetString(L"k", bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // The first "=" of a line ends the key, so "a=b=1" would be read back as the key "a". In the
    // same way a "]" inside a section name would end the header early.
    EXPECT_FALSE(ini.SetString(L"a=b", L"1"));
    EXPECT_FALSE(WritePrivateProfileStringW(L"S]x", L"k", L"1", path.c_str()));
    EXPECT_EQ(ReadBytes(WideToUtf8(path)), before);
    // The earlier value is still returned, so a refused write leaves no trace in the values held
    // in memory either.
    EXPECT_EQ(ini.GetString(L"k", L""), L"v");
    ini.SetSection(L"Evil");
    EXPECT_EQ(ini.GetString(L"injected", L"none"), L"none");
}

TEST(FileIni, UnwritableTargetsFailAndLoseNothing)
{
    bvtest::TempDir dir;
    CFileIni ini;
    ini.SetSection(L"S");
    // The file's folder does not exist.
    ini.SetFile(dir.wfile(L"no/such/folder/x.ini"));
    EXPECT_FALSE(ini.SetInt(L"k", 1));
    // The read gives its default 3 and not the 1 just set, so a value that could not be written is
    // not kept in memory as if it had been.
    EXPECT_EQ(ini.GetInt(L"k", 3), 3);
    // The path names a folder.
    ::mkdir(dir.file("folder.ini").c_str(), 0700);
    ini.SetFile(dir.wfile(L"folder.ini"));
    EXPECT_FALSE(ini.SetInt(L"k", 1));
    // A read-only file (rights that only a non-root user is held to).
    std::string ro = dir.file("ro.ini");
    WriteBytes(ro, "[S]\nk=5\n");
    ::chmod(ro.c_str(), 0444);
    ini.SetFile(Utf8ToWide(ro));
    // Root may write to a file whatever its mode bits say, so the refusal can be expected for
    // other users alone.
    if (::geteuid() != 0) {
        // Renaming a new file over this one would need rights on the folder, not on the file, so
        // the refusal has to rest on the file's own mode.
        EXPECT_FALSE(ini.SetInt(L"k", 6));
        EXPECT_EQ(ReadBytes(ro), "[S]\nk=5\n");
    }
    // Over-long path.
    ini.SetFile(L"/" + std::wstring(PATH_MAX + 10, L'a') + L".ini");
    EXPECT_FALSE(ini.SetInt(L"k", 1));
    EXPECT_EQ(ini.GetInt(L"k", 8), 8);
}

TEST(FileIni, SplitStringTable)
{
    // A piece ends at any character of the delimiter, and the next one starts the delimiter's
    // whole length further on. In "a;b,c" the ";" at 1 moves the start to 3, where the "," gives
    // an empty piece and moves it to 5, the end, which gives one more empty piece. In "ab," the
    // start becomes 4, past the length 3, so nothing follows.
    const struct { std::wstring text, delim; std::vector<std::wstring> want; } kCases[] = {
        {L"a, b", L",", {L"a", L"b"}},
        {L"a,,b,", L",", {L"a", L"", L"b", L""}},
        {L"  solo ", L",", {L"solo"}},
        {L" mp3 , wav ", L",", {L"mp3", L"wav"}},
        {L"a;b,c", L",;", {L"a", L"", L""}},   // a two-character delimiter skips two
        {L"ab,", L",;", {L"ab"}},              // start beyond the end: the split ends
    };
    for (const auto& c : kCases) EXPECT_EQ(SplitString(c.text, c.delim), c.want) << WideToUtf8(c.text);
    EXPECT_EQ(TrimSpaces(L" x\t"), L"x");
}

TEST(FileIni, StringListJoinRules)
{
    bvtest::TempDir dir;
    CFileIni ini;
    ini.SetFile(dir.wfile(L"j.ini"));
    ini.SetSection(L"S");
    // A separator is added when the text joined so far is not empty, so an empty first item
    // vanishes and the list reads back one item shorter.
    ASSERT_TRUE(ini.SetStringList(L"a", {L"", L"a"}));
    EXPECT_EQ(ini.GetString(L"a", L""), L"a");
    // After "a" the empty item adds just its separator, giving "a,", and "b" then gives "a,,b", so
    // an empty item in the middle keeps its place.
    ASSERT_TRUE(ini.SetStringList(L"b", {L"a", L"", L"b"}));
    EXPECT_EQ(ini.GetString(L"b", L""), L"a,,b");
}

TEST(Profile, ReadsFilesOfOtherTools)
{
    bvtest::TempDir dir;
    const std::wstring body = L"; comment\r\n[General]\r\nName = \"quoted value\" \r\nCJK=中文\r\n\r\n[other]\r\nx=1\r\n";
    std::wstring lf = body;
    // Each pass turns one CR LF into LF, and the search from the start ends when none is left.
    for (std::size_t p; (p = lf.find(L"\r\n")) != std::wstring::npos;) lf.replace(p, 2, L"\n");
    // The same text in six encodings and line-end styles; two of the UTF-8 files have no mark, so
    // that encoding must also be recognised without one.
    const struct { const char* name; std::string bytes; } kFiles[] = {
        {"utf8_lf.ini", WideToUtf8(lf)},
        {"utf8_crlf.ini", WideToUtf8(body)},
        {"utf8_bom.ini", "\xEF\xBB\xBF" + WideToUtf8(body)},
        {"utf16le.ini", "\xFF\xFE" + Utf16Le(body)},
        {"utf16le_lf.ini", "\xFF\xFE" + Utf16Le(lf)},
        {"utf16be.ini", "\xFE\xFF" + Utf16Be(body)},
    };
    for (const auto& f : kFiles) {
        std::string path = dir.file(f.name);
        WriteBytes(path, f.bytes);
        std::wstring wpath = Utf8ToWide(path);
        wchar_t buf[64];
        // The section and key are asked for in another case than the file has. The blanks around
        // the value and its pair of quotes are not part of the result.
        GetPrivateProfileStringW(L"general", L"NAME", L"", buf, 64, wpath.c_str());
        EXPECT_STREQ(buf, L"quoted value") << f.name;
        GetPrivateProfileStringW(L"General", L"CJK", L"", buf, 64, wpath.c_str());
        EXPECT_STREQ(buf, L"中文") << f.name;
        EXPECT_EQ(GetPrivateProfileIntW(L"other", L"x", 0, wpath.c_str()), 1u) << f.name;
        wchar_t names[64];
        DWORD n = GetPrivateProfileSectionNamesW(names, 64, wpath.c_str());
        // Each name ends in a NUL that counts in the result: 7 + 1 + 5 + 1 = 14. The explicit
        // length is needed because the text would otherwise stop after "General". The names keep
        // the case of the file.
        EXPECT_EQ(std::wstring(names, n), std::wstring(L"General\0other\0", 14)) << f.name;
    }
}

TEST(Profile, WritesKeepEncodingLineEndsAndOtherLines)
{
    bvtest::TempDir dir;
    // A UTF-8 file with LF line ends, a comment holding invalid UTF-8 and no final line end.
    std::string path = dir.file("keep.ini");
    // The bytes FF FE are not valid UTF-8, so decoding the whole file and encoding it again would
    // damage the comment. They are not at the start, so they are no byte order mark either.
    const std::string original = "# \xFF\xFE odd bytes\n[A]\nkeep = 1\nchange=old\n\n[B]\nz=9";
    WriteBytes(path, original);
    std::wstring wpath = Utf8ToWide(path);
    ASSERT_TRUE(WritePrivateProfileStringW(L"A", L"change", L"new", wpath.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"A", L"added", L"2", wpath.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"C", L"c", L"3", wpath.c_str()));
    // The changed key stays in its place and the new one follows the last key of its section,
    // before the blank line. The last line receives its missing LF first, or "[C]" would be joined
    // to "z=9".
    EXPECT_EQ(ReadBytes(path), "# \xFF\xFE odd bytes\n[A]\nkeep = 1\nchange=new\nadded=2\n\n[B]\nz=9\n[C]\nc=3\n");
    // Deleting a key and a section.
    ASSERT_TRUE(WritePrivateProfileStringW(L"A", L"keep", nullptr, wpath.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"B", nullptr, nullptr, wpath.c_str()));
    // The blank line stays because it stood before the header of [B], in the part that belongs to
    // [A].
    EXPECT_EQ(ReadBytes(path), "# \xFF\xFE odd bytes\n[A]\nchange=new\nadded=2\n\n[C]\nc=3\n");
    // Nothing left behind by the replacement.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file() ? 1 : 0;
    // A temporary file left in the folder would make this 2.
    EXPECT_EQ(entries, 1);
}

TEST(Profile, BuffersAndMalformedFiles)
{
    bvtest::TempDir dir;
    std::string path = dir.file("bad.ini");
    WriteBytes(path, std::string("\x00\x01[unclosed\nkey_without_value\n=novalue\n[S]\nk=v\n\x80\x81=\xC0\n", 47));
    std::wstring wpath = Utf8ToWide(path);
    wchar_t buf[8];
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"", buf, 8, wpath.c_str()), 1u);
    EXPECT_STREQ(buf, L"v");
    // A key with no "=" under a header that never closes is not found, so the default is returned.
    EXPECT_EQ(GetPrivateProfileStringW(L"unclosed", L"key_without_value", L"dd  ", buf, 8, wpath.c_str()), 2u);
    EXPECT_STREQ(buf, L"dd");  // the default loses its trailing blanks
    // A small buffer cuts the value; a zero-sized one is left alone.
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"long", L"0123456789", wpath.c_str()));
    // Eight places hold seven characters and the closing NUL; a result of the size less one is how
    // a caller can notice the cut.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"long", L"", buf, 8, wpath.c_str()), 7u);
    EXPECT_STREQ(buf, L"0123456");
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"long", L"", buf, 0, wpath.c_str()), 0u);
    // Keys of a section, cut with two NULs when the buffer is small.
    wchar_t keys[64];
    // A null key asks for the names of the keys in the section, each ended by a NUL: "k" and
    // "long" take 2 + 5 = 7 places.
    DWORD n = GetPrivateProfileStringW(L"S", nullptr, L"", keys, 64, wpath.c_str());
    EXPECT_EQ(std::wstring(keys, n).substr(0, 7), std::wstring(L"k\0long\0", 7));
    // The one section name and the list's two NULs fit; the place after them is not
    // written (it is filled first, so that what the call wrote can be told apart).
    wchar_t tiny[4];
    std::wmemset(tiny, L'#', 4);
    // The count covers "S" and its NUL but leaves out the final NUL of the list.
    EXPECT_EQ(GetPrivateProfileSectionNamesW(tiny, 4, wpath.c_str()), 2u);
    EXPECT_EQ(std::wstring(tiny, 4), std::wstring(L"S\0\0#", 4));
}

TEST(Profile, ListsFitEveryBufferSizeAndNeverWritePastIt)
{
    bvtest::TempDir dir;
    std::string path = dir.file("list.ini");
    WriteBytes(path, "[abc]\nk=1\n[x]\nk=2\n");
    std::wstring wpath = Utf8ToWide(path);
    const std::wstring full(L"abc\0x\0", 6);  // the list without its final NUL
    // Every size, including those where the first name fills the buffer up to its last
    // place and the second one has no room at all.
    for (DWORD size = 1; size <= 9; ++size) {
        wchar_t buf[16];
        std::wmemset(buf, L'#', 16);
        DWORD n = GetPrivateProfileSectionNamesW(buf, size, wpath.c_str());
        // The whole list takes 6 places and its final NUL, so it fits from size 7 on. Below that
        // two places go to the closing NULs: size 5 gives "abc" with NULs at 3 and 4, and size 6
        // gives "abc" and its NUL, with two more at 4 and 5. Size 1 has room for a single NUL.
        DWORD want = size >= 7 ? 6 : (size >= 2 ? size - 2 : 0);
        EXPECT_EQ(n, want) << size;
        EXPECT_EQ(std::wstring(buf, n), full.substr(0, n)) << size;
        EXPECT_EQ(buf[n], 0) << size;
        if (size >= 2 && size < 7) {
            EXPECT_EQ(buf[size - 1], 0) << size;  // a cut list ends in two NULs
        }
        // The places past the stated size still hold the filler, although the array itself is
        // larger, so an overrun is seen without damaging other memory.
        for (DWORD i = size; i < 16; ++i) EXPECT_EQ(buf[i], L'#') << "size " << size << " wrote at " << i;
    }
}

TEST(Profile, ANonRegularFileIsNeitherReadNorReplaced)
{
    bvtest::TempDir dir;
    // A FIFO under the settings file's name: opening it for reading would wait for a
    // writer for ever.
    std::string path = dir.file("fifo.ini");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::wstring wpath = Utf8ToWide(path);
    wchar_t buf[16];
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"dflt", buf, 16, wpath.c_str()), 4u);
    EXPECT_STREQ(buf, L"dflt");
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"k", 7, wpath.c_str()), 7u);
    // The write has to be refused by the kind of file, since replacing it by a rename would
    // succeed and put a regular file where the FIFO was.
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"v", wpath.c_str()));
    struct stat st {};
    // lstat looks at the entry itself and does not follow a link, so a link put in its place would
    // not pass for the FIFO.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Profile, RandomBytesNeverBreakReadsOrWrites)
{
    bvtest::TempDir dir;
    // The fixed seed gives the same files in each run, so the round number in a failure message is
    // enough to find its input.
    std::mt19937 rng(1234);
    const char* kStarts[] = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"};
    // The characters of the INI syntax are mixed with a valid UTF-8 pair, bytes that are invalid
    // alone, and a NUL. The draw below uses sizeof less one, which leaves out the literal's own
    // terminator but keeps the NUL written in it.
    const char kAlphabet[] = "[]=;\r\n \t\"'ab\xC3\xA9\x80\xFF\x00";
    for (int round = 0; round < 200; ++round) {
        std::string bytes = kStarts[round % 4];
        // The count may be odd, so a file that starts with a UTF-16 mark can end in half a unit.
        int n = static_cast<int>(rng() % 300);
        for (int i = 0; i < n; ++i) bytes.push_back(kAlphabet[rng() % (sizeof kAlphabet - 1)]);
        std::string path = dir.file("r" + std::to_string(round) + ".ini");
        WriteBytes(path, bytes);
        std::wstring wpath = Utf8ToWide(path);
        wchar_t buf[512];
        // The results of these three reads are not compared with anything; they have to return and
        // stay within the buffer whatever the bytes are.
        GetPrivateProfileSectionNamesW(buf, 512, wpath.c_str());
        GetPrivateProfileStringW(L"a", nullptr, L"", buf, 512, wpath.c_str());
        GetPrivateProfileStringW(L"a", L"b", L"", buf, 512, wpath.c_str());
        // Whatever the file held, a value written now reads back.
        ASSERT_TRUE(WritePrivateProfileStringW(L"Fresh", L"key", L"value \x4E2D", wpath.c_str())) << round;
        GetPrivateProfileStringW(L"Fresh", L"key", L"", buf, 512, wpath.c_str());
        // None of the letters of "Fresh" are in the alphabet, so the random bytes cannot hold this
        // section and the value can come from the write alone. Its last character is outside
        // ASCII, so it also depends on the encoding chosen for the file.
        EXPECT_STREQ(buf, L"value \x4E2D") << round;
    }
}
