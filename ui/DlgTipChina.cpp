/*
 * Builds a message box from fields that the caller sets before the window exists, then sizes the
 * window around the result. The constructors and chained setters only store text; WM_INITDIALOG
 * looks up the controls, ApplyContent writes the fields into them and creates one edit per line of
 * text, and FitWindow grows and centres the window. A DPI change repeats just the fitting, after
 * the base class has handled the message. Button presses come back through _HandleEvent, where a
 * callback can refuse to let the dialog end.
 */
#include "DlgTipChina.h"

#include <algorithm>
#include <cwchar>

#include "NameTables.h"
#include "SouiWindowText.h"
#include "SystemUtil.h"
#include "controls/SEdit.h"
#include "controls/SPanel.h"
#include "controls/SStatic.h"
#include "core/SApplication.h"

using namespace SOUI;

namespace DlgFitDetail {

// The window only ever grows here: each step takes the larger of the present size and a wanted
// one. The layout is updated first so that the sizes read afterwards include controls added during
// initialisation.
void FitDialog(SHostWnd* host, int minWidth, int minHeight)
{
    SWindow* root = host->GetRoot();
    const int scale = root->GetScale();
    host->UpdateLayout();
    const CRect pad = root->GetStyle().padding.toPixelRect(scale);
    CRect rc = host->GetWindowRect();
    int width = rc.Width(), height = rc.Height();
    // A host sized to its content follows the content that initialisation added.
    const SHostWndAttr& attr = host->GetHostAttr();
    // Width and height are judged separately, so a side with a specified size ignores the content
    // and is raised only by the minimum below.
    if (!attr.width.isSpecifiedSize() || !attr.height.isSpecifiedSize()) {
        const CSize want = root->GetDesiredSize(-1, -1);
        if (!attr.width.isSpecifiedSize()) width = std::max<int>(width, want.cx);
        if (!attr.height.isSpecifiedSize()) height = std::max<int>(height, want.cy);
    }
    width = std::max(width, ScaleByPercent(minWidth, scale) + pad.left + pad.right);
    height = std::max(height, ScaleByPercent(minHeight, scale) + pad.top + pad.bottom);
    if (width != rc.Width() || height != rc.Height()) ::MoveWindow(host->m_hWnd, rc.left, rc.top, width, height, TRUE);
    HWND parent = ::GetWindow(host->m_hWnd, GW_OWNER);
    // Centring comes after the resize because the position depends on the final size, and it runs
    // even when the size did not change.
    host->CenterWindow(parent);
}

// The caption shown is the translated text, while the choice of size looks at the untranslated
// one. A null button is ignored, so callers can pass a failed lookup.
void SetSizedButtonCaption(SWindow* btn, const std::wstring& text)
{
    if (!btn) return;
    const SStringW t = SApplication::getSingleton().tr(SStringW(text.c_str()), L"text");
    btn->SetWindowText(t.c_str());
    btn->SetToolTipText(t.c_str());
    btn->SetAttribute(L"size", text.empty() ? L"0,0" : L"-1,-1", FALSE);
    btn->RequestRelayout();
}

}  // namespace DlgFitDetail

// An empty line1 or line2 is stored as well; ApplyContent creates no control for it.
SDlgTipChina::SDlgTipChina(std::wstring title, std::wstring line1, std::wstring line2, std::wstring iconSkin,
                           std::wstring okText, std::wstring cancelText)
    : SDlgBase(ResourceNameTable.LAYOUT.XML_TIP),
      m_title(std::move(title)),
      m_iconSkin(std::move(iconSkin)),
      m_okText(std::move(okText)),
      m_cancelText(std::move(cancelText)),
      m_lines{std::move(line1), std::move(line2)}
{
}

SDlgTipChina::SDlgTipChina(std::wstring title, std::wstring okText, std::wstring cancelText)
    : SDlgBase(ResourceNameTable.LAYOUT.XML_TIP),
      m_title(std::move(title)),
      m_okText(std::move(okText)),
      m_cancelText(std::move(cancelText))
{
}

SDlgTipChina::SDlgTipChina() : SDlgBase(ResourceNameTable.LAYOUT.XML_TIP) {}

// Like the other chained setters, it changes only the stored field. ApplyContent reads the fields
// once, at initialisation, so calls made after that do not reach the controls.
SDlgTipChina& SDlgTipChina::AddText(std::wstring line)
{
    m_lines.push_back(std::move(line));
    return *this;
}

SDlgTipChina& SDlgTipChina::SetTitle(std::wstring title)
{
    m_title = std::move(title);
    return *this;
}

