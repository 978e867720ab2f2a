// Objects: factories, class tests through base tags, attributes, default attributes by
// tag, style classes, the embedded resources and the UI definition.
#include "soui/SouiTestEnv.h"
#include "controls/SButton.h"
#include "controls/SStatic.h"
#include "core/SResProvider.h"
#include "core/SStylePool.h"

using namespace SOUI;

namespace {

// Three classes with the chain the program's own controls have.
class FakeComboBase : public SWindow {
    // The macro takes the class, its base and the tag. The base given here is what links
    // "combobase" to "window" in the tag chain.
    SOUI_CLASS_NAME(FakeComboBase, SWindow, L"combobase")
};
class FakeComboEx : public FakeComboBase {
    SOUI_CLASS_NAME(FakeComboEx, FakeComboBase, L"comboboxEx")
};
class FakeComboSwad : public FakeComboEx {
    SOUI_CLASS_NAME(FakeComboSwad, FakeComboEx, L"comboboxExSwadSb")
};
// A second class under an existing tag.
class OtherText : public SWindow {
    // The same tag as SStatic, so registering this class collides with one the application already
    // has.
    SOUI_CLASS_NAME(OtherText, SWindow, L"text")
};

// Counts repaint requests through a fake container.
class CountingWindow : public SWindow {
    SOUI_CLASS_NAME(CountingWindow, SWindow, L"countingwnd")
public:
    int max = 0;
    // The TRUE given for max makes a change outside loading ask for a repaint, which
    // AttributesRepaintOnlyAfterLoading relies on.
    SOUI_ATTRS_BEGIN()
        ATTR_INT(L"max", max, TRUE)
    SOUI_ATTRS_END()
};

using souitest::SouiTest;

}  // namespace

TEST_F(SouiTest, FirstRegistrationOfATagWins)
{
    SObjectFactoryMgr& mgr = app->GetFactoryMgr();
    // The tag already belongs to SStatic. A plain registration answers false and leaves that
    // factory in place, as the next window made from the tag shows.
    EXPECT_FALSE(app->RegisterWindowClass<OtherText>());
    SWindow* w = app->CreateWindowByName(L"text");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(dynamic_cast<SStatic*>(w), nullptr);
    // CreateWindowByName hands over a window that belongs to the caller, and no parent holds it
    // here.
    delete w;
    // Replacing on purpose takes.
    EXPECT_TRUE(app->RegisterWindowClass<OtherText>(true));
    w = app->CreateWindowByName(L"text");
    EXPECT_NE(dynamic_cast<OtherText*>(w), nullptr);
    delete w;
    EXPECT_EQ(app->CreateWindowByName(L"nosuchtag"), nullptr);
    // Factories are looked up by name and kind together: the same name asked for as a skin finds
    // nothing.
    EXPECT_TRUE(mgr.HasFactory(SObjectInfo{L"imgbtn", Window}));
    EXPECT_FALSE(mgr.HasFactory(SObjectInfo{L"imgbtn", Skin}));
}

TEST_F(SouiTest, ClassTestsFollowTheBaseTagChain)
{
    // Each link is registered, not just the last one: the manager's answers below come from the
    // factories, so it needs one for "comboboxEx" and "combobase" to get from "comboboxExSwadSb"
    // to "window".
    ASSERT_TRUE(app->RegisterWindowClass<FakeComboBase>());
    ASSERT_TRUE(app->RegisterWindowClass<FakeComboEx>());
    ASSERT_TRUE(app->RegisterWindowClass<FakeComboSwad>());
    std::unique_ptr<SWindow> w(app->CreateWindowByName(L"comboboxExSwadSb"));
    ASSERT_NE(w, nullptr);
    // The chain runs down to "object", the tag below "window". "listbox" and "button" lie outside
    // it, and a null tag answers false.
    const struct { const wchar_t* tag; bool want; } kCases[] = {
        {L"comboboxExSwadSb", true}, {L"comboboxEx", true}, {L"combobase", true}, {L"window", true},
        {L"object", true}, {L"listbox", false}, {L"button", false}, {nullptr, false},
    };
    // IsClass returns a BOOL, so it is turned into a bool before the comparison with want.
    for (const auto& c : kCases) EXPECT_EQ(w->IsClass(c.tag) != FALSE, c.want) << (c.tag ? "" : "null");
    EXPECT_STREQ(w->GetObjectClass(), L"comboboxExSwadSb");
    EXPECT_EQ(w->GetObjectType(), Window);
    // The manager answers the same from the tags the factories declare.
    SObjectFactoryMgr& mgr = app->GetFactoryMgr();
    EXPECT_TRUE(mgr.IsClassOf(SObjectInfo{L"comboboxExSwadSb", Window}, L"window"));
    EXPECT_TRUE(mgr.IsClassOf(SObjectInfo{L"imgbtn", Window}, L"button"));
    EXPECT_FALSE(mgr.IsClassOf(SObjectInfo{L"imgbtn", Window}, L"text"));
    EXPECT_EQ(mgr.BaseClassNameOf(SObjectInfo{L"comboboxEx", Window}), L"combobase");
    // Built-in skins are objects of the skin kind.
    CAutoRefPtr<ISkinObj> skin;
    // Attach takes over the reference that came with the new skin, so it is released once when the
    // pointer goes.
    skin.Attach(app->CreateSkinByName(L"imgframe"));
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->IsClass(L"imglist"));
    EXPECT_TRUE(skin->IsClass(L"skinObjBase"));
    EXPECT_EQ(skin->GetObjectType(), Skin);
}

