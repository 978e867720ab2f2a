// Window state and geometry: showing, hiding, minimising, maximising, z-order,
// activation, enabling, rectangles and coordinate mapping.
#include <algorithm>
#include "window/Internal.h"
#include "win32/Display.h"
#include "win32/Input.h"
#include "win32/Paint.h"

namespace bv::win32 {

namespace {

// Packs the width in the low word and the height in the high word, 16 bits each: 800 by 600 gives
// 0x02580320.
LPARAM SizeParam(const RECT& r)
{
    return MAKELPARAM(static_cast<WORD>(r.right - r.left), static_cast<WORD>(r.bottom - r.top));
}

// Stores a screen rectangle in the form w->rect needs: relative to the parent for a child, screen
// coordinates for others. A child at screen x 130 in a parent at 100 is stored at 30.
void SetScreenRect(const std::shared_ptr<Wnd>& w, RECT screen)
{
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    if (w->child && w->parent) {
        auto p = Core().windows.find(reinterpret_cast<std::uintptr_t>(w->parent));
        if (p != Core().windows.end()) {
            RECT pr = ScreenRectOf(*p->second);
            screen.left -= pr.left; screen.right -= pr.left; screen.top -= pr.top; screen.bottom -= pr.top;
        }
    }
    w->rect = screen;
}

// A top-level window that lands on a monitor of another DPI is told so with
// WM_DPICHANGED: wParam carries the new DPI twice, lParam a suggested rectangle of
// the same top-left corner and the size scaled to the new DPI.
void CheckDpiChange(const std::shared_ptr<Wnd>& w)
{
    UINT now = 96;
    GetDpiForMonitor(MonitorFromWindow(w->handle, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &now, nullptr);
    UINT old;
    RECT r;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        old = w->dpi;
        // Stored before the message goes out: a handler that applies the suggested rectangle comes
        // back here through ApplyRect, finds the DPI unchanged and gets no second message.
        w->dpi = now;
        r = ScreenRectOf(*w);
    }
    // A zero DPI means none was known yet, so the first reading is only recorded.
    if (!old || old == now) return;
    // A width of 800 going from 96 to 144 becomes 800 * 144 / 96 = 1200. The product is formed in
    // 64 bits so it cannot overflow.
    RECT suggested{r.left, r.top, r.left + static_cast<LONG>((r.right - r.left) * static_cast<long long>(now) / old),
                   r.top + static_cast<LONG>((r.bottom - r.top) * static_cast<long long>(now) / old)};
    CallProc(w, WM_DPICHANGED, MAKEWPARAM(static_cast<WORD>(now), static_cast<WORD>(now)), reinterpret_cast<LPARAM>(&suggested));
}

// Moves and sizes, with the messages Windows sends for it.
void ApplyRect(const std::shared_ptr<Wnd>& w, const RECT& screen, UINT flags, HWND after)
{
    RECT old;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        old = ScreenRectOf(*w);
    }
    WINDOWPOS wp{w->handle, after, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top, flags};
    // The handler may change wp, so the rectangle is rebuilt from it below and the caller's values
    // no longer count. Negative sizes become 0.
    if (!(flags & SWP_NOSENDCHANGING)) CallProc(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    RECT r{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
    bool moved = r.left != old.left || r.top != old.top;
    bool sized = (r.right - r.left) != (old.right - old.left) || (r.bottom - r.top) != (old.bottom - old.top);
    // With nothing changed there is no WM_WINDOWPOSCHANGED, WM_MOVE or WM_SIZE; ShowWindow sends
    // its own WM_SIZE for that reason.
    if (!moved && !sized) return;
    // Stored before the backend and the window are told, so handlers that ask for the rectangle
    // get the new one.
    SetScreenRect(w, r);
    if (sized) {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        // The surface was made for the old size, so it is dropped and the whole window is marked
        // for painting.
        ReleaseSurface(*w);
        InvalidateWnd(*w, nullptr);
    }
    if (w->native) GetBackend().SetBounds(w->handle, r);
    CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (moved) {
        RECT local;
        {
            std::lock_guard<std::recursive_mutex> g(Core().lock);
            // WM_MOVE carries the stored position, which for a child is relative to its parent.
            local = w->rect;
        }
        CallProc(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(local.left), static_cast<WORD>(local.top)));
    }
    if (sized) {
        // Minimised wins over maximised, as a window can carry both flags at once.
        WPARAM kind = w->iconic ? SIZE_MINIMIZED : w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
        CallProc(w, WM_SIZE, kind, SizeParam(r));
    }
    // Comes last, as its message may lead to another move or resize, which must find this one
    // finished.
    if (!w->child && !w->messageOnly) CheckDpiChange(w);
}

RECT WorkAreaFor(HWND hwnd)
{
    MONITORINFO mi{sizeof mi, {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    return mi.rcWork;
}

// The list runs from front to back with the top-most windows first, and each case below keeps
// those two bands apart. A window not in the list is left alone.
void ZOrderPlace(HWND hwnd, HWND after)
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    auto& z = c.zorder;
    auto it = std::find(z.begin(), z.end(), hwnd);
    if (it == z.end()) return;
    // Taken out first, so the positions found below are those of the other windows and stay valid
    // until the insert.
    z.erase(it);
    auto wnd = [&](HWND h) { return c.windows[reinterpret_cast<std::uintptr_t>(h)]; };
    auto self = wnd(hwnd);
    if (after == HWND_TOPMOST) self->exStyle |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST) self->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
    bool topmost = (self->exStyle & WS_EX_TOPMOST) != 0;
    // The border between the bands: with two top-most windows ahead of two normal ones it is index
    // 2.
    auto firstNonTopmost = std::find_if(z.begin(), z.end(), [&](HWND h) { return !(wnd(h)->exStyle & WS_EX_TOPMOST); });
    if (after == HWND_BOTTOM) {
        // The bottom for a top-most window is the end of its own band, still ahead of the normal
        // windows.
        z.insert(topmost ? firstNonTopmost : z.end(), hwnd);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        z.insert(topmost ? z.begin() : firstNonTopmost, hwnd);
    } else {
        auto pos = std::find(z.begin(), z.end(), after);
        // An unknown window to follow puts this one at the front of its band; otherwise it goes
        // directly behind that window.
        if (pos == z.end()) pos = topmost ? z.begin() : firstNonTopmost;
        else ++pos;
        // Keep the bands: a top-most window never goes below a normal one, nor the reverse.
        if (topmost && pos > firstNonTopmost) pos = firstNonTopmost;
        if (!topmost) {
            auto fnt = std::find_if(z.begin(), z.end(), [&](HWND h) { return !(wnd(h)->exStyle & WS_EX_TOPMOST); });
            // A normal window asked to follow the first of two top-most ones would land at index 1
            // and is moved to 2.
            if (pos < fnt) pos = fnt;
        }
        z.insert(pos, hwnd);
    }
}

// Sets visibility, with WM_SHOWWINDOW; returns the previous visibility.
bool SetVisible(const std::shared_ptr<Wnd>& w, bool visible, bool activate)
{
    bool was;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        was = w->visible;
    }
    if (was != visible) {
        // Sent before the flag changes, so the handler still finds the old visibility. No message
        // is sent when nothing changes.
        CallProc(w, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        w->visible = visible;
        if (visible) InvalidateWnd(*w, nullptr);
    }
    // The backend is told even when the flag was already right, as activate may differ.
    if (w->native) GetBackend().Show(w->handle, visible, activate);
    if (!visible) {
        HWND f = GetFocus();
        if (f && (f == w->handle || IsChild(w->handle, f))) {
            // Only a child drops the focus here. A top-level window hands activation on below, and
            // SetActiveInternal clears the focus if no window can take it.
            if (w->child) SetFocus(nullptr);
        }
        if (!w->child && GetActiveWindow() == w->handle) ActivateNext(w->handle);
    }
    return was;
}

// Changes the flag but not the rectangle, so the WM_SIZE for a minimised window still carries its
// stored size.
void SetIconic(const std::shared_ptr<Wnd>& w, bool iconic)
{
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        if (w->iconic == iconic) return;
        w->iconic = iconic;
    }
    if (w->native) GetBackend().SetIconic(w->handle, iconic);
    RECT r;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        r = w->rect;
        // A window coming back is painted in full.
        if (!iconic) InvalidateWnd(*w, nullptr);
    }
    CallProc(w, WM_SIZE, iconic ? SIZE_MINIMIZED : (w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED), SizeParam(r));
}

