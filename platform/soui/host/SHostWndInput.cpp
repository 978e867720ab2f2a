// SHostWnd: mouse, keyboard, focus, capture, hover, tooltips, accelerators, timers,
// the timeline and the drop dispatcher.
#include <algorithm>

#include "core/SApplication.h"
#include "host/SHostDrop.h"
#include "host/SHostWnd.h"
#include "win32/Input.h"

namespace SOUI {

namespace {
// Bit 31 is clear, which keeps this id apart from the window timers decoded in OnTimerMsg.
// SHostWnd::OnDestroy stops the timer by the same literal value, so both must change together.
constexpr UINT_PTR kTimelineTimer = 0x7FFF0010;  // 10 ms frames while a handler is registered

// The host keeps handles, not pointers, and looks them up at each use, because a message sent to
// one window may destroy another.
SWindow* Wnd(SWND swnd) { return swnd ? SWindow::GetWindowFromSwnd(swnd) : nullptr; }

// The casts keep the low 16 bits, so negative points survive: x = -5 is packed as 0xFFFB, and
// GET_X_LPARAM turns it back into -5.
LPARAM PointParam(const POINT& pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }
}  // namespace

// ---- mouse --------------------------------------------------------------------------------------
SWindow* SHostWnd::MouseTarget(CPoint pt)
{
    // A capture handle whose window cannot be found falls through to the hit test.
    if (SWindow* cap = Wnd(m_capture)) return cap;
    return m_root->SwndFromPoint(pt);
}

// Works out the new hover window, stores it, then tells the old one and the new one in that order.
// The member changes first, so a handler that asks for the hover window gets the new answer.
void SHostWnd::UpdateHover(CPoint pt, WPARAM keys)
{
    SWND newHover = 0;
    // Other windows cannot become hot during a capture. A captured button sees a leave when the
    // pointer slides off it and a hover when it returns.
    if (SWindow* cap = Wnd(m_capture)) {
        // While a window holds the capture it is the hover window only when the pointer is over it.
        if (cap->GetWindowRect().PtInRect(pt)) newHover = m_capture;
    } else if (SWindow* hit = m_root->SwndFromPoint(pt)) {
        newHover = hit->GetSwnd();
    }
    if (newHover == m_hover) return;
    const SWND old = m_hover;
    m_hover = newHover;
    if (SWindow* w = Wnd(old)) w->SendSwndMessage(WM_MOUSELEAVE);
    if (SWindow* w = Wnd(newHover)) {
        // A disabled window still becomes the hover window, so it can show a tooltip, but it is
        // not told of the hover.
        if (!w->IsDisabled(TRUE)) w->SendSwndMessage(WM_MOUSEHOVER, keys, PointParam(pt));
    }
}

void SHostWnd::UpdateToolTip(CPoint pt)
{
    if (!m_pTipCtrl) return;
    SWindow* hover = Wnd(m_hover);
    SwndToolTipInfo info;
    // The window fills in the text and the area it applies to. The id joins the window with its
    // cookie, so one window can offer different tips for different parts.
    if (hover && hover->OnUpdateToolTip(pt, info)) {
        TIPID id{info.swnd, info.dwCookie};
        m_pTipCtrl->UpdateTip(id, info.rcTarget, info.strTip.c_str(), GetScale());
    } else {
        m_pTipCtrl->ClearTip();
    }
}

LRESULT SHostWnd::OnMouseEvent(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The pending layout runs first, or the hit tests below would use places the windows are about
    // to leave.
    UpdateLayout();
    if (m_pTipCtrl) {
        MSG msg{m_hWnd, uMsg, wParam, lParam, GetMessageTime(), {}, 0};
        m_pTipCtrl->RelayEvent(&msg);
    }
    // Wheel messages carry screen coordinates, unlike the other mouse messages. The converted
    // point serves only to find the target; the window receives the original lParam.
    if (uMsg == WM_MOUSEWHEEL || uMsg == WM_MOUSEHWHEEL) {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};  // screen coordinates
        ScreenToClient(m_hWnd, &pt);
        SWindow* target = nullptr;
        // With sendWheel2Hover the window under the pointer comes first, then the focused one.
        // Without it the focused window comes first, and the pointer decides only when nothing has
        // the focus.
        if (m_hostAttr.sendWheel2Hover) target = m_root->SwndFromPoint(CPoint(pt));
        if (!target) target = Wnd(m_focus);
        if (!target) target = m_root->SwndFromPoint(CPoint(pt));
        // The wheel goes up the tree until a window takes it.
        for (SWindow* w = target; w; w = w->GetParent()) {
            // A disabled window is passed over, but its parent may still scroll.
            if (w->IsDisabled(TRUE)) continue;
            BOOL handled = FALSE;
            w->SendSwndMessage(uMsg, wParam, lParam, &handled);
            if (handled) break;
        }
        return 0;
    }
    const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (uMsg == WM_MOUSEMOVE) {
        // TrackMouseEvent is good for one WM_MOUSELEAVE only. The flag is cleared when that
        // message comes, and the next move asks again; a failed request is also retried on the
        // next move.
        if (!m_trackingLeave) {
            TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hWnd, 0};
            m_trackingLeave = TrackMouseEvent(&tme) != FALSE;
        }
        // Hover is settled before the tooltip, which asks the current hover window.
        UpdateHover(pt, wParam);
        UpdateToolTip(pt);
    }
    // Looked up after the hover messages, since their handlers may have taken the capture or
    // changed the tree.
    SWindow* target = MouseTarget(pt);
    if (!target) return 0;
    // A click on a disabled window ends here and is not offered to its parent. Moves still pass.
    if (target->IsDisabled(TRUE) && uMsg != WM_MOUSEMOVE) return 0;
    target->SendSwndMessage(uMsg, wParam, lParam);
    // The system sends no WM_SETCURSOR while the mouse is captured, so the cursor is refreshed
    // after each move as well.
    if (uMsg == WM_MOUSEMOVE) OnUpdateCursor();
    return 0;
}