TEST_F(SouiTest, SetAttributeAnswersOkFailedOrInvalid)
{
    // A window on the stack with no host: attributes must be settable before it belongs to any
    // tree.
    CountingWindow w;
    EXPECT_EQ(w.SetAttribute(L"max", L"7"), S_OK);
    EXPECT_EQ(w.max, 7);
    EXPECT_EQ(w.SetAttribute(L"MAX", L"0x10"), S_OK);  // names compare without case
    EXPECT_EQ(w.max, 16);
    // A known name with an unreadable value is E_INVALIDARG and leaves the old 16 untouched. An
    // unknown name is E_FAIL, so a caller can tell the two apart.
    EXPECT_EQ(w.SetAttribute(L"max", L"seven"), E_INVALIDARG);
    EXPECT_EQ(w.max, 16);
    EXPECT_EQ(w.SetAttribute(L"nosuch", L"1"), E_FAIL);
    EXPECT_EQ(w.SetAttribute(L"colorText", L"#zz"), E_INVALIDARG);
    EXPECT_EQ(w.SetAttribute(L"colorText", L"#102030"), S_OK);
    EXPECT_EQ(w.GetStyle().crText[0], RGBA(0x10, 0x20, 0x30, 255));
    // S_FALSE is a success as well: the name was taken, as the next line shows. Testing for S_OK
    // alone would mistake it for a failure.
    EXPECT_EQ(w.SetAttribute(L"name", L"abc"), S_FALSE);
    EXPECT_EQ(w.GetName(), L"abc");
    // "pos" takes two or four parts, as the layout tests use it; three are refused.
    EXPECT_EQ(w.SetAttribute(L"pos", L"1,2,3"), E_INVALIDARG);
}

TEST_F(SouiTest, AttributesRepaintOnlyAfterLoading)
{
    // Must come before MakeHost, or the markup's countingwnd tag would have no class to make.
    ASSERT_TRUE(app->RegisterWindowClass<CountingWindow>());
    auto host = MakeHost("<SOUI width=\"100\" height=\"60\"><root><countingwnd name=\"c\" pos=\"0,0,50,30\" max=\"3\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* c = host->FindChildByName2<CountingWindow>(L"c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->max, 3);
    RECT dirty{};
    // GetUpdateRect only reads the waiting region and does not validate it, so this check leaves
    // the later ones undisturbed. Nothing may be waiting yet, or the repaint tested below could
    // not be told apart.
    EXPECT_FALSE(GetUpdateRect(host->m_hWnd, &dirty, FALSE));
    // Loading-time attributes (bLoading) ask for no repaint; later ones do.
    EXPECT_EQ(c->SetAttribute(L"max", L"4", TRUE), S_OK);
    EXPECT_FALSE(GetUpdateRect(host->m_hWnd, &dirty, FALSE));
    EXPECT_EQ(c->SetAttribute(L"max", L"5", FALSE), S_OK);
    ASSERT_TRUE(GetUpdateRect(host->m_hWnd, &dirty, FALSE));
    // Only the window's own 50 x 30 is waiting, not the host's whole 100 x 60.
    EXPECT_EQ(dirty.right, 50);
    EXPECT_EQ(dirty.bottom, 30);
}

