/*
 * Shows one delayed tip per host window, driven by the mouse messages that pass through the
 * message loop. UpdateTip stores the text and the hot rectangle, RelayEvent starts the show timer
 * while the pointer is inside, and the timer messages in ProcessWindowMessage call ShowTip and
 * later HideTip. Hiding also clears the text and the rectangle, so a tip appears again only after
 * a new UpdateTip. SMgrTooltip spreads these calls over its map of tips and picks the receiver of
 * a new tip by the id's dwHi.
 */
#include "Tooltip.h"

#include "NameTables.h"
#include "win32/Display.h"

using namespace SOUI;

// ---- STooltipCmn ----------------------------------------------------------------------------------
STooltipCmn::STooltipCmn(HWND owner) : SDlgBaseWnd(ResourceNameTable.LAYOUTGLOBAL.dlg_tooltip), m_owner(owner)
{
    // The tip window itself shows no tips.
    m_bUseOwnTooltip = false;
}

BOOL STooltipCmn::PreTranslateMessage(MSG* pMsg)
{
    // Only the owner's messages: a point over another window means nothing to the
    // owner's hot rectangle.
    if (IsWindow() && pMsg && (!m_owner || pMsg->hwnd == m_owner)) RelayEvent(pMsg);
    return FALSE;
}

void STooltipCmn::UpdateTip(const TIPID& id, CRect rc, LPCWSTR text, int scale)
{
    m_id = id;
    m_rcHot = rc;
    std::wstring t = text ? text : L"";
    // Each two-character backslash-n becomes one line feed, so the four characters a, backslash,
    // n, b become three. The search resumes at the replaced position, and since a line feed cannot
    // match, the loop ends.
    for (size_t pos = 0; (pos = t.find(L"\\n", pos)) != std::wstring::npos;) t.replace(pos, 2, L"\n");
    m_text = std::move(t);
    if (!m_text.empty()) MakeWindow();
    // A tip already on screen is measured and placed again at once, without waiting for the show
    // timer.
    if (IsWindowVisible()) ShowTip();
}

bool STooltipCmn::MakeWindow()
{
    if (IsWindow()) return true;
    if (!CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0, 0))
        return false;
    ShowWindow(SW_HIDE);
    return true;
}

void STooltipCmn::ClearTip()
{
    m_id = TIPID{0, 0};
    HideTip();
}

