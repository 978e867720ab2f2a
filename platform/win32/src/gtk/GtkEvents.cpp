// The GTK back end: GDK events become the window core's input.
#include "gtk/GtkBackend.h"

#include <cmath>

#include "window/Internal.h"
#include "win32/Input.h"
#include "win32/Paint.h"

namespace bv::win32 {

namespace {

// Either case of a letter gives the upper-case code: GDK_KEY_c and GDK_KEY_C both return 'C', and
// the case of typed text is left to the input method.
UINT VirtualKey(guint keyval, guint16 hw)
{
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + (keyval - GDK_KEY_F1);
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return VK_NUMPAD0 + (keyval - GDK_KEY_KP_0);
    switch (keyval) {
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down: return VK_NEXT;
    case GDK_KEY_End: return VK_END;
    case GDK_KEY_Home: return VK_HOME;
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Down: return VK_DOWN;
    case GDK_KEY_Insert: return VK_INSERT;
    case GDK_KEY_Delete: return VK_DELETE;
    case GDK_KEY_Shift_L: return VK_LSHIFT;
    case GDK_KEY_Shift_R: return VK_RSHIFT;
    case GDK_KEY_Control_L: return VK_LCONTROL;
    case GDK_KEY_Control_R: return VK_RCONTROL;
    case GDK_KEY_Alt_L: return VK_LMENU;
    case GDK_KEY_Alt_R: return VK_RMENU;
    case GDK_KEY_Caps_Lock: return VK_CAPITAL;
    case GDK_KEY_Menu: return VK_APPS;
    case GDK_KEY_minus: return VK_OEM_MINUS;
    case GDK_KEY_equal: case GDK_KEY_plus: return VK_OEM_PLUS;
    case GDK_KEY_comma: return VK_OEM_COMMA;
    case GDK_KEY_period: return VK_OEM_PERIOD;
    case GDK_KEY_KP_Add: return VK_ADD;
    case GDK_KEY_KP_Subtract: return VK_SUBTRACT;
    case GDK_KEY_KP_Multiply: return VK_MULTIPLY;
    case GDK_KEY_KP_Divide: return VK_DIVIDE;
    default: return hw & 0xFF;
    }
}

// Characters that an input method never commits but Windows types as WM_CHAR.
wchar_t ControlChar(UINT vk, guint state)
{
    // Ctrl with a letter counts from 1: for Ctrl+C, vk is 'C' (67), so 67 - 65 + 1 = 3. Letters
    // without Ctrl end at 0 below.
    if ((state & GDK_CONTROL_MASK) && vk >= 'A' && vk <= 'Z') return static_cast<wchar_t>(vk - 'A' + 1);
    switch (vk) {
    case VK_RETURN: return L'\r';
    case VK_BACK: return 8;
    case VK_TAB: return L'\t';
    case VK_ESCAPE: return 27;
    default: return 0;
    }
}

}  // namespace

// Copies the window's surface to GTK's context; a window without one is left unpainted. TRUE
// either way keeps GTK's own drawing of the widget from running afterwards.
gboolean GtkBackend::OnDraw(GtkWidget* w, cairo_t* cr, gpointer)
{
    HWND hwnd = Of(w);
    cairo_surface_t* s = hwnd ? GetWindowSurface(hwnd) : nullptr;
    if (!s) return TRUE;
    int scale = gtk_widget_get_scale_factor(w);
    cairo_save(cr);
    // The surface is in device pixels while GTK's context counts logical units: at scale 2 the
    // factor 0.5 puts one surface pixel on one device pixel.
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    // SOURCE replaces what is there, alpha included; blending would let old content show through a
    // translucent window's pixels.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, DrawSource(s), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    // Has to follow the paint: for a shared surface it records the number of the last X request
    // issued, and BeforeSurfaceDraw waits for that one before the pixels are written again.
    AfterDrawFrom(s);
    return TRUE;
}

gboolean GtkBackend::OnMotion(GtkWidget* w, GdkEventMotion* e, gpointer)
{
    if (HWND h = Of(w)) InputMouseMove(h, Root(w, e->x_root, e->y_root));
    return TRUE;
}

gboolean GtkBackend::OnButton(GtkWidget* w, GdkEventButton* e, gpointer)
{
    HWND h = Of(w);
    // Double clicks are found by the core from the single presses.
    if (!h || (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE)) return TRUE;
    // Buttons above 3 also come out as Middle here, so the next line must drop them before
    // anything is sent.
    MouseButton b = e->button == 1 ? MouseButton::Left : e->button == 3 ? MouseButton::Right : MouseButton::Middle;
    if (e->button > 3) return TRUE;
    InputMouseButton(h, b, e->type == GDK_BUTTON_PRESS, Root(w, e->x_root, e->y_root));
    return TRUE;
}

gboolean GtkBackend::OnScroll(GtkWidget* w, GdkEventScroll* e, gpointer)
{
    HWND h = Of(w);
    if (!h) return TRUE;
    int delta = 0;
    bool horizontal = false;
    switch (e->direction) {
    case GDK_SCROLL_UP: delta = WHEEL_DELTA; break;
    case GDK_SCROLL_DOWN: delta = -WHEEL_DELTA; break;
    case GDK_SCROLL_LEFT: delta = -WHEEL_DELTA; horizontal = true; break;
    case GDK_SCROLL_RIGHT: delta = WHEEL_DELTA; horizontal = true; break;
    case GDK_SCROLL_SMOOTH:
        // Only the larger axis is sent, and a tie counts as vertical. GDK's delta_y grows
        // downwards while a positive wheel delta means up, hence the minus: delta_y 0.5 gives -60
        // with a WHEEL_DELTA of 120. The horizontal sign agrees already.
        if (std::fabs(e->delta_y) >= std::fabs(e->delta_x)) delta = static_cast<int>(std::lround(-e->delta_y * WHEEL_DELTA));
        else { delta = static_cast<int>(std::lround(e->delta_x * WHEEL_DELTA)); horizontal = true; }
        break;
    }
    if (delta) InputMouseWheel(h, delta, horizontal, Root(w, e->x_root, e->y_root));
    return TRUE;
}

gboolean GtkBackend::OnKey(GtkWidget* w, GdkEventKey* e, gpointer self)
{
    auto* b = static_cast<GtkBackend*>(self);
    HWND h = Of(w);
    if (!h) return TRUE;
    bool down = e->type == GDK_KEY_PRESS;
    UINT vk = VirtualKey(e->keyval, e->hardware_keycode);
    // The key message first, then whatever the input method commits for it.
    bool extended = vk >= VK_PRIOR && vk <= VK_DELETE;
    InputKey(vk, down, 0, e->hardware_keycode, extended);
    // Looked up after InputKey, so that a window gone from windows_ by then is skipped instead of
    // its old input context being used.
    auto it = b->windows_.find(h);
    bool consumed = it != b->windows_.end() && gtk_im_context_filter_keypress(it->second.im, e);
    if (down && !consumed) {
        // Only a press the input method left alone gets here, so a character it took is not typed
        // a second time.
        if (wchar_t c = ControlChar(vk, e->state)) {
            std::wstring s(1, c);
            InputText(s);
        }
    }
    return TRUE;
}

void GtkBackend::OnCommit(GtkIMContext*, gchar* text, gpointer) { InputText(Wide(text)); }

gboolean GtkBackend::OnLeave(GtkWidget* w, GdkEventCrossing* e, gpointer)
{
    // Grabs starting or ending also produce crossings, with other modes, though the pointer has
    // not moved out; those must not count as leaving.
    if (e->mode == GDK_CROSSING_NORMAL)
        if (HWND h = Of(w)) InputPointerLeft(h);
    return FALSE;
}

// The input context is told of the focus change before the core is. FALSE lets GTK go on to update
// its own focus state.
gboolean GtkBackend::OnFocus(GtkWidget* w, GdkEventFocus* e, gpointer self)
{
    auto* b = static_cast<GtkBackend*>(self);
    HWND h = Of(w);
    if (!h) return FALSE;
    auto it = b->windows_.find(h);
    if (it != b->windows_.end()) {
        if (e->in) gtk_im_context_focus_in(it->second.im);
        else gtk_im_context_focus_out(it->second.im);
    }
    InputActivated(h, e->in != 0);
    return FALSE;
}

gboolean GtkBackend::OnConfigure(GtkWidget* w, GdkEventConfigure* e, gpointer)
{
    HWND h = Of(w);
    if (!h) return FALSE;
    int s = gtk_widget_get_scale_factor(w);
    int x = e->x, y = e->y;
    if (GdkWindow* gdk = gtk_widget_get_window(w)) gdk_window_get_root_origin(gdk, &x, &y);
    // Logical units become device pixels, with right and bottom summed before scaling: x 100 and
    // width 800 at scale 2 give left 200 and right 1800.
    InputBoundsChanged(h, RECT{x * s, y * s, (x + e->width) * s, (y + e->height) * s});
    return FALSE;
}

// TRUE stops GTK's default answer to a close request, which is to destroy the window.
gboolean GtkBackend::OnDelete(GtkWidget* w, GdkEvent*, gpointer)
{
    if (HWND h = Of(w)) InputCloseRequest(h);
    return TRUE;  // the window procedure decides
}

gboolean GtkBackend::OnState(GtkWidget* w, GdkEventWindowState* e, gpointer)
{
    HWND h = Of(w);
    // The mask tells which states changed; without this test a maximise or focus change would
    // report the iconic state again although it is the same as before.
    if (h && (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
        InputIconicChanged(h, (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    return FALSE;
}

}  // namespace bv::win32
