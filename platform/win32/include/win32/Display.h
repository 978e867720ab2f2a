/*
 * Leads from a window, point or rectangle to a monitor handle, and from that handle to its
 * rectangles and DPI, with separate calls for system-wide metrics and settings. The names and
 * values follow Win32.
 */
#pragma once
// Monitors, DPI and system metrics. Coordinates are device pixels; a monitor's DPI
// is 96 x its scale, and a window's DPI is that of the monitor it is on.
#include "win32/Types.h"

// These choose what the MonitorFrom calls answer when no monitor matches: null, the primary or the
// nearest. With the first, callers must check for null.
#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001

struct MONITORINFO {
    // The caller sets this before the call; it tells which of the two structures was passed.
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
struct MONITORINFOEXW : MONITORINFO {
    WCHAR szDevice[32];
};
using LPMONITORINFO = MONITORINFO*;

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);  // cbSize may be that of MONITORINFOEXW
using MONITORENUMPROC = BOOL (*)(HMONITOR, HDC, LPRECT, LPARAM);
// proc is a plain function pointer, so a capturing lambda does not fit; state travels through
// data.
BOOL EnumDisplayMonitors(HDC hdc, const RECT* clip, MONITORENUMPROC proc, LPARAM data);

UINT GetDpiForWindow(HWND hwnd);
UINT GetDpiForSystem();
// MDT_DEFAULT equals MDT_EFFECTIVE_DPI, so a switch cannot have a case for both.
enum MONITOR_DPI_TYPE { MDT_EFFECTIVE_DPI = 0, MDT_ANGULAR_DPI = 1, MDT_RAW_DPI = 2, MDT_DEFAULT = 0 };
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
// The right edge is X plus width: -1920 and 3840 give 1920.
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_SWAPBUTTON 23
#define SM_MOUSEWHEELPRESENT 75
#define SM_CXMOUSEHOVER_UNUSED 0
int GetSystemMetrics(int index);

#define SPI_GETWORKAREA 0x0030
#define SPI_GETWHEELSCROLLLINES 0x0068
#define SPI_GETMOUSEHOVERTIME 0x0066
// What data must point to depends on action: a RECT for the work area, a UINT for the other two.
BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT winIni);
