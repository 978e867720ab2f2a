// The GTK back end: set-up, loop, windows, cursors, input method and monitors.
#include "gtk/GtkBackend.h"

#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "window/Internal.h"
#include "win32/Input.h"
#include "win32/Paint.h"

namespace bv::win32 {

namespace {

// The desktop's cursor names for the standard shapes.
const char* CursorName(int shape)
{
    static const struct {
        LPCWSTR id;
        const char* name;
    } kCursors[] = {
        {IDC_IBEAM, "text"},        {IDC_WAIT, "wait"},          {IDC_CROSS, "crosshair"},
        {IDC_UPARROW, "default"},   {IDC_SIZENWSE, "nwse-resize"}, {IDC_SIZENESW, "nesw-resize"},
        {IDC_SIZEWE, "ew-resize"},  {IDC_SIZENS, "ns-resize"},   {IDC_SIZEALL, "move"},
        {IDC_NO, "not-allowed"},    {IDC_HAND, "pointer"},       {IDC_APPSTARTING, "progress"},
        {IDC_HELP, "help"},
    };
    for (const auto& c : kCursors)
        if (MAKEINTRESOURCEW(shape) == c.id) return c.name;
    return "default";  // IDC_ARROW and anything unknown
}

}  // namespace

void SetGtkEnvironment()
{
    // GDK's X11 back end, so that absolute positions and other clients' windows work.
    setenv("GDK_BACKEND", "x11", 1);
    // Windows are drawn with cairo into image surfaces and web views render without
    // hardware acceleration, so nothing here uses OpenGL; without this, opening the
    // display loads the GL driver to choose visuals, most of GTK's start-up time. A
    // setting the user made stays.
    setenv("GDK_GL", "disable", 0);
}

bool GtkBackend::Init()
{
    SetGtkEnvironment();
    if (!gtk_init_check(nullptr, nullptr)) return false;
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return false;
    uiThread_ = static_cast<DWORD>(::syscall(SYS_gettid));
    g_signal_connect(gdk_screen_get_default(), "window-manager-changed", G_CALLBACK(OnWindowManagerChanged), this);
    WatchMonitors();
    // Asked now, while the server has nothing else to do, not in the first frame; the
    // same for cairo's first X surface, which looks into what the server offers.
    if (SharedPixelsAvailable()) {
        Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        cairo_surface_destroy(cairo_xlib_surface_create(d, DefaultRootWindow(d), DefaultVisual(d, DefaultScreen(d)), 1, 1));
    }
    return true;
}

void GtkBackend::DispatchPending()
{
    for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {}
}

gboolean GtkBackend::OnTimeout(gpointer flag)
{
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

void GtkBackend::WaitEvents(int timeoutMs)
{
    bool fired = false;
    guint id = timeoutMs >= 0 ? g_timeout_add(static_cast<guint>(timeoutMs), OnTimeout, &fired) : 0;
    g_main_context_iteration(nullptr, TRUE);
    if (id && !fired) g_source_remove(id);
}

// Windows.
void GtkBackend::Create(HWND hwnd, const NativeParams& p)
{
    if (!OwnsCallingThread()) return;  // windows of other threads stay off screen
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(win);
    std::string cls = Utf8(p.className);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(gw, cls.c_str(), cls.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_title(gw, Utf8(p.title).c_str());
    gtk_window_set_decorated(gw, FALSE);
    gtk_widget_set_app_paintable(win, TRUE);
    if (p.exStyle & WS_EX_LAYERED) {
        GdkScreen* screen = gtk_widget_get_screen(win);
        GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
        // Translucent only where a compositor runs; opaque otherwise.
        if (rgba && gdk_screen_is_composited(screen)) gtk_widget_set_visual(win, rgba);
    }
    if (p.exStyle & WS_EX_TOOLWINDOW) {
        gtk_window_set_skip_taskbar_hint(gw, TRUE);
        gtk_window_set_skip_pager_hint(gw, TRUE);
        gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_UTILITY);
    }
    if ((p.style & WS_POPUP) && p.owner && (p.exStyle & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW)))
        gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_POPUP_MENU);
    if (p.exStyle & WS_EX_NOACTIVATE) {
        gtk_window_set_accept_focus(gw, FALSE);
        gtk_window_set_focus_on_map(gw, FALSE);
    }
    if (p.exStyle & WS_EX_TOPMOST) gtk_window_set_keep_above(gw, TRUE);
    if (p.owner) {
        auto it = windows_.find(p.owner);
        if (it != windows_.end()) gtk_window_set_transient_for(gw, GTK_WINDOW(it->second.widget));
    }
    gtk_widget_add_events(win, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                               GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                               GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK |
                               GDK_STRUCTURE_MASK);
    g_object_set_data(G_OBJECT(win), "bv-hwnd", hwnd);
    g_signal_connect(win, "draw", G_CALLBACK(OnDraw), nullptr);
    g_signal_connect(win, "motion-notify-event", G_CALLBACK(OnMotion), nullptr);
    g_signal_connect(win, "button-press-event", G_CALLBACK(OnButton), nullptr);
    g_signal_connect(win, "button-release-event", G_CALLBACK(OnButton), nullptr);
    g_signal_connect(win, "scroll-event", G_CALLBACK(OnScroll), nullptr);
    g_signal_connect(win, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(win, "key-release-event", G_CALLBACK(OnKey), this);
    g_signal_connect(win, "leave-notify-event", G_CALLBACK(OnLeave), nullptr);
    g_signal_connect(win, "focus-in-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(win, "focus-out-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(win, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(win, "delete-event", G_CALLBACK(OnDelete), nullptr);
    g_signal_connect(win, "window-state-event", G_CALLBACK(OnState), nullptr);
    // Files dropped from the file manager arrive as text/uri-list.
    GtkTargetEntry uri{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(win, static_cast<GtkDestDefaults>(0), &uri, 1, GDK_ACTION_COPY);
    g_signal_connect(win, "drag-motion", G_CALLBACK(OnDragMotion), this);
    g_signal_connect(win, "drag-leave", G_CALLBACK(OnDragLeave), this);
    g_signal_connect(win, "drag-drop", G_CALLBACK(OnDragDrop), this);
    g_signal_connect(win, "drag-data-received", G_CALLBACK(OnDragData), this);
    Native n;
    n.widget = win;
    n.im = gtk_im_multicontext_new();
    // The input method shows its composition itself, next to the caret we report.
    gtk_im_context_set_use_preedit(n.im, FALSE);
    g_signal_connect(n.im, "commit", G_CALLBACK(OnCommit), nullptr);
    windows_[hwnd] = std::move(n);
    ApplyBounds(win, p.rect);
    PreparePixels(hwnd, p.rect);
    gtk_widget_realize(win);
    gtk_im_context_set_client_window(n.im, gtk_widget_get_window(win));
    SyncFramesWithWindowManager(win);
}

// GDK tells a window manager that draws frames of its own (a compositor) when each of
// ours is drawn. It asks the window manager whether it does after every frame; where
// none does, the question is a round trip each time, which waits until the server has
// done the whole frame and keeps the next paint from starting meanwhile. So windows
// ask only where the window manager does.
void GtkBackend::SyncFramesWithWindowManager(GtkWidget* w)
{
    GdkWindow* gdk = gtk_widget_get_window(w);
    if (!gdk) return;
    const bool drawn = gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(w),
                                                          gdk_atom_intern_static_string("_NET_WM_FRAME_DRAWN"));
    gdk_x11_window_set_frame_sync_enabled(gdk, drawn);
}

void GtkBackend::OnWindowManagerChanged(GdkScreen*, gpointer self)
{
    for (auto& [hwnd, n] : static_cast<GtkBackend*>(self)->windows_) SyncFramesWithWindowManager(n.widget);
}

void GtkBackend::SetBounds(HWND hwnd, const RECT& r)
{
    GtkWidget* w = Widget(hwnd);
    if (!w) return;
    ApplyBounds(w, r);
    PreparePixels(hwnd, r);
}

void GtkBackend::Destroy(HWND hwnd)
{
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    DropPrepared(it->second);
    g_object_set_data(G_OBJECT(it->second.widget), "bv-hwnd", nullptr);
    gtk_im_context_set_client_window(it->second.im, nullptr);
    g_object_unref(it->second.im);
    gtk_widget_destroy(it->second.widget);
    windows_.erase(it);
}

void GtkBackend::Show(HWND hwnd, bool visible, bool activate)
{
    GtkWidget* w = Widget(hwnd);
    if (!w) return;
    if (!visible) { gtk_widget_hide(w); return; }
    HoldDraws(hwnd);
    gtk_window_set_focus_on_map(GTK_WINDOW(w), activate);
    gtk_widget_show(w);
    RECT r;
    if (GetWindowRect(hwnd, &r)) ApplyBounds(w, r);
}

// Until a window presents its first frame, GTK does not draw it: that draw would show
// the still blank pixels, and the X server would spend on the blank frame (a fresh
// buffer, cleared and copied) the time that the real frame then waits for. Should the
// first frame not come, GTK draws after a second all the same.
void GtkBackend::HoldDraws(HWND hwnd)
{
    auto it = windows_.find(hwnd);
    GdkWindow* gdk = it == windows_.end() ? nullptr : gtk_widget_get_window(it->second.widget);
    if (!gdk || it->second.presented || it->second.held) return;
    gdk_window_freeze_updates(gdk);
    it->second.held = true;
    struct Release {
        GtkBackend* backend;
        HWND hwnd;
    };
    g_timeout_add_full(G_PRIORITY_DEFAULT, 1000,
                       +[](gpointer data) -> gboolean {
                           auto* r = static_cast<Release*>(data);
                           r->backend->ReleaseDraws(r->hwnd, nullptr);
                           return G_SOURCE_REMOVE;
                       },
                       new Release{this, hwnd}, +[](gpointer data) { delete static_cast<Release*>(data); });
}

// shown: the part of the window whose pixels have just been copied to it; what GTK would
// have drawn meanwhile is left to draw only outside it.
void GtkBackend::ReleaseDraws(HWND hwnd, const RECT* shown)
{
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    it->second.presented = true;
    GdkWindow* gdk = gtk_widget_get_window(it->second.widget);
    if (!it->second.held || !gdk) return;
    it->second.held = false;
    cairo_region_t* pending = shown ? gdk_window_get_update_area(gdk) : nullptr;
    if (pending) {
        // In GDK's units, the points wholly inside the pixels shown.
        const int s = gtk_widget_get_scale_factor(it->second.widget);
        const int left = (shown->left + s - 1) / s, top = (shown->top + s - 1) / s;
        const cairo_rectangle_int_t done{left, top, std::max(0, static_cast<int>(shown->right / s) - left),
                                         std::max(0, static_cast<int>(shown->bottom / s) - top)};
        cairo_region_subtract_rectangle(pending, &done);
        if (!cairo_region_is_empty(pending)) gdk_window_invalidate_region(gdk, pending, FALSE);
        cairo_region_destroy(pending);
    }
    gdk_window_thaw_updates(gdk);
}

void GtkBackend::SetIconic(HWND hwnd, bool iconic)
{
    GtkWidget* w = Widget(hwnd);
    if (!w) return;
    if (iconic) gtk_window_iconify(GTK_WINDOW(w));
    else gtk_window_deiconify(GTK_WINDOW(w));
}

void GtkBackend::Raise(HWND hwnd)
{
    GtkWidget* w = Widget(hwnd);
    if (w && gtk_widget_get_window(w)) gdk_window_raise(gtk_widget_get_window(w));
}

void GtkBackend::Activate(HWND hwnd)
{
    GtkWidget* w = Widget(hwnd);
    if (!w || !gtk_widget_get_visible(w) || gtk_window_is_active(GTK_WINDOW(w))) return;
    gtk_window_present(GTK_WINDOW(w));
    // Without a window manager nobody hands out the focus: take it ourselves.
    GdkWindow* gdk = gtk_widget_get_window(w);
    if (gdk && gdk_window_is_viewable(gdk)) gdk_window_focus(gdk, GDK_CURRENT_TIME);
}

void GtkBackend::Present(HWND hwnd, const RECT& dirty)
{
    GtkWidget* w = Widget(hwnd);
    if (!w) return;
    const bool shown = PresentShared(w, GetWindowSurface(hwnd), dirty);
    ReleaseDraws(hwnd, shown ? &dirty : nullptr);
    if (shown) return;
    int s = gtk_widget_get_scale_factor(w);
    gtk_widget_queue_draw_area(w, dirty.left / s, dirty.top / s, (dirty.right - dirty.left + s - 1) / s,
                               (dirty.bottom - dirty.top + s - 1) / s);
}

void GtkBackend::PresentNow(HWND hwnd)
{
    GtkWidget* w = Widget(hwnd);
    GdkWindow* window = w ? gtk_widget_get_window(w) : nullptr;
    if (!window) return;
    // The frame clock would draw the queued area at its next frame, after requests made
    // meanwhile (a dialog mapped over the window); draw it now and send it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(window, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_display_flush(gtk_widget_get_display(w));
}

void GtkBackend::SetCursorShape(HWND hwnd, int shape)
{
    GtkWidget* w = Widget(hwnd);
    if (!w || !gtk_widget_get_window(w)) return;
    GdkCursor* c = gdk_cursor_new_from_name(gtk_widget_get_display(w), CursorName(shape));
    gdk_window_set_cursor(gtk_widget_get_window(w), c);
    if (c) g_object_unref(c);
}

void GtkBackend::SetImeRect(HWND hwnd, const RECT& r)
{
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    int s = gtk_widget_get_scale_factor(it->second.widget);
    GdkRectangle area{r.left / s, r.top / s, std::max(1, static_cast<int>((r.right - r.left) / s)),
                      std::max(1, static_cast<int>((r.bottom - r.top) / s))};
    gtk_im_context_set_cursor_location(it->second.im, &area);
}

void GtkBackend::BeginMoveDrag(HWND hwnd)
{
    GtkWidget* w = Widget(hwnd);
    if (!w) return;
    POINT p = CursorPos();
    int s = gtk_widget_get_scale_factor(w);
    gtk_window_begin_move_drag(GTK_WINDOW(w), 1, p.x / s, p.y / s, GDK_CURRENT_TIME);
}

void GtkBackend::BeginResizeDrag(HWND hwnd, int hit)
{
    GtkWidget* w = Widget(hwnd);
    if (!w) return;
    GdkWindowEdge edge;
    switch (hit) {
    case HTLEFT: edge = GDK_WINDOW_EDGE_WEST; break;
    case HTRIGHT: edge = GDK_WINDOW_EDGE_EAST; break;
    case HTTOP: edge = GDK_WINDOW_EDGE_NORTH; break;
    case HTTOPLEFT: edge = GDK_WINDOW_EDGE_NORTH_WEST; break;
    case HTTOPRIGHT: edge = GDK_WINDOW_EDGE_NORTH_EAST; break;
    case HTBOTTOM: edge = GDK_WINDOW_EDGE_SOUTH; break;
    case HTBOTTOMLEFT: edge = GDK_WINDOW_EDGE_SOUTH_WEST; break;
    default: edge = GDK_WINDOW_EDGE_SOUTH_EAST; break;
    }
    POINT p = CursorPos();
    int s = gtk_widget_get_scale_factor(w);
    gtk_window_begin_resize_drag(GTK_WINDOW(w), edge, 1, p.x / s, p.y / s, GDK_CURRENT_TIME);
}

POINT GtkBackend::CursorPos() const
{
    GdkDisplay* d = gdk_display_get_default();
    GdkDevice* ptr = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
    int x = 0, y = 0;
    gdk_device_get_position(ptr, nullptr, &x, &y);
    int s = gdk_monitor_get_scale_factor(gdk_display_get_primary_monitor(d) ? gdk_display_get_primary_monitor(d) : gdk_display_get_monitor(d, 0));
    return POINT{x * s, y * s};
}

// What Monitors answers changes with the monitors, their scale, the resolution, the
// window manager and the work area it sets (properties of the root window).
void GtkBackend::WatchMonitors()
{
    GdkScreen* screen = gdk_screen_get_default();
    for (const char* signal : {"monitors-changed", "size-changed", "window-manager-changed", "notify::resolution"})
        g_signal_connect_swapped(screen, signal, G_CALLBACK(ForgetMonitors), this);
    Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, root, &a) && !(a.your_event_mask & PropertyChangeMask))
        XSelectInput(d, root, a.your_event_mask | PropertyChangeMask);
    gdk_window_add_filter(gdk_screen_get_root_window(screen), OnRootEvent, this);
    // Asked now, while the server has nothing else to do: a window's first questions
    // then find the answer at hand.
    (void)Monitors();
}

GdkFilterReturn GtkBackend::OnRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer self)
{
    if (static_cast<XEvent*>(xevent)->type == PropertyNotify) ForgetMonitors(self);
    return GDK_FILTER_CONTINUE;
}

