#pragma once
// The application object: the render factory, the object factories, the resource
// providers with the UI definition, fonts, the translator, the message loop and the
// tooltip factory. One exists at a time, on the UI thread.
//
// Start-up in the usual order:
//     SApplication app(renderFactory, hInst, L"MainCls");   // registers the built-ins
//     app.RegisterWindowClass<MyCtrl>();                    // own controls; first wins
//     CAutoRefPtr<IResProvider> res; res.Attach(new SResProviderPE(renderFactory));
//     res->Init((WPARAM)hInst, 0);
//     app.LoadSystemNamedResource(res);                     // XML:SYS_XML_SKIN...
//     app.InitXmlNamedID(rows, count, TRUE);
//     app.AddResProvider(res, L"uidef:xml_init");           // loads the UI definition
#include <memory>

#include <pugixml.hpp>

#include "core/SFontPool.h"
#include "core/SPendingImage.h"
#include "core/SMsgLoop.h"
#include "core/SNamedValue.h"
#include "core/SObjectFactory.h"
#include "core/SResProvider.h"
#include "core/SSkin.h"
#include "core/SStylePool.h"
#include "core/STranslator.h"
#include "soui/render/RenderApi.h"

namespace SOUI {

class SWindow;
struct IToolTipFactory;
class SObjectFactoryMgr;

// Registers the toolkit's own objects with a new application.
struct ISystemObjectRegister {
    virtual ~ISystemObjectRegister() = default;
    virtual void RegisterWindows(SObjectFactoryMgr* mgr) const {}
    virtual void RegisterSkins(SObjectFactoryMgr* mgr) const {}
    virtual void RegisterLayouts(SObjectFactoryMgr* mgr) const {}
    virtual void RegisterInterpolator(SObjectFactoryMgr* mgr) const {}
};
// The built-in windows (window, div, text, img, imgbtn, button, caption, icon, link,
// progress, sliderbar and the containers), skins and layouts ("soui", "vbox", "hbox",
// "linear"). Defined with the controls, the top layer, which sees them all.
class SObjectDefaultRegister : public ISystemObjectRegister {
public:
    void RegisterWindows(SObjectFactoryMgr* mgr) const override;
    void RegisterSkins(SObjectFactoryMgr* mgr) const override;
    void RegisterLayouts(SObjectFactoryMgr* mgr) const override;
};

class SApplication {
public:
    SApplication(IRenderFactory* renderFactory, HINSTANCE module, LPCWSTR hostClassName = L"SOUIHOST",
                 const ISystemObjectRegister& sysObjRegister = SObjectDefaultRegister());
    ~SApplication();
    SApplication(const SApplication&) = delete;
    SApplication& operator=(const SApplication&) = delete;

    static SApplication* getSingletonPtr();
    static SApplication& getSingleton() { return *getSingletonPtr(); }

    IRenderFactory* GetRenderFactory() const { return m_renderFactory; }
    // A 1 x 1 target for measuring texts, made on first use; null without a factory.
    // It lives as long as the application, so it goes before the render component
    // that made it is unloaded.
    IRenderTarget* GetMeasureTarget();
    HINSTANCE GetModule() const { return m_module; }
    LPCWSTR GetHostClassName() const { return m_hostClass.c_str(); }

    // ---- objects -----------------------------------------------------------------------
    SObjectFactoryMgr& GetFactoryMgr() { return m_factories; }
    template <class T>
    bool RegisterWindowClass(bool replace = false) { return m_factories.TplRegisterFactory<T>(replace); }
    template <class T>
    bool RegisterSkinClass(bool replace = false) { return m_factories.TplRegisterFactory<T>(replace); }
    SObject* CreateObject(const SObjectInfo& info) const { return m_factories.CreateObject(info); }
    // A window by tag, null for an unknown tag. A template only so that this layer,
    // below the windows, needs no more than their name: W is SWindow for every caller.
    template <class W = SWindow>
    W* CreateWindowByName(LPCWSTR tag) const
    {
        SObject* obj = m_factories.CreateObject(SObjectInfo{tag, Window});
        W* wnd = dynamic_cast<W*>(obj);
        if (!wnd) delete obj;
        return wnd;
    }
    ISkinObj* CreateSkinByName(LPCWSTR tag) const;      // one reference to the caller

