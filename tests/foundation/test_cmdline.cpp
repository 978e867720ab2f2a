// The message-text base, the regular-expression helper and the command-line parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CmdLineParse.h"
#include "UniteBase.h"

namespace {

// A derived class that overrides the error getter: the "last" getters must reach it.
class Overriding : public CUniteBase {
public:
    const wchar_t* getErrorText() override { return L"overridden"; }
    // Fills the base's buffer with a text that differs from the override, so a test can tell which
    // of the two a getter returned.
    void setError(const wchar_t* t) { m_error.assign(t); }
};

// Hands out the base's error buffer by reference, so a test can plant a text while the base's own
// getters stay in force.
class Exposed : public CUniteBase {
public:
    UniteTextBuffer& error() { return m_error; }
};

} // namespace

TEST(UniteBase, BufferGrowsAndKeepsLongTexts)
{
    UniteTextBuffer b;
    EXPECT_EQ(b.capacity(), 260u);
    EXPECT_STREQ(b.c_str(), L"");
    b.assign(L"0123456789");
    EXPECT_STREQ(b.c_str(), L"0123456789");
    // Ten characters and the terminator; the 300 characters below give 301 in the same way.
    EXPECT_EQ(b.capacity(), 11u); // the recorded capacity follows the last text
    const std::wstring big(300, L'x');
    b.assign(big);
    EXPECT_EQ(std::wstring(b.c_str()), big);
    EXPECT_EQ(b.capacity(), 301u);
    b.assign(L"short");
    EXPECT_STREQ(b.c_str(), L"short");
    // Source and destination share memory, so assign must not free or overwrite the old text
    // before it has copied the new one.
    b.assign(b.c_str() + 1); // a text taken from the buffer itself
    EXPECT_STREQ(b.c_str(), L"hort");
}

TEST(UniteBase, FormatFillsWideAndIntegerArguments)
{
    UniteTextBuffer b;
    // "%s" takes a wide string here, as in the Windows wide functions; standard wide printf would
    // read the argument as narrow text.
    b.format(L"Create Dir Err,%s", L"/tmp/中文");
    EXPECT_STREQ(b.c_str(), L"Create Dir Err,/tmp/中文");
    b.format(L"n=%d", 42);
    EXPECT_STREQ(b.c_str(), L"n=42");
}

TEST(UniteBase, LastGettersGoThroughOverrides)
{
    Overriding o;
    o.setError(L"base text");
    // The non-virtual path must end in the virtual getErrorText; reading m_error directly would
    // give "base text".
    EXPECT_STREQ(o.lastErrorText(), L"overridden");
    Exposed e;
    e.error().assign(L"boom");
    EXPECT_STREQ(e.lastErrorText(), L"boom");
    e.clearLastErrorText();
    EXPECT_STREQ(e.getErrorText(), L"");
    EXPECT_STREQ(e.lastInfoText(), L"");
}

TEST(RegEx, FetchAllReturnsEveryMatchWithGroups)
{
    CRegExW re;
    std::vector<std::vector<std::wstring>> out;
    // Each row holds the whole match first and then its groups. The blanks match nothing and are
    // skipped, which leaves a1, b and c3.
    ASSERT_TRUE(re.fetchAll(out, LR"((\w)(\d)?)", L"a1 b c3"));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (std::vector<std::wstring>{L"a1", L"a", L"1"}));
    EXPECT_EQ(out[1], (std::vector<std::wstring>{L"b", L"b", L""})); // unmatched group is empty
    EXPECT_EQ(out[2], (std::vector<std::wstring>{L"c3", L"c", L"3"}));
}

TEST(RegEx, ZeroLengthMatchesDoNotLoopForever)
{
    CRegExA re;
    std::vector<std::vector<std::string>> out;
    EXPECT_TRUE(re.fetchAll(out, "x*", "abc"));
    // "x*" matches the empty text at any position, and "abc" has four of them, 0 to 3. The search
    // must step forward by itself after an empty match.
    EXPECT_LE(out.size(), 4u);
}

