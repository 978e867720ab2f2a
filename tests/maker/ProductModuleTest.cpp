// The product module's stand-in answers from its settings file, and every missing or
// malformed value falls back to the safe default.
#include <gtest/gtest.h>
#include "MediaFixture.h"
#include "maker/ProductModule.h"

namespace {

// Widens byte by byte, which is right for ASCII only; the temporary paths and values used here are
// expected to be plain ASCII.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(ProductModule, DefaultsWithoutASettingsFile)
{
    bvtest::TempDir dir("bv-maker");
    // Three ways to have no settings: an empty folder name, an existing folder without the file,
    // and a folder that does not exist. All three must give the same defaults, and none may fail
    // in the constructor.
    for (const std::wstring& folder : {std::wstring(), W(dir.Path()), W(dir.Path() + "/missing/")}) {
        maker::ProductModule m(folder, BV_PRODUCT_VERSION);
        EXPECT_EQ(m.CurrentVersion(), L"306");
        // With nothing configured, the latest version equals the running one, so a comparison of
        // the two finds no update.
        EXPECT_EQ(m.LatestVersion(), L"306");  // no newer version
        EXPECT_EQ(m.VersionInfo(), L"Brevindo 306");
        EXPECT_EQ(m.ConfigValue(L"ForceUpdate"), L"");
        EXPECT_EQ(m.ConfigValue(L"jcurl"), L"");
        EXPECT_FALSE(m.AdsAllowed());
        // The switch is text, not a bool: its default is "0", whereas unset addresses and ids come
        // back empty.
        EXPECT_EQ(m.UsageReportSwitch(), L"0");
        EXPECT_EQ(m.UserId(), L"");
        EXPECT_EQ(m.ProductPageUrl(), L"");
        EXPECT_EQ(m.AppServerUrl(), L"");
        EXPECT_EQ(m.AdPageUrl(), L"");
        EXPECT_EQ(m.UsageServerUrl(), L"");
        EXPECT_EQ(m.LogServerUrl(), L"");
    }
}

TEST(ProductModule, ReadsValuesOfTheirFormOnly)
{
    // Each row holds one settings line, the getter that reads it and the answer wanted. The
    // lambdas capture nothing, so they convert to one function pointer type. AdsAllowed returns a
    // bool, so its rows map it to "on" or "off" to fit the same column.
    const struct {
        const char* line;
        std::wstring (*get)(const maker::ProductModule&);
        // Either the value from the file or the default for that key. With 306 running,
        // LatestVersion=310 is taken, but 299 is older, 31 too short and 3a9 not a number, so
        // those three give 306. A MachineCode of 64 digits is kept and one of 65 gives an empty
        // string, not a shortened code. A key the module does not know, such as Other, reads as
        // empty.
        const wchar_t* want;
    } kCases[] = {
        {"LatestVersion=310", [](const maker::ProductModule& m) { return m.LatestVersion(); }, L"310"},
        {"LatestVersion=299", [](const maker::ProductModule& m) { return m.LatestVersion(); }, L"306"},
        {"LatestVersion=31", [](const maker::ProductModule& m) { return m.LatestVersion(); }, L"306"},
        {"LatestVersion=3a9", [](const maker::ProductModule& m) { return m.LatestVersion(); }, L"306"},
        {"ForceUpdate=1", [](const maker::ProductModule& m) { return m.ConfigValue(L"ForceUpdate"); }, L"1"},
        {"ForceUpdate=-1", [](const maker::ProductModule& m) { return m.ConfigValue(L"ForceUpdate"); }, L""},
        {"ForceUpdate=yes", [](const maker::ProductModule& m) { return m.ConfigValue(L"ForceUpdate"); }, L""},
        {"jcurl=https://help.example/t", [](const maker::ProductModule& m) { return m.ConfigValue(L"jcurl"); },
         L"https://help.example/t"},
        {"jcurl=javascript:alert(1)", [](const maker::ProductModule& m) { return m.ConfigValue(L"jcurl"); }, L""},
        {"squrl=file:///etc/passwd", [](const maker::ProductModule& m) { return m.ConfigValue(L"squrl"); }, L""},
        {"AppServer=http://127.0.0.1:8080", [](const maker::ProductModule& m) { return m.AppServerUrl(); },
         L"http://127.0.0.1:8080"},
        {"AdPage=http:///nohost", [](const maker::ProductModule& m) { return m.AdPageUrl(); }, L""},
        {"ProductPage=https://a.example/x y", [](const maker::ProductModule& m) { return m.ProductPageUrl(); }, L""},
        {"UsageReport=1", [](const maker::ProductModule& m) { return m.UsageReportSwitch(); }, L"1"},
        {"UsageReport=2", [](const maker::ProductModule& m) { return m.UsageReportSwitch(); }, L"0"},
        {"UserId=u-1_A", [](const maker::ProductModule& m) { return m.UserId(); }, L"u-1_A"},
        {"UserId=a b", [](const maker::ProductModule& m) { return m.UserId(); }, L""},
        {"MachineCode=0123456789012345678901234567890123456789012345678901234567890123",
         [](const maker::ProductModule& m) { return m.MachineCode(); },
         L"0123456789012345678901234567890123456789012345678901234567890123"},
        {"MachineCode=01234567890123456789012345678901234567890123456789012345678901234",
         [](const maker::ProductModule& m) { return m.MachineCode(); }, L""},
        {"Ads=1", [](const maker::ProductModule& m) { return std::wstring(m.AdsAllowed() ? L"on" : L"off"); }, L"on"},
        {"Ads=true", [](const maker::ProductModule& m) { return std::wstring(m.AdsAllowed() ? L"on" : L"off"); },
         L"off"},
        {"Other=1", [](const maker::ProductModule& m) { return m.ConfigValue(L"Other"); }, L""},
    };
    bvtest::TempDir dir("bv-maker");
    for (const auto& c : kCases) {
        // Rewrites the whole file for each row, so a key from an earlier row cannot influence the
        // next. ASSERT stops the test if the write fails, since the remaining rows would then be
        // checked against stale settings.
        ASSERT_TRUE(bvtest::WriteText(dir.File("product.ini"), std::string("[product]\n") + c.line + "\n"));
        // Built after the write, with a new object per row, so no values carry over. The folder is
        // passed without a trailing slash here, and product.ini must still be found in it.
        maker::ProductModule m(W(dir.Path()), L"306");
        EXPECT_EQ(c.get(m), c.want) << c.line;
    }
}

TEST(ProductModule, RecognisesWebAddresses)
{
    const struct {
        const wchar_t* text;
        bool want;
    } kCases[] = {
        {L"http://a", true},         {L"HTTPS://a.example/x?y=1", true}, {L"http://", false},
        {L"http:///x", false},       {L"ftp://a", false},                {L"file:///etc", false},
        {L"http://a\nb", false},     {L"http://a b", false},             {L"", false},
        {L"data:text/html,x", false}, {L"https:a", false},
    };
    for (const auto& c : kCases) EXPECT_EQ(maker::ProductModule::IsWebUrl(c.text), c.want);
}

}  // namespace
