// Input: focus, capture, key state, hover and leave tracking, cursors, the caret,
// and the translation of back-end input into Windows' mouse and key messages.
#include <algorithm>
#include <cstdlib>
#include "window/Internal.h"
#include "win32/Display.h"
#include "win32/Input.h"

namespace bv::win32 {

namespace {

// This is the full width of the box, so InputMouseButton compares against half of it: the second
// press may lie up to 2 pixels from the first on either axis.
constexpr int kDoubleClickBox = 4;  // SM_CXDOUBLECLK
constexpr UINT kDoubleClickMs = 500;

// Reads the state as it is at the call, so callers update buttons and keys first: a left press
// with Shift held gives MK_LBUTTON | MK_SHIFT, and the release gives MK_SHIFT alone. It takes no
// lock itself; the callers hold it.
WPARAM MouseKeyState()
{
    auto& c = Core();
    WPARAM mk = 0;
    if (c.buttons[0]) mk |= MK_LBUTTON;
    if (c.buttons[1]) mk |= MK_RBUTTON;
    if (c.buttons[2]) mk |= MK_MBUTTON;
    if (c.keys[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
    if (c.keys[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
    return mk;
}

// x goes in the low word and y in the high word, each cut to 16 bits. A coordinate of -5 becomes
// 0xFFFB, so the reader has to sign-extend it.
LPARAM PointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// For a handle that is not in the table the point comes back unchanged, still in screen
// coordinates.
POINT ToClient(HWND hwnd, POINT screen)
{
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    auto it = Core().windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it == Core().windows.end()) return screen;
    RECT r = ScreenRectOf(*it->second);
    return POINT{screen.x - r.left, screen.y - r.top};
}

// Queues the message on the owning thread's queue instead of calling the window procedure, which
// is why it can be used with the lock held. Dead windows and those of another process are skipped
// silently. priv rides along in the last field of the MSG; InputKey uses it for the key's
// character.
void Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD priv = 0)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return;
    MSG m{hwnd, msg, wp, lp, static_cast<DWORD>(NowMs()), Core().cursor, priv};
    PostToQueue(w->queue, m);
}

// Tracks which window the pointer is over, posting WM_MOUSELEAVE when it leaves a
// window that asked for it. With the lock held.
void UpdatePointerWindow(HWND under)
{
    auto& c = Core();
    // A leave request is good for one message: it is cleared here, and the window has to call
    // TrackMouseEvent again for the next.
    if (c.trackLeave && c.trackLeave != under) {
        Post(c.trackLeave, WM_MOUSELEAVE, 0, 0);
        c.trackLeave = nullptr;
    }
    if (c.trackHover && c.trackHover != under) c.trackHover = nullptr;
    c.pointerWindow = under;
}

// Keys go to the active window when nothing has the focus. The result may be null, which callers
// must check.
HWND KeyTarget()
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (c.focus) return c.focus;
    return c.active;
}

// The handle is the shape number itself, with no object behind it, so CursorShapeOf can turn it
// back by a cast.
HCURSOR StandardCursor(int shape) { return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(shape)); }

struct CaretState {
    HWND hwnd = nullptr;
    POINT pos{};
    int width = 1;
    int height = 16;
};
// One caret serves the whole process; a null hwnd means there is none.
CaretState g_caret;
thread_local HWND t_cursorFor = nullptr;  // the window whose WM_SETCURSOR runs now

// Turns the caret position into the root window's client coordinates by way of the screen. With
// the caret at screen (115, 250), the root's client origin at (100, 200) and the default 1 by 16
// size, the back end gets left 15, top 50, right 16, bottom 66.
void ReportImeRect()
{
    if (!g_caret.hwnd) return;
    HWND root = RootOf(g_caret.hwnd);
    POINT p = g_caret.pos;
    ClientToScreen(g_caret.hwnd, &p);
    POINT o{0, 0};
    ClientToScreen(root, &o);
    RECT r{p.x - o.x, p.y - o.y, p.x - o.x + g_caret.width, p.y - o.y + g_caret.height};
    GetBackend().SetImeRect(root, r);
}

}  // namespace

