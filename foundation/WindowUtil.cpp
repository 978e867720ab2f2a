/*
 * Finds, raises, measures and places windows through Win32 calls. The activating helpers go
 * through SetForegroundAttached, except BringWindowToFront, which raises the window by its own
 * steps. The two polling loops look for success before they test the time limit, so a limit of 0
 * still gives one look. The DPI factors are the only state kept between calls.
 */
#include "WindowUtil.h"

#include <mutex>

#include "TextUtil.h"

HWND FindWindowWait(const std::wstring& className, const std::wstring& title, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    // The limit is tested only after a failed search, so the wait can overrun by about one pause:
    // with 250 ms the searches fall near 0, 100, 200 and 300 ms.
    for (;;) {
        HWND found = FindWindowW(className.empty() ? nullptr : className.c_str(), title.empty() ? nullptr : title.c_str());
        if (found) return found;
        // The unsigned difference stays right across the wrap of the tick counter.
        if (static_cast<DWORD>(GetTickCount() - start) >= timeoutMs) return nullptr;
        Sleep(100);
    }
}

void SetForegroundAttached(HWND hwnd)
{
    ShowWindow(hwnd, SW_SHOW);
    // SW_SHOW leaves a minimised window minimised, so it is restored separately; SendMessageW
    // returns only after the window has handled the command.
    if (IsIconic(hwnd)) SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD self = GetCurrentThreadId();
    // Thread 0 means there is no foreground window to attach to, and a thread cannot be attached
    // to itself; both cases ask directly.
    if (foregroundThread == self || foregroundThread == 0) {
        SetForegroundWindow(hwnd);
        return;
    }
    // Windows may refuse a foreground change asked for by a background thread; sharing the
    // foreground thread's input state gets round that. The link is undone only if it was made, or
    // the two threads would go on sharing input.
    const BOOL attached = AttachThreadInput(self, foregroundThread, TRUE);
    SetForegroundWindow(hwnd);
    if (attached) AttachThreadInput(self, foregroundThread, FALSE);
}