SDlgTipChina& SDlgTipChina::SetOkText(std::wstring text)
{
    m_okText = std::move(text);
    return *this;
}

SDlgTipChina& SDlgTipChina::SetCancelText(std::wstring text)
{
    m_cancelText = std::move(text);
    return *this;
}

SDlgTipChina& SDlgTipChina::SetIconSkin(std::wstring skin)
{
    m_iconSkin = std::move(skin);
    return *this;
}

// An empty text hides the button, which the cancel-default check in ProcessWindowMessage relies on
// to leave a missing cancel button without focus.
void SDlgTipChina::SetButtonCaption(SWindow* btn, const std::wstring& text)
{
    if (!btn) return;
    const SStringW t = SApplication::getSingleton().tr(SStringW(text.c_str()), L"text");
    btn->SetWindowText(t.c_str());
    btn->SetToolTipText(t.c_str());
    btn->RequestRelayout();
    btn->SetVisible(!text.empty(), TRUE);
}

void SDlgTipChina::SetButtonCaptionSized(SWindow* btn, const std::wstring& text)
{
    DlgFitDetail::SetSizedButtonCaption(btn, text);
}

// Works in two passes: the loop creates and measures an edit for each line, then the text box is
// sized from the largest measurements. The control pointers must have been looked up before; a
// null one skips its part, and without m_wndTip the method returns before the button captions are
// set.
void SDlgTipChina::ApplyContent()
{
    SApplication& app = SApplication::getSingleton();
    const SStringW title = app.tr(SStringW(m_title.c_str()), L"text");
    if (m_titleName) m_titleName->SetWindowText(title.c_str());
    SetWindowText(title.c_str());
    if (m_imgTip) {
        m_imgTip->SetAttribute(L"skin", m_iconSkin.c_str(), FALSE);
        if (m_iconSkin.empty()) m_imgTip->SetAttribute(L"extend", L"0,0,0,0", FALSE);
    }
    if (!m_wndTip) return;
    if (m_bCentered) m_wndTip->SetAttribute(L"gravity", L"center", FALSE);
    // Decided before the loop because each edit's inset depends on it. A limit of -1 turns
    // scrolling off, and a text with exactly as many lines as the limit does not scroll.
    const bool limited = m_lineLimit != -1 && static_cast<int>(m_lines.size()) > m_lineLimit;
    int tallest = 0, widest = 0;
    for (const std::wstring& line : m_lines) {
        if (line.empty()) continue;
        SWindow* wnd = m_wndTip->CreateChildrenFromXml(L"<edit class=\"cls_tip_txt\"/>");
        if (!wnd) continue;
        const SStringW text = app.tr(SStringW(line.c_str()), L"text");
        wnd->SetWindowText(text.c_str());
        wnd->SetToolTipText(text.c_str());
        CRect inset;
        if (wnd->IsClass(SRichEdit::GetClassName())) {
            auto* edit = static_cast<SRichEdit*>(wnd);
            edit->SetSel(0, 0, FALSE);  // a line too long for its box shows its start
            inset = edit->GetInsetRect();
        }
        const CSize size = MeasureWindowText(wnd, std::wstring(text.c_str()));
        // The insets are added because the box has to hold the whole edit, not just its glyphs.
        tallest = std::max<int>(tallest, size.cy + inset.top + inset.bottom);
        widest = std::max<int>(widest, size.cx + inset.left + inset.right);
        if (limited) {
            wchar_t buf[64];
            std::swprintf(buf, 64, L"%d,%d,%d,%d", static_cast<int>(inset.left), static_cast<int>(inset.top),
                          static_cast<int>(inset.right) + m_wndTip->GetSbWidth(), static_cast<int>(inset.bottom));
            wnd->SetAttribute(L"inset", buf, FALSE);
        }
    }
    // With 10 non-empty lines, a limit of 4, tallest 20, widest 300 and a bar of 10, the box
    // becomes 328 by 80 (300 + 2 * 10 + 8, and 4 * 20) with a view height of 200. An unlimited
    // text measuring 900 against the usual maximum of 800 gives "800,-1".
    if (limited || widest > m_maxTextWidth) {
        wchar_t w[16], h[16], size[40];
        // The scroll bar lies beside the view here, not over it: a scrolling box is made
        // wide enough for its lines (their inset grew by the bar's width) and the bar.
        const int sb = m_wndTip->GetSbWidth();
        // Text measured at 100 % grows a little more than the scale at larger sizes
        // (hinting), hence the slack.
        const int width = widest > m_maxTextWidth ? m_maxTextWidth : (limited ? widest + 2 * sb + 8 : -1);
        std::swprintf(w, 16, L"%d", width);
        std::swprintf(h, 16, L"%d", limited ? m_lineLimit * tallest : -1);
        std::swprintf(size, 40, L"%ls,%ls", w, h);
        m_wndTip->SetAttribute(L"size", size, FALSE);
        if (limited) {
            // The view holds every line, as wide as the box, so the rest scrolls into sight.
            wchar_t view[40];
            // Counts the children rather than m_lines, since empty lines produced no edit and
            // would leave blank space at the end.
            std::swprintf(view, 40, L"-1,%d", m_wndTip->GetChildrenCount() * tallest);
            m_wndTip->SetAttribute(L"viewSize", view, FALSE);
        }
    }
    if (m_wndTip->GetChildrenCount() == 0) {
        // A box without text keeps a width of its own rather than its buttons'.
        if (SWindow* wnd = m_wndTip->CreateChildrenFromXml(L"<edit class=\"cls_tip_txt\"/>"))
            wnd->SetWindowText(std::wstring(28, L' ').c_str());
    }
    SetButtonCaption(m_btnOk, m_okText);
    SetButtonCaption(m_btnNo, m_cancelText);
}

