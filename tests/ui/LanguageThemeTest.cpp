// The language tables, the current theme name and the dialog bases' theme-style hook.
#include <pugixml.hpp>

#include "DlgBase.h"
#include "LanguageTables.h"
#include "NameTables.h"
#include "core/SObject.h"
#include "core/SResProvider.h"
#include "core/SStylePool.h"
#include "ui/UiTestEnv.h"

namespace {

using uitest::UiTest;
using namespace SOUI;

// Checks that language tables load, install and translate, and that windows of both dialog bases
// take their style classes from the group named by the current theme. Translation tests either
// call LoadLanguageTables and ask the application's translator, or build a translator manager by
// hand from inline XML. Theme tests set the theme name first, create a window and then read the
// style pool that the window filled while it was being created. The theme name is shared between
// tests, so its fixture puts the default back after each one.
class LanguageTables : public UiTest {};

TEST_F(LanguageTables, TheEnglishTableIsALanguageDocumentWithFontsAndMessages)
{
    pugi::xml_document doc;
    ASSERT_TRUE(app->LoadXmlDocment(doc, SStringW(ResourceNameTable.LANGGLOBAL.en)));
    pugi::xml_node language = doc.child("language");
    ASSERT_TRUE(language);
    EXPECT_STREQ(language.attribute("name").value(), "en");
    EXPECT_TRUE(language.child("fonts").child("font"));
    int messages = 0;
    for (pugi::xml_node m : language.children("message")) {
        // For a missing child or empty text pugixml returns an empty string, not null, so the
        // dereference is valid and yields 0. Both cases therefore fail here, with the message's
        // index as the hint.
        EXPECT_TRUE(*m.child("source").text().get()) << "message " << messages;
        EXPECT_TRUE(*m.child("translation").text().get()) << m.child("source").text().get();
        ++messages;
    }
    // A lower bound, so the table can gain messages without this test needing a change.
    EXPECT_GT(messages, 50);
}

TEST_F(LanguageTables, NothingIsTranslatedUntilATableIsLoaded)
{
    // With no table installed the lookup hands back the source text itself, which is why
    // untranslated windows still show readable text.
    EXPECT_STREQ(app->tr(L"关闭", L"text").c_str(), L"关闭");
    EXPECT_TRUE(app->GetTranslator().GetLanguage().IsEmpty());
}

TEST_F(LanguageTables, LoadingBothTablesInstallsThemAndNamesTheFirstLanguage)
{
    // The provider count and the font face are read before loading, because the checks at the end
    // compare against this earlier state.
    const int providers = app->GetResProviderMgr().Count();
    const std::wstring defaultFace = app->GetFontPool().GetDefaultFont().family;
    // The same document is given for both tables. Both therefore carry the name "en", and the
    // second takes the place of the first instead of being added beside it, so the count below is
    // 1 and not 2.
    EXPECT_TRUE(LoadLanguageTables(L"LANGGLOBAL", L"en", L"LANGGLOBAL", L"en"));
    EXPECT_STREQ(app->GetTranslator().GetLanguage().c_str(), L"en");
    EXPECT_EQ(app->GetTranslator().Count(), 1) << "a table of the same name replaces the first";
    EXPECT_STREQ(app->tr(L"关闭", L"text").c_str(), L"Close");
    EXPECT_STREQ(app->tr(L"版本号：v", L"text").c_str(), L"Version: v");
    EXPECT_STREQ(app->tr(L"没有这句", L"text").c_str(), L"没有这句") << "unknown texts stay as written";
    EXPECT_EQ(app->GetResProviderMgr().Count(), providers) << "the module's provider is removed again";
    EXPECT_EQ(app->GetFontPool().GetDefaultFont().family, L"DejaVu Sans");
    // Without this check the line above would also pass if loading had left the default font
    // alone.
    EXPECT_NE(defaultFace, L"DejaVu Sans");
}

TEST_F(LanguageTables, AMissingDocumentFailsAndTheOtherStillLoads)
{
    // The field translated tells whether a known text comes back in English, and language is the
    // name the translator reports afterwards. The two are separate results: in the first row the
    // second table translates, yet the language name stays empty because that name comes from the
    // first table.
    const struct {
        const wchar_t* firstName;
        const wchar_t* secondName;
        bool translated;
        const wchar_t* language;
    } kCases[] = {
        {L"no_such_language", L"en", true, L""},    // the second still installs its table
        {L"en", L"no_such_language", true, L"en"},  // the first installed and named
        {L"no_such_language", L"no_such_language", false, L""},
    };
    for (const auto& c : kCases) {
        // Each row needs an application without tables from the row before. TearDown comes first
        // because the framework has already run SetUp for this test, and the last SetUp of the
        // loop is matched by the framework's own TearDown.
        UiTest::TearDown();
        UiTest::SetUp();
        // One missing document is enough for a false result, even though the other table is
        // installed.
        EXPECT_FALSE(LoadLanguageTables(L"LANGGLOBAL", c.firstName, L"LANGGLOBAL", c.secondName)) << c.firstName;
        EXPECT_STREQ(app->GetTranslator().GetLanguage().c_str(), c.language) << c.firstName;
        EXPECT_EQ(app->tr(L"取消", L"text") == SStringW(L"Cancel"), c.translated) << c.firstName;
    }
}

TEST_F(LanguageTables, WindowsShowTheTranslatedTexts)
{
    ASSERT_TRUE(LoadLanguageTables(L"LANGGLOBAL", L"en", L"LANGGLOBAL", L"en"));
    SDlgBaseWnd wnd(ResourceNameTable.LAYOUT.XML_TIP);
    ASSERT_TRUE(wnd.CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
    SWindow* close = wnd.FindChildByName(ControlNames.btn_close);
    ASSERT_NE(close, nullptr);
    // The source text goes in through markup and the window text read back is the translation, so
    // the lookup happens without a call to tr in this test. The tables must be loaded before this
    // point.
    SWindow* label = wnd.GetRoot()->CreateChildrenFromXml(L"<text text=\"正在导入文件...\"/>");
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->GetWindowText().c_str(), L"Importing files...");
    wnd.DestroyWindow();
}

TEST(LanguageTable, MessagesOfAContextAnswerBeforeMessagesForEveryContext)
{
    pugi::xml_document doc;
    // Two messages share one source text, the first without a context and the second for "menu".
    // The third has an empty translation.
    ASSERT_TRUE(doc.load_string("<language name='xx'><fonts><font face='Face'/></fonts>"
                                "<message><source>开始</source><translation>Start</translation></message>"
                                "<message context='menu'><source>开始</source><translation>Begin</translation></message>"
                                "<message><source>空</source><translation></translation></message>"
                                "</language>"));
    STranslatorMgr mgr;
    STranslator* table = nullptr;
    ASSERT_TRUE(mgr.CreateTranslator(&table));
    EXPECT_TRUE(table->Load(doc.child("language")));
    // A refused element gives false. The language element is loaded again afterwards, so the table
    // is installed with known content.
    EXPECT_FALSE(table->Load(doc.child("language").child("fonts"))) << "not a language element";
    EXPECT_TRUE(table->Load(doc.child("language")));
    EXPECT_TRUE(mgr.InstallTranslator(table));
    table->Release();  // the manager holds its own reference
    // No message names the context "text", so the one without a context answers with "Start". For
    // "menu" the message of that context wins, although it stands later in the document.
    EXPECT_STREQ(mgr.tr(L"开始", L"text").c_str(), L"Start");
    EXPECT_STREQ(mgr.tr(L"开始", L"menu").c_str(), L"Begin");
    EXPECT_STREQ(mgr.tr(L"空", L"text").c_str(), L"空") << "an empty translation leaves the text";
    EXPECT_STREQ(mgr.GetFontFace().c_str(), L"Face");
    // Tables are removed by the name attribute of their language element, here "xx". The second
    // removal at the end finds nothing and returns false.
    EXPECT_TRUE(mgr.UninstallTranslator(L"xx"));
    EXPECT_STREQ(mgr.tr(L"开始", L"text").c_str(), L"开始");
    EXPECT_FALSE(mgr.UninstallTranslator(L"xx"));
}

// ---- the theme name and the theme-style hook ------------------------------------------------------
class ThemeName : public UiTest {
protected:
    void TearDown() override
    {
        // A test that left "dark" behind would break any later test that expects the default, such
        // as the one that checks the starting value.
        SetThemeName(L"default");
        UiTest::TearDown();
    }
};

TEST_F(ThemeName, StartsAsDefaultAndIsTheOneCellBehindGetAndSet)
{
    EXPECT_EQ(CurrentThemeName(), L"default");
    EXPECT_EQ(GetThemeName(), L"default");
    SetThemeName(L"dark");
    EXPECT_EQ(CurrentThemeName(), L"dark");
    EXPECT_EQ(GetThemeName(), L"dark");
    // CurrentThemeName returns a reference, so assigning through it changes the same value that
    // GetThemeName reads.
    CurrentThemeName() = L"default";
    EXPECT_EQ(GetThemeName(), L"default");
}

TEST_F(ThemeName, WindowsOfBothBasesLoadTheGroupOfTheCurrentTheme)
{
    // The colour is the colorText expected for the class cls_tip_txt in that theme's group. A null
    // colour means that no group may match and the pool must stay empty.
    const struct {
        const wchar_t* theme;
        const wchar_t* colour;
    } kCases[] = {{L"default", L"#6E6E6E"}, {L"dark", L"#8A8CA0"}, {L"Dark", nullptr}};
    for (const auto& c : kCases) {
        // The theme has to be set before CreateEx, because the window picks its group during
        // creation.
        SetThemeName(c.theme);
        SDlgBaseWnd wnd(ResourceNameTable.LAYOUT.XML_TIP);
        ASSERT_TRUE(wnd.CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
        pugi::xml_node style = wnd.GetOwnStylePool()->GetStyle(L"cls_tip_txt");
        if (!c.colour) {
            EXPECT_FALSE(style) << "a theme name differing in case matches no group";
            EXPECT_EQ(wnd.GetOwnStylePool()->Count(), 0);
        } else {
            ASSERT_TRUE(style) << c.theme;
            EXPECT_STREQ(XmlValue(XmlAttrNoCase(style, L"colorText")).c_str(), c.colour) << c.theme;
        }
        wnd.DestroyWindow();

        // The same layout through the other dialog base must give the same result, including the
        // theme without a matching group.
        SDlgBase dlg(ResourceNameTable.LAYOUT.XML_TIP);
        ASSERT_TRUE(dlg.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
        pugi::xml_node dlgStyle = dlg.GetOwnStylePool()->GetStyle(L"cls_tip_txt");
        EXPECT_EQ(!!dlgStyle, c.colour != nullptr) << c.theme;
        if (dlgStyle && c.colour) {
            EXPECT_STREQ(XmlValue(XmlAttrNoCase(dlgStyle, L"colorText")).c_str(), c.colour) << c.theme;
        }
        dlg.DestroyWindow();
    }
}

// The hook can run again for a window that is built anew: the pool is emptied and
// taken off the manager first, so it is on the manager once, with one group.
struct RebuiltWindow : SDlgBaseWnd {
    // The layout used here fills the pool with cls_tip_txt on the first build, which is the class
    // the test below expects to be gone after the second.
    RebuiltWindow() : SDlgBaseWnd(ResourceNameTable.LAYOUT.XML_TIP) {}
    using SDlgBaseWnd::LoadThemeStyle;
};

TEST_F(ThemeName, LoadingTheThemeStyleAgainReplacesTheOwnPool)
{
    RebuiltWindow wnd;
    ASSERT_TRUE(wnd.CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
    // Taken while the window's own pool is already on the manager's stack, so a rebuild that
    // replaces the pool must leave this depth unchanged.
    const int pools = SStylePoolMgr::Global().StackDepth();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<SOUI><themeStyle><style theme='default'><class name='again' x='1'/></style>"
                                "</themeStyle><root/></SOUI>"));
    wnd.LoadThemeStyle(doc.first_child());
    EXPECT_TRUE(wnd.GetOwnStylePool()->GetStyle(L"again"));
    EXPECT_FALSE(wnd.GetOwnStylePool()->GetStyle(L"cls_tip_txt")) << "the first build's classes are gone";
    EXPECT_EQ(SStylePoolMgr::Global().StackDepth(), pools) << "pushed once";
    pugi::xml_document none;
    ASSERT_TRUE(none.load_string("<SOUI><root/></SOUI>"));
    // This document has no themeStyle element. The old classes are still dropped, and since
    // nothing replaces them the depth falls by one.
    wnd.LoadThemeStyle(none.first_child());
    EXPECT_EQ(wnd.GetOwnStylePool()->Count(), 0);
    EXPECT_EQ(SStylePoolMgr::Global().StackDepth(), pools - 1) << "an empty pool is not pushed";
    wnd.DestroyWindow();
}

}  // namespace
