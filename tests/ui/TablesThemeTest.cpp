// The name tables, the theme styles and the global resources, and the registration of
// the own controls.
#include <cwchar>
#include <set>

#include "ControlRegistration.h"
#include "DlgBase.h"
#include "IconEx.h"
#include "NameTables.h"
#include "PartWindow.h"
#include "ThemeLoader.h"
#include "core/SNamedValue.h"
#include "core/SSkin.h"
#include "core/SStylePool.h"
#include "ui/UiTestEnv.h"
#include "win32/Icon.h"
#include "win32/Unicode.h"

namespace {

using uitest::UiTest;
using namespace SOUI;

// Checks the static name tables first, then the resources, styles and controls that the UiTest
// fixture has loaded. The parts build on each other: the toolkit's lookup by name is a binary
// search, so it works only while the table keeps the order proved here. The fixture tests read
// shared state such as app, resources, registration and the global pools. Where a test needs a
// window or a style pool of its own, it creates one and disposes of it before it ends.
TEST(NameTables, RowsAreSortedUniqueAndFitTheirField)
{
    ASSERT_EQ(ControlNameTableSize, 90);
    EXPECT_STREQ(ControlNameTable[0].strName, L"_name_start");
    EXPECT_EQ(ControlNameTable[0].value, 65535);
    std::set<int> ids;
    // Row 0 is a marker with the value 65535, and the rows after it start at 65536. Inserting into
    // the set fails on a repeated value, while the strict comparison of neighbours rules out
    // repeated names as well as wrong order.
    for (int i = 0; i < ControlNameTableSize; ++i) {
        EXPECT_LE(std::wcslen(ControlNameTable[i].strName), 51u);
        EXPECT_TRUE(ids.insert(ControlNameTable[i].value).second);
        if (i > 0) {
            EXPECT_LT(std::wcscmp(ControlNameTable[i - 1].strName, ControlNameTable[i].strName), 0)
                << "ordinal order at " << i;
        }
        if (i > 0) { EXPECT_GE(ControlNameTable[i].value, 65536); }
    }
    // Upper-case letters sort before lower-case ones.
    auto index = [](const wchar_t* n) {
        for (int i = 0; i < ControlNameTableSize; ++i)
            if (std::wcscmp(ControlNameTable[i].strName, n) == 0) return i;
        return -1;
    };
    EXPECT_LT(index(L"filename"), index(L"filenameWnd"));
    // The two names share "filename" and then differ in W (87) against t (116). A comparison that
    // ignores case would put them the other way round and break the search.
    EXPECT_LT(index(L"filenameWnd"), index(L"filenametip"));
    EXPECT_STREQ(ControlNames.btn_close, L"btn_close");
    EXPECT_STREQ(ControlNames.wnd_tip, L"wnd_tip");
    // This compares addresses, not text: the member must point into the table row itself.
    EXPECT_EQ(ControlNames.txt_tip, ControlNameTable[index(L"txt_tip")].strName);
}

// A resource name is its type, a colon and the plain name, so XML_TIP can exist under two types
// without a clash. The type keeps its own case, as "values" shows.
TEST(NameTables, ResourceNamesCarryTheirType)
{
    EXPECT_STREQ(ResourceNameTable.LAYOUT.XML_TIP, L"LAYOUT:XML_TIP");
    EXPECT_STREQ(ResourceNameTable.LAYOUTGLOBAL.XML_TIP, L"LAYOUTGLOBAL:XML_TIP");
    EXPECT_STREQ(ResourceNameTable.UIDEFGLOBAL.global_theme_style, L"UIDEFGLOBAL:global_theme_style");
    EXPECT_STREQ(ResourceNameTable.PNGGLOBAL.BTN_MAIN_CLOSE_v3, L"PNGGLOBAL:BTN_MAIN_CLOSE_v3");
    EXPECT_STREQ(ResourceNameTable.values.skin, L"values:skin");
}

class ThemeAndResources : public UiTest {};

TEST_F(ThemeAndResources, TheToolkitFindsNamedIdsByBinarySearch)
{
    EXPECT_EQ(SNamedID::Global().String2Value(L"btn_close"),
              ControlNameTable[1 + 3].value);  // "btn_close" is the fifth row
    // 0 means not found. It can't be confused with a real id, since the table's values start at
    // 65535.
    EXPECT_EQ(SNamedID::Global().String2Value(L"no_such_name"), 0);
}

TEST_F(ThemeAndResources, EveryLoadedResourceIsEmbedded)
{
    const wchar_t* kLoaded[] = {
        ResourceNameTable.UIDEF.XML_INIT, ResourceNameTable.LAYOUT.XML_TIP,
        ResourceNameTable.LAYOUT.XML_TIP_TASKFINIESHED, ResourceNameTable.LAYOUT.dlg_tip_initialize,
        ResourceNameTable.LAYOUTGLOBAL.dlg_mask, ResourceNameTable.LAYOUTGLOBAL.dlg_tooltip,
        ResourceNameTable.values.string, ResourceNameTable.values.color, ResourceNameTable.values.skin,
        ResourceNameTable.values.style, ResourceNameTable.XML.SYS_XML_SKIN, ResourceNameTable.XML.SYS_XML_EDITMENU,
        ResourceNameTable.XML.SYS_XML_MSGBOX, ResourceNameTable.UIDEFGLOBAL.global_skin,
        ResourceNameTable.UIDEFGLOBAL.global_style, ResourceNameTable.UIDEFGLOBAL.global_color,
        ResourceNameTable.UIDEFGLOBAL.global_theme_style,
    };
    // EXPECT lets the loop go on after a failure, so one run reports all the ids that don't load.
    for (const wchar_t* id : kLoaded) {
        pugi::xml_document doc;
        EXPECT_TRUE(app->LoadXmlDocment(doc, SStringW(id))) << Utf8Encode(id, 200);
    }
    EXPECT_TRUE(resources->systemLoaded);
    EXPECT_TRUE(resources->uiDefLoaded);
    EXPECT_EQ(std::wstring(resources->title.c_str()), L"Orvelle音频人声分离软件");
}

// Walks the children of the root element in three skin lists and looks up each name in the global
// pool at scale 100. A skin must exist in any case; a picture size is demanded only where the
// entry has a src attribute, because a skin without one has no image to measure.
TEST_F(ThemeAndResources, EverySkinThatTheResourcesNameHasItsPicture)
{
    for (const wchar_t* id : {ResourceNameTable.values.skin, ResourceNameTable.UIDEFGLOBAL.global_skin,
                              ResourceNameTable.XML.SYS_XML_SKIN}) {
        pugi::xml_document doc;
        ASSERT_TRUE(app->LoadXmlDocment(doc, SStringW(id)));
        for (pugi::xml_node s = doc.first_child().first_child(); s; s = s.next_sibling()) {
            const SStringW name = XmlValue(XmlAttrNoCase(s, L"name"));
            ISkinObj* skin = SSkinPoolMgr::Global().GetSkin(name, 100);
            // Fatal, because the pointer is used just below.
            ASSERT_NE(skin, nullptr) << Utf8Encode(name.c_str(), 100);
            if (XmlAttrNoCase(s, L"src")) {
                const SIZE sz = skin->GetSkinSize();
                EXPECT_GT(sz.cx, 0) << Utf8Encode(name.c_str(), 100);
            }
        }
    }
}

// One value comes from the theme styles and one from the named colours, so both paths into the
// global pools are covered. The mask colour carries its alpha in the last two digits, 88.
TEST_F(ThemeAndResources, GlobalThemeStylesOfTheCurrentThemeAreInstalled)
{
    pugi::xml_node mask = SStylePoolMgr::Global().GetStyle(L"gts_mask_bkgnd");
    ASSERT_TRUE(mask);
    EXPECT_STREQ(XmlValue(XmlAttrNoCase(mask, L"colorBkgnd")).c_str(), L"#33333388");
    COLORREF border = 0;
    EXPECT_TRUE(SNamedColor::Global().Get(L"border", border));
    EXPECT_EQ(border, RGBA(0xDD, 0xDD, 0xDD, 0xFF));
}

// The result tells whether the root has any child, not whether a group matched: a lone dark group
// gives 0 and installs nothing, while an empty root gives -1. The theme name is case-sensitive, so
// "Default" is passed over. Of two groups named default, the first is taken and the second
// ignored.
TEST_F(ThemeAndResources, ThemeGroupsMatchTheCurrentNameExactly)
{
    const struct {
        const char* xml;
        int want;
        const wchar_t* present;
        const wchar_t* absent;
    } kCases[] = {
        {"<themeStyle><style theme='default'><class name='a' x='1'/></style>"
         "<style theme='dark'><class name='b' x='1'/></style></themeStyle>",
         0, L"a", L"b"},
        {"<themeStyle><style theme='Default'><class name='c' x='1'/></style></themeStyle>", 0, nullptr, L"c"},
        {"<themeStyle/>", -1, nullptr, nullptr},
        {"<themeStyle><style theme='dark'><class name='d' x='1'/></style><other/></themeStyle>", 0, nullptr, L"d"},
        {"<themeStyle><style theme='default'><class name='e' x='1'/></style>"
         "<style theme='default'><class name='f' x='1'/></style></themeStyle>",
         0, L"e", L"f"},
    };
    for (const auto& c : kCases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml));
        // A fresh pool for each case, so a style left by an earlier one can't satisfy or spoil a
        // check. It must outlive the call, because its contents are read afterwards.
        auto* pool = new SStylePool;
        pool->AddRef();  // ours; the call consumes the one it is given
        pool->AddRef();
        EXPECT_EQ(LoadThemeStyles(doc.first_child(), pool), c.want) << c.xml;
        if (c.present) { EXPECT_TRUE(pool->GetStyle(c.present)) << c.xml; }
        if (c.absent) { EXPECT_FALSE(pool->GetStyle(c.absent)) << c.xml; }
        pool->Release();
        pool->Release();
    }
}