// Runs one operation on another process's window. The two texts the backend can return are
// dropped, as callers here use just the number.
LRESULT ShowForeign(const std::shared_ptr<Wnd>& w, ForeignOp op, LONG_PTR arg)
{
    std::wstring t, k;
    return GetBackend().ForeignCall(w->foreignInfo, op, arg, {}, &t, &k, 5000);
}

}  // namespace

// Picks the frontmost window of this thread that is visible, enabled, not minimised and allowed to
// be active. If none qualifies, null is passed on and no window is active.
void ActivateNext(HWND leaving)
{
    HWND next = nullptr;
    {
        auto& c = Core();
        std::lock_guard<std::recursive_mutex> g(c.lock);
        for (HWND h : c.zorder) {
            if (h == leaving) continue;
            auto& w = c.windows[reinterpret_cast<std::uintptr_t>(h)];
            if (w && w->visible && !w->iconic && w->enabled && !(w->exStyle & WS_EX_NOACTIVATE) && !w->destroying &&
                w->threadId == GetCurrentThreadId()) {
                next = h;
                break;
            }
        }
    }
    // Called after the lock is released, because it sends messages to window procedures.
    SetActiveInternal(next, false);
}

// Moves activation from the old window to the new, telling the old one first. It does not change
// the z-order; SetForegroundWindow does that.
void SetActiveInternal(HWND hwnd, bool byMouse, bool fromNative)
{
    auto& c = Core();
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        old = c.active;
        if (old == hwnd) return;
        // Recorded before any message, so a handler that asks gets the new window, and one that
        // activates the same window again returns at once.
        c.active = hwnd;
    }
    if (auto o = FindWnd(old)) {
        CallProc(o, WM_NCACTIVATE, FALSE, 0);
        CallProc(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, o->iconic ? 1 : 0), reinterpret_cast<LPARAM>(hwnd));
    }
    if (!hwnd) {
        HWND f = GetFocus();
        // The focus is cleared only if it lies within the window losing activation.
        if (f && RootOf(f) == old) SetFocus(nullptr);
        return;
    }
    auto n = FindWnd(hwnd);
    if (!n) return;
    // fromNative leaves out the call to the backend, while the window still gets its messages.
    if (n->native && !fromNative) GetBackend().Activate(hwnd);
    CallProc(n, WM_NCACTIVATE, TRUE, 0);
    CallProc(n, WM_ACTIVATE, MAKEWPARAM(byMouse ? WA_CLICKACTIVE : WA_ACTIVE, n->iconic ? 1 : 0), reinterpret_cast<LPARAM>(old));
}

}  // namespace bv::win32

