#pragma once
// SHostDialog: a host window run modally. DoModal creates the window (its owner
// disabled), centres it over the owner and runs a nested message loop until EndDialog;
// it answers the end code. A command event from a control with ID 1 (OK), 2 (cancel) or
// 8 (close) that the dialog's own event map leaves alone ends the dialog with that ID,
// and WM_CLOSE ends it with 8. Dialogs nest: ending one that is not the innermost
// returns from its DoModal once the loops above it have returned.
#include "host/SHostWnd.h"
#include "win32/MessageBox.h"

namespace SOUI {

inline constexpr int IDCLOSE_DLG = 8;

class SHostDialog : public SHostWnd {
public:
    explicit SHostDialog(LPCWSTR layoutName = nullptr) : SHostWnd(layoutName) {}
    ~SHostDialog() override = default;

    virtual INT_PTR DoModal(HWND hParent = nullptr);
    virtual void EndDialog(INT_PTR code);
    bool IsModalRunning() const { return m_bRunning; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    BOOL OnFireEvent(EventArgs& evt) override;

protected:
    void OnClose() { EndDialog(IDCLOSE_DLG); }

    volatile bool m_bExitModal = false;
    bool m_bRunning = false;
    INT_PTR m_nRetCode = IDCANCEL;
};

}  // namespace SOUI