// Clears the plain references under the lock, then lets go of it before the calls below, since
// SetFocus sends messages to window procedures.
void ForgetWindowInput(HWND hwnd)
{
    auto& c = Core();
    bool hadCapture = false;
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        if (c.capture == hwnd) { c.capture = nullptr; hadCapture = true; }
        if (c.trackLeave == hwnd) c.trackLeave = nullptr;
        if (c.trackHover == hwnd) c.trackHover = nullptr;
        if (c.pointerWindow == hwnd) c.pointerWindow = nullptr;
        if (c.lastDownWindow == hwnd) c.lastDownWindow = nullptr;
        if (g_caret.hwnd == hwnd) g_caret.hwnd = nullptr;
    }
    if (hadCapture) GetBackend().SetCaptureNative(nullptr);
    // Focus on a descendant is dropped too, not just focus on the window itself.
    if (GetFocus() == hwnd || (GetFocus() && IsChild(hwnd, GetFocus()))) SetFocus(nullptr);
    if (GetActiveWindow() == hwnd) ActivateNext(hwnd);
}

// Sends what precedes a mouse message: WM_NCHITTEST, then WM_MOUSEACTIVATE for a press, then
// WM_SETCURSOR. msg may be rewritten in place, so the caller must dispatch it as it stands
// afterwards. Wheel messages and messages without a window are left alone.
void BeforeMouseDispatch(MSG& msg)
{
    if (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST || msg.message == WM_MOUSEWHEEL ||
        msg.message == WM_MOUSEHWHEEL || !msg.hwnd)
        return;
    auto w = FindWnd(msg.hwnd);
    if (!w) return;
    // Without capture, the window says which part of it lies under the pointer; a part
    // other than the client area gets the non-client message, as with Windows.
    LRESULT hit = HTCLIENT;
    if (!GetCapture()) {
        hit = CallProc(w, WM_NCHITTEST, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(msg.pt.x), static_cast<WORD>(msg.pt.y))));
        if (hit != HTCLIENT && hit != HTNOWHERE && hit != HTTRANSPARENT && hit != HTERROR) {
            UINT nc = 0;
            switch (msg.message) {
            case WM_MOUSEMOVE: nc = WM_NCMOUSEMOVE; break;
            case WM_LBUTTONDOWN: nc = WM_NCLBUTTONDOWN; break;
            case WM_LBUTTONUP: nc = WM_NCLBUTTONUP; break;
            case WM_LBUTTONDBLCLK: nc = WM_NCLBUTTONDBLCLK; break;
            default: break;
            }
            if (nc) {
                msg.message = nc;
                // Non-client messages carry the hit code in wParam and screen coordinates in
                // lParam, so the key flags and the client point are both replaced.
                msg.wParam = static_cast<WPARAM>(hit);
                msg.lParam = static_cast<LPARAM>(MAKELONG(static_cast<WORD>(msg.pt.x), static_cast<WORD>(msg.pt.y)));
            }
        }
    }
    // Tested after the rewrite above, so a left press on a caption or border, now a non-client
    // message, can activate the window too.
    bool down = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN ||
                msg.message == WM_LBUTTONDBLCLK || msg.message == WM_RBUTTONDBLCLK || msg.message == WM_MBUTTONDBLCLK ||
                msg.message == WM_NCLBUTTONDOWN || msg.message == WM_NCLBUTTONDBLCLK;
    if (down) {
        // A click activates the top-level window under it unless it refuses activation.
        HWND root = RootOf(msg.hwnd);
        auto r = FindWnd(root);
        if (r && GetActiveWindow() != root && !(r->exStyle & WS_EX_NOACTIVATE)) {
            // The window that was clicked is asked, though it is its root that would be activated.
            // Any answer other than the two below leaves activation as it is.
            LRESULT ma = CallProc(w, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root), MAKELPARAM(HTCLIENT, static_cast<WORD>(msg.message)));
            if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) {
                SetForegroundWindow(root);
            }
        }
    }
    // Asked afresh, because the procedures called above may have taken or released the capture.
    if (!GetCapture()) {
        // SetCursor reads t_cursorFor to learn whose shape to change while WM_SETCURSOR runs. The
        // old value is restored because a procedure that runs its own message loop can bring this
        // function in again.
        HWND saved = t_cursorFor;
        t_cursorFor = msg.hwnd;
        CallProc(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
                 MAKELPARAM(static_cast<WORD>(static_cast<short>(hit)), static_cast<WORD>(msg.message)));
        t_cursorFor = saved;
    }
}