using namespace bv::win32;

// Returns whether the window was visible before the call, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int cmd)
{
    auto w = FindWnd(hwnd);
    if (!w) return FALSE;
    if (w->foreign) {
        // Asked before the show request, as the result must be the earlier state.
        int bits = static_cast<int>(ShowForeign(w, ForeignOp::Query, 0));
        ShowForeign(w, ForeignOp::Show, cmd);
        return (bits & kForeignVisible) ? TRUE : FALSE;
    }
    if (w->messageOnly) return FALSE;
    // A child is shown without being activated, whatever the command.
    bool noActivate = (w->exStyle & WS_EX_NOACTIVATE) != 0 || w->child;
    bool was = w->visible;
    switch (cmd) {
    case SW_HIDE:
        SetVisible(w, false, false);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWDEFAULT: {
        bool activate = cmd != SW_SHOWNOACTIVATE && !noActivate;
        SetVisible(w, true, activate);
        if (w->iconic) {
            SetIconic(w, false);
            if (cmd == SW_RESTORE && w->zoomed) break;  // a maximised window minimised comes back maximised
        }
        if (w->zoomed) {
            {
                std::lock_guard<std::recursive_mutex> g(Core().lock);
                // Cleared before ApplyRect, so that the WM_SIZE it sends says restored.
                w->zoomed = false;
            }
            RECT nr = w->normalRect;
            ApplyRect(w, nr, SWP_NOZORDER, nullptr);
            RECT r;
            GetClientRect(hwnd, &r);
            // Sent even if ApplyRect found the rectangle unchanged, so the window still learns
            // that it is no longer maximised.
            CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(r.right), static_cast<WORD>(r.bottom)));
        }
        if (activate) SetForegroundWindow(hwnd);
        break;
    }
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        // A minimised window counts as visible; the iconic flag is kept apart from visibility.
        SetVisible(w, true, false);
        SetIconic(w, true);
        if (GetActiveWindow() == hwnd) ActivateNext(hwnd);
        break;
    case SW_SHOWMAXIMIZED: {
        SetVisible(w, true, !noActivate);
        SetIconic(w, false);
        if (!w->zoomed && !w->child) {
            {
                std::lock_guard<std::recursive_mutex> g(Core().lock);
                // Saved while the window still has its old rectangle, for the restore case above.
                // A window already maximised skips this, or the work area would replace the saved
                // one.
                w->normalRect = ScreenRectOf(*w);
                w->zoomed = true;
            }
            RECT work = WorkAreaFor(hwnd);
            ApplyRect(w, work, SWP_NOZORDER, nullptr);
            RECT r;
            GetClientRect(hwnd, &r);
            CallProc(w, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(static_cast<WORD>(r.right), static_cast<WORD>(r.bottom)));
        }
        if (!noActivate) SetForegroundWindow(hwnd);
        break;
    }
    case SW_SHOW:
        SetVisible(w, true, !noActivate);
        if (!noActivate) SetForegroundWindow(hwnd);
        break;
    case SW_SHOWNA:
        SetVisible(w, true, false);
        break;
    // An unknown command changes nothing and just reports visibility.
    default:
        return was ? TRUE : FALSE;
    }
    return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w) return FALSE;
    if (w->foreign) return (ShowForeign(w, ForeignOp::Query, 0) & kForeignVisible) ? TRUE : FALSE;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    // A child is visible only while all its parents are.
    for (auto p = w; p; ) {
        if (!p->visible) return FALSE;
        if (!p->child) break;
        auto it = Core().windows.find(reinterpret_cast<std::uintptr_t>(p->parent));
        // A child whose parent is not in the table ends the walk and counts as visible.
        p = it == Core().windows.end() ? nullptr : it->second;
    }
    return TRUE;
}

