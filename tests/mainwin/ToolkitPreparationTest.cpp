// The window toolkit's parts that start-up makes on a thread of their own while the UI
// thread opens the display: handed over whole (drawing components, the application with
// the program's resources, every skin with its picture), and only once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "NameTables.h"
#include "ToolkitPreparation.h"
#include "core/SNamedValue.h"
#include "core/SSkin.h"
#include "win32/Backend.h"

using namespace SOUI;

namespace {

// 0 when every skin that the resource lists exists and, when it names a picture, has it.
int SkinsOf(SApplication& app, const wchar_t* resource)
{
    pugi::xml_document doc;
    if (!app.LoadXmlDocment(doc, SStringW(resource))) return 1;
    int skins = 0;
    for (pugi::xml_node s = doc.first_child().first_child(); s; s = s.next_sibling(), ++skins) {
        ISkinObj* skin = SSkinPoolMgr::Global().GetSkin(XmlValue(XmlAttrNoCase(s, L"name")), 100);
        if (!skin) return 2;
        if (XmlAttrNoCase(s, L"src") && skin->GetSkinSize().cx <= 0) return 3;
    }
    return skins > 0 ? 0 : 4;
}

}  // namespace

// As wWinMain does it: the parts are made while this thread starts the window back end,
// and what the other thread made serves this one once handed over.
TEST(ToolkitPreparationDeathTest, ThePartsMadeMeanwhileAreHandedOverWholeAndOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (SApplication::getSingletonPtr()) std::_Exit(2);
            ToolkitPreparation preparation(nullptr, L"ToolkitPreparationTestHost");
            (void)bv::win32::GetBackend();
            ToolkitParts parts = preparation.Take();
            if (!parts.app || !parts.components || !parts.render || !parts.decoders || !parts.error.empty())
                std::_Exit(3);
            if (SApplication::getSingletonPtr() != parts.app.get()) std::_Exit(4);
            if (parts.app->GetRenderFactory() != parts.render) std::_Exit(5);
            if (!parts.resources || !parts.resources->systemLoaded || !parts.resources->uiDefLoaded) std::_Exit(6);
            if (std::wstring(parts.resources->title.c_str()) != L"Orvelle音频人声分离软件") std::_Exit(7);
            for (const wchar_t* id : {ResourceNameTable.values.skin, ResourceNameTable.UIDEFGLOBAL.global_skin})
                if (const int fault = SkinsOf(*parts.app, id)) std::_Exit(10 + fault);
            // Handed over once: a second call finds nothing left.
            ToolkitParts again = preparation.Take();
            if (again.app || again.resources || again.render || again.components) std::_Exit(8);
            // Taken down in the order that is safe (the modules last), twice.
            parts.Release();
            parts.Release();
            std::_Exit(SApplication::getSingletonPtr() || parts.components || parts.render ? 9 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
