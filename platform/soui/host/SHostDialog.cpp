/*
 * Runs a host window as a modal dialog on a nested message loop. EndDialog stores the result and
 * raises m_bExitModal, the flag the loop watches; DoModal then restores the owner, destroys the
 * window and returns the result.
 */
#include "host/SHostDialog.h"

#include "core/SApplication.h"

namespace SOUI {

INT_PTR SHostDialog::DoModal(HWND hParent)
{
    if (m_bRunning) return -1;
    if (!hParent) hParent = ::GetActiveWindow();
    if (hParent == ::GetDesktopWindow()) hParent = nullptr;
    bool disabledParent = false;
    if (hParent && ::IsWindowEnabled(hParent)) {
        ::EnableWindow(hParent, FALSE);
        // Remembered so that an owner already disabled, for instance by an outer dialog, is not
        // enabled at the end.
        disabledParent = true;
    }
    // Reset before CreateEx, because an EndDialog call during creation must not be overwritten.
    m_bExitModal = false;
    m_nRetCode = IDCANCEL;
    if (!CreateEx(hParent, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) {
        if (disabledParent) ::EnableWindow(hParent, TRUE);
        return -1;
    }
    m_bRunning = true;
    // WM_INITDIALOG may already have ended the dialog.
    if (!m_bExitModal) {
        CenterWindow(hParent);
        ShowWindow(SW_SHOWNORMAL);
        GetMsgLoop()->Run(&m_bExitModal);
    }
    m_bRunning = false;
    // The owner is enabled before the dialog is destroyed, so it can take the activation.
    if (disabledParent && ::IsWindow(hParent)) ::EnableWindow(hParent, TRUE);
    if (hParent && ::IsWindow(hParent)) ::SetActiveWindow(hParent);
    if (IsWindow()) DestroyWindow();
    return m_nRetCode;
}

void SHostDialog::EndDialog(INT_PTR code)
{
    // The first end code wins; later calls change nothing.
    if (m_bExitModal) return;
    m_nRetCode = code;
    m_bExitModal = true;
    // Hidden at once; the loop that runs it returns when it next looks at its flag.
    if (IsWindow()) {
        ShowWindow(SW_HIDE);
        PostMessage(WM_NULL);
    }
}

BOOL SHostDialog::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD dwMsgMapID)
{
    if (dwMsgMapID == 0 && uMsg == WM_CLOSE) {
        OnClose();
        lResult = 0;
        return TRUE;
    }
    return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

BOOL SHostDialog::OnFireEvent(EventArgs& evt)
{
    // The dialog's own map goes first and can keep OK or cancel from ending it.
    if (_HandleEvent(&evt)) return TRUE;
    if (evt.GetID() == EVT_CMD && (evt.idFrom == IDOK || evt.idFrom == IDCANCEL || evt.idFrom == IDCLOSE_DLG)) {
        EndDialog(evt.idFrom);
        return TRUE;
    }
    return FALSE;
}

}  // namespace SOUI
