/*
 * Drives a non-modal progress popup and a modal summary dialog. The popup's setters only store
 * counters, and a 100 ms timer copies them to the controls while it is visible; showing it takes a
 * hold on the modal registry that hiding or destruction gives back. The summary collects its texts
 * beforehand and applies them once during WM_INITDIALOG, while a DPI change only fits the layout
 * again. Both dialogs treat their own messages first, then pass the rest to the base class and
 * finally to notification reflection.
 */
#include "ProgressDialogs.h"

#include <cwchar>

#include "DlgTipChina.h"
#include "ModalDialogRegistry.h"
#include "NameTables.h"
#include "controls/SButton.h"
#include "controls/SProgress.h"
#include "controls/SStatic.h"
#include "core/SApplication.h"
#include "host/SEventMap.h"

using namespace SOUI;

// ---- SDlgTipInitialize ----------------------------------------------------------------------------
SDlgTipInitialize::SDlgTipInitialize(HWND parent)
    : SDlgBaseWnd(ResourceNameTable.LAYOUT.dlg_tip_initialize), m_parent(parent)
{
}

// Covers a popup destroyed while still shown: a hold left behind would keep HoldCount above zero,
// and a later popup's Show(false) would then not enable its parent.
SDlgTipInitialize::~SDlgTipInitialize()
{
    if (m_holding) ModalDialogRegistry::Instance().ReleaseOwners();
}

void SDlgTipInitialize::Refresh()
{
    // The control pointers are null until WM_INITDIALOG. Counters set earlier are not lost, since
    // the refresh made there shows them.
    if (!m_txtNmb || !m_progress || !IsWindow()) return;
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%d/%d", m_done, m_total);
    m_txtNmb->SetWindowText(buf);
    // With no total yet the text reads "0/0" and the bar is left alone, which avoids an empty
    // range. With 3 of 12 done the range is 0..12 and the value 3.
    if (m_total > 0) {
        m_progress->SetRange(0, m_total);
        m_progress->SetValue(m_done);
    }
}

void SDlgTipInitialize::Show(bool show)
{
    ModalDialogRegistry& registry = ModalDialogRegistry::Instance();
    if (show) {
        ShowWindow(SW_SHOWNOACTIVATE);
        // Above the main window, as an owned popup belongs, without taking the activation.
        SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        CenterWindow(m_parent);
        ::EnableWindow(m_parent, FALSE);
        // A modal dialog that ends meanwhile must not enable the main window under us.
        if (!m_holding) registry.HoldOwners();
        // A repeated Show(true) takes no second hold, so a single Show(false) or the destructor
        // balances it.
        m_holding = true;
        return;
    }
    ShowWindow(SW_HIDE);
    // Must come before the HoldCount test below, or the popup's own hold would keep the main
    // window disabled.
    if (m_holding) registry.ReleaseOwners();
    m_holding = false;
    // A modal dialog that runs meanwhile keeps the main window disabled: the registry
    // enables it when the last one ends.
    if (registry.IsEmpty() && registry.HoldCount() == 0) {
        ::EnableWindow(m_parent, TRUE);
        ::SetActiveWindow(m_parent);
        ::SetForegroundWindow(m_parent);
    }
}

// Without a callback, closing is allowed. The window is hidden and not destroyed, so its timer
// keeps running and it can be shown again.
void SDlgTipInitialize::OnClose()
{
    if (!m_finish || m_finish()) Show(false);
}

