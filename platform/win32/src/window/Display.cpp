// Monitors, DPI, system metrics and the version record of the system library.
#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>
#include "window/Internal.h"
#include "win32/Display.h"
#include "win32/Version.h"

using namespace bv::win32;

namespace {

// A monitor handle is its index + 1 in the back end's list.
HMONITOR HandleOf(size_t index) { return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(index + 1)); }

// Handles count from 1, so 0 stays free to mean no monitor; with two monitors, 1 and 2 are valid.
// The list is fetched anew each time, so a handle means a position in the present list, and one
// beyond its end fails.
bool Lookup(HMONITOR h, MonitorDesc* out)
{
    auto list = GetBackend().Monitors();
    auto i = reinterpret_cast<std::uintptr_t>(h);
    if (i == 0 || i > list.size()) return false;
    *out = list[i - 1];
    return true;
}

// Squared distance from the point to the nearest pixel of the rectangle, 0 if it lies inside.
// Right and bottom are exclusive, hence the added 1: for a 1920 by 1080 monitor at the origin, the
// point (1920,1090) gives dx 1 and dy 11, so 122. The root is not needed to compare distances.
long long DistanceSq(const RECT& r, POINT p)
{
    long long dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
    long long dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
    return dx * dx + dy * dy;
}

// Chooses a monitor when none contains the point or overlaps the rectangle. The flags ask for
// none, the primary, or otherwise the nearest. Without a monitor marked primary the first one
// serves, and an empty list gives null whatever the flags.
HMONITOR Fallback(const std::vector<MonitorDesc>& list, DWORD flags, POINT near)
{
    if (flags == MONITOR_DEFAULTTONULL || list.empty()) return nullptr;
    size_t best = 0;
    if (flags == MONITOR_DEFAULTTOPRIMARY) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].primary) return HandleOf(i);
        return HandleOf(0);
    }
    long long bestD = LLONG_MAX;
    for (size_t i = 0; i < list.size(); ++i) {
        long long d = DistanceSq(list[i].rect, near);
        // The strict comparison lets the earlier monitor win when two are equally near.
        if (d < bestD) { bestD = d; best = i; }
    }
    return HandleOf(best);
}

}  // namespace

// The flags matter only when the point lies on no monitor.
HMONITOR MonitorFromPoint(POINT pt, DWORD flags)
{
    auto list = GetBackend().Monitors();
    for (size_t i = 0; i < list.size(); ++i)
        if (RectHas(list[i].rect, pt)) return HandleOf(i);
    return Fallback(list, flags, pt);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags)
{
    if (!rect) return nullptr;
    auto list = GetBackend().Monitors();
    // The monitor that holds the largest part of the rectangle.
    long long bestArea = 0;
    size_t best = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const RECT& m = list[i].rect;
        long long w = std::min(m.right, rect->right) - std::max(m.left, rect->left);
        long long h = std::min(m.bottom, rect->bottom) - std::max(m.top, rect->top);
        // Both sides must be positive before multiplying, since two negative ones would give a
        // positive area. A rectangle from x 1800 to 2100, 100 high, across monitors meeting at
        // 1920 has areas 12000 and 18000, so the second is chosen. Equal areas keep the earlier
        // monitor.
        if (w > 0 && h > 0 && w * h > bestArea) { bestArea = w * h; best = i; }
    }
    if (bestArea > 0) return HandleOf(best);
    // With no overlap, or an empty rectangle, the centre point is used to find the nearest
    // monitor.
    POINT centre{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
    return Fallback(list, flags, centre);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags)
{
    RECT r;
    // Without a rectangle there is no position to measure from, so a request for the nearest
    // monitor is answered with the primary one.
    if (!GetWindowRect(hwnd, &r)) return Fallback(GetBackend().Monitors(), flags == MONITOR_DEFAULTTONULL ? 0 : MONITOR_DEFAULTTOPRIMARY, POINT{});
    // An empty window is widened to one pixel, so that it overlaps the monitor it sits on.
    if (r.right <= r.left) r.right = r.left + 1;
    if (r.bottom <= r.top) r.bottom = r.top + 1;
    return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info)
{
    MonitorDesc d;
    if (!info || !Lookup(monitor, &d)) return FALSE;
    info->rcMonitor = d.rect;
    info->rcWork = d.work;
    info->dwFlags = d.primary ? MONITORINFOF_PRIMARY : 0;
    // The caller's cbSize tells which structure it passed; the device name is written only if
    // there is room for the larger one. The number in the name is the handle value, so the first
    // monitor is DISPLAY1.
    if (info->cbSize >= sizeof(MONITORINFOEXW)) {
        auto* ex = static_cast<MONITORINFOEXW*>(info);
        std::swprintf(ex->szDevice, 32, L"\\\\.\\DISPLAY%u", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(monitor)));
    }
    return TRUE;
}