TEST_F(ThemeAndResources, ResourceLoaderReusesItsProviderAndRefusesBadNames)
{
    SSouiResourceLoader loader(SSouiResourceLoader::Color);
    // Taken as a baseline because the fixture may have added providers already; what counts is the
    // growth. Two loads of the same resource add one provider, not two.
    const int before = app->GetResProviderMgr().Count();
    EXPECT_TRUE(loader.Load(nullptr, ResourceNameTable.UIDEFGLOBAL.global_color));
    EXPECT_TRUE(loader.Load(nullptr, ResourceNameTable.UIDEFGLOBAL.global_color));
    EXPECT_EQ(app->GetResProviderMgr().Count(), before + 1);
    // Refused because there is no type before a colon. The next name is well formed but matches no
    // resource.
    EXPECT_FALSE(loader.Load(nullptr, L"global_color"));
    EXPECT_FALSE(loader.Load(nullptr, L"UIDEFGLOBAL:no_such_resource"));
    ThemeLoader theme(nullptr);
    theme.Release();
    theme.Release();  // empty slots are skipped
    EXPECT_EQ(theme.Slot(0), nullptr);
}

// The dialog's layout brings its own styles, kept in a pool apart from the global one. The class
// is looked up there, and its colour shows which theme group was used.
TEST_F(ThemeAndResources, DialogLoadsItsOwnThemeStylesOnly)
{
    SDlgBaseWnd wnd(ResourceNameTable.LAYOUT.XML_TIP);
    ASSERT_TRUE(wnd.CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
    ASSERT_NE(wnd.GetOwnStylePool(), nullptr);
    EXPECT_TRUE(wnd.GetOwnStylePool()->GetStyle(L"cls_tip_txt"));
    EXPECT_STREQ(XmlValue(XmlAttrNoCase(wnd.GetOwnStylePool()->GetStyle(L"cls_tip_txt"), L"colorText")).c_str(),
                 L"#6E6E6E")
        << "the default group, not the dark one";
    wnd.DestroyWindow();
}

class Registration : public UiTest {};

// The order is part of the check, since the vectors are compared element by element. Thirteen
// controls are registered, and the remaining rows must all be listed as pending, so no row is
// dropped silently.
TEST_F(Registration, OwnControlsRegisterInOrderWithTheWebViewRuntime)
{
    EXPECT_EQ(registration.registered,
              (std::vector<std::wstring>{L"mclistviewex", L"header2", L"part", L"captionex", L"wkeWebkit", L"imgex",
                                         L"iconex", L"edit2", L"comboboxEx", L"listboxEx", L"comboboxExSwadSb",
                                         L"gifplayer", L"gif"}));
    // The runtime lies beside the test program, as beside the executable.
    EXPECT_EQ(registration.webViewRuntime, L"ready");
    EXPECT_EQ(registration.pending.size(), OwnControlRows().size() - registration.registered.size());
    // The part control has to count as a kind of caption for the toolkit's class checks.
    EXPECT_TRUE(app->GetFactoryMgr().IsClassOf(SObjectInfo{L"part", Window}, L"caption"));
}

// Claims the class name "part", which SCtrlPart already holds, to provoke a clash.
struct ImpostorPart : SWindow {
    SOUI_CLASS_NAME(ImpostorPart, SWindow, L"part")
};

// The refusal alone would not prove that the first entry survived, so a window is created by name
// and its dynamic type checked. The factory hands over ownership, hence the unique_ptr.
TEST_F(Registration, ASecondRegistrationKeepsTheFirstClass)
{
    EXPECT_FALSE(RegisterOwn<ImpostorPart>(*app));
    std::unique_ptr<SWindow> w(app->CreateWindowByName(L"part"));
    ASSERT_NE(w, nullptr);
    EXPECT_NE(dynamic_cast<SCtrlPart*>(w.get()), nullptr);
}

// The icon's base size of 29 is scaled by dpi / 96 and rounded: 144 gives 43.5, so 44, and 192
// gives 58. The base size itself must stay 29, or a later change of scale would multiply an
// already scaled value.
TEST_F(Registration, IconExLoadsItsIconAtTheWindowScale)
{
    const struct {
        UINT dpi;
        int pixels;
    } kCases[] = {{96, 29}, {144, 44}, {192, 58}};
    for (const auto& c : kCases) {
        // Set before the window is created, so that its root takes its scale from this dpi.
        SetMonitorDpi(c.dpi);
        std::unique_ptr<SDlgBaseWnd> wnd = std::make_unique<SDlgBaseWnd>(ResourceNameTable.LAYOUT.XML_TIP);
        ASSERT_TRUE(wnd->CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
        SWindow* icon = wnd->GetRoot()->CreateChildrenFromXml(L"<iconex src2=\"ICON_LOGO:29\" size=\"-1,-1\"/>");
        ASSERT_NE(icon, nullptr);
        // The icon is added after the window was created, so it is told the root's scale
        // explicitly before its size is measured.
        icon->SendSwndMessage(UM_SETSCALE, wnd->GetRoot()->GetScale());
        auto* ex = static_cast<SCtrlIConEx*>(icon);
        SIZE sz{};
        ASSERT_TRUE(GetIconSize(ex->GetIcon(), &sz));
        EXPECT_EQ(sz.cx, c.pixels) << c.dpi;
        EXPECT_EQ(ex->GetBaseSize(), 29);
        wnd->DestroyWindow();
    }
}

}  // namespace