LRESULT SHostWnd::OnMouseLeaveMsg(UINT, WPARAM, LPARAM)
{
    m_trackingLeave = false;
    // During a capture the hover is left to UpdateHover, as the captured window still gets moves
    // from outside the host.
    if (!m_capture && m_hover) {
        const SWND old = m_hover;
        m_hover = 0;
        if (SWindow* w = Wnd(old)) w->SendSwndMessage(WM_MOUSELEAVE);
    }
    if (m_pTipCtrl) m_pTipCtrl->ClearTip();
    return 0;
}

void SHostWnd::OnUpdateCursor()
{
    SWindow* w = Wnd(m_capture ? m_capture : m_hover);
    POINT pt{};
    ::GetCursorPos(&pt);
    ScreenToClient(m_hWnd, &pt);
    // A window that sets its own cursor answers non-zero; otherwise the arrow is restored, so a
    // cursor set by the last window does not linger.
    if (!w || !w->SendSwndMessage(WM_SETCURSOR, 0, PointParam(pt))) ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

LRESULT SHostWnd::OnSetCursorMsg(UINT, WPARAM, LPARAM lParam)
{
    // The low word is the hit-test code. Outside the client area the default processing picks the
    // cursor, which gives the sizing arrows for the border codes from OnNcHitTest.
    if (static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))) != HTCLIENT) {
        SetMsgHandled(FALSE);
        return 0;
    }
    OnUpdateCursor();
    return TRUE;
}

LRESULT SHostWnd::OnNcHitTest(UINT, WPARAM, LPARAM lParam)
{
    // A host that cannot be resized, or is maximized, is client area all over.
    if (!m_hostAttr.resizable || ::IsZoomed(m_hWnd)) return HTCLIENT;
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(m_hWnd, &pt);
    const CRect rc = GetClientRect();
    const RECT m = m_hostAttr.margin.toPixelRect(GetScale());
    // The right and bottom edges of a rectangle are exclusive. With a client width of 800 and a
    // margin of 5, columns 0 to 4 and 795 to 799 belong to the border.
    const bool l = pt.x < rc.left + m.left, r = pt.x >= rc.right - m.right;
    const bool t = pt.y < rc.top + m.top, b = pt.y >= rc.bottom - m.bottom;
    // Corners are tested before edges: with the same margin, (3, 2) is the top-left corner, while
    // (3, 300) is the left edge.
    if (t && l) return HTTOPLEFT;
    if (t && r) return HTTOPRIGHT;
    if (b && l) return HTBOTTOMLEFT;
    if (b && r) return HTBOTTOMRIGHT;
    if (l) return HTLEFT;
    if (r) return HTRIGHT;
    if (t) return HTTOP;
    if (b) return HTBOTTOM;
    return HTCLIENT;
}

