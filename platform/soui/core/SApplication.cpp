/*
 * Sets up and takes down the application, and turns resource ids into UI definitions, pictures,
 * icons and system templates. Ids are looked up through the providers added so far, except for the
 * system resources, which are read from the provider passed in. What a UI definition holds goes
 * mostly into global pools rather than into this object, so the destructor has to empty those
 * pools itself. Run then hands control to the message loop.
 */
#include "core/SApplication.h"

#include <cwchar>

#include "win32/Icon.h"

namespace SOUI {

namespace {
// Set by the constructor and reset by the destructor; outside that span getSingletonPtr gives null
// and getSingleton must not be called.
SApplication* g_app = nullptr;
}

SApplication* SApplication::getSingletonPtr() { return g_app; }

SApplication::SApplication(IRenderFactory* renderFactory, HINSTANCE module, LPCWSTR hostClassName,
                           const ISystemObjectRegister& sysObjRegister)
    : m_renderFactory(renderFactory), m_module(module), m_hostClass(hostClassName ? hostClassName : L"SOUIHOST")
{
    // Set before the registrars run, so code they call can already reach the application.
    g_app = this;
    m_fonts.SetRenderFactory(renderFactory);
    if (renderFactory) m_fonts.SetDefaultFont(renderFactory->GetDefaultFont());
    sysObjRegister.RegisterWindows(&m_factories);
    sysObjRegister.RegisterSkins(&m_factories);
    sysObjRegister.RegisterLayouts(&m_factories);
    sysObjRegister.RegisterInterpolator(&m_factories);
}

IRenderTarget* SApplication::GetMeasureTarget()
{
    // While the target is still null a later call tries again, so a failed creation is not
    // remembered.
    if (!m_measureTarget && m_renderFactory) m_renderFactory->CreateRenderTarget(&m_measureTarget, 1, 1);
    return m_measureTarget;
}

SApplication::~SApplication()
{
    // The pools hold skins and pictures made by this application's factories.
    SSkinPoolMgr::Global().Clear();
    SStylePoolMgr::Global().Clear();
    SObjDefAttr::Global().Clear();
    SNamedColor::Global().Clear();
    SNamedString::Global().Clear();
    SNamedID::Global().Clear();
    m_fonts.Clear();
    m_resMgr.RemoveAll();
    // Stays set while the pools are emptied, and is left alone if another application has taken
    // the slot since.
    if (g_app == this) g_app = nullptr;
}

ISkinObj* SApplication::CreateSkinByName(LPCWSTR tag) const
{
    SObject* obj = m_factories.CreateObject(SObjectInfo{tag, Skin});
    ISkinObj* skin = dynamic_cast<ISkinObj*>(obj);
    // An object that is not a skin is destroyed here rather than leaked; a null obj passes through
    // both the cast and the delete harmlessly.
    if (!skin) delete obj;
    return skin;
}

void SApplication::AddResProvider(IResProvider* provider, LPCWSTR uidef)
{
    m_resMgr.AddResProvider(provider);
    // The provider has to be in the manager first, because LoadUiDef searches there. Pass null or
    // an empty name to add a provider without loading a definition, since the default argument
    // names one.
    if (uidef && *uidef) (void)LoadUiDef(uidef);
}

namespace {

// A section of the UI definition either holds its rows or names a resource with them.
template <class F>
void LoadSection(const SResProviderMgr& res, pugi::xml_node section, F&& apply)
{
    // With a "src" the rows inside the section itself are ignored and the root element of the
    // named resource takes its place. If that resource can't be loaded, apply is not called. The
    // loaded document is local, so its nodes end with this call.
    pugi::xml_attribute src = XmlAttrNoCase(section, L"src");
    if (!src) {
        apply(section);
        return;
    }
    pugi::xml_document doc;
    if (res.LoadXml(doc, XmlValue(src))) apply(doc.first_child());
}

}  // namespace

// Sections are applied in document order, tags match in any case and unknown tags are skipped.
// TRUE means that the definition itself was read; a section whose "src" fails to load doesn't
// change the result.
BOOL SApplication::LoadUiDef(const SStringW& resId)
{
    pugi::xml_document doc;
    if (!m_resMgr.LoadXml(doc, resId)) return FALSE;
    pugi::xml_node root = doc.first_child();
    for (pugi::xml_node sec = root.first_child(); sec; sec = sec.next_sibling()) {
        const SStringW tag = XmlName(sec);
        if (tag.CompareNoCase(L"font") == 0) {
            // Starts from the current default, so a missing face or a size that is unreadable,
            // zero or negative keeps its present value.
            FontDesc d = m_fonts.GetDefaultFont();
            if (auto a = XmlAttrNoCase(sec, L"face")) d.family = XmlValue(a);
            int size = 0;
            if (auto a = XmlAttrNoCase(sec, L"size"); a && AttrParse::Int(XmlValue(a), size) && size > 0) d.size = size;
            m_fonts.SetDefaultFont(d);
            if (m_renderFactory) m_renderFactory->SetDefaultFont(d);
        } else if (tag.CompareNoCase(L"string") == 0) {
            LoadSection(m_resMgr, sec, [](pugi::xml_node n) { SNamedString::Global().Init(n); });
        } else if (tag.CompareNoCase(L"color") == 0) {
            LoadSection(m_resMgr, sec, [](pugi::xml_node n) { SNamedColor::Global().Init(n); });
        } else if (tag.CompareNoCase(L"skin") == 0) {
            LoadSection(m_resMgr, sec, [](pugi::xml_node n) { SSkinPoolMgr::Global().GetUserSkinPool()->LoadSkins(n); });
        } else if (tag.CompareNoCase(L"style") == 0) {
            LoadSection(m_resMgr, sec, [](pugi::xml_node n) { SStylePoolMgr::Global().GetGlobalPool()->Init(n); });
        } else if (tag.CompareNoCase(L"objattr") == 0) {
            LoadSection(m_resMgr, sec, [](pugi::xml_node n) { SObjDefAttr::Global().Init(n); });
        }
    }
    return TRUE;
}

std::shared_ptr<SPendingImage> SApplication::LoadImageOnUse(const SStringW& resId)
{
    SStringW type, name;
    SplitResId(resId, type, name, L"PNG");
    IResProvider* provider = m_resMgr.GetMatchResProvider(type, name);
    if (!provider) return nullptr;
    // Such a provider must be used on the calling thread, so the picture is decoded now and
    // wrapped as already done.
    if (!provider->LoadsImagesOnAnyThread()) {
        CAutoRefPtr<IBitmap> bmp;
        bmp.Attach(provider->LoadImage(type, name));
        return std::make_shared<SPendingImage>(bmp);
    }
    return std::make_shared<SPendingImage>(provider, type, name);
}

BOOL SApplication::LoadSystemNamedResource(IResProvider* provider)
{
    if (!provider) return FALSE;
    // A manager holding just this provider keeps a resource of the same name in another provider
    // from being picked up.
    SResProviderMgr only;
    only.AddResProvider(provider);
    // The system skins name their pictures through the application's providers.
    m_resMgr.AddResProvider(provider);
    pugi::xml_document skins;
    BOOL ok = only.LoadXml(skins, L"XML", L"SYS_XML_SKIN");
    if (ok) SSkinPoolMgr::Global().GetBuiltinSkinPool()->LoadSkins(skins.first_child());
    m_resMgr.RemoveResProvider(provider);
    // Both templates are kept in members, as the nodes handed out by the getters point into these
    // documents. One failure doesn't stop the other load.
    if (!only.LoadXml(m_editMenu, L"XML", L"SYS_XML_EDITMENU")) ok = FALSE;
    if (!only.LoadXml(m_msgBox, L"XML", L"SYS_XML_MSGBOX")) ok = FALSE;
    return ok;
}

HICON SApplication::LoadIcon(const SStringW& resId, int cx, int cy) const
{
    SStringW type, name;
    SplitResId(resId, type, name, L"ICON");
    CAutoRefPtr<IBitmap> bmp;
    // An icon drawn at the asked size ("ICON_LOGO@32") beats a scaled one.
    if (cx > 0 && cx == cy) {
        // For example, "LOGO" at 32 x 32 tries "LOGO@32" first; sizes that aren't square go
        // straight to the plain name.
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L"@%d", cx);
        bmp.Attach(m_resMgr.LoadImage(type.c_str(), (name + suffix).c_str()));
    }
    if (!bmp) bmp.Attach(m_resMgr.LoadImage(type, name));
    if (!bmp) return nullptr;
    // Each missing side is filled in separately, without keeping the aspect: asking for 32 x 0
    // from a 48 x 48 picture gives 32 x 48.
    if (cx <= 0) cx = static_cast<int>(bmp->Width());
    if (cy <= 0) cy = static_cast<int>(bmp->Height());
    if (cx == static_cast<int>(bmp->Width()) && cy == static_cast<int>(bmp->Height()))
        return CreateIconFromPixels(cx, cy, bmp->GetPixelBits());
    // Any other size is stretched into a render target, then copied to a bitmap whose pixels can
    // be read.
    CAutoRefPtr<IRenderTarget> rt;
    if (!m_renderFactory->CreateRenderTarget(&rt, cx, cy)) return nullptr;
    rt->BeginDraw();
    const RECT dst{0, 0, cx, cy};
    rt->DrawBitmapEx(&dst, bmp, nullptr, MAKELONG(EM_STRETCH, kHigh_FilterLevel), 255);
    rt->EndDraw();
    CAutoRefPtr<IBitmap> scaled;
    if (!m_renderFactory->CreateBitmap(&scaled)) return nullptr;
    // Read the target's pixels through a bitmap drawn from it.
    if (!scaled->Init(cx, cy, nullptr)) return nullptr;
    CAutoRefPtr<IRenderTarget> copy;
    if (!m_renderFactory->CreateRenderTargetOnSurface(&copy, scaled->GetSurface())) return nullptr;
    copy->BeginDraw();
    copy->AlphaBlend(&dst, rt, &dst, 255);
    copy->EndDraw();
    return CreateIconFromPixels(cx, cy, scaled->GetPixelBits());
}

int SApplication::Run(HWND hMainWnd)
{
    // Stored before the loop starts, so GetMainWnd answers correctly while messages are handled.
    m_mainWnd = hMainWnd;
    return m_msgLoop.Run();
}

}  // namespace SOUI