// The centred case replaces the sizes only after FitDialog, so the first fit measures the content
// with the sizes set before it.
void SDlgTipChina::FitWindow()
{
    DlgFitDetail::FitDialog(this, m_minWidth, m_minHeight);
    if (m_bCentered) {
        if (SWindow* content = FindChildByName(ControlNames.wnd_content)) content->SetAttribute(L"size", L"-2,-1", FALSE);
        if (m_wndTip) m_wndTip->SetAttribute(L"size", L"-2,-1", FALSE);
    }
}

// Initialisation and DPI changes are handled here around the base call; other messages go to the
// base first, and only those it leaves unhandled are offered to notification reflection. Message
// maps other than 0 are refused.
BOOL SDlgTipChina::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD dwMsgMapID)
{
    if (dwMsgMapID != 0) return FALSE;
    if (uMsg == WM_INITDIALOG) {
        m_wndTip = FindChildByName2<SScrollView>(ControlNames.wnd_tip);
        m_titleName = FindChildByName(ControlNames.title_name);
        m_btnOk = FindChildByName(ControlNames.btn_ok);
        m_btnNo = FindChildByName(ControlNames.btn_no);
        m_btnClose = FindChildByName(ControlNames.btn_close);
        m_imgTip = FindChildByName2<SImageWnd>(ControlNames.img_tip);
        // The content has to be in place before FitWindow measures it, and the lookups above have
        // to come before both.
        ApplyContent();
        LRESULT base = 0;
        SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, base, 0);
        FitWindow();
        // The box's buttons take no focus by themselves; the default one does here, and
        // as the focused button it takes Return and Space before the OK button's key.
        if (m_cancelDefault && m_btnNo && m_btnNo->IsVisible()) {
            m_btnNo->SetAttribute(L"focusable", L"1", FALSE);
            m_btnNo->SetFocus();
        }
        m_bInitialised = true;
        lResult = 1;
        return TRUE;
    }
    if (uMsg == WM_DPICHANGED) {
        // The base goes first so that FitWindow applies the minimum size at the scale the root has
        // after the change.
        SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        FitWindow();
        lResult = 0;
        return TRUE;
    }
    if (SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;
    LRESULT r = 0;
    if (DlgBaseDetail::ReflectNotifications(this, uMsg, wParam, lParam, r)) {
        lResult = r;
        return TRUE;
    }
    return FALSE;
}

// The close button ends the dialog without asking a callback. The other two consult theirs first,
// and the event counts as handled even when the callback keeps the dialog open.
BOOL SDlgTipChina::_HandleEvent(EventArgs* pEvt)
{
    if (pEvt->GetID() != EVT_CMD) return FALSE;
    const SStringW& from = pEvt->nameFrom;
    if (from == SStringW(ControlNames.btn_close)) {
        EndDialog(kDlgEndClose);
        return TRUE;
    }
    if (from == SStringW(ControlNames.btn_no)) {
        if (!m_cancelCallback || m_cancelCallback()) EndDialog(kDlgEndCancel);
        return TRUE;
    }
    if (from == SStringW(ControlNames.btn_ok)) {
        // The first test matters: calling an empty std::function throws, and a box without a
        // callback should simply end.
        if (!m_okCallback || m_okCallback()) EndDialog(kDlgEndOk);
        return TRUE;
    }
    return FALSE;
}
