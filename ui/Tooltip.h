#pragma once
// The system's tooltips. Every window of the system installs an SMgrTooltip as its
// host's tooltip and as a message filter of the loop (the dialog bases do it on
// WM_CREATE). The manager owns one STooltipCmn: a small layout window
// ("LAYOUTGLOBAL:dlg_tooltip") that shows the tip 300 ms after the pointer rests on a
// control, 24 pixels below the pointer, kept on the monitor, with "\n" (a backslash and
// an n) breaking lines, and hides it after 5 s, on a click or when the pointer leaves
// the control. The tip's window is made when the first tip is given to it: most windows
// never show one, and each window made costs the program's start.
#include <map>
#include <string>

#include "DlgBase.h"
#include "host/SToolTip.h"

class STooltipCmn : public SOUI::IToolTip, public SDlgBaseWnd {
public:
    // owner: the host whose messages the tip follows (null: every message).
    explicit STooltipCmn(HWND owner = nullptr);

    // IMessageFilter: relays the owner's messages to itself; never consumes one.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // IToolTip
    void UpdateTip(const SOUI::TIPID& id, SOUI::CRect rc, LPCWSTR text, int scale) override;
    void ClearTip() override;
    void RelayEvent(const MSG* pMsg) override;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    void OnFinalMessage(HWND hWnd) override;

    const std::wstring& GetTipText() const { return m_text; }
    UINT ShowDelay() const { return m_showDelay; }
    UINT HideDelay() const { return m_hideDelay; }

    enum : UINT_PTR { TimerShow = 1, TimerHide = 2 };

private:
    // Makes the hidden window once; false when it cannot be made.
    bool MakeWindow();
    void ShowTip();
    void HideTip();

    UINT m_showDelay = 300;
    UINT m_hideDelay = 5000;
    std::wstring m_text;
    SOUI::CRect m_rcHot;
    SOUI::TIPID m_id{0, 0};
    SOUI::SWindow* m_txtTip = nullptr;
    HWND m_owner;
};

class SMgrTooltip : public SOUI::IToolTip {
public:
    // Creates the key-0 tooltip (its window comes with its first tip).
    explicit SMgrTooltip(HWND owner = nullptr);
    ~SMgrTooltip() override;
    SMgrTooltip(const SMgrTooltip&) = delete;
    SMgrTooltip& operator=(const SMgrTooltip&) = delete;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    void UpdateTip(const SOUI::TIPID& id, SOUI::CRect rc, LPCWSTR text, int scale) override;
    void ClearTip() override;
    void RelayEvent(const MSG* pMsg) override;

    // Replaces the tooltip of a key; answers the old one (the caller owns it then).
    SOUI::IToolTip* Replace(DWORD key, SOUI::IToolTip* tip);
    void Erase(DWORD key);
    // The key-0 tooltip (for tests).
    STooltipCmn* Common() const { return m_common; }

private:
    std::map<DWORD, SOUI::IToolTip*> m_tips;  // owned
    STooltipCmn* m_common = nullptr;          // the key-0 entry; deletes itself with its window
};
