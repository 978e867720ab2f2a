#pragma once
// Helpers around top-level windows and the display: finding a window with a time limit,
// bringing one to the foreground, window texts, centring and re-parenting, the taskbar
// entry, the DPI scale, the monitors, and fitting a preview size.
#include <string>
#include <vector>

#include <win32/Windows.h>

// FindWindowW every 100 ms until found or timeoutMs has passed (0: one attempt). An
// empty class name or title matches any.
HWND FindWindowWait(const std::wstring& className, const std::wstring& title, DWORD timeoutMs);
// Shows the window (restoring it when minimised) and makes it the foreground window.
void SetForegroundAttached(HWND hwnd);
// SetForegroundAttached, then the top of the z-order.
void ForceForegroundWindow(HWND hwnd);
// False when FindWindowWait finds nothing; otherwise SetForegroundAttached and true.
bool FindAndActivateWindow(const std::wstring& className, const std::wstring& title, DWORD timeoutMs);
// Restores, shows and activates hwnd, places it behind insertAfter, and waits until it
// is the foreground window (true), *stop reads 1, or timeoutMs has passed (false).
bool ActivateWindowAndWait(HWND hwnd, HWND insertAfter, DWORD timeoutMs, const volatile int* stop = nullptr);
// 0 when hwnd is no window; otherwise restores, shows, activates and raises it; 1.
int BringWindowToFront(HWND hwnd);
void MinimizeAndHide(HWND hwnd);
// Texts of at most 259 characters; empty for a null handle. "A" forms are UTF-8.
std::wstring GetWindowTextOf(HWND hwnd);
std::string GetWindowTextOfA(HWND hwnd);
std::wstring GetClassNameOf(HWND hwnd);
std::string GetClassNameOfA(HWND hwnd);
// WM_GETTEXT with a time limit; empty when the window does not answer in time.
std::wstring GetWindowTextTimeout(HWND hwnd, UINT timeoutMs);
// Centres hwnd over reference (size unchanged) and repaints it; true.
bool CenterWindowOver(HWND hwnd, HWND reference);
// Disables hwnd, gives it the new parent and enables it again.
void ReparentWindow(HWND hwnd, HWND parent);
// Gives the window a taskbar entry (add) or takes it away: the tool-window style,
// which keeps a window off the taskbar, is cleared or set.
void SetTaskbarTab(HWND hwnd, bool add);
// The screen's logical pixels per inch divided by 96 along one axis, measured once per
// process (a later change of the display's DPI is not seen).
enum class DpiAxis { Horizontal, Vertical };
double GetDpiScale(DpiAxis axis);
int GetMonitorCount();
std::vector<MONITORINFO> GetMonitorInfos();
// Scales (w, h) to fit 395 x 295, keeping the aspect ratio; smaller sizes stay.
void FitPreviewSize(double& width, double& height);
