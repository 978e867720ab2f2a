// Window surfaces, invalidation and the paint cycle.
#include <algorithm>
#include <cairo.h>
#include "window/Internal.h"
#include "win32/Display.h"
#include "win32/Paint.h"

// Keeps a cairo surface and one invalid rectangle per window and runs the paint cycle over them.
// InvalidateRect grows the rectangle and wakes the window's thread, BeginPaint takes it over as
// the clip of a new device context, and EndPaint frees that context and presents the painted area.
// UpdateWindow does the same round at once, without waiting for the message loop. Surface,
// rectangle and erase flag are shared between threads and are touched under Core().lock, while
// calls that send messages or present run outside it.
struct HDC__ {
    HWND hwnd = nullptr;
    cairo_t* cr = nullptr;
    RECT paint{};
    bool screen = false;
};

namespace bv::win32 {

void EnsureSurface(Wnd& w)
{
    // An empty or inverted window rectangle still gets a surface of 1 by 1, so callers have
    // something to draw on.
    int width = std::max<LONG>(1, w.rect.right - w.rect.left);
    int height = std::max<LONG>(1, w.rect.bottom - w.rect.top);
    if (w.surface && cairo_image_surface_get_width(w.surface) == width && cairo_image_surface_get_height(w.surface) == height)
        return;
    ReleaseSurface(w);
    if (w.native) w.surface = GetBackend().CreateWindowSurface(w.handle, width, height);
    // Child windows, and top-level ones for which the back end made no surface, draw into a plain
    // image.
    if (!w.surface) w.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

void ReleaseSurface(Wnd& w)
{
    if (w.surface) cairo_surface_destroy(w.surface);
    w.surface = nullptr;
}

// Clips the area to the window and merges it into one bounding box: {0,0,10,10} plus {50,50,60,60}
// gives {0,0,60,60}, including the untouched part between them. A null r means the whole window.
// The callers here hold Core().lock.
void InvalidateWnd(Wnd& w, const RECT* r)
{
    RECT full{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
    RECT add = full;
    if (r) {
        add = RECT{std::max(r->left, full.left), std::max(r->top, full.top), std::min(r->right, full.right),
                   std::min(r->bottom, full.bottom)};
    }
    if (RectEmpty(add)) return;
    if (RectEmpty(w.invalid)) {
        w.invalid = add;
    } else {
        w.invalid = RECT{std::min(w.invalid.left, add.left), std::min(w.invalid.top, add.top),
                         std::max(w.invalid.right, add.right), std::max(w.invalid.bottom, add.bottom)};
    }
    if (w.queue) w.queue->Wake();
}

}  // namespace bv::win32

using namespace bv::win32;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign || !ps) return nullptr;
    auto* dc = new HDC__;
    dc->hwnd = hwnd;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        EnsureSurface(*w);
        // The context keeps its own copy, because w->invalid is cleared here and EndPaint still
        // needs to know what to present.
        dc->paint = w->invalid;
        ps->fErase = w->erase ? TRUE : FALSE;
        w->invalid = RECT{};
        w->erase = false;
        // The cairo context holds its own reference to the surface, so a resize that replaces
        // w->surface does not free it under the painter.
        dc->cr = cairo_create(w->surface);
    }
    if (!RectEmpty(dc->paint)) {
        cairo_rectangle(dc->cr, dc->paint.left, dc->paint.top, dc->paint.right - dc->paint.left, dc->paint.bottom - dc->paint.top);
        cairo_clip(dc->cr);
    } else {
        // With nothing invalid, an empty clip makes all drawing through this context vanish.
        cairo_rectangle(dc->cr, 0, 0, 0, 0);
        cairo_clip(dc->cr);
    }
    GetBackend().BeforeSurfaceDraw(cairo_get_target(dc->cr));
    ps->hdc = dc;
    ps->rcPaint = dc->paint;
    ps->fRestore = FALSE;
    ps->fIncUpdate = FALSE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    if (!ps || !ps->hdc) return FALSE;
    HDC dc = ps->hdc;
    if (dc->cr) cairo_destroy(dc->cr);
    RECT dirty = dc->paint;
    delete dc;
    auto w = FindWnd(hwnd);
    // The window may have been destroyed while painting; the context is already freed by then.
    if (!w) return TRUE;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        if (w->surface) cairo_surface_flush(w->surface);
    }
    if (RectEmpty(dirty)) return TRUE;
    // A child's pixels live in its top-level window's surface in the GTK back end's
    // eyes; children paint into their own surfaces here and are shown through their
    // top-level window, so only top-level windows are presented.
    if (w->native) GetBackend().Present(hwnd, dirty);
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return FALSE;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    InvalidateWnd(*w, rect);
    if (erase) w->erase = true;
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return FALSE;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    // Validating part of the area keeps the whole bounding box invalid unless the part covers it.
    if (!rect || (rect->left <= w->invalid.left && rect->top <= w->invalid.top && rect->right >= w->invalid.right &&
                  rect->bottom >= w->invalid.bottom))
        w->invalid = RECT{};
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return FALSE;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    if (rect) *rect = w->invalid;
    return RectEmpty(w->invalid) ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return FALSE;
    bool dirty;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        dirty = !RectEmpty(w->invalid) && w->visible;
    }
    if (dirty) {
        // Sent with the lock released, since the window procedure runs arbitrary code and may
        // belong to another thread.
        SendMessageW(hwnd, WM_PAINT, 0, 0);
        {
            std::lock_guard<std::recursive_mutex> g(Core().lock);
            w->invalid = RECT{};
        }
        // A child's pixels are shown through its top-level window.
        HWND top = hwnd;
        // Climbs from parent to parent until a window with a native counterpart is found. If the
        // chain ends without a parent, top becomes null and nothing is presented.
        for (auto p = w; p && !p->native;) {
            top = p->parent;
            p = FindWnd(top);
        }
        if (top) GetBackend().PresentNow(top);
    }
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, void*, UINT flags)
{
    if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
    return IsWindow(hwnd);
}

