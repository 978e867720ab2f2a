/*
 * Builds translator tables from two XML documents, then refreshes the fonts. Both documents go
 * through the same helper, but only the first table's name becomes the current language. The
 * second load needs a temporary provider in place, and the font step follows both because it reads
 * the face from what has been installed.
 */
#include "LanguageTables.h"

#include "core/SApplication.h"
#include "core/SResProvider.h"
#include "win32/Module.h"

using namespace SOUI;

namespace {

// Installs the "language" child of doc as a new table; answers its name.
SStringW InstallLanguage(SApplication& app, const pugi::xml_document& doc)
{
    STranslatorMgr& translator = app.GetTranslator();
    CAutoRefPtr<STranslator> table;
    STranslator* made = nullptr;
    if (!translator.CreateTranslator(&made)) return SStringW();
    // Attach takes over the created reference without adding one; the smart pointer releases it on
    // return.
    table.Attach(made);
    table->Load(doc.child("language"));
    translator.InstallTranslator(table);
    return table->name();
}

// The font pool takes the face that the installed languages name, so that every
// font is made again with it.
void RefreshFonts(SApplication& app)
{
    SFontPool& fonts = app.GetFontPool();
    const SStringW face = app.GetTranslator().GetFontFace();
    if (face.IsEmpty()) {
        fonts.Clear();
        return;
    }
    // Starting from the current default keeps its other fields; just the family changes.
    FontDesc desc = fonts.GetDefaultFont();
    desc.family = face.c_str();
    fonts.SetDefaultFont(desc);
}

}  // namespace

bool LoadLanguageTables(const std::wstring& firstType, const std::wstring& firstName, const std::wstring& secondType,
                        const std::wstring& secondName)
{
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return false;

    pugi::xml_document first;
    const bool firstLoaded = app->LoadXmlDocment(first, firstType.c_str(), firstName.c_str()) != FALSE;
    if (firstLoaded) app->GetTranslator().SetLanguage(InstallLanguage(*app, first));

    CAutoRefPtr<IResProvider> own;
    own.Attach(new SResProviderPE(app->GetRenderFactory()));
    own->Init(reinterpret_cast<WPARAM>(GetModuleHandleW(nullptr)), 0);
    app->AddResProvider(own, nullptr);
    pugi::xml_document second;
    // A failed first load does not stop this one; the result just turns false.
    const bool secondLoaded = app->LoadXmlDocment(second, secondType.c_str(), secondName.c_str()) != FALSE;
    if (secondLoaded) InstallLanguage(*app, second);
    RefreshFonts(*app);
    app->RemoveResProvider(own);
    return firstLoaded && secondLoaded;
}
