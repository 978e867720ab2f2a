#pragma once
// Per-monitor DPI: the scale of a window's monitor as a percentage of 96 DPI, and the
// mix-in of both dialog bases that turns it into the toolkit's scale and resizes the
// window (once at WM_INITDIALOG, again at every WM_DPICHANGED).
#include <algorithm>

#include "core/SLayoutSize.h"
#include "host/SHostWnd.h"
#include "win32/Messages.h"
#include "win32/Window.h"

// The DPI of the window's monitor as a percentage of 96, not normalised.
int GetWindowDpiScale(HWND hwnd);
// The DPI of the screen from a device context, as a percentage of 96.
int GetScreenDpiScale(HWND hwnd);
// Whether (major, minor, build) is at least (wantMajor, wantMinor, wantBuild).
bool IsVersionAtLeast(int major, int minor, int build, int wantMajor, int wantMinor, int wantBuild);
// A percentage rounded down to the toolkit's steps 100, 125 ... 300.
int NormalizeDpiScale(int percent);

namespace DpiDetail {
// The rescale of Algorithms "rescale" for any host: answers the scale in force.
int RescaleHost(SOUI::SHostWnd* host, int scale, const RECT* target);
// The target rectangle that keeps the window's centre at a new scale.
RECT CentredTarget(const RECT& window, int scale);
}  // namespace DpiDetail

// Mix-in of SDlgBase and SDlgBaseWnd (T). Its map handles WM_INITDIALOG and
// WM_DPICHANGED and always leaves them unhandled, so the toolkit's processing runs too.
template <class T>
class SDpiHandler {
public:
    virtual ~SDpiHandler() = default;

    // Rescales the window to scale (percent) and places it at target's left and top;
    // answers the scale in force.
    virtual int Rescale(WORD scale, const RECT* target)
    {
        return DpiDetail::RescaleHost(static_cast<T*>(this), scale, target);
    }

    // Rescales to a given DPI and rectangle, as WM_DPICHANGED does.
    int RescaleToDpi(int dpi, const RECT* target) { return Rescale(static_cast<WORD>(NormalizeDpiScale(dpi * 100 / 96)), target); }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0)
    {
        if (dwMsgMapID != 0) return FALSE;
        if (uMsg == WM_INITDIALOG) {
            const int scale = NormalizeDpiScale(GetWindowDpiScale(hWnd));
            RECT rc{};
            ::GetWindowRect(hWnd, &rc);
            const RECT target = DpiDetail::CentredTarget(rc, scale);
            Rescale(static_cast<WORD>(scale), &target);
            lResult = 0;
        } else if (uMsg == WM_DPICHANGED) {
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            RescaleToDpi(HIWORD(wParam), suggested);
            lResult = 0;
        }
        return FALSE;
    }
};
