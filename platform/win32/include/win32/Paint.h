#pragma once
// Painting. Every window has a surface of its client size in device pixels (cairo
// ARGB32, premultiplied). WM_PAINT comes when part of it is invalid; between
// BeginPaint and EndPaint, GetPaintCairo gives a cairo context clipped to the
// invalid area, and EndPaint hands the pixels to the screen. Invalidation
// coalesces: many InvalidateRect calls give one WM_PAINT for their union.
// A window created with WS_EX_LAYERED is translucent: the surface's alpha is the
// window's where a compositor runs; elsewhere the window is opaque.
#include "win32/Types.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;  // client coordinates
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);  // validates the window
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);  // null rect: the whole client area
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);  // sends WM_PAINT now when something is invalid
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);
#define RDW_INVALIDATE 0x0001
#define RDW_ERASE 0x0004
#define RDW_UPDATENOW 0x0100
#define RDW_ALLCHILDREN 0x0080

// The cairo context of a paint (valid until EndPaint), or of a GetDC device
// context of a window. Owned by the device context: do not destroy it.
cairo_t* GetPaintCairo(HDC hdc);
// The window's pixels (owned by the window; valid until it is resized or destroyed).
cairo_surface_t* GetWindowSurface(HWND hwnd);
// Whether the alpha of the window's pixels reaches the screen: a top-level window
// created with WS_EX_LAYERED while a compositor ran. Where it does not, the window is
// opaque and its transparent pixels show black, so it must paint every pixel.
BOOL IsWindowTranslucent(HWND hwnd);

// Device contexts, for the device capabilities the Parts read.
HDC GetDC(HWND hwnd);  // null window: the screen
int ReleaseDC(HWND hwnd, HDC hdc);
int GetDeviceCaps(HDC hdc, int index);
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define LOGPIXELSX 88
#define LOGPIXELSY 90