    // ---- resources -----------------------------------------------------------------------
    SResProviderMgr& GetResProviderMgr() { return m_resMgr; }
    // Adds a provider; with a UI-definition name ("uidef:xml_init") the definition is
    // then loaded from the providers (default font, named strings, colours, skins,
    // styles and default attributes by tag).
    void AddResProvider(IResProvider* provider, LPCWSTR uidef = L"uidef:xml_init");
    void RemoveResProvider(IResProvider* provider) { m_resMgr.RemoveResProvider(provider); }
    BOOL LoadUiDef(const SStringW& resId);
    // The system resources: "XML:SYS_XML_SKIN" (skins into the built-in pool),
    // "XML:SYS_XML_EDITMENU" and "XML:SYS_XML_MSGBOX", read from that provider alone.
    BOOL LoadSystemNamedResource(IResProvider* provider);
    pugi::xml_node GetEditMenuTemplate() const { return m_editMenu.first_child(); }
    pugi::xml_node GetMessageBoxTemplate() const { return m_msgBox.first_child(); }

    BOOL LoadXmlDocment(pugi::xml_document& doc, const SStringW& resId) const { return m_resMgr.LoadXml(doc, resId); }
    BOOL LoadXmlDocment(pugi::xml_document& doc, LPCWSTR type, LPCWSTR name) const { return m_resMgr.LoadXml(doc, type, name); }
    // "TYPE:name" picture (one reference to the caller), null when missing.
    IBitmap* LoadImage(const SStringW& resId) const { return m_resMgr.LoadImage(resId); }
    // The same picture, decoded on its first use when its provider allows it (else
    // decoded now); null when the resource is missing. See SPendingImage.h.
    std::shared_ptr<SPendingImage> LoadImageOnUse(const SStringW& resId);
    // An icon resource ("ICON:name" or a bare name of type ICON) at cx x cy pixels
    // (0: its own size; a picture drawn at that size, "NAME@cx", is taken first); null
    // when missing. Free it with DestroyIcon.
    HICON LoadIcon(const SStringW& resId, int cx = 0, int cy = 0) const;
    void InitXmlNamedID(const SNamedID::NAMEDVALUE* rows, int count, BOOL bSorted)
    {
        SNamedID::Global().Init(rows, count, bSorted);
    }

    // ---- fonts and text ------------------------------------------------------------------
    SFontPool& GetFontPool() { return m_fonts; }
    IFont* GetFont(const SStringW& desc, int scale) { return m_fonts.GetFont(desc, scale); }
    // The translator: until a language table is installed texts come back as written.
    STranslatorMgr& GetTranslator() { return m_translator; }
    SStringW tr(const SStringW& text, const SStringW& context) const { return m_translator.tr(text, context); }

    // ---- loop and hosts ------------------------------------------------------------------
    SMessageLoop* GetMsgLoop() { return &m_msgLoop; }
    int Run(HWND hMainWnd);
    HWND GetMainWnd() const { return m_mainWnd; }
    void SetMainWnd(HWND hwnd) { m_mainWnd = hwnd; }
    IToolTipFactory* GetToolTipFactory() const;
    void SetToolTipFactory(IToolTipFactory* factory) { m_tipFactory = factory; }

private:
    CAutoRefPtr<IRenderFactory> m_renderFactory;
    HINSTANCE m_module;
    SStringW m_hostClass;
    SObjectFactoryMgr m_factories;
    SResProviderMgr m_resMgr;
    SFontPool m_fonts;
    STranslatorMgr m_translator;
    SMessageLoop m_msgLoop;
    pugi::xml_document m_editMenu, m_msgBox;
    HWND m_mainWnd = nullptr;
    IToolTipFactory* m_tipFactory = nullptr;
    CAutoRefPtr<IRenderTarget> m_measureTarget;
};

}  // namespace SOUI