std::vector<MonitorDesc> GtkBackend::Monitors() const
{
    std::vector<MonitorDesc> out;
    if (!OwnsCallingThread() || monitorsKnown_) {
        std::lock_guard<std::mutex> g(cacheMutex_);
        return monitorCache_;
    }
    GdkDisplay* d = gdk_display_get_default();
    double res = gdk_screen_get_resolution(gdk_screen_get_default());
    int n = gdk_display_get_n_monitors(d);
    for (int i = 0; i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(d, i);
        GdkRectangle g, w;
        gdk_monitor_get_geometry(m, &g);
        gdk_monitor_get_workarea(m, &w);
        int s = gdk_monitor_get_scale_factor(m);
        UINT dpi = static_cast<UINT>(std::lround((res > 0 ? res : 96.0) * s));
        out.push_back(MonitorDesc{{g.x * s, g.y * s, (g.x + g.width) * s, (g.y + g.height) * s},
                                  {w.x * s, w.y * s, (w.x + w.width) * s, (w.y + w.height) * s},
                                  dpi, gdk_monitor_is_primary(m) || (n == 1)});
    }
    std::lock_guard<std::mutex> g(cacheMutex_);
    monitorCache_ = out;
    monitorsKnown_ = true;
    return out;
}

void GtkBackend::SetTaskbarEntry(HWND hwnd, bool shown)
{
    if (GtkWidget* w = Widget(hwnd)) gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w), !shown);
}