// ---- capture and focus --------------------------------------------------------------------------
SWND SHostWnd::OnSetSwndCapture(SWND swnd)
{
    const SWND prev = m_capture;
    m_capture = swnd;
    // The native capture is shared by the whole tree, so moving the capture between two windows of
    // this host needs no new call.
    if (::GetCapture() != m_hWnd) ::SetCapture(m_hWnd);
    return prev;
}

BOOL SHostWnd::OnReleaseSwndCapture()
{
    if (!m_capture) return FALSE;
    // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED before it returns and the
    // handler should find the state already settled.
    m_capture = 0;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    return TRUE;
}

LRESULT SHostWnd::OnCaptureChanged(UINT, WPARAM, LPARAM lParam)
{
    // Another native window took the capture: the window that held it loses it.
    if (reinterpret_cast<HWND>(lParam) != m_hWnd) m_capture = 0;
    return 0;
}

// Moves the focus inside the tree; 0 clears it. A handle that is unknown or names a window that
// takes no focus is refused, and the present focus stays.
void SHostWnd::OnSetSwndFocus(SWND swnd)
{
    if (swnd == m_focus) return;
    SWindow* next = Wnd(swnd);
    if (swnd && (!next || !next->IsFocusable())) return;
    const SWND old = m_focus;
    // Stored before any message or the native SetFocus. OnNativeFocus then sees a focus already
    // set and does not restore an older one.
    m_focus = swnd;
    m_lastFocus = swnd;
    if (SWindow* w = Wnd(old)) w->SendSwndMessage(WM_KILLFOCUS, swnd);
    // The WM_KILLFOCUS handler may have moved the focus again or destroyed the new window, which
    // resets m_focus through OnWindowDestroyed. In either case next must not be used.
    if (m_focus == swnd && next) {
        if (::GetFocus() != m_hWnd && !(GetWindowLongW(m_hWnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) ::SetFocus(m_hWnd);
        next->SendSwndMessage(WM_SETFOCUS, old);
    }
}

LRESULT SHostWnd::OnNativeFocus(UINT uMsg, WPARAM, LPARAM)
{
    if (uMsg == WM_KILLFOCUS) {
        // Clearing the focus also clears m_lastFocus, so the handle is saved first and put back
        // afterwards. WM_SETFOCUS then returns the focus to the same control when the user comes
        // back to the window.
        const SWND keep = m_focus;
        OnSetSwndFocus(0);
        m_lastFocus = keep;
    } else if (m_lastFocus && !m_focus) {
        OnSetSwndFocus(m_lastFocus);
    }
    SetMsgHandled(FALSE);
    return 0;
}

void SHostWnd::FocusNext(bool backwards)
{
    // The focusable windows in tree order.
    std::vector<SWindow*> order;
    struct Walk {
        static void Collect(SWindow* w, std::vector<SWindow*>& out)
        {
            // A hidden window takes its whole subtree out of the tab order.
            if (!w->IsVisible()) return;
            if (w->IsFocusable()) out.push_back(w);
            for (SWindow* c = w->GetWindow(SWindow::GSW_FIRSTCHILD); c; c = c->GetWindow(SWindow::GSW_NEXTSIBLING)) Collect(c, out);
        }
    };
    Walk::Collect(m_root.get(), order);
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), Wnd(m_focus));
    size_t idx;
    // With no focused window in the list, Tab starts at the first entry and Shift+Tab at the last.
    if (it == order.end()) idx = backwards ? order.size() - 1 : 0;
    else {
        const size_t cur = static_cast<size_t>(it - order.begin());
        // Adding the size before subtracting keeps the unsigned index from going below zero. With
        // four windows, back from 0 is (0 + 4 - 1) % 4 = 3, and forward from 3 is 0.
        idx = backwards ? (cur + order.size() - 1) % order.size() : (cur + 1) % order.size();
    }
    OnSetSwndFocus(order[idx]->GetSwnd());
}