void CheckHover()
{
    auto& c = Core();
    HWND target = nullptr;
    POINT client{};
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        if (!c.trackHover || NowMs() < c.hoverSince + c.hoverTime) return;
        target = c.trackHover;
        // Cleared before posting, so one request yields at most one WM_MOUSEHOVER.
        c.trackHover = nullptr;
        client = c.cursor;
    }
    client = ToClient(target, client);
    std::lock_guard<std::recursive_mutex> g(c.lock);
    Post(target, WM_MOUSEHOVER, MouseKeyState(), PointParam(client));
}

// An absolute time on the NowMs clock, not a delay: a hover begun at 10000 with a time of 400 is
// due at 10400.
std::uint64_t NextHoverDue()
{
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    return Core().trackHover ? Core().hoverSince + Core().hoverTime : 0;
}

void InputMouseMove(HWND hint, POINT screen)
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    c.cursor = screen;
    HWND under = HitTest(screen, hint);
    UpdatePointerWindow(under);
    if (c.trackHover) {
        // Small jitter does not restart the wait. From (100, 100) a move to (102, 98) still counts
        // as resting, while (103, 100) starts the time again and becomes the new reference point.
        if (std::abs(screen.x - c.hoverPoint.x) > 2 || std::abs(screen.y - c.hoverPoint.y) > 2) {
            c.hoverPoint = screen;
            c.hoverSince = NowMs();
        }
    }
    // A window with the capture gets every move, wherever the pointer is, and without the enabled
    // check. Its client coordinates can then be negative or beyond its size.
    HWND target = c.capture ? c.capture : under;
    if (!target || (!c.capture && !IsEffectivelyEnabled(target))) return;
    Post(target, WM_MOUSEMOVE, MouseKeyState(), PointParam(ToClient(target, screen)));
}

void InputMouseButton(HWND hint, MouseButton button, bool down, POINT screen)
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    int b = static_cast<int>(button);
    c.cursor = screen;
    // Recorded before the early returns below, so a release that no window receives still clears
    // the button.
    c.buttons[b] = down;
    c.keys[b == 0 ? VK_LBUTTON : b == 1 ? VK_RBUTTON : VK_MBUTTON] = down ? 0x80 : 0;
    HWND under = HitTest(screen, hint);
    UpdatePointerWindow(under);
    HWND target = c.capture ? c.capture : under;
    if (!target) return;
    // A disabled window takes no input: the click is dropped.
    if (!IsEffectivelyEnabled(target)) return;
    static const UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static const UINT kDbl[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    UINT msg = down ? kDown[b] : kUp[b];
    if (down) {
        std::uint64_t now = NowMs();
        auto w = c.windows.find(reinterpret_cast<std::uintptr_t>(target));
        // Only classes with CS_DBLCLKS get double-click messages; windows of other classes see two
        // ordinary presses.
        bool dblClass = w != c.windows.end() && w->second->cls && (w->second->cls->wc.style & CS_DBLCLKS);
        // A press right after a double click never counts as another one. Quick presses at 0, 200,
        // 400 and 600 ms on the same spot give down, double, down, double.
        bool isDouble = dblClass && !c.lastDownWasDouble && c.lastDownWindow == target && c.lastDownButton == b &&
                        now - c.lastDownTime <= kDoubleClickMs &&
                        std::abs(screen.x - c.lastDownPoint.x) <= kDoubleClickBox / 2 &&
                        std::abs(screen.y - c.lastDownPoint.y) <= kDoubleClickBox / 2;
        if (isDouble) msg = kDbl[b];
        // Stored for each press that gets this far, single or double, since the next one is
        // compared with it.
        c.lastDownWasDouble = isDouble;
        c.lastDownWindow = target;
        c.lastDownButton = b;
        c.lastDownTime = now;
        c.lastDownPoint = screen;
    }
    Post(target, msg, MouseKeyState(), PointParam(ToClient(target, screen)));
}

