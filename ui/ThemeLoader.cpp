/*
 * Registers resource providers over a module's embedded resources and feeds their XML into the
 * toolkit's global pools. InstallUiResources drives the sequence: system resources, main provider,
 * UI definition, ThemeLoader and finally the title. Each SSouiResourceLoader holds one provider,
 * and its m_kind picks the pool that Load fills. The application's provider list is shared, so the
 * destructors take out what was added, provided the application singleton still exists.
 */
#include "ThemeLoader.h"

#include "DlgBase.h"
#include "NameTables.h"
#include "core/SNamedValue.h"
#include "core/SSkin.h"
#include "core/SStylePool.h"

using namespace SOUI;

// ---- SSouiResourceLoader ------------------------------------------------------------------------
SSouiResourceLoader::~SSouiResourceLoader()
{
    if (m_provider) {
        if (SApplication* app = SApplication::getSingletonPtr()) app->RemoveResProvider(m_provider);
        m_provider = nullptr;
    }
}

bool SSouiResourceLoader::Load(HINSTANCE module, const SStringW& resName)
{
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return false;
    // The provider is made and registered on the first call; a later Load initialises the same one
    // again. It stays registered when a step below returns false, until the destructor removes it.
    if (!m_provider) {
        m_provider.Attach(new SResProviderPE(app->GetRenderFactory()));
        app->AddResProvider(m_provider, nullptr);
    }
    m_provider->Init(reinterpret_cast<WPARAM>(module), 0);
    // For "XML:abc" the colon is at index 3, which gives the type "XML" and the name "abc".
    const int colon = resName.Find(L':');
    if (colon < 0) return false;
    const SStringW type = resName.Left(colon), name = resName.Mid(colon + 1);
    pugi::xml_document doc;
    if (!app->LoadXmlDocment(doc, type.c_str(), name.c_str())) return false;
    pugi::xml_node root = doc.first_child();
    switch (m_kind) {
    case Style:
        SStylePoolMgr::Global().GetGlobalPool()->Init(root);
        break;
    case ThemeStyle:
        LoadThemeStyles(root, nullptr);
        break;
    case Skin:
        SSkinPoolMgr::Global().GetUserSkinPool()->LoadSkins(root);
        break;
    case Color:
        SNamedColor::Global().Init(root);
        break;
    case String:
        SNamedString::Global().Init(root);
        break;
    default:
        break;
    }
    return true;
}

// ---- ThemeLoader ----------------------------------------------------------------------------------
ThemeLoader::ThemeLoader(HINSTANCE module)
{
    m_slots[0] = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::Skin);
    m_slots[1] = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::Style);
    m_slots[3] = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::Color);
    m_slots[2] = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::ThemeStyle);
    // A missing global resource leaves the toolkit's defaults in place.
    (void)m_slots[0]->Load(module, ResourceNameTable.UIDEFGLOBAL.global_skin);
    (void)m_slots[1]->Load(module, ResourceNameTable.UIDEFGLOBAL.global_style);
    (void)m_slots[3]->Load(module, ResourceNameTable.UIDEFGLOBAL.global_color);
    (void)m_slots[2]->Load(module, ResourceNameTable.UIDEFGLOBAL.global_theme_style);
}

void ThemeLoader::Release()
{
    for (auto& slot : m_slots) slot.reset();
}

// ---- start-up -------------------------------------------------------------------------------------
UiResources::~UiResources()
{
    // The loaders take their providers out first. The reference held by mainProvider itself is
    // released after this body, when the members are destroyed.
    themeLoader.reset();
    if (mainProvider) {
        if (SApplication* app = SApplication::getSingletonPtr()) app->RemoveResProvider(mainProvider);
    }
}

std::unique_ptr<UiResources> InstallUiResources(SApplication& app, HINSTANCE module)
{
    auto res = std::make_unique<UiResources>();
    {
        CAutoRefPtr<IResProvider> sys;
        sys.Attach(new SResProviderPE(app.GetRenderFactory()));
        sys->Init(reinterpret_cast<WPARAM>(module), 0);
        // A failure is recorded in the flag and start-up goes on. This provider serves the one
        // call and is not added to the application.
        res->systemLoaded = app.LoadSystemNamedResource(sys) != FALSE;
    }
    res->mainProvider.Attach(new SResProviderPE(app.GetRenderFactory()));
    res->mainProvider->Init(reinterpret_cast<WPARAM>(module), 0);
    app.InitXmlNamedID(ControlNameTable, ControlNameTableSize, TRUE);
    // LoadUiDef receives just a resource name, so the provider that can resolve it has to be
    // registered before the call.
    app.AddResProvider(res->mainProvider, nullptr);
    res->uiDefLoaded = app.LoadUiDef(L"uidef:xml_init") != FALSE;
    res->themeLoader = std::make_unique<ThemeLoader>(module);
    SStringW title;
    // Without a string named "title" the field stays empty.
    if (SNamedString::Global().Get(L"title", title)) res->title = title;
    return res;
}