// Looks at the window's own flag alone; IsEffectivelyEnabled also takes the parents into account.
// Another process's window is reported as enabled.
BOOL IsWindowEnabled(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return w ? TRUE : FALSE;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    return w->enabled ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return FALSE;
    bool was;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        was = w->enabled;
        // Set before the focus, capture and WM_ENABLE steps, so handlers called by them see the
        // new state.
        w->enabled = enable != FALSE;
    }
    if (was != (enable != FALSE)) {
        if (!enable) {
            // A disabled window loses the focus and the capture, as with Windows.
            HWND f = GetFocus();
            if (f && (f == hwnd || IsChild(hwnd, f))) SetFocus(nullptr);
            if (GetCapture() == hwnd) ReleaseCapture();
        }
        CallProc(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
    }
    // As with Windows, the result is TRUE if the window was disabled before; RunFileDialog relies
    // on this.
    return was ? FALSE : TRUE;
}

BOOL IsIconic(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w) return FALSE;
    if (w->foreign) return (ShowForeign(w, ForeignOp::Query, 0) & kForeignIconic) ? TRUE : FALSE;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    return w->iconic ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w) return FALSE;
    if (w->foreign) return (ShowForeign(w, ForeignOp::Query, 0) & kForeignZoomed) ? TRUE : FALSE;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    return w->zoomed ? TRUE : FALSE;
}