void STooltipCmn::RelayEvent(const MSG* pMsg)
{
    // No window yet: no tip was given, so there is nothing to schedule or hide.
    if (!IsWindow()) return;
    switch (pMsg->message) {
    case WM_MOUSEMOVE: {
        POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
        // The rectangle is tested in client coordinates, before pt is converted. A null or
        // zero-height rectangle counts as the whole window.
        if (m_rcHot.IsRectNull() || m_rcHot.Height() == 0 || m_rcHot.PtInRect(CPoint(pt))) {
            if (IsWindowVisible() || m_text.empty()) return;
            // Setting a timer that is already running restarts it, so each move puts the tip off
            // and it appears m_showDelay after the last one. The hidden window follows the pointer
            // meanwhile: at screen point (100, 200) it waits at (100, 224), and ShowTip keeps that
            // corner.
            SetTimer(TimerShow, m_showDelay);
            ::ClientToScreen(pMsg->hwnd, &pt);
            SetWindowPos(nullptr, pt.x, pt.y + 24, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
        } else {
            KillTimer(TimerShow);
            HideTip();
            KillTimer(TimerHide);
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        KillTimer(TimerShow);
        HideTip();
        KillTimer(TimerHide);
        break;
    default:
        break;
    }
}

void STooltipCmn::ShowTip()
{
    if (m_text.empty() || !m_txtTip) return;
    m_txtTip->SetWindowText(m_text.c_str());
    // The layout is measured after the new text is set, because the size depends on it.
    const CSize want = GetRoot()->GetDesiredSize(-1, -1);
    CRect rc = GetWindowRect();
    rc.right = rc.left + want.cx;
    rc.bottom = rc.top + want.cy;
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST), &mi);
    // The window is shifted, not shrunk: a right edge at 1950 on a monitor ending at 1920 moves it
    // 30 pixels left.
    if (rc.right > mi.rcMonitor.right) rc.OffsetRect(mi.rcMonitor.right - rc.right, 0);
    if (rc.bottom > mi.rcMonitor.bottom) rc.OffsetRect(0, mi.rcMonitor.bottom - rc.bottom);
    SetWindowPos(HWND_TOPMOST, rc.left, rc.top, rc.Width(), rc.Height(),
                 SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
}

void STooltipCmn::HideTip()
{
    if (IsWindow()) ShowWindow(SW_HIDE);
    m_rcHot = CRect();
    m_text.clear();
}

BOOL STooltipCmn::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD dwMsgMapID)
{
    if (dwMsgMapID != 0) return FALSE;
    if (uMsg == WM_TIMER && (wParam == TimerShow || wParam == TimerHide)) {
        if (wParam == TimerShow) {
            // Window timers repeat until killed, so each one is stopped when it fires and acts
            // once per tip.
            KillTimer(TimerShow);
            ShowTip();
            SetTimer(TimerHide, m_hideDelay);
        } else {
            HideTip();
            KillTimer(TimerHide);
        }
        lResult = 0;
        return TRUE;
    }
    if (uMsg == WM_INITDIALOG) m_txtTip = FindChildByName(ControlNames.txt_tip);
    return SDlgBaseWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void STooltipCmn::OnFinalMessage(HWND hWnd)
{
    SDlgBaseWnd::OnFinalMessage(hWnd);
    // This must stay the last statement, since no member may be touched afterwards. It also means
    // that the object has to be allocated with new.
    delete this;
}

// ---- SMgrTooltip ----------------------------------------------------------------------------------
SMgrTooltip::SMgrTooltip(HWND owner)
{
    m_common = new STooltipCmn(owner);
    m_tips[0] = m_common;
}

SMgrTooltip::~SMgrTooltip()
{
    for (auto& [key, tip] : m_tips) {
        if (tip == m_common) {
            // The window deletes its object when it is destroyed; one that never got a
            // window is deleted here.
            if (m_common->IsWindow()) m_common->DestroyWindow();
            else delete m_common;
        } else {
            delete tip;
        }
    }
    m_tips.clear();
}

BOOL SMgrTooltip::PreTranslateMessage(MSG* pMsg)
{
    for (auto& [key, tip] : m_tips)
        if (tip->PreTranslateMessage(pMsg)) return TRUE;
    return FALSE;
}

void SMgrTooltip::UpdateTip(const TIPID& id, CRect rc, LPCWSTR text, int scale)
{
    auto it = m_tips.find(id.dwHi);
    // An id whose dwHi has no entry of its own goes to the key-0 tip.
    if (it == m_tips.end()) it = m_tips.find(0);
    if (it != m_tips.end() && it->second) it->second->UpdateTip(id, rc, text, scale);
}

void SMgrTooltip::ClearTip()
{
    for (auto& [key, tip] : m_tips) tip->ClearTip();
}

void SMgrTooltip::RelayEvent(const MSG* pMsg)
{
    for (auto& [key, tip] : m_tips) tip->RelayEvent(pMsg);
}

IToolTip* SMgrTooltip::Replace(DWORD key, IToolTip* tip)
{
    IToolTip* old = nullptr;
    auto it = m_tips.find(key);
    if (it != m_tips.end()) old = it->second;
    m_tips[key] = tip;
    // Once the caller owns the old tip, m_common must not point to it any more, because the
    // destructor uses m_common to choose how an entry is destroyed.
    if (old == m_common && key == 0) m_common = nullptr;
    return old;
}

void SMgrTooltip::Erase(DWORD key)
{
    auto it = m_tips.find(key);
    if (it == m_tips.end()) return;
    if (it->second == m_common) m_common = nullptr;
    m_tips.erase(it);
}
