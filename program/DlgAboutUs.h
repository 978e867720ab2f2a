#pragma once
// The about dialog ("LAYOUTGLOBAL:XML_ABOUTUS"): the program's version, the product page
// as a link, a link to the support page and a notice line. The program itself never
// opens it (the developer gallery and the tests do). It ends with 8: its close button,
// its OK button, Esc and the window's close alike. UI thread only.
#include "DlgBase.h"

class SDlgAboutUs : public SDlgBase {
public:
    SDlgAboutUs();

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    // WM_INITDIALOG: the version, the website link (text and address) and the notice
    // line; the message then goes on to the base.
    void OnInitDialog();
    // btn_close ends the dialog with 8; customer opens the maker's support page; other
    // events go to the dialog's default handling.
    BOOL HandleEvent(SOUI::EventArgs* pEvt);
    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override { return HandleEvent(pEvt); }
};

// The notice line of the about dialog.
inline constexpr const wchar_t* AboutNoticeLine = L"Copyright © 2026 Orvelle Software. 保留所有权利。";
