#pragma once
// The main window's two bars:
//   SPartCaption  title, menu (tutorial, update check, feedback) and window buttons;
//                 registers the main window as the owner of modal dialogs, starts the
//                 product module and runs the silent update check it asks for (1154)
//   SPartBottom   links to the product and support pages, the update button (only when
//                 a newer version exists), the version label and the advertisement view,
//                 which it hosts for the advertisement bridge; without the web-view
//                 runtime, the advertisement module or the network the view stays hidden
// Pages come from the product module's configuration; a page address that is not
// http(s) is never opened, the built-in page is used instead.
#include <string>

#include "AdvertiseUI.h"
#include "PartWindow.h"

inline constexpr UINT StartupUpdateCheckMessage = 1154;
inline constexpr WORD UpdateCommandId = 4;

class SPartCaption : public ISCtrlPartHandler {
public:
    SPartCaption(SDlgBaseWnd* hostView, SCtrlPart* partWnd);
    ~SPartCaption() override = default;

    void OnInit(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(WORD code, WORD id, LPARAM lParam) override { OnMenuCommand(code, id, lParam); }
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCopyData(WPARAM, LPARAM) override {}
    virtual bool ShowMenu(SOUI::EventArgs* evt);

    void OnMenuCommand(WORD code, WORD id, LPARAM lParam);
    void OpenTutorialPage();
    void OpenCommunityPage();
    void CheckForUpdatesManual();
    void OnStartupUpdateCheck();
    bool UpdaterStarted() const { return m_updaterStarted != 0; }

private:
    SOUI::SWindow* m_title = nullptr;
    SOUI::SWindow* m_menuButton = nullptr;
    std::wstring m_menuName = L"SMENUEX:menu";
    uint8_t m_updaterStarted = 0;
};

class SPartBottom : public ISCtrlPartHandler, public IBLLAdvertiseUI {
public:
    SPartBottom(SDlgBaseWnd* hostView, SCtrlPart* partWnd);
    ~SPartBottom() override = default;

    void OnInit(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(WORD, WORD, LPARAM) override {}
    LRESULT OnUserMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnCopyData(WPARAM, LPARAM) override {}
    // IBLLAdvertiseUI
    void SyncUserId(CBLLAdvertiseUI* bridge) override;

    SOUI::SWkeWebkit* AdView() const { return m_adView; }
    CBLLAdvertiseUI& Bridge() { return m_bridge; }

private:
    void SetUpAdView();

    SOUI::SWkeWebkit* m_adView = nullptr;
    CBLLAdvertiseUI m_bridge;
    SOUI::SWindow* m_web = nullptr;
    SOUI::SWindow* m_customer = nullptr;
    SOUI::SWindow* m_update = nullptr;
    SOUI::SWindow* m_version = nullptr;
};

// The program's version as shown and in the product module's form.
inline constexpr const wchar_t* ProgramVersionText = L"3.0.6";
inline constexpr const wchar_t* ProgramVersionCode = L"306";

// Opens url when it is an http(s) address, else fallback. true when the opener started.
bool OpenWebPage(HWND owner, const std::wstring& url, const std::wstring& fallback);
// The product page (the module's, else the built-in one).
bool OpenProductPage(HWND owner);