// Calls proc for each monitor until it returns zero. With a clip rectangle, monitors outside it
// are skipped and proc receives the overlapping area rather than the whole monitor. The device
// context argument is unused, and proc gets null for its own.
BOOL EnumDisplayMonitors(HDC, const RECT* clip, MONITORENUMPROC proc, LPARAM data)
{
    if (!proc) return FALSE;
    auto list = GetBackend().Monitors();
    for (size_t i = 0; i < list.size(); ++i) {
        RECT r = list[i].rect;
        if (clip) {
            RECT x{std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right), std::min(r.bottom, clip->bottom)};
            if (RectEmpty(x)) continue;
            r = x;
        }
        if (!proc(HandleOf(i), nullptr, &r, data)) break;
    }
    return TRUE;
}

// Both axes report the same value, and either output may be null. On an unknown monitor the
// outputs are left untouched, which the two callers below rely on to keep their default of 96.
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE, UINT* dpiX, UINT* dpiY)
{
    MonitorDesc d;
    if (!Lookup(monitor, &d)) return static_cast<HRESULT>(0x80070057);  // E_INVALIDARG
    if (dpiX) *dpiX = d.dpi;
    if (dpiY) *dpiY = d.dpi;
    return 0;
}

UINT GetDpiForWindow(HWND hwnd)
{
    if (!IsWindow(hwnd)) return 0;
    UINT dpi = 96;
    GetDpiForMonitor(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &dpi, nullptr);
    return dpi;
}

// The monitor that holds the point (0,0) decides, or the primary one if no monitor does.
UINT GetDpiForSystem()
{
    UINT dpi = 96;
    GetDpiForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), MDT_EFFECTIVE_DPI, &dpi, nullptr);
    return dpi;
}

int GetSystemMetrics(int index)
{
    auto list = GetBackend().Monitors();
    // Used when the list has no primary monitor, so that sizes stay nonzero. SM_CMONITORS still
    // reports the true count, which may be 0.
    MonitorDesc primary{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, true};
    for (auto& m : list)
        if (m.primary) primary = m;
    // The virtual screen is the box around all monitors. With one from x 0 to 1920 and another
    // from -1280 to 0, its left is -1280 and its width 3200.
    RECT virt = primary.rect;
    for (auto& m : list) {
        virt.left = std::min(virt.left, m.rect.left);
        virt.top = std::min(virt.top, m.rect.top);
        virt.right = std::max(virt.right, m.rect.right);
        virt.bottom = std::max(virt.bottom, m.rect.bottom);
    }
    // The scale is a whole percentage of 96 DPI, and results are rounded down: at 144 DPI it is
    // 150, and a scroll bar of 17 becomes 25.
    int scale100 = static_cast<int>(primary.dpi * 100 / 96);
    auto scaled = [&](int v) { return v * scale100 / 100; };
    switch (index) {
    case SM_CXSCREEN: return primary.rect.right - primary.rect.left;
    case SM_CYSCREEN: return primary.rect.bottom - primary.rect.top;
    case SM_CXFULLSCREEN: return primary.work.right - primary.work.left;
    case SM_CYFULLSCREEN: return primary.work.bottom - primary.work.top;
    case SM_CXMAXIMIZED: return primary.work.right - primary.work.left;
    case SM_CYMAXIMIZED: return primary.work.bottom - primary.work.top;
    case SM_XVIRTUALSCREEN: return virt.left;
    case SM_YVIRTUALSCREEN: return virt.top;
    case SM_CXVIRTUALSCREEN: return virt.right - virt.left;
    case SM_CYVIRTUALSCREEN: return virt.bottom - virt.top;
    case SM_CMONITORS: return static_cast<int>(list.size());
    case SM_CXVSCROLL: case SM_CYHSCROLL: return scaled(17);
    case SM_CYCAPTION: return scaled(23);
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return scaled(32);
    case SM_CXSMICON: case SM_CYSMICON: return scaled(16);
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXMIN: return 136;
    case SM_CYMIN: return 39;
    case SM_MOUSEWHEELPRESENT: return 1;
    case SM_SWAPBUTTON: return 0;
    default: return 0;
    }
}