void ForceForegroundWindow(HWND hwnd)
{
    SetForegroundAttached(hwnd);
    // A null insert-after handle equals HWND_TOP. The zeros for position and size are ignored
    // because of the two flags.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

bool FindAndActivateWindow(const std::wstring& className, const std::wstring& title, DWORD timeoutMs)
{
    HWND hwnd = FindWindowWait(className, title, timeoutMs);
    if (!hwnd) return false;
    SetForegroundAttached(hwnd);
    return true;
}

bool ActivateWindowAndWait(HWND hwnd, HWND insertAfter, DWORD timeoutMs, const volatile int* stop)
{
    ShowWindow(hwnd, SW_RESTORE);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundAttached(hwnd);
    SetWindowPos(hwnd, insertAfter, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (timeoutMs == 0) return GetForegroundWindow() == hwnd;
    const DWORD start = GetTickCount();
    for (;;) {
        if (GetForegroundWindow() == hwnd) return true;
        // The foreground test comes first, so a window that has already arrived counts as success
        // even when stop is set.
        if (stop && *stop == 1) return false;
        if (static_cast<DWORD>(GetTickCount() - start) >= timeoutMs) return false;
        Sleep(1);
    }
}

int BringWindowToFront(HWND hwnd)
{
    if (!IsWindow(hwnd)) return 0;
    if (IsIconic(hwnd)) SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ShowWindow(hwnd, SW_SHOW);
    SetActiveWindow(hwnd);
    SetFocus(hwnd);
    // Going topmost and straight back leaves the window above the other ordinary windows without
    // keeping it always on top.
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(hwnd);
    return 1;
}

void MinimizeAndHide(HWND hwnd)
{
    ShowWindow(hwnd, SW_MINIMIZE);
    ShowWindow(hwnd, SW_HIDE);
}

std::wstring GetWindowTextOf(HWND hwnd)
{
    if (!hwnd) return std::wstring();
    wchar_t buffer[260] = {};
    const int n = GetWindowTextW(hwnd, buffer, 260);
    return std::wstring(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string GetWindowTextOfA(HWND hwnd) { return WideToOem(GetWindowTextOf(hwnd)); }

std::wstring GetClassNameOf(HWND hwnd)
{
    if (!hwnd) return std::wstring();
    wchar_t buffer[260] = {};
    const int n = GetClassNameW(hwnd, buffer, 260);
    return std::wstring(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string GetClassNameOfA(HWND hwnd) { return WideToOem(GetClassNameOf(hwnd)); }

std::wstring GetWindowTextTimeout(HWND hwnd, UINT timeoutMs)
{
    if (!hwnd) return std::wstring();
    wchar_t buffer[260] = {};
    DWORD_PTR result = 0;
    // 260 is the buffer size with the terminator. SMTO_ABORTIFHUNG gives up before the limit when
    // the owning thread is hung.
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 260, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, timeoutMs,
                             &result))
        return std::wstring();
    // The other window's procedure decides what is written, so the end is fixed before the buffer
    // is read as a string.
    buffer[259] = L'\0';
    return std::wstring(buffer);
}

bool CenterWindowOver(HWND hwnd, HWND reference)
{
    RECT r{}, ref{};
    GetWindowRect(hwnd, &r);
    GetWindowRect(reference, &ref);
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    // The middle of reference less half the own width: a reference from 100 to 900 and a width of
    // 300 give 100 + 400 - 150 = 350.
    const LONG x = ref.left + (ref.right - ref.left) / 2 - w / 2;
    const LONG y = ref.top + (ref.bottom - ref.top) / 2 - h / 2;
    MoveWindow(hwnd, x, y, w, h, TRUE);
    return true;
}

void ReparentWindow(HWND hwnd, HWND parent)
{
    EnableWindow(hwnd, FALSE);
    SetParent(hwnd, parent);
    EnableWindow(hwnd, TRUE);
}

void SetTaskbarTab(HWND hwnd, bool add)
{
    if (!IsWindow(hwnd)) return;
    // Reads the current style first so that the other extended bits survive the change.
    LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    ex = add ? (ex & ~static_cast<LONG_PTR>(WS_EX_TOOLWINDOW)) : (ex | WS_EX_TOOLWINDOW);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex);
}

namespace {

std::once_flag g_dpiOnce;
double g_dpiX = 0.0, g_dpiY = 0.0;

void MeasureDpi()
{
    // Concurrent first callers wait here until both factors are set. 96 pixels per inch is scale
    // 1, so 120 gives 1.25.
    std::call_once(g_dpiOnce, [] {
        HDC dc = GetDC(nullptr);
        g_dpiX = GetDeviceCaps(dc, LOGPIXELSX) / 96.0;
        g_dpiY = GetDeviceCaps(dc, LOGPIXELSY) / 96.0;
        ReleaseDC(nullptr, dc);
    });
}

BOOL CountMonitor(HMONITOR, HDC, LPRECT, LPARAM data)
{
    ++*reinterpret_cast<int*>(data);
    return TRUE;
}

BOOL CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info{};
    // GetMonitorInfoW needs cbSize set beforehand. A monitor whose query fails is left out, so the
    // list can be shorter than GetMonitorCount reports.
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<MONITORINFO>*>(data)->push_back(info);
    return TRUE;
}

} // namespace

double GetDpiScale(DpiAxis axis)
{
    MeasureDpi();
    return axis == DpiAxis::Vertical ? g_dpiY : g_dpiX;
}

int GetMonitorCount()
{
    int n = 0;
    EnumDisplayMonitors(nullptr, nullptr, &CountMonitor, reinterpret_cast<LPARAM>(&n));
    return n;
}

std::vector<MONITORINFO> GetMonitorInfos()
{
    std::vector<MONITORINFO> list;
    EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&list));
    return list;
}

void FitPreviewSize(double& width, double& height)
{
    if (width < 395.0 && height < 295.0) return;
    const double r = height / width;
    // Height is the tighter limit when the full width would make it 295 or more. 600 x 800 becomes
    // 221.25 x 295, while 1920 x 1080 takes the other branch and becomes 395 x about 222.
    if (395.0 * r >= 295.0) {
        width = 295.0 / r;
        height = 295.0;
    } else {
        width = 395.0;
        height = 395.0 * r;
    }
}