void InputMouseWheel(HWND hint, int delta, bool horizontal, POINT screen)
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    c.cursor = screen;
    // The wheel goes to the window under the pointer (Windows 10's default), or the capture.
    HWND target = c.capture ? c.capture : HitTest(screen, hint);
    if (!target || !IsEffectivelyEnabled(target)) return;
    // The high word of wParam holds the signed delta, so -120 travels as 0xFF88, and the low word
    // holds the key flags. Unlike the other mouse messages, lParam keeps screen coordinates.
    Post(target, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
         MAKEWPARAM(static_cast<WORD>(MouseKeyState()), static_cast<WORD>(static_cast<short>(delta))), PointParam(screen));
}

void InputPointerLeft(HWND hwnd)
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    // The capture holder goes on receiving the mouse outside the window, so the tracking stays as
    // it is until the capture ends.
    if (c.capture) return;
    // pointerWindow may be a child, while hwnd is compared as a top-level window, hence the step
    // through RootOf.
    if (c.pointerWindow && RootOf(c.pointerWindow) == hwnd) UpdatePointerWindow(nullptr);
}

// Updates the key table under the lock, then posts the key message to the keyboard target. The
// table changes even when there is no target or it is disabled, so key state queries stay in step.
void InputKey(UINT vk, bool down, wchar_t ch, UINT scanCode, bool extended)
{
    auto& c = Core();
    bool wasDown;
    bool alt, ctrl;
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        vk &= 0xFF;
        wasDown = (c.keys[vk] & 0x80) != 0;
        if (down) {
            // Auto-repeat arrives as further presses with the key already down; without this test
            // a held Caps Lock would flip its toggle on each repeat.
            if (!wasDown) c.keys[vk] ^= 0x01;  // toggle state flips on each press
            c.keys[vk] |= 0x80;
        } else {
            // Clears only the down bit; the toggle bit has to survive the release.
            c.keys[vk] &= static_cast<BYTE>(~0x80);
        }
        // The generic modifier codes follow their left and right keys.
        auto sync = [&](int gen, int l, int r) { c.keys[gen] = static_cast<BYTE>((c.keys[gen] & 1) | ((c.keys[l] | c.keys[r]) & 0x80)); };
        // With both Shift keys held, releasing one leaves VK_SHIFT down, because the two down bits
        // are combined.
        if (vk == VK_LSHIFT || vk == VK_RSHIFT) sync(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
        if (vk == VK_LCONTROL || vk == VK_RCONTROL) sync(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
        if (vk == VK_LMENU || vk == VK_RMENU) sync(VK_MENU, VK_LMENU, VK_RMENU);
        alt = (c.keys[VK_MENU] & 0x80) != 0;
        ctrl = (c.keys[VK_CONTROL] & 0x80) != 0;
    }
    HWND target = KeyTarget();
    if (!target || !IsEffectivelyEnabled(target)) return;
    // Alt together with Ctrl counts as an ordinary key, since AltGr is commonly seen as that pair
    // and is used for typing.
    bool sys = (alt && !ctrl) || vk == VK_F10;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // The low word is the repeat count, here 1, with the scan code in bits 16 to 23. Scan code
    // 0x1E pressed first, without Alt, gives 0x001E0001; its release gives 0xC01E0001.
    DWORD lp = 1u | ((scanCode & 0xFF) << 16) | (extended ? (1u << 24) : 0u) | (alt ? (1u << 29) : 0u);
    // Bit 30 says the key was down before: true for a repeat and for every release.
    if (down ? wasDown : true) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    std::lock_guard<std::recursive_mutex> g(c.lock);
    Post(target, msg, vk, static_cast<LPARAM>(lp), down ? static_cast<DWORD>(ch) : 0);
}

void InputText(const std::wstring& text)
{
    HWND target = KeyTarget();
    if (!target || !IsEffectivelyEnabled(target)) return;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    // The target is looked up once, so the whole text goes to a single window, one WM_CHAR per
    // wchar_t with a repeat count of 1.
    for (wchar_t ch : text) Post(target, WM_CHAR, static_cast<WPARAM>(ch), 1);
}

// Acts only on the window's own thread. Both calls pass fromNative as true, so the window system
// is not asked to activate what it has just reported.
void InputActivated(HWND hwnd, bool active)
{
    auto w = FindWnd(hwnd);
    if (!w || w->threadId != GetCurrentThreadId()) return;
    if (active && GetActiveWindow() != hwnd && !(w->exStyle & WS_EX_NOACTIVATE)) SetActiveInternal(hwnd, false, true);
    // Ignored unless hwnd is still the active one, so a late report about the old window does not
    // undo a newer activation.
    if (!active && GetActiveWindow() == hwnd) SetActiveInternal(nullptr, false, true);
}

// Asks by way of WM_SYSCOMMAND, which leaves the decision to the window procedure.
void InputCloseRequest(HWND hwnd)
{
    if (auto w = FindWnd(hwnd)) Post(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void InputBoundsChanged(HWND hwnd, const RECT& rect)
{
    auto w = FindWnd(hwnd);
    if (!w || w->child) return;
    RECT cur;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        cur = w->rect;
    }
    // A report that only echoes a move already made ends here instead of starting another
    // SetWindowPos.
    if (cur.left == rect.left && cur.top == rect.top && cur.right == rect.right && cur.bottom == rect.bottom) return;
    SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void InputIconicChanged(HWND hwnd, bool iconic)
{
    // As with the bounds, a report that matches the current state does nothing.
    if (IsIconic(hwnd) == (iconic ? TRUE : FALSE)) return;
    ShowWindow(hwnd, iconic ? SW_SHOWMINNOACTIVE : SW_RESTORE);
}

void InputExpose(HWND hwnd, const RECT& rect)
{
    auto w = FindWnd(hwnd);
    if (!w) return;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    InvalidateWnd(*w, &rect);
}

}  // namespace bv::win32

using namespace bv::win32;

// The down bit is the sign bit, so the result is negative while the key is held, and bit 0 is the
// toggle: Caps Lock switched on but not held gives 1.
SHORT GetKeyState(int vk)
{
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    BYTE k = Core().keys[vk & 0xFF];
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int vk)
{
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    return static_cast<SHORT>((Core().keys[vk & 0xFF] & 0x80) ? 0x8000 : 0);
}

// Returns the previous focus, or null when hwnd is refused: unknown, foreign, disabled or owned by
// another thread. Null is also the answer when nothing had the focus, so the result alone does not
// tell failure from success.
HWND SetFocus(HWND hwnd)
{
    auto& c = Core();
    if (hwnd) {
        auto w = FindWnd(hwnd);
        if (!w || w->foreign || !IsEffectivelyEnabled(hwnd)) return nullptr;
        if (w->threadId != GetCurrentThreadId()) return nullptr;
    }
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        old = c.focus;
        if (old == hwnd) return old;
        // Stored before WM_KILLFOCUS goes out, so a handler that calls GetFocus already sees the
        // new window. The lock is released before any procedure runs.
        c.focus = hwnd;
    }
    if (auto o = FindWnd(old)) CallProc(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd) {
        HWND root = RootOf(hwnd);
        // Focusing a window inside an inactive root activates that root. Activation can itself
        // move the focus, which is one reason for the check that follows.
        if (GetActiveWindow() != root) {
            auto r = FindWnd(root);
            if (r && !(r->exStyle & WS_EX_NOACTIVATE)) SetActiveInternal(root, false);
        }
        {
            std::lock_guard<std::recursive_mutex> g(c.lock);
            if (c.focus != hwnd) return old;  // someone moved the focus meanwhile
        }
        if (auto n = FindWnd(hwnd)) CallProc(n, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND GetFocus()
{
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    return Core().focus;
}

HWND SetCapture(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return nullptr;
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        old = Core().capture;
        Core().capture = hwnd;
    }
    // Taking the capture again for the same window sends no WM_CAPTURECHANGED.
    if (old && old != hwnd) {
        if (auto o = FindWnd(old)) CallProc(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    // The back end is given the root window; which child holds the capture is known only to
    // Core().
    GetBackend().SetCaptureNative(RootOf(hwnd));
    return old;
}

BOOL ReleaseCapture()
{
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        old = Core().capture;
        // Cleared before WM_CAPTURECHANGED is sent, so the handler sees no capture, or may set a
        // new one.
        Core().capture = nullptr;
    }
    GetBackend().SetCaptureNative(nullptr);
    if (old) {
        if (auto o = FindWnd(old)) CallProc(o, WM_CAPTURECHANGED, 0, 0);
        // The pointer may now be over another window than the one that held it.
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        HWND under = HitTest(Core().cursor, nullptr);
        if (under != Core().pointerWindow) {
            auto& c = Core();
            if (c.trackLeave && c.trackLeave != under) { Post(c.trackLeave, WM_MOUSELEAVE, 0, 0); c.trackLeave = nullptr; }
            c.pointerWindow = under;
        }
    }
    return TRUE;
}

HWND GetCapture()
{
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    return Core().capture;
}

BOOL GetCursorPos(LPPOINT pt)
{
    if (!pt) return FALSE;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    *pt = Core().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    // Takes the same path as a real movement, so leave tracking, the hover timer and WM_MOUSEMOVE
    // all follow.
    InputMouseMove(nullptr, POINT{x, y});
    return TRUE;
}

// Must stay equal to kDoubleClickMs, which InputMouseButton uses for the actual test.
UINT GetDoubleClickTime() { return 500; }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme)
{
    if (!tme || tme->cbSize < sizeof(TRACKMOUSEEVENT)) return FALSE;
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    // Cancelling clears a request only if it belongs to this window; one made by another window
    // stays. The call succeeds either way.
    if (tme->dwFlags & TME_CANCEL) {
        if ((tme->dwFlags & TME_LEAVE) && c.trackLeave == tme->hwndTrack) c.trackLeave = nullptr;
        if ((tme->dwFlags & TME_HOVER) && c.trackHover == tme->hwndTrack) c.trackHover = nullptr;
        return TRUE;
    }
    if (!FindWnd(tme->hwndTrack)) return FALSE;
    bool over = c.pointerWindow == tme->hwndTrack;
    if (tme->dwFlags & TME_LEAVE) {
        // Asked while the pointer is elsewhere: the leave comes at once, as with Windows.
        if (!over) Post(tme->hwndTrack, WM_MOUSELEAVE, 0, 0);
        else c.trackLeave = tme->hwndTrack;
    }
    // A hover request is dropped while the pointer is elsewhere, yet the call still returns TRUE.
    if ((tme->dwFlags & TME_HOVER) && over) {
        c.trackHover = tme->hwndTrack;
        c.hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? 400 : tme->dwHoverTime;
        c.hoverSince = NowMs();
        c.hoverPoint = c.cursor;
        // Wakes the owning thread if it is asleep, so that its wait can take the new hover time
        // into account.
        if (auto q = QueueOf(FindWnd(tme->hwndTrack)->threadId)) q->Wake();
    }
    return TRUE;
}

namespace {

// The standard shapes run from IDC_ARROW to IDC_HELP.
bool IsStandardCursor(std::uintptr_t id)
{
    return id >= reinterpret_cast<std::uintptr_t>(IDC_ARROW) && id <= reinterpret_cast<std::uintptr_t>(IDC_HELP);
}

}  // namespace

// name is compared as a number and never read as a string. Anything outside the standard range
// gives null.
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name)
{
    auto id = reinterpret_cast<std::uintptr_t>(name);
    if (IsStandardCursor(id)) return StandardCursor(static_cast<int>(id));
    return nullptr;
}

// Gives 0 for null and for any handle outside the standard range.
int CursorShapeOf(HCURSOR cursor)
{
    auto id = reinterpret_cast<std::uintptr_t>(cursor);
    return IsStandardCursor(id) ? static_cast<int>(id) : 0;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old;
    HWND over;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        old = Core().cursorHandle;
        Core().cursorHandle = cursor;
        // While WM_SETCURSOR runs, the window being asked comes first, because the pointer may
        // have moved on since its message was queued. After that come the capture and then the
        // window under the pointer.
        over = t_cursorFor ? t_cursorFor : Core().capture ? Core().capture : Core().pointerWindow;
    }
    if (over) GetBackend().SetCursorShape(RootOf(over), CursorShapeOf(cursor));
    return old;
}

HCURSOR GetCursor()
{
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    return Core().cursorHandle;
}

// Replaces the process's current caret, even one that belongs to another window. The sizes are
// raised to at least 1 so that the rectangle for the input method is never empty.
BOOL CreateCaret(HWND hwnd, HANDLE, int width, int height)
{
    if (!FindWnd(hwnd)) return FALSE;
    g_caret.hwnd = hwnd;
    g_caret.width = std::max(1, width);
    g_caret.height = std::max(1, height);
    g_caret.pos = POINT{0, 0};
    return TRUE;
}

BOOL DestroyCaret()
{
    g_caret.hwnd = nullptr;
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    if (!g_caret.hwnd) return FALSE;
    g_caret.pos = POINT{x, y};
    // The input method's rectangle follows the caret, so each move is passed on.
    ReportImeRect();
    return TRUE;
}

BOOL GetCaretPos(LPPOINT pt)
{
    if (!pt) return FALSE;
    *pt = g_caret.pos;
    return TRUE;
}

// Neither call changes anything; both just say whether a caret exists.
BOOL ShowCaret(HWND) { return g_caret.hwnd != nullptr; }
BOOL HideCaret(HWND) { return g_caret.hwnd != nullptr; }

// An input context is the window it belongs to.
HIMC ImmGetContext(HWND hwnd) { return FindWnd(hwnd) ? reinterpret_cast<HIMC>(hwnd) : nullptr; }
// ImmGetContext allocates nothing, so there is nothing to give back.
BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }
HIMC ImmAssociateContext(HWND hwnd, HIMC) { return reinterpret_cast<HIMC>(hwnd); }