// Answers a few read requests, each writing a type fixed by the action: a RECT for the work area,
// a UINT for the others. Null data or another action returns FALSE.
BOOL SystemParametersInfoW(UINT action, UINT, void* data, UINT)
{
    if (!data) return FALSE;
    switch (action) {
    case SPI_GETWORKAREA: {
        MONITORINFO mi{sizeof mi, {}, {}, 0};
        if (!GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi)) return FALSE;
        *static_cast<RECT*>(data) = mi.rcWork;
        return TRUE;
    }
    case SPI_GETWHEELSCROLLLINES: *static_cast<UINT*>(data) = 3; return TRUE;
    case SPI_GETMOUSEHOVERTIME: *static_cast<UINT*>(data) = 400; return TRUE;
    default: return FALSE;
    }
}

// Version information: only the system library's record exists.
namespace {

// Looks at the file name alone, after the last slash of either kind and without regard to case, so
// a full path and a bare name both match. The file itself is not opened.
bool IsSystemLibrary(LPCWSTR fileName)
{
    if (!fileName) return false;
    std::wstring name(fileName);
    size_t slash = name.find_last_of(L"/\\");
    if (slash != std::wstring::npos) name = name.substr(slash + 1);
    return Lower(name) == L"ntdll.dll";
}

// Marks the block header as well as the version record inside it, and VerQueryValueW checks the
// header to recognize a block made here.
constexpr DWORD kSignature = 0xFEEF04BD;
// The 8 bytes are the header's two DWORDs, size and signature; the record follows directly after
// them.
constexpr DWORD kBlockSize = 8 + sizeof(VS_FIXEDFILEINFO);

}  // namespace

// Gives the size of the buffer that GetFileVersionInfoW requires, or 0 for other files.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle)
{
    if (handle) *handle = 0;
    if (!IsSystemLibrary(fileName)) { SetLastError(1813 /* ERROR_RESOURCE_TYPE_NOT_FOUND */); return 0; }
    return kBlockSize;
}

// Builds the block in the caller's buffer: header first, then the fixed record. Nothing is written
// unless the buffer holds the whole block.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data)
{
    if (!IsSystemLibrary(fileName) || !data || size < kBlockSize) { SetLastError(ERROR_INSUFFICIENT_BUFFER); return FALSE; }
    auto* bytes = static_cast<unsigned char*>(data);
    std::memset(bytes, 0, kBlockSize);
    DWORD header[2] = {kBlockSize, kSignature};
    std::memcpy(bytes, header, sizeof header);
    VS_FIXEDFILEINFO fi{};
    fi.dwSignature = kSignature;
    fi.dwStrucVersion = 0x00010000;
    // Each DWORD packs two numbers, the first in its high word, so these two lines spell version
    // 10.0.19045.0.
    fi.dwFileVersionMS = (10u << 16) | 0u;
    fi.dwFileVersionLS = (19045u << 16) | 0u;
    fi.dwProductVersionMS = fi.dwFileVersionMS;
    fi.dwProductVersionLS = fi.dwFileVersionLS;
    fi.dwFileOS = 0x00040004;  // VOS_NT_WINDOWS32
    fi.dwFileType = 2;         // VFT_DLL
    std::memcpy(bytes + 8, &fi, sizeof fi);
    return TRUE;
}

// Hands out a pointer into the caller's block, not a copy, so it is valid only as long as that
// block. The root query, a single backslash, is the one query supported.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* size)
{
    if (!block || !subBlock || !buffer) return FALSE;
    DWORD header[2];
    std::memcpy(header, block, sizeof header);
    if (header[1] != kSignature || std::wstring(subBlock) != L"\\") return FALSE;
    *buffer = const_cast<unsigned char*>(static_cast<const unsigned char*>(block) + 8);
    if (size) *size = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}