TEST_F(SouiTest, EmbeddedResourcesAreServedByTypeAndName)
{
    // The test program embeds its res/ folder.
    const EmbeddedResource* r = FindEmbeddedResource(L"values", L"string");
    ASSERT_NE(r, nullptr);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(r->data), r->size).find("布雷文多"), std::string::npos);
    // A zero byte follows the data and is not counted in size, so text resources can also be read
    // as C strings.
    EXPECT_EQ(r->data[r->size], 0);
    EXPECT_NE(FindEmbeddedResource(L"uidef", L"xml_init"), nullptr);  // any case
    EXPECT_EQ(FindEmbeddedResource(L"values", L"nosuch"), nullptr);
    CAutoRefPtr<SResProviderPE> pe;
    pe.Attach(new SResProviderPE(factory));
    ASSERT_TRUE(pe->Init(0, 0));
    EXPECT_TRUE(pe->HasResource(L"XML", L"SYS_XML_SKIN"));
    std::vector<char> buf(pe->GetRawBufferSize(L"values", L"string"));
    // Has to stop the test when the buffer is empty: buf.size() - 1 below would wrap around to a
    // huge size.
    ASSERT_FALSE(buf.empty());
    // A buffer one byte short is refused, not filled with a cut-off resource.
    EXPECT_FALSE(pe->GetRawBuffer(L"values", L"string", buf.data(), buf.size() - 1));
    EXPECT_TRUE(pe->GetRawBuffer(L"values", L"string", buf.data(), buf.size()));
    SStringW type, name;
    // The split is at the first colon, so the name may hold further ones.
    SplitResId(L"LAYOUT:a:b", type, name);
    EXPECT_EQ(type, L"LAYOUT");
    EXPECT_EQ(name, L"a:b");
    // Without a colon the whole text is the name and the type falls back to LAYOUT.
    SplitResId(L"part_main_bottom", type, name);
    EXPECT_EQ(type, L"LAYOUT");
    EXPECT_EQ(name, L"part_main_bottom");
}

TEST_F(SouiTest, UiDefinitionInstallsNamedValuesStylesAndDefaults)
{
    CAutoRefPtr<SResProviderPE> pe;
    pe.Attach(new SResProviderPE(factory));
    pe->Init(0, 0);
    // FALSE means the set is incomplete, not that nothing was loaded: the skin looked up next was
    // installed all the same.
    EXPECT_TRUE(app->LoadSystemNamedResource(pe) == FALSE);  // no edit menu or message box in this set
    EXPECT_NE(SSkinPoolMgr::Global().GetSkin(L"_sys_panel", 100), nullptr);
    // Comes before MakeHost because this installs the defaults, classes and strings that the
    // markup below is built with.
    app->AddResProvider(pe, L"uidef:xml_init");
    EXPECT_EQ(app->GetFontPool().GetDefaultFont().size, 13);
    EXPECT_EQ(AttrParse::String(L"@string/title"), L"布雷文多");
    COLORREF cr = 0;
    EXPECT_TRUE(AttrParse::Color(L"@color/row", cr));

    // Defaults by tag (and base tag), then the class, then the element's own attributes.
    auto host = MakeHost(
        "<SOUI width=\"200\" height=\"100\"><root>"
        "<button name=\"b1\" pos=\"0,0,50,20\"/>"
        "<button name=\"b2\" pos=\"0,20,50,40\" class=\"cls_title\"/>"
        "<button name=\"b3\" pos=\"0,40,50,60\" class=\"cls_title\" colorText=\"#00FF00\" tip=\"own\"/>"
        "<text name=\"t\" text=\"@string/ok\"/>"
        "</root></SOUI>");
    ASSERT_NE(host, nullptr);
    SWindow* b1 = host->FindChildByName(L"b1");
    SWindow* b2 = host->FindChildByName(L"b2");
    SWindow* b3 = host->FindChildByName(L"b3");
    ASSERT_TRUE(b1 && b2 && b3);
    // b1 names neither a colour nor a class, so this colour can only be a default. On b2 the class
    // replaces it with red, and on b3 the element's own green replaces the class's red.
    EXPECT_EQ(b1->GetStyle().crText[0], RGBA(1, 2, 3, 255));
    EXPECT_EQ(b1->GetToolTipText(), L"default tip");  // from the base tag "window"
    EXPECT_EQ(b2->GetStyle().crText[0], RGBA(255, 0, 0, 255));
    EXPECT_EQ(b2->GetStyle().strFont, L"size:20");
    EXPECT_EQ(b3->GetStyle().crText[0], RGBA(0, 255, 0, 255));
    EXPECT_EQ(b3->GetToolTipText(), L"own");
    EXPECT_EQ(host->FindChildByName(L"t")->GetWindowText(), L"确定");
}