bool GtkBackend::Translucent(HWND hwnd) const
{
    GtkWidget* w = Widget(hwnd);
    if (!w) return false;
    // An RGBA visual shows its alpha only while a compositor runs; one that stops
    // later leaves the window opaque.
    GdkScreen* screen = gtk_widget_get_screen(w);
    GdkVisual* visual = gtk_widget_get_visual(w);
    return visual && visual == gdk_screen_get_rgba_visual(screen) && gdk_screen_is_composited(screen);
}

GtkWidget* GtkBackend::Widget(HWND hwnd) const
{
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.widget;
}

void GtkBackend::ApplyBounds(GtkWidget* w, const RECT& r)
{
    int s = gtk_widget_get_scale_factor(w);
    gtk_window_move(GTK_WINDOW(w), r.left / s, r.top / s);
    gtk_window_resize(GTK_WINDOW(w), std::max(1, static_cast<int>((r.right - r.left) / s)),
                      std::max(1, static_cast<int>((r.bottom - r.top) / s)));
}

POINT GtkBackend::Root(GtkWidget* w, double xr, double yr)
{
    int s = gtk_widget_get_scale_factor(w);
    return POINT{static_cast<LONG>(std::floor(xr * s)), static_cast<LONG>(std::floor(yr * s))};
}

Backend* CreateGtkBackend()
{
    auto* b = new GtkBackend;
    if (!b->Init()) {
        delete b;
        return nullptr;
    }
    return b;
}

}  // namespace bv::win32