void SHostWnd::OnWindowDestroyed(SWND swnd)
{
    // The handles are simply dropped; a dying window gets no WM_KILLFOCUS or WM_MOUSELEAVE from
    // here. The capture goes through the release call so that the native capture ends too.
    if (m_focus == swnd) m_focus = 0;
    if (m_lastFocus == swnd) m_lastFocus = 0;
    if (m_hover == swnd) m_hover = 0;
    if (m_capture == swnd) OnReleaseSwndCapture();
    if (m_pTipCtrl) m_pTipCtrl->ClearTip();
}

// ---- keyboard -----------------------------------------------------------------------------------
LRESULT SHostWnd::OnKeyEvent(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    SWindow* focus = Wnd(m_focus);
    if (uMsg == WM_KEYDOWN || uMsg == WM_SYSKEYDOWN) {
        const UINT vk = static_cast<UINT>(wParam);
        const UINT code = focus ? focus->OnGetDlgCode() : 0;
        // Ordinary keys are offered to the focused window without asking. Tab, Enter and Escape
        // are offered only if its dialog code claims them.
        bool wants = focus != nullptr;
        if (vk == VK_TAB) wants = (code & SC_WANTTAB) != 0;
        else if (vk == VK_RETURN) wants = (code & SC_WANTRETURN) != 0 || code == SC_WANTALLKEYS;
        else if (vk == VK_ESCAPE) wants = code == SC_WANTALLKEYS;
        // An unclaimed Tab is used up here, so it never reaches the accelerators.
        if (vk == VK_TAB && !wants) {
            FocusNext((GetKeyState(VK_SHIFT) & 0x8000) != 0);
            return 0;
        }
        if (wants && focus) {
            BOOL handled = FALSE;
            focus->SendSwndMessage(uMsg, wParam, lParam, &handled);
            // A key the window did not take goes on to the accelerators, so a shortcut works even
            // while a control has the focus.
            if (handled) return 0;
        }
        const SAccelerator accel(vk, (GetKeyState(VK_CONTROL) & 0x8000) != 0, (GetKeyState(VK_MENU) & 0x8000) != 0,
                                 (GetKeyState(VK_SHIFT) & 0x8000) != 0);
        auto it = m_accels.find(accel);
        if (it != m_accels.end()) {
            // The last registered target first; a copy, as a target may unregister.
            std::vector<IAcceleratorTarget*> targets(it->second);
            for (auto t = targets.rbegin(); t != targets.rend(); ++t)
                if ((*t)->OnAcceleratorPressed(accel)) return 0;
        }
        // Unclaimed keys get the default processing, which system keys such as Alt+F4 depend on.
        SetMsgHandled(FALSE);
        return 0;
    }
    if (uMsg == WM_CHAR) {
        const wchar_t ch = static_cast<wchar_t>(wParam);
        // WM_CHAR is a message of its own and arrives even when the key press was already used, so
        // the same dialog code is checked again here.
        const UINT code = focus ? focus->OnGetDlgCode() : 0;
        // Characters of keys the focused window did not ask for were used for navigation.
        if ((ch == L'\t' && !(code & SC_WANTTAB)) || (ch == L'\r' && !(code & SC_WANTRETURN) && code != SC_WANTALLKEYS) ||
            (ch == 0x1B && code != SC_WANTALLKEYS))
            return 0;
    }
    if (focus) focus->SendSwndMessage(uMsg, wParam, lParam);
    else SetMsgHandled(FALSE);
    return 0;
}

void SHostWnd::RegisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target)
{
    auto& list = m_accels[accel];
    // Registering the same target twice adds nothing and does not move it forward in the calling
    // order.
    if (std::find(list.begin(), list.end(), target) == list.end()) list.push_back(target);
}

void SHostWnd::UnregisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target)
{
    auto it = m_accels.find(accel);
    if (it == m_accels.end()) return;
    it->second.erase(std::remove(it->second.begin(), it->second.end(), target), it->second.end());
    // Empty lists are removed, so a key in the map has at least one target.
    if (it->second.empty()) m_accels.erase(it);
}

void SHostWnd::UnregisterAccelerators(IAcceleratorTarget* target)
{
    for (auto it = m_accels.begin(); it != m_accels.end();) {
        it->second.erase(std::remove(it->second.begin(), it->second.end(), target), it->second.end());
        // erase returns the next valid entry, which keeps the loop going after a removal.
        it = it->second.empty() ? m_accels.erase(it) : std::next(it);
    }
}

