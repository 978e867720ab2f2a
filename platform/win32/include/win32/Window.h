#pragma once
// Windows, message queues and timers of our Windows API subset.
//
// How to use
// ----------
// * Register a class (RegisterClassExW), create a window (CreateWindowExW) and run the
//   usual loop on the thread that created it:
//       MSG msg;
//       while (GetMessageW(&msg, nullptr, 0, 0) > 0) { TranslateMessage(&msg); DispatchMessageW(&msg); }
//   A window belongs to the thread that created it; its window procedure always runs there.
// * PostMessageW may be called from any thread; the post wakes the owning thread's loop,
//   and posts from one thread arrive in the order they were made. PostThreadMessageW posts
//   to a thread's queue (hwnd null in the MSG).
// * SendMessageW on the owning thread calls the window procedure directly. From another
//   thread it is handed to the owning thread, which runs it the next time it reads its
//   queue (GetMessageW, PeekMessageW, or while it waits in a SendMessageW of its own), and
//   the caller waits for the result. SendMessageTimeoutW gives up after the time limit.
//   Sending to a window whose thread has ended returns 0 at once.
// * WM_COPYDATA is sent the same way; the receiver runs before SendMessageW returns, so the
//   COPYDATASTRUCT and its data need to live only for the call. Within one process the
//   pointer is passed as it is. To a window of another process (see below) the data bytes
//   are copied over and the receiver sees a COPYDATASTRUCT of its own.
// * SetTimer posts WM_TIMER (or calls the TIMERPROC) every interval. The interval is
//   measured on the back end's clock: real time on the GTK back end; on the headless back
//   end a virtual clock that only moves when a test advances it (win32/Headless.h).
// * Back ends: BV_BACKEND=headless or gtk forces one; otherwise GTK 3 on X11 is used when
//   DISPLAY or WAYLAND_DISPLAY is set, headless otherwise; when GTK cannot open the display
//   the process ends with a message and exit code 1. Nothing is chosen before the
//   first window call, and the choice stays for the process. The thread that makes that
//   first call becomes GTK's thread, so make it on the UI thread (create the first window
//   there) before workers post anything.
// * Nested modal loops are simply nested GetMessageW/DispatchMessageW loops. PostQuitMessage
//   ends the loop that reads the WM_QUIT; a modal loop that sees WM_QUIT should post it again
//   before returning so that the outer loop ends too.
// * Other processes: FindWindowW looks at this process's top-level windows first, then at
//   other processes' windows of the same user (X11 WM_CLASS and title on the GTK back end; the
//   per-user window registry on the headless back end, one Unix socket per top-level window
//   under $XDG_RUNTIME_DIR/bv-windows, else /tmp/bv-windows-<uid>, mode 0700, peers checked
//   with SO_PEERCRED). The handle it returns for a foreign window supports IsWindow,
//   GetWindowTextW, GetClassNameW, IsIconic, IsZoomed, IsWindowVisible, ShowWindow,
//   SetForegroundWindow, BringWindowToTop, SetWindowPos (z-order only), SendMessageW/PostMessageW
//   of WM_SYSCOMMAND (SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE) and WM_CLOSE, and
//   SendMessageW of WM_COPYDATA. GetWindowThreadProcessId answers the owner's process id
//   and thread 0 for it. A foreign process never runs arbitrary messages of ours.
//   A folder with group or other access, or not owned by the user, is not used (no
//   lookup, no publishing). Tests that start several processes should point
//   XDG_RUNTIME_DIR at a private folder so that parallel tests do not see each other.
// * Handles are never reused within a process, so a stale handle answers IsWindow FALSE.
#include "win32/Messages.h"
#include "win32/Types.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HANDLE hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    DWORD lPrivate;  // the character TranslateMessage makes of a key press, 0 for none
};
using LPMSG = MSG*;

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    LPVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_DROPSHADOW 0x00020000

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TABSTOP 0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

// Extended styles. WS_EX_LAYERED asks for a translucent (RGBA) window; WS_EX_NOACTIVATE
// windows are shown and clicked without taking activation or keyboard focus.
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOACTIVATE 0x08000000L

#define CW_USEDEFAULT (static_cast<int>(0x80000000))

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos flags and insert-after values.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_ASYNCWINDOWPOS 0x4000
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
#define HWND_MESSAGE (reinterpret_cast<HWND>(-3))
#define HWND_BROADCAST (reinterpret_cast<HWND>(0xFFFF))

// Window longs.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

// GetWindow relations.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// PeekMessageW flags, SendMessageTimeoutW flags, QS flags.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008

// Classes and windows.
ATOM RegisterClassExW(const WNDCLASSEXW* wc);       // 0 when the name is taken or missing
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* out);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);  // children first; WM_DESTROY then WM_NCDESTROY; FALSE for a foreign thread's window
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);       // the parent of a child window, else the owner
HWND SetParent(HWND hwnd, HWND parent);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetDesktopWindow();
BOOL IsChild(HWND parent, HWND hwnd);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
BOOL AttachThreadInput(DWORD from, DWORD to, BOOL attach);  // input is process-wide here: always TRUE
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);  // either may be null (matches any)
HWND FindWindowExW(HWND parent, HWND after, LPCWSTR className, LPCWSTR windowName);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND hwnd);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);          // this process's top-level windows, top first
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);

// State, activation and geometry.
BOOL ShowWindow(HWND hwnd, int cmd);   // the previous visibility
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // TRUE when the window was disabled before
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);  // screen coordinates, device pixels
BOOL GetClientRect(HWND hwnd, LPRECT rect);  // our windows have no frame: {0, 0, width, height}
BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
HWND WindowFromPoint(POINT pt);               // topmost visible window of this process at a screen point
BOOL FlashWindow(HWND hwnd, BOOL invert);

// Messages and the loop.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);  // 0 for WM_QUIT, -1 on error
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
BOOL WaitMessage();
void PostQuitMessage(int exitCode);
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result);  // 0 on time-out or failure
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL InSendMessage();
DWORD GetMessageTime();
DWORD GetMessagePos();

// Timers. A timer id of 0 with a null window makes a new id; SetTimer on an existing
// (window, id) pair restarts it with the new interval.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