TEST_F(SouiTest, WindowStylePoolOnTheStackComesBeforeTheGlobalOne)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<style><class name=\"c\" colorText=\"#111111\"/><class name=\"g\" colorText=\"#222222\"/></style>"));
    // The document is loaded anew below while this pool stays in use, so the pool may not depend
    // on the document's nodes after Init.
    SStylePoolMgr::Global().GetGlobalPool()->Init(doc.first_child());
    CAutoRefPtr<SStylePool> own;
    own.Attach(new SStylePool);
    ASSERT_TRUE(doc.load_string("<style><class name=\"c\" colorText=\"#333333\"/></style>"));
    // Init returns the number of classes it took.
    EXPECT_EQ(own->Init(doc.first_child()), 1);
    SStylePoolMgr::Global().PushStylePool(own);
    // The global pool is not counted in the depth.
    EXPECT_EQ(SStylePoolMgr::Global().StackDepth(), 1);
    SWindow w;
    EXPECT_EQ(w.SetAttribute(L"class", L"c"), S_OK);
    EXPECT_EQ(w.GetStyle().crText[0], RGBA(0x33, 0x33, 0x33, 255));
    // "g" is missing from the pushed pool, so the search goes on to the global one.
    EXPECT_EQ(w.SetAttribute(L"class", L"g"), S_OK);
    EXPECT_EQ(w.GetStyle().crText[0], RGBA(0x22, 0x22, 0x22, 255));
    EXPECT_EQ(w.SetAttribute(L"class", L"none"), E_INVALIDARG);
    // The manager outlives this test's local pool, so the pool is taken off again. Removing one
    // that is no longer on the stack answers false.
    EXPECT_TRUE(SStylePoolMgr::Global().RemoveStylePool(own));
    EXPECT_FALSE(SStylePoolMgr::Global().RemoveStylePool(own));
    // Setting the class again looks it up anew; with the pushed pool gone, "c" is the global
    // #111111.
    EXPECT_EQ(w.SetAttribute(L"class", L"c"), S_OK);
    EXPECT_EQ(w.GetStyle().crText[0], RGBA(0x11, 0x11, 0x11, 255));
}

TEST_F(SouiTest, ChildrenComeFromMarkupAndIncludes)
{
    AddLayout(L"inc", "<include><text name=\"inc_a\"/><text name=\"inc_b\"/></include>");
    auto host = MakeHost("<SOUI width=\"100\" height=\"100\"><root><include src=\"LAYOUT:inc\"/>"
                         "<template><text name=\"not_made\"/></template><nosuchtag name=\"x\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host->FindChildByName(L"inc_a"), nullptr);
    EXPECT_NE(host->FindChildByName(L"inc_b"), nullptr);
    EXPECT_EQ(host->FindChildByName(L"not_made"), nullptr);
    // Just the two included texts: the include puts its children straight into the root without a
    // window of its own, and the template and the unknown tag make none.
    EXPECT_EQ(host->GetRoot()->GetChildrenCount(), 2);
    SWindow* last = host->GetRoot()->CreateChildrenFromXml(L"<button name=\"m1\"/><img name=\"m2\"/>");
    ASSERT_NE(last, nullptr);
    // With several elements in the text, the last window made is returned; both are added after
    // the existing children, 2 + 2 = 4.
    EXPECT_EQ(last->GetName(), L"m2");
    EXPECT_EQ(host->GetRoot()->GetChildrenCount(), 4);
    // Markup that does not parse gives null.
    EXPECT_EQ(host->GetRoot()->CreateChildrenFromXml(L"<unclosed"), nullptr);
    // Typed search refuses a window of another class.
    EXPECT_NE(host->FindChildByName2<SButton>(L"m1"), nullptr);
    EXPECT_EQ(host->FindChildByName2<SButton>(L"m2"), nullptr);
}