TEST(RegEx, EachSearchStartsAFreshBase)
{
    // Every search takes its own start as the start of the text, so "^" matches there.
    CRegExA re;
    std::vector<std::vector<std::string>> out;
    ASSERT_TRUE(re.fetchAll(out, "^a", "aaa"));
    EXPECT_EQ(out.size(), 3u);
    ASSERT_TRUE(re.fetchAll(out, "^a", "aba"));
    // After the first "a" the rest is "ba", which does not start with "a", so the search ends. In
    // "aaa" each rest starts with "a" again, hence three matches.
    EXPECT_EQ(out.size(), 1u);
}

TEST(RegEx, EmptyPatternFailsWithoutTouchingTheErrorText)
{
    CRegExW re;
    // The preset row shows that a refused call leaves the caller's results as they were.
    std::vector<std::vector<std::wstring>> out = {{L"keep"}};
    EXPECT_FALSE(re.fetchAll(out, L"", L"text"));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_STREQ(re.getErrorText(), L"");
    EXPECT_FALSE(re.fetchAll(out, L"a", L""));
}

TEST(RegEx, BadPatternBecomesErrorText)
{
    CRegExW re;
    std::vector<std::vector<std::wstring>> out;
    EXPECT_FALSE(re.fetchAll(out, L"(", L"text"));
    // rfind with position 0 tests for a prefix; the library's own message follows it and is not
    // pinned down.
    EXPECT_EQ(std::wstring(re.getErrorText()).rfind(L"fetch boost::bad_expression ", 0), 0u) << re.getErrorText();
    CRegExA narrow;
    // The empty result alone looks like "no match"; the error text is what reveals the bad
    // pattern.
    EXPECT_EQ(narrow.fetchGroup("([", "text"), "");
    EXPECT_NE(std::wstring(narrow.getErrorText()).find(L"bad_expression"), std::wstring::npos);
}

TEST(RegEx, FetchGroupGivesGroupOne)
{
    CRegExA re;
    EXPECT_EQ(re.fetchGroup(R"(filename=([^\s]+))", "Content-Disposition: a; filename=x.bin\r\n"), "x.bin");
    EXPECT_EQ(re.fetchGroup("nomatch", "text"), "");
    EXPECT_EQ(re.fetchGroup("te", "text"), ""); // no group 1
}