BOOL SDlgTipInitialize::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                             DWORD dwMsgMapID)
{
    if (dwMsgMapID != 0) return FALSE;
    switch (uMsg) {
    case WM_INITDIALOG:
        m_progress = FindChildByName2<SProgress>(ControlNames.pgrs_process);
        m_txtNmb = FindChildByName(ControlNames.txt_nmb);
        // The first refresh follows at once so that the controls do not wait 100 ms for their
        // first values.
        SetTimer(RefreshTimer, 100);
        Refresh();
        break;
    case WM_TIMER:
        if (wParam == RefreshTimer) {
            // While hidden the tick is still consumed, but the controls are not touched.
            if (IsWindowVisible()) Refresh();
            lResult = 0;
            return TRUE;
        }
        break;
    case WM_CLOSE:
        // The message counts as handled even when the callback refuses, so default processing
        // cannot destroy the window.
        OnClose();
        lResult = 0;
        return TRUE;
    default:
        break;
    }
    if (SDlgBaseWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;
    return DlgBaseDetail::ReflectNotifications(this, uMsg, wParam, lParam, lResult);
}

// Both buttons take the same path as WM_CLOSE, so neither can bypass the finish callback.
BOOL SDlgTipInitialize::_HandleEvent(EventArgs* pEvt)
{
    if (pEvt->GetID() != EVT_CMD) return FALSE;
    if (pEvt->nameFrom == SStringW(ControlNames.btn_close) || pEvt->nameFrom == SStringW(ControlNames.btn_no)) {
        OnClose();
        return TRUE;
    }
    return FALSE;
}

// ---- SDlgTaskFinished -----------------------------------------------------------------------------
SDlgTaskFinished::SDlgTaskFinished(std::wstring title, std::wstring okText, std::wstring cancelText)
    : SDlgBase(ResourceNameTable.LAYOUT.XML_TIP_TASKFINIESHED),
      m_title(std::move(title)),
      m_okText(std::move(okText)),
      m_cancelText(std::move(cancelText))
{
}

// Returns the dialog so that calls can be chained. Lines are read once, during WM_INITDIALOG; a
// line added later does not appear.
SDlgTaskFinished& SDlgTaskFinished::AddText(std::wstring line)
{
    m_lines.push_back(std::move(line));
    return *this;
}

void SDlgTaskFinished::SetButtonText(SWindow* btn, const std::wstring& text)
{
    if (!btn) return;
    const SStringW t = SApplication::getSingleton().tr(SStringW(text.c_str()), L"text");
    btn->SetWindowText(t.c_str());
    btn->SetToolTipText(t.c_str());
    // The length is that of the text before translation: "OK" keeps the layout's padding, while
    // "Retry" with 5 characters gets this one.
    if (text.size() > 3) btn->SetAttribute(L"padding", L"10,8,10,8", FALSE);
    btn->RequestRelayout();
    // An empty text hides the button, which is how the summary gets by with one button or none.
    btn->SetVisible(!text.empty(), TRUE);
}

void SDlgTaskFinished::SetButtonTextSized(SWindow* btn, const std::wstring& text)
{
    DlgFitDetail::SetSizedButtonCaption(btn, text);
}

SWindow* SDlgTaskFinished::AddLine(const std::wstring& line)
{
    if (line.empty() || !m_wndTip) return nullptr;
    // The XML is fixed and the text is set afterwards, so characters such as '<' in a message are
    // not parsed as markup.
    SWindow* wnd = m_wndTip->CreateChildrenFromXml(L"<edit class=\"cls_tip_txt\"/>");
    if (wnd) wnd->SetWindowText(SApplication::getSingleton().tr(SStringW(line.c_str()), L"text").c_str());
    return wnd;
}

// The flag separates filling from fitting. Texts, icon and lines are set on the first pass only,
// because AddLine creates a new child each time and a second pass would duplicate the message. The
// fitting below runs on both passes.
void SDlgTaskFinished::ApplyContent(bool first)
{
    if (first) {
        SApplication& app = SApplication::getSingleton();
        if (m_titleName) m_titleName->SetWindowText(app.tr(SStringW(m_title.c_str()), L"text").c_str());
        if (m_imgTip) m_imgTip->SetAttribute(L"skin", m_iconSkin.c_str(), FALSE);
        if (m_bCentered && m_wndTip) m_wndTip->SetAttribute(L"gravity", L"center", FALSE);
        if (!m_bigTitle.empty() && m_bigTitleWnd)
            m_bigTitleWnd->SetWindowText(app.tr(SStringW(m_bigTitle.c_str()), L"text").c_str());
        for (const std::wstring& line : m_lines) AddLine(line);
        SetButtonText(m_btnOk, m_okText);
        SetButtonText(m_btnNo, m_cancelText);
    }
    DlgFitDetail::FitDialog(this, 320, 204);
    if (m_bCentered) {
        if (SWindow* content = FindChildByName(ControlNames.wnd_content)) content->SetAttribute(L"size", L"-2,-1", FALSE);
        if (m_wndTip) m_wndTip->SetAttribute(L"size", L"-2,-1", FALSE);
    }
}

BOOL SDlgTaskFinished::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                            DWORD dwMsgMapID)
{
    if (dwMsgMapID != 0) return FALSE;
    if (uMsg == WM_INITDIALOG) {
        // OnInitDialog calls the base itself, so returning here keeps the base from handling the
        // message twice.
        lResult = OnInitDialog(hWnd, wParam, lParam);
        return TRUE;
    }
    if (uMsg == WM_DPICHANGED) {
        OnDpiChanged(hWnd, wParam, lParam);
        lResult = 0;
        return TRUE;
    }
    if (SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;
    return DlgBaseDetail::ReflectNotifications(this, uMsg, wParam, lParam, lResult);
}

LRESULT SDlgTaskFinished::OnInitDialog(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    // The base first: its mask-follow timer and tooltips.
    LRESULT base = 0;
    SDlgBase::ProcessWindowMessage(hWnd, WM_INITDIALOG, wParam, lParam, base, 0);
    // Looked up before ApplyContent, which works through these pointers and skips the controls
    // that were not found.
    m_wndTip = FindChildByName(ControlNames.wnd_tip);
    m_titleName = FindChildByName(ControlNames.title_name);
    m_btnOk = FindChildByName2<SButton>(ControlNames.btn_ok);
    m_btnNo = FindChildByName2<SButton>(ControlNames.btn_no);
    m_btnClose = FindChildByName2<SButton>(ControlNames.btn_close);
    m_imgTip = FindChildByName2<SImageWnd>(ControlNames.img_tip);
    m_bigTitleWnd = FindChildByName(ControlNames.edit_big_title);
    ApplyContent(true);
    // Set only after the content is in place, so IsInitialised() answering true means the texts
    // have been applied.
    m_initialised = 1;
    SetWindowText(SApplication::getSingleton().tr(SStringW(m_title.c_str()), L"text").c_str());
    return 1;
}

void SDlgTaskFinished::OnDpiChanged(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    // The base rescales the window first; the content then fits the new scale.
    LRESULT base = 0;
    SDlgBase::ProcessWindowMessage(hWnd, WM_DPICHANGED, wParam, lParam, base, 0);
    ApplyContent(false);
}

// Only commands from the three named buttons are consumed, each ending the dialog with its own
// code; other events answer FALSE.
BOOL SDlgTaskFinished::_HandleEvent(EventArgs* pEvt)
{
    if (pEvt->GetID() == EVT_CMD) {
        if (pEvt->nameFrom == SStringW(ControlNames.btn_close)) {
            EndDialog(kDlgEndClose);
            return TRUE;
        }
        if (pEvt->nameFrom == SStringW(ControlNames.btn_no)) {
            EndDialog(kDlgEndCancel);
            return TRUE;
        }
        if (pEvt->nameFrom == SStringW(ControlNames.btn_ok)) {
            EndDialog(kDlgEndOk);
            return TRUE;
        }
    }
    return FALSE;
}