BOOL ImmSetCompositionWindow(HIMC himc, COMPOSITIONFORM* form)
{
    HWND hwnd = reinterpret_cast<HWND>(himc);
    if (!form || !FindWnd(hwnd)) return FALSE;
    // The position is relative to hwnd's client area, but the back end takes the root's, so it is
    // converted through the screen as in ReportImeRect.
    POINT p = form->ptCurrentPos;
    ClientToScreen(hwnd, &p);
    HWND root = RootOf(hwnd);
    ScreenToClient(root, &p);
    // With CFS_RECT the line height comes from the area: top 10 and bottom 34 give 24. Otherwise
    // it is 16, the same as the default caret height.
    int h = (form->dwStyle & CFS_RECT) ? std::max<LONG>(1, form->rcArea.bottom - form->rcArea.top) : 16;
    GetBackend().SetImeRect(root, RECT{p.x, p.y, p.x + 1, p.y + h});
    return TRUE;
}

BOOL ImmSetCandidateWindow(HIMC himc, CANDIDATEFORM* form)
{
    if (!form) return FALSE;
    // Passed on as CFS_POINT, so only the position counts and the height is 16.
    COMPOSITIONFORM cf{CFS_POINT, form->ptCurrentPos, form->rcArea};
    return ImmSetCompositionWindow(himc, &cf);
}