// Acts on the top-level window that holds hwnd, so a child may be passed: it is raised within its
// band and then activated.
BOOL SetForegroundWindow(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w) return FALSE;
    if (w->foreign) return ShowForeign(w, ForeignOp::SetForeground, 0) ? TRUE : FALSE;
    HWND root = RootOf(hwnd);
    auto r = FindWnd(root);
    if (!r || r->messageOnly) return FALSE;
    // A window of another thread is handled on that thread, where this function runs again and
    // takes the direct path.
    if (r->threadId != GetCurrentThreadId()) {
        bool ok;
        return RunOnWindowThread(root, [root] { return static_cast<LRESULT>(SetForegroundWindow(root)); }, 5000, &ok) ? TRUE : FALSE;
    }
    ZOrderPlace(root, HWND_TOP);
    if (r->native) GetBackend().Raise(root);
    SetActiveInternal(root, false);
    return TRUE;
}

HWND GetForegroundWindow()
{
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    return Core().active;
}

// The same as the foreground window, since one active window is kept for all threads.
HWND GetActiveWindow() { return GetForegroundWindow(); }

// Unlike SetForegroundWindow, this leaves the z-order as it is.
HWND SetActiveWindow(HWND hwnd)
{
    HWND old = GetActiveWindow();
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return nullptr;
    SetActiveInternal(RootOf(hwnd), false);
    return old;
}

// SWP_NOACTIVATE is not passed, so a visible top-level window is activated too, unless its style
// forbids it.
BOOL BringWindowToTop(HWND hwnd)
{
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    auto w = FindWnd(hwnd);
    if (!w) return FALSE;
    if (w->foreign) {
        // Fails when the other process's window has gone (hiding it is not
        // done from here, and is no failure).
        bool ok = true;
        if (!(flags & SWP_NOZORDER)) {
            // The z-order request travels as a number: -1 top-most, -2 not top-most, 1 bottom.
            // Anything else, a window to follow included, goes as 0.
            LONG_PTR z = after == HWND_TOPMOST ? -1 : after == HWND_NOTOPMOST ? -2 : after == HWND_BOTTOM ? 1 : 0;
            ok = ShowForeign(w, ForeignOp::SetZOrder, z) != 0;
        }
        if (ok && (flags & SWP_SHOWWINDOW))
            ok = ShowForeign(w, ForeignOp::Show, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW) != 0;
        if (flags & SWP_HIDEWINDOW) ShowForeign(w, ForeignOp::Show, SW_HIDE);
        return ok ? TRUE : FALSE;
    }
    if (w->threadId != GetCurrentThreadId()) {
        bool ok;
        return RunOnWindowThread(hwnd, [=] { return static_cast<LRESULT>(SetWindowPos(hwnd, after, x, y, cx, cy, flags)); },
                                 0xFFFFFFFFu, &ok) ? TRUE : FALSE;
    }
    RECT cur;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        cur = ScreenRectOf(*w);
        if (!(flags & SWP_NOMOVE) && w->child && w->parent) {
            // Child positions are given in the parent's client coordinates.
            auto p = Core().windows.find(reinterpret_cast<std::uintptr_t>(w->parent));
            if (p != Core().windows.end()) {
                RECT pr = ScreenRectOf(*p->second);
                // A child at x 30 in a parent at 100 becomes 130, as ApplyRect works in screen
                // coordinates; SetScreenRect takes the 100 off again.
                x += pr.left;
                y += pr.top;
            }
        }
    }
    RECT r = cur;
    if (!(flags & SWP_NOMOVE)) { r.right = x + (cur.right - cur.left); r.bottom = y + (cur.bottom - cur.top); r.left = x; r.top = y; }
    // Built on the corner the move has just set, so this must follow it. A 100 by 50 window moved
    // to (30, 40) without resizing gets (30, 40, 130, 90).
    if (!(flags & SWP_NOSIZE)) { r.right = r.left + std::max(0, cx); r.bottom = r.top + std::max(0, cy); }
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
        if (w->zoomed || w->iconic) {
            // Windows moves the restored rectangle of a minimised window, and a moved
            // maximised window is no longer maximised.
            std::lock_guard<std::recursive_mutex> g(Core().lock);
            if (w->iconic) { w->normalRect = r; r = cur; }
            else w->zoomed = false;
        }
        // Comes before the z-order and show steps, so a window being shown appears in its new
        // place.
        ApplyRect(w, r, flags, after);
    }
    if (!(flags & SWP_NOZORDER) && !w->child) {
        ZOrderPlace(hwnd, after);
        if (w->native) {
            if (after == HWND_TOPMOST) GetBackend().SetTopmost(hwnd, true);
            else if (after == HWND_NOTOPMOST) GetBackend().SetTopmost(hwnd, false);
            if (after != HWND_BOTTOM) GetBackend().Raise(hwnd);
        }
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    // SWP_NOZORDER also prevents activation at this step, so a plain move or resize such as
    // MoveWindow's does not make the window active.
    if (!(flags & SWP_NOACTIVATE) && !(flags & SWP_HIDEWINDOW) && !w->child && w->visible && !(w->exStyle & WS_EX_NOACTIVATE) &&
        !(flags & SWP_NOZORDER))
        SetActiveInternal(hwnd, false);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    BOOL ok = SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // A resize has already marked the window for painting; this matters for a plain move.
    if (ok && repaint) InvalidateRect(hwnd, nullptr, TRUE);
    return ok;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    auto w = FindWnd(hwnd);
    if (!w || !rect || w->foreign) return FALSE;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    *rect = ScreenRectOf(*w);
    return TRUE;
}