TEST(CmdLine, ParseTable)
{
    // A key keeps its "/", and a repeated key takes the later value. The last "=" separates key
    // and value, so "/a=b=c" gives "/a=b" and "c". A blank before "=" is dropped, one after it
    // ends the value, and quotes stay part of the value.
    const struct {
        const wchar_t* text;
        std::vector<std::pair<std::wstring, std::wstring>> want;
    } kCases[] = {
        {LR"(/A=1 /b="x y" /a=2)", {{L"/a", L"2"}, {L"/b", L"\"x y\""}}},
        {L"/a=b=c", {{L"/a=b", L"c"}}},
        {L"/a =1", {{L"/a", L"1"}}},
        {L"/a= b", {{L"/a", L""}}},
        {L"prefix /Key=Val trailing", {{L"/key", L"Val"}}},
        {L"/ÄB=1", {{L"/Äb", L"1"}}}, // only A to Z are lower-cased
    };
    for (const auto& c : kCases) {
        CCmdLineParse p;
        ASSERT_TRUE(p.parseText(c.text)) << c.text;
        // The pairs are compared in iteration order, so a row must list them in the order
        // options() yields them.
        std::vector<std::pair<std::wstring, std::wstring>> got(p.options().begin(), p.options().end());
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(CmdLine, ParseFailuresKeepTheirText)
{
    CCmdLineParse p;
    EXPECT_FALSE(p.parseText(L""));
    EXPECT_STREQ(p.getErrorText(), L"Err:无法解析命令行参数\r\n");
    EXPECT_FALSE(p.parseText(L"hello world"));
    // The message is a fixed line followed by the rejected text, which is why empty input leaves
    // the line alone.
    EXPECT_STREQ(p.getErrorText(), L"Err:无法解析命令行参数\r\nhello world");
    EXPECT_TRUE(p.options().empty());
    // A later success does not clear the error text.
    EXPECT_TRUE(p.parseText(L"/x=1"));
    EXPECT_STREQ(p.getErrorText(), L"Err:无法解析命令行参数\r\nhello world");
}

TEST(CmdLine, ArgumentVectorSkipsTheProgram)
{
    const wchar_t* argv[] = {L"/usr/bin/prog", L"/Ppid=7", L"/url=http://h/x"};
    // The constructor only joins the arguments after the program with blanks; options appear once
    // parse() has run.
    CCmdLineParse p(3, argv);
    EXPECT_EQ(p.cmdLine(), L"/Ppid=7 /url=http://h/x");
    ASSERT_TRUE(p.parse());
    EXPECT_EQ(p.options().at(L"/ppid"), L"7");
    // The slashes inside the URL start no new option.
    EXPECT_EQ(p.options().at(L"/url"), L"http://h/x");
}

TEST(CmdLine, BuildSortsQuotesAndSeparates)
{
    CCmdLineParse p;
    EXPECT_EQ(p.buildCmdLine(), L"");
    p.setOption(L"/ppid", L"4242");
    p.setOption(L"/appfile", LR"(C:\a b\c.exe)");
    EXPECT_EQ(p.buildCmdLine(), LR"(/appfile="C:\a b\c.exe" /ppid="4242")");
    p.setOption(L"/Key", L"\"\"x\"\"");
    // setOption keeps the case of the key, and "K" sorts before "a". Surrounding quotes are
    // stripped before one pair is added, so the doubled quotes around x become single ones, and a
    // value of nothing but quotes becomes an empty pair.
    EXPECT_EQ(p.buildCmdLine(), LR"(/Key="x" /appfile="C:\a b\c.exe" /ppid="4242")");
    p.setOption(L"/Key", L"\"\"");
    EXPECT_EQ(p.buildCmdLine(), LR"(/Key="" /appfile="C:\a b\c.exe" /ppid="4242")");
}

TEST(CmdLine, ValuesCannotBreakOutOfTheirQuotes)
{
    CCmdLineParse writer;
    // The value carries a closing quote and a second /appfile. "/verinfo" is written after
    // "/appfile", so if that text were read as an option it would win as the later duplicate.
    writer.setOption(L"/verinfo", LR"(1.0" /appfile="/tmp/evil)");
    writer.setOption(L"/appfile", L"/opt/good");
    const std::wstring text = writer.buildCmdLine();
    CCmdLineParse reader;
    ASSERT_TRUE(reader.parseText(text)) << text;
    EXPECT_EQ(reader.options().size(), 2u) << text;
    EXPECT_EQ(reader.options().at(L"/appfile"), L"\"/opt/good\"") << text;
}

TEST(CmdLine, RoundTripOfTheUpdateOptions)
{
    CCmdLineParse writer;
    writer.setOption(L"/urlbasemain", L"http://127.0.0.1/update/");
    writer.setOption(L"/verinfo", L"1.2.3");
    writer.setOption(L"/appfile", L"/opt/Brevindo/bin/brevindo");
    writer.setOption(L"/ppid", L"123");
    const std::wstring text = writer.buildCmdLine();
    EXPECT_EQ(text.rfind(L"/appfile=", 0), 0u);
    CCmdLineParse reader;
    ASSERT_TRUE(reader.parseText(text));
    // Parsing keeps the quotes that buildCmdLine adds, so the values come back wrapped and whoever
    // reads them must strip the pair.
    for (const auto& [k, v] : writer.options()) EXPECT_EQ(reader.options().at(k), L"\"" + v + L"\"") << k;
}
