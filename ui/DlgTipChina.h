#pragma once
// The system's message box ("LAYOUT:XML_TIP"): a title, an optional icon, lines of text
// and up to two buttons. Callers fill it, run DoModal under
// ModalDialogRegistry::TopModalOwner() and read the end code: 1 OK, 2 cancel, 8 the
// close button or Esc, 100 when closed through the modal registry.
//     SDlgTipChina dlg(L"提示", L"确定", L"");
//     dlg.AddText(L"当前正在处理中！ ").AddText(L"请在处理完成过后再执行此操作。");
//     dlg.DoModal(ModalDialogRegistry::Instance().TopModalOwner());
#include <functional>
#include <string>
#include <vector>

#include "DlgBase.h"
#include "host/SEventMap.h"

namespace SOUI {
class SImageWnd;
class SScrollView;
}  // namespace SOUI

class SDlgTipChina : public SDlgBase {
public:
    SDlgTipChina(std::wstring title, std::wstring line1, std::wstring line2, std::wstring iconSkin,
                 std::wstring okText, std::wstring cancelText);
    SDlgTipChina(std::wstring title, std::wstring okText, std::wstring cancelText);
    SDlgTipChina();

    SDlgTipChina& AddText(std::wstring line);
    SDlgTipChina& SetTitle(std::wstring title);
    SDlgTipChina& SetOkText(std::wstring text);
    SDlgTipChina& SetCancelText(std::wstring text);
    SDlgTipChina& SetIconSkin(std::wstring skin);
    // A callback that answers false keeps the dialog open.
    void SetOkCallback(std::function<bool()> cb) { m_okCallback = std::move(cb); }
    void SetCancelCallback(std::function<bool()> cb) { m_cancelCallback = std::move(cb); }
    void SetCentered() { m_bCentered = true; }
    // Makes the cancel button the default one: it holds the focus, so Return and Space
    // press it (a box whose OK button opens a page rather than closing it).
    void SetCancelDefault() { m_cancelDefault = true; }
    // The number of lines shown before the text scrolls; -1 shows every line.
    void SetLineLimit(int limit = 4) { m_lineLimit = limit; }
    int GetLineLimit() const { return m_lineLimit; }
    void ResetWidths()
    {
        m_maxTextWidth = 800;
        m_minWidth = 320;
    }
    bool IsInitialised() const { return m_bInitialised; }
    // Writes the fields into the controls; runs once, at initialisation.
    void ApplyContent();
    void FitWindow();
    void EndWithClose() { EndDialog(kDlgEndClose); }
    // The caption variant that sizes an empty button to nothing instead of hiding it.
    void SetButtonCaptionSized(SOUI::SWindow* btn, const std::wstring& text);

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;
    void SetButtonCaption(SOUI::SWindow* btn, const std::wstring& text);

    std::wstring m_title;
    std::wstring m_iconSkin;
    std::wstring m_okText;
    std::wstring m_cancelText;
    std::vector<std::wstring> m_lines;
    std::function<bool()> m_okCallback;
    std::function<bool()> m_cancelCallback;
    int m_lineLimit = -1;
    int m_maxTextWidth = 800;
    int m_minWidth = 320;
    int m_minHeight = 204;
    bool m_bCentered = false;
    bool m_cancelDefault = false;
    bool m_bInitialised = false;
    SOUI::SImageWnd* m_imgTip = nullptr;
    SOUI::SScrollView* m_wndTip = nullptr;
    SOUI::SWindow* m_titleName = nullptr;
    SOUI::SWindow* m_btnOk = nullptr;
    SOUI::SWindow* m_btnNo = nullptr;
    SOUI::SWindow* m_btnClose = nullptr;
};

namespace DlgFitDetail {
// Grows a wrap-content dialog to its content and to a minimum size at its scale (plus
// the root's padding), keeping its left and top, then centres it on its parent.
void FitDialog(SOUI::SHostWnd* host, int minWidth, int minHeight);
// Gives a button its caption and tooltip and keeps it shown: an empty caption sizes it to
// nothing ("0,0"), any other sizes it to its text ("-1,-1").
void SetSizedButtonCaption(SOUI::SWindow* btn, const std::wstring& text);
}  // namespace DlgFitDetail
