#pragma once
// The two dialogs around a batch:
//   SDlgTipInitialize   the import progress popup ("LAYOUT:dlg_tip_initialize"): non-modal,
//                       shows "done/total" and a bar while added files are analysed, keeps
//                       the main window disabled while visible, and asks its finish
//                       callback before it closes
//   SDlgTaskFinished    the summary ("LAYOUT:XML_TIP_TASKFINIESHED"): modal, an icon, a
//                       headline, message lines and up to two buttons; ends with 1 (OK),
//                       2 (cancel) or 8 (close button or Esc)
#include <functional>
#include <string>
#include <vector>

#include "DlgBase.h"

namespace SOUI {
class SProgress;
}

class SDlgTipInitialize : public SDlgBaseWnd {
public:
    explicit SDlgTipInitialize(HWND parent);
    ~SDlgTipInitialize() override;

    void SetTotal(int n) { m_total = n; }
    void SetDone(int n, bool add) { m_done = add ? m_done + n : n; }
    int GetDone() const { return m_done; }
    int GetTotal() const { return m_total; }
    void SetFinishCallback(std::function<bool()> cb) { m_finish = std::move(cb); }
    // Writes "done/total" and the bar (range 0..total once total > 0).
    void Refresh();
    // true: shown without activation, centred on the parent, the parent disabled.
    // false: hidden, the parent enabled again (unless a modal dialog still runs) and
    // made the active window.
    void Show(bool show);
    // Asks the finish callback; hides the popup unless it answers false.
    void OnClose();

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    enum : UINT_PTR { RefreshTimer = 10 };

protected:
    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;

    int m_done = 0;
    int m_total = 0;
    HWND m_parent;
    bool m_holding = false;  // holds the registry's owners while visible
    std::function<bool()> m_finish;
    SOUI::SWindow* m_txtNmb = nullptr;
    SOUI::SProgress* m_progress = nullptr;
};

class SDlgTaskFinished : public SDlgBase {
public:
    SDlgTaskFinished(std::wstring title, std::wstring okText, std::wstring cancelText);

    SDlgTaskFinished& AddText(std::wstring line);
    void SetIconSkin(std::wstring skin) { m_iconSkin = std::move(skin); }
    void SetBigTitle(std::wstring text) { m_bigTitle = std::move(text); }
    void SetTitle(std::wstring title) { m_title = std::move(title); }
    void SetOkText(std::wstring text) { m_okText = std::move(text); }
    void SetCancelText(std::wstring text) { m_cancelText = std::move(text); }
    void SetCentered(bool centred) { m_bCentered = centred; }
    bool IsInitialised() const { return m_initialised != 0; }
    // The button-text variant that sizes the button to its text, or to nothing for none.
    void SetButtonTextSized(SOUI::SWindow* btn, const std::wstring& text);

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;
    // WM_INITDIALOG: the base's handling, the windows found, the content applied; 1.
    LRESULT OnInitDialog(HWND hWnd, WPARAM wParam, LPARAM lParam);
    // WM_DPICHANGED: the base rescales, then the content fits again.
    void OnDpiChanged(HWND hWnd, WPARAM wParam, LPARAM lParam);
    void ApplyContent(bool first);
    // One message line as a new text of wnd_tip; nothing for an empty line. Answers
    // the window made (null when none).
    SOUI::SWindow* AddLine(const std::wstring& line);
    void SetButtonText(SOUI::SWindow* btn, const std::wstring& text);

    std::vector<std::wstring> m_lines;
    bool m_bCentered = false;
    int m_initialised = 0;
    SOUI::SWindow* m_wndTip = nullptr;
    SOUI::SWindow* m_titleName = nullptr;
    SOUI::SWindow* m_imgTip = nullptr;
    SOUI::SWindow* m_btnOk = nullptr;
    SOUI::SWindow* m_btnNo = nullptr;
    SOUI::SWindow* m_btnClose = nullptr;
    std::wstring m_title, m_iconSkin, m_okText, m_cancelText;
    SOUI::SWindow* m_bigTitleWnd = nullptr;
    std::wstring m_bigTitle;
};