// The client area is the whole window with its corner at 0, 0. ClientToScreen and ScreenToClient
// depend on this when they use the window's corner as the client origin.
BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    auto w = FindWnd(hwnd);
    if (!w || !rect || w->foreign) return FALSE;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt)
{
    RECT r;
    if (!pt || !GetWindowRect(hwnd, &r)) return FALSE;
    pt->x += r.left;
    pt->y += r.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt)
{
    RECT r;
    if (!pt || !GetWindowRect(hwnd, &r)) return FALSE;
    pt->x -= r.left;
    pt->y -= r.top;
    return TRUE;
}

// Null stands for the screen, with origin 0, 0. From a window at (100, 50) to one at (30, 20) each
// point moves by 70 and 30, and the same offsets are returned packed in 16 bits each.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    RECT a{}, b{};
    if (from) GetWindowRect(from, &a);
    if (to) GetWindowRect(to, &b);
    int dx = a.left - b.left, dy = a.top - b.top;
    for (UINT i = 0; i < count; ++i) { points[i].x += dx; points[i].y += dy; }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

HWND WindowFromPoint(POINT pt) { return HitTest(pt, nullptr); }

// Nothing flashes; the result just tells whether the handle is a window.
BOOL FlashWindow(HWND hwnd, BOOL) { return IsWindow(hwnd); }

namespace bv::win32 {

HWND HitTest(POINT screen, HWND hint)
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    HWND top = nullptr;
    if (hint) {
        // A hint is used as given, with no check that it is visible or contains the point, so it
        // can be the result itself.
        top = hint;
    } else {
        for (HWND h : c.zorder) {
            auto& w = c.windows[reinterpret_cast<std::uintptr_t>(h)];
            if (w && w->visible && !w->iconic && !w->destroying && RectHas(ScreenRectOf(*w), screen)) { top = h; break; }
        }
    }
    if (!top) return nullptr;
    // Descend into the deepest visible child under the point; later children lie on top.
    HWND cur = top;
    // Each round goes one level down and scans the whole table. The limit bounds the descent if
    // parent links form a loop.
    for (int depth = 0; depth < 32; ++depth) {
        HWND found = nullptr;
        for (auto& [k, w] : c.windows) {
            if (!w->child || w->parent != cur || !w->visible || w->destroying) continue;
            // Among overlapping siblings the highest handle wins, so handle order stands for
            // stacking order. Disabled windows are found too, and the drop code tests for them
            // itself.
            if (RectHas(ScreenRectOf(*w), screen) && (!found || w->handle > found)) found = w->handle;
        }
        if (!found) break;
        cur = found;
    }
    return cur;
}

// True if the window and its parents, up to the top-level one, are all enabled. A handle missing
// from the table gives false, but a null one gives true, so callers test for null first.
bool IsEffectivelyEnabled(HWND hwnd)
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    for (int guard = 0; guard < 64 && hwnd; ++guard) {
        auto it = c.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
        if (it == c.windows.end()) return false;
        if (!it->second->enabled) return false;
        if (!it->second->child) return true;
        hwnd = it->second->parent;
    }
    return true;
}

}  // namespace bv::win32