// ---- timers and the timeline ----------------------------------------------------------------------
LRESULT SHostWnd::OnTimerMsg(UINT, WPARAM wParam, LPARAM)
{
    if (wParam == kTimelineTimer) {
        // The loop runs over a copy, as a handler may register or unregister during its frame.
        // Each one is looked up in the live list before its call, so a handler removed earlier in
        // the same tick is not called.
        std::vector<ITimelineHandler*> handlers(m_timeline);
        for (ITimelineHandler* h : handlers)
            if (std::find(m_timeline.begin(), m_timeline.end(), h) != m_timeline.end()) h->OnNextFrame();
        return 0;
    }
    // Bit 31 marks a timer of a window in the tree, bits 24 to 30 hold its id and the low 24 bits
    // the window. 0x85000012 is timer 5 of window 0x12, which receives WM_TIMER with 5.
    if (wParam & 0x80000000u) {
        const SWND swnd = static_cast<SWND>(wParam & 0xFFFFFF);
        const char id = static_cast<char>((wParam >> 24) & 0x7F);
        if (SWindow* w = Wnd(swnd)) w->SendSwndMessage(WM_TIMER, static_cast<WPARAM>(id));
        else ::KillTimer(m_hWnd, wParam);  // its window is gone
        return 0;
    }
    // Other ids belong to whoever started them on the native window.
    SetMsgHandled(FALSE);
    return 0;
}

BOOL SHostWnd::RegisterTimelineHandler(ITimelineHandler* handler)
{
    if (!handler || std::find(m_timeline.begin(), m_timeline.end(), handler) != m_timeline.end()) return FALSE;
    m_timeline.push_back(handler);
    // The first handler starts the shared timer; later ones join it.
    if (m_timeline.size() == 1 && m_hWnd) ::SetTimer(m_hWnd, kTimelineTimer, 10, nullptr);
    return TRUE;
}

BOOL SHostWnd::UnregisterTimelineHandler(ITimelineHandler* handler)
{
    auto it = std::find(m_timeline.begin(), m_timeline.end(), handler);
    if (it == m_timeline.end()) return FALSE;
    m_timeline.erase(it);
    // The timer stops with the last handler, so an idle host gets no ticks.
    if (m_timeline.empty() && m_hWnd) ::KillTimer(m_hWnd, kTimelineTimer);
    return TRUE;
}

// ---- events -------------------------------------------------------------------------------------
BOOL SHostWnd::OnFireEvent(EventArgs& evt) { return _HandleEvent(&evt); }

HRESULT SHostWnd::RegisterDropDispatcher()
{
    if (!m_hWnd) return E_FAIL;
    if (m_drop) return S_OK;
    m_drop = std::make_unique<DropDispatcher>(this);
    const HRESULT hr = ::RegisterDragDrop(m_hWnd, m_drop.get());
    // A failed registration leaves no dispatcher behind, so the next call tries again from the
    // start.
    if (FAILED(hr)) m_drop.reset();
    return hr;
}

BOOL SHostWnd::RegisterDragDrop(SWND swnd, IDropTarget* target)
{
    if (!swnd || !target || !m_hWnd) return FALSE;
    if (FAILED(RegisterDropDispatcher())) return FALSE;
    if (auto it = m_drop->targets.find(swnd); it != m_drop->targets.end()) it->second->Release();
    // The map holds one reference for each entry. It is given back when the entry is replaced or
    // revoked, or when the dispatcher is destroyed.
    target->AddRef();
    m_drop->targets[swnd] = target;
    return TRUE;
}

BOOL SHostWnd::RevokeDragDrop(SWND swnd)
{
    if (!m_drop) return FALSE;
    auto it = m_drop->targets.find(swnd);
    if (it == m_drop->targets.end()) return FALSE;
    // The target being hovered is forgotten without a DragLeave, so the next DragOver chooses
    // again from the targets that remain.
    if (m_drop->current == swnd) m_drop->current = 0;
    it->second->Release();
    m_drop->targets.erase(it);
    return TRUE;
}

}  // namespace SOUI
