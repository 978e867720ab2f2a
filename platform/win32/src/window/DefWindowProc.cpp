// The default window procedure: what a window does with a message it leaves alone.
#include <algorithm>
#include <cwchar>
#include "window/Internal.h"
#include "win32/Input.h"
#include "win32/Paint.h"

using namespace bv::win32;

// Supplies the standard reaction to messages that a window's procedure passes on, and stands in
// when CallProc finds no procedure. Titles are kept in the window record, moving and sizing are
// handed to the back end, and most other actions go through the public window calls, which can
// send further messages. A handle that no longer resolves gives 0.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWnd(hwnd);
    if (!w) return 0;
    switch (msg) {
    // CreateWindowExW abandons the window if this is zero, so a procedure that passes the message
    // on gets a window. WM_CREATE ends in the default case, whose 0 also means go on.
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
        std::wstring t = text ? text : L"";
        {
            std::lock_guard<std::recursive_mutex> g(Core().lock);
            w->title = t;
        }
        // The native title and the published record are updated after the lock is released, from a
        // local copy of the text.
        if (w->native) GetBackend().SetTitle(hwnd, t);
        if (!w->child) ForeignServerPublish();
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<wchar_t*>(lParam);
        int size = static_cast<int>(wParam);
        if (!buf || size <= 0) return 0;
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        // Leaves room for the terminator: "Hello" with a size of 4 gives "Hel" and returns 3.
        int n = std::min<int>(static_cast<int>(w->title.size()), size - 1);
        std::wmemcpy(buf, w->title.data(), static_cast<size_t>(n));
        buf[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        return static_cast<LRESULT>(w->title.size());
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    // The begin and end pair marks the window as painted. Without it the update region would stay
    // and WM_PAINT would keep coming.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 0;
    case WM_SYSCOMMAND:
        // The low four bits carry extra detail and are masked off to find the command. For 0xF008
        // the command is SC_SIZE and the detail 8 selects the bottom right corner.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        // Dragging acts on the native window, which only a top-level window has, so a child passes
        // on its root.
        case SC_MOVE: GetBackend().BeginMoveDrag(RootOf(hwnd)); return 0;
        case SC_SIZE: {
            static const int kEdge[9] = {0, HTLEFT, HTRIGHT, HTTOP, HTTOPLEFT, HTTOPRIGHT, HTBOTTOM, HTBOTTOMLEFT, HTBOTTOMRIGHT};
            UINT e = static_cast<UINT>(wParam & 0xF);
            // Directions run from 1 to 8; entry 0 of the table is a filler, and other values start
            // no drag.
            if (e >= 1 && e <= 8) GetBackend().BeginResizeDrag(RootOf(hwnd), kEdge[e]);
            return 0;
        }
        default: return 0;
        }
    case WM_SETCURSOR: {
        // The parent is asked first and can settle the cursor by returning nonzero. The question
        // climbs level by level if the parents also pass it on.
        if (w->child && w->parent) {
            if (auto p = FindWnd(w->parent); p && SendMessageW(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        }
        // The low word is a hit-test code, read as signed because some codes are negative. The
        // class cursor is set for the client area only.
        if (static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))) == HTCLIENT && w->cls && w->cls->wc.hCursor) {
            SetCursor(w->cls->wc.hCursor);
        }
        return FALSE;
    }
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_NCLBUTTONDOWN:
        // Pressing on a caption or a border that the window reported moves or sizes it.
        if (wParam == HTCAPTION) GetBackend().BeginMoveDrag(RootOf(hwnd));
        else if (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT) GetBackend().BeginResizeDrag(RootOf(hwnd), static_cast<int>(wParam));
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // A double click on the caption switches between maximized and restored.
        if (wParam == HTCAPTION && !w->child) ShowWindow(RootOf(hwnd), IsZoomed(RootOf(hwnd)) ? SW_RESTORE : SW_MAXIMIZE);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        // Unhandled wheel messages go up to the parent, as with Windows.
        if (w->child && w->parent) return SendMessageW(w->parent, msg, wParam, lParam);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !(w->exStyle & WS_EX_NOACTIVATE)) {
            HWND f = GetFocus();
            // If the focus is already on this window or a child inside it, it stays there;
            // otherwise activation would take it away from the control in use.
            if (!f || RootOf(f) != hwnd) SetFocus(hwnd);
        }
        return 0;
    // Posted rather than sent, so the character arrives through the queue like ordinary typing.
    case WM_IME_CHAR: return PostMessageW(hwnd, WM_CHAR, wParam, lParam), 0;
    case WM_GETMINMAXINFO: return 0;
    case WM_NCHITTEST: return HTCLIENT;
    default: return 0;
    }
}