cairo_t* GetPaintCairo(HDC hdc) { return hdc ? hdc->cr : nullptr; }

cairo_surface_t* GetWindowSurface(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return nullptr;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    EnsureSurface(*w);
    return w->surface;
}

BOOL IsWindowTranslucent(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign || !w->native) return FALSE;
    return GetBackend().Translucent(hwnd) ? TRUE : FALSE;
}

HDC GetDC(HWND hwnd)
{
    auto* dc = new HDC__;
    dc->hwnd = hwnd;
    // A null window gives a screen context without a cairo context; it serves queries such as
    // GetDeviceCaps, and GetPaintCairo returns null for it.
    dc->screen = hwnd == nullptr;
    if (hwnd) {
        auto w = FindWnd(hwnd);
        if (!w || w->foreign) { delete dc; return nullptr; }
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        EnsureSurface(*w);
        dc->cr = cairo_create(w->surface);
    }
    if (dc->cr) GetBackend().BeforeSurfaceDraw(cairo_get_target(dc->cr));
    return dc;
}

int ReleaseDC(HWND, HDC hdc)
{
    if (!hdc) return 0;
    if (hdc->cr) cairo_destroy(hdc->cr);
    delete hdc;
    return 1;
}

int GetDeviceCaps(HDC hdc, int index)
{
    HMONITOR mon = hdc && hdc->hwnd ? MonitorFromWindow(hdc->hwnd, MONITOR_DEFAULTTONEAREST)
                                    : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO mi{sizeof mi, {}, {}, 0};
    GetMonitorInfoW(mon, &mi);
    // 96 is the Windows default DPI and stands if the call below leaves the values alone.
    UINT dpiX = 96, dpiY = 96;
    GetDpiForMonitor(mon, MDT_EFFECTIVE_DPI, &dpiX, &dpiY);
    switch (index) {
    case LOGPIXELSX: return static_cast<int>(dpiX);
    case LOGPIXELSY: return static_cast<int>(dpiY);
    case HORZRES: return mi.rcMonitor.right - mi.rcMonitor.left;
    case VERTRES: return mi.rcMonitor.bottom - mi.rcMonitor.top;
    case BITSPIXEL: return 32;
    default: return 0;
    }
}
