#pragma once
// Loading the user interface's resources at start-up. Everything lies in the
// executable's embedded resources; InstallUiResources performs, once on the UI thread
// after the own controls are registered:
//   the toolkit's system resources (XML:SYS_XML_SKIN, SYS_XML_EDITMENU, SYS_XML_MSGBOX);
//   the main provider with the named-ID table, added as "uidef:xml_init" (default font,
//   values:string/color/skin/style and default attributes by tag);
//   the global skins, styles, colours and theme styles through ThemeLoader;
//   the title from "@string/title".
// Shutdown releases the ThemeLoader first (UiResources' destructor does it in order).
#include <memory>

#include "core/SApplication.h"

// Installs one kind of global resource from a resource of the module.
class SSouiResourceLoader {
public:
    enum Kind { Style = 0, ThemeStyle = 1, Skin = 2, Color = 3, String = 4 };
    explicit SSouiResourceLoader(int kind) : m_kind(kind) {}
    ~SSouiResourceLoader();
    SSouiResourceLoader(const SSouiResourceLoader&) = delete;
    SSouiResourceLoader& operator=(const SSouiResourceLoader&) = delete;

    // "TYPE:name" of an XML resource; false for a name without ':' or a missing resource.
    bool Load(HINSTANCE module, const SOUI::SStringW& resName);
    int Kind() const { return m_kind; }
    SOUI::IResProvider* Provider() const { return m_provider; }

private:
    int m_kind;
    SOUI::CAutoRefPtr<SOUI::IResProvider> m_provider;
};

// The four global loaders: skins, styles, theme styles, colours.
class ThemeLoader {
public:
    explicit ThemeLoader(HINSTANCE module);
    ~ThemeLoader() { Release(); }
    ThemeLoader(const ThemeLoader&) = delete;
    ThemeLoader& operator=(const ThemeLoader&) = delete;
    // Drops the loaders (each takes its provider out of the manager); twice is harmless.
    void Release();
    const std::shared_ptr<SSouiResourceLoader>& Slot(int i) const { return m_slots[i]; }

private:
    std::shared_ptr<SSouiResourceLoader> m_slots[4];  // skin, style, theme style, colour
};

struct UiResources {
    SOUI::CAutoRefPtr<SOUI::IResProvider> mainProvider;
    std::unique_ptr<ThemeLoader> themeLoader;
    SOUI::SStringW title;
    bool systemLoaded = false;
    bool uiDefLoaded = false;
    ~UiResources();
};

// Steps 5 to 8 of start-up; the result keeps what shutdown releases.
std::unique_ptr<UiResources> InstallUiResources(SOUI::SApplication& app, HINSTANCE module);
