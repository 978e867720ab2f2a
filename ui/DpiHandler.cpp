/*
 * Finds the scale of a window as a percentage of 96 DPI, choosing the query by system version, and
 * resizes a host window when its scale changes. Scales are whole percentages throughout, so 96 DPI
 * is 100 and 144 DPI is 150. RescaleHost passes the new scale to the whole window tree before it
 * resizes the native window.
 */
#include "DpiHandler.h"

#include "win32/Display.h"
#include "win32/Paint.h"
#include "win32/Version.h"

namespace {

struct OsVersion {
    bool known = false;
    int major = 0, minor = 0, build = 0;
};

// The system's version as "ntdll.dll" reports it.
OsVersion ReadOsVersion()
{
    // Each failed step returns v with known still false, which callers must test before using the
    // numbers.
    OsVersion v;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(L"ntdll.dll", &handle);
    if (size == 0) return v;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(L"ntdll.dll", handle, size, block.data())) return v;
    void* info = nullptr;
    UINT len = 0;
    // 52 bytes is the size of VS_FIXEDFILEINFO, so a shorter block is not read through the cast
    // below.
    if (!VerQueryValueW(block.data(), L"\\", &info, &len) || !info || len < 52) return v;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(info);
    v.known = true;
    v.major = HIWORD(fixed->dwFileVersionMS);
    v.minor = LOWORD(fixed->dwFileVersionMS);
    v.build = HIWORD(fixed->dwFileVersionLS);
    return v;
}

}  // namespace

// A later part counts only when the earlier ones are equal: 10.0.100 is at least 6.3.9600 despite
// its smaller build.
bool IsVersionAtLeast(int major, int minor, int build, int wantMajor, int wantMinor, int wantBuild)
{
    if (major != wantMajor) return major > wantMajor;
    if (minor != wantMinor) return minor > wantMinor;
    return build >= wantBuild;
}

int GetScreenDpiScale(HWND hwnd)
{
    HDC dc = GetDC(hwnd);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(hwnd, dc);
    // Multiplying first keeps the integer division exact enough: 120 DPI gives 125, whereas 120 /
    // 96 alone would give 1.
    return dpi * 100 / 96;
}

// Systems before 6.1.7600 answer 100, 6.1 and 6.2 use the device context's DPI, 6.3 up to
// 10.0.14954 use the nearest monitor's, and later ones the window's own.
int GetWindowDpiScale(HWND hwnd)
{
    const OsVersion v = ReadOsVersion();
    // Without version information the modern branch is taken: every system this
    // program runs on answers the window's own DPI.
    if (v.known) {
        if (v.major < 6 || (v.major == 6 && v.minor == 0) || (v.major == 6 && v.minor == 1 && v.build < 7600))
            return 100;
        if (v.major == 6 && (v.minor == 1 || v.minor == 2)) return GetScreenDpiScale(hwnd);
        const bool monitorDpi = v.major == 6 || (v.major >= 7 && v.major <= 9) ||
                                (v.major == 10 && v.minor == 0 && v.build < 14955);
        if (monitorDpi) {
            RECT rc{};
            ::GetWindowRect(hwnd, &rc);
            UINT dx = 0, dy = 0;
            if (GetDpiForMonitor(MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &dx, &dy) < 0)
                return 100;
            return static_cast<int>(dx) * 100 / 96;
        }
    }
    return static_cast<int>(GetDpiForWindow(hwnd)) * 100 / 96;
}

// Rounds down to a step of 25 within 100 to 300, so 149 gives 125 and 350 gives 300.
int NormalizeDpiScale(int percent)
{
    if (percent < 125) return 100;
    if (percent >= 300) return 300;
    return percent / 25 * 25;
}

namespace DpiDetail {

// Scales rc about its centre. For left 100, right 300 and scale 150, the centre is 200 and the
// result runs from 50 to 350.
RECT CentredTarget(const RECT& rc, int scale)
{
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    RECT t{};
    t.left = (rc.left + rc.right) / 2 - (w * scale) / 200;
    t.right = t.left + (w * scale) / 100;
    t.top = (rc.top + rc.bottom) / 2 - (h * scale) / 200;
    t.bottom = t.top + (h * scale) / 100;
    return t;
}

// Answers the scale in force afterwards; an equal or non-positive scale changes nothing. The
// window is measured before the tree is told, so the ratio applies to the old size: 400 pixels
// going from 100 to 150 become 600.
int RescaleHost(SOUI::SHostWnd* host, int scale, const RECT* target)
{
    SOUI::SWindow* root = host->GetRoot();
    const int current = root->GetScale();
    if (current == scale || scale <= 0) return current;
    const SOUI::CRect wnd = host->GetWindowRect();
    const int width = static_cast<int>(wnd.Width() * (static_cast<float>(scale) / static_cast<float>(current)));
    const int height = static_cast<int>(wnd.Height() * (static_cast<float>(scale) / static_cast<float>(current)));
    const int minW = host->GetHostAttr().minWidth.toPixelSize(scale);
    const int minH = host->GetHostAttr().minHeight.toPixelSize(scale);
    struct Walk {
        static void Send(SOUI::SWindow* w, int s)
        {
            // Each window gets the new scale before its children do.
            w->SendSwndMessage(SOUI::UM_SETSCALE, static_cast<WPARAM>(s));
            for (SOUI::SWindow* c = w->GetWindow(SOUI::SWindow::GSW_FIRSTCHILD); c;
                 c = c->GetWindow(SOUI::SWindow::GSW_NEXTSIBLING))
                Send(c, s);
        }
    };
    Walk::Send(root, scale);
    // Only the target's corner is used; the size comes from the ratio and the host's minimum.
    const int x = target ? target->left : wnd.left;
    const int y = target ? target->top : wnd.top;
    ::SetWindowPos(host->m_hWnd, nullptr, x, y, std::max(width, minW), std::max(height, minH),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(host->m_hWnd, nullptr, FALSE);
    return scale;
}

}  // namespace DpiDetail
