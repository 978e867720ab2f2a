// Synthesised GDK events for the off-screen view.
//
// Contents: mouse and wheel; keys (the virtual-key table); focus.
#include "WebKitInput.h"

#include "wke/wke.h"

namespace wke {

namespace {

GdkDevice* Pointer()
{
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

GdkDevice* Keyboard()
{
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_keyboard(seat) : nullptr;
}

// An event of type for the view's GDK window; null while the view has none.
GdkEvent* NewEvent(GtkWidget* view, GdkEventType type, GdkDevice* device)
{
    GdkWindow* window = gtk_widget_get_window(view);
    if (!window) return nullptr;
    GdkEvent* event = gdk_event_new(type);
    event->any.window = GDK_WINDOW(g_object_ref(window));
    event->any.send_event = TRUE;
    if (device) gdk_event_set_device(event, device);
    return event;
}

bool Dispatch(GtkWidget* view, GdkEvent* event)
{
    if (!event) return false;
    gboolean handled = gtk_widget_event(view, event);
    gdk_event_free(event);
    return handled;
}

guint StateFromFlags(unsigned int flags)
{
    guint state = 0;
    if (flags & WKE_LBUTTON) state |= GDK_BUTTON1_MASK;
    if (flags & WKE_MBUTTON) state |= GDK_BUTTON2_MASK;
    if (flags & WKE_RBUTTON) state |= GDK_BUTTON3_MASK;
    if (flags & WKE_SHIFT) state |= GDK_SHIFT_MASK;
    if (flags & WKE_CONTROL) state |= GDK_CONTROL_MASK;
    return state;
}

guint32 Now() { return guint32(g_get_monotonic_time() / 1000); }

GdkEvent* ButtonEvent(GtkWidget* view, GdkEventType type, guint button, int x, int y, unsigned int flags)
{
    GdkEvent* event = NewEvent(view, type, Pointer());
    if (!event) return nullptr;
    event->button.time = Now();
    event->button.x = event->button.x_root = x;
    event->button.y = event->button.y_root = y;
    event->button.button = button;
    event->button.state = StateFromFlags(flags);
    return event;
}

}  // namespace

bool SendMouse(GtkWidget* view, unsigned int message, int x, int y, unsigned int flags)
{
    switch (message) {
    case WKE_MSG_MOUSEMOVE: {
        GdkEvent* event = NewEvent(view, GDK_MOTION_NOTIFY, Pointer());
        if (!event) return false;
        event->motion.time = Now();
        event->motion.x = event->motion.x_root = x;
        event->motion.y = event->motion.y_root = y;
        event->motion.state = StateFromFlags(flags);
        return Dispatch(view, event);
    }
    case WKE_MSG_MOUSELEAVE: {
        GdkEvent* event = NewEvent(view, GDK_LEAVE_NOTIFY, Pointer());
        if (!event) return false;
        event->crossing.time = Now();
        event->crossing.mode = GDK_CROSSING_NORMAL;
        event->crossing.detail = GDK_NOTIFY_ANCESTOR;
        return Dispatch(view, event);
    }
    default:
        break;
    }
    guint button = 0;
    GdkEventType type = GDK_BUTTON_PRESS;
    bool doubleClick = false;
    switch (message) {
    case WKE_MSG_LBUTTONDOWN: button = 1; break;
    case WKE_MSG_LBUTTONUP: button = 1; type = GDK_BUTTON_RELEASE; break;
    case WKE_MSG_LBUTTONDBLCLK: button = 1; doubleClick = true; break;
    case WKE_MSG_MBUTTONDOWN: button = 2; break;
    case WKE_MSG_MBUTTONUP: button = 2; type = GDK_BUTTON_RELEASE; break;
    case WKE_MSG_MBUTTONDBLCLK: button = 2; doubleClick = true; break;
    case WKE_MSG_RBUTTONDOWN: button = 3; break;
    case WKE_MSG_RBUTTONUP: button = 3; type = GDK_BUTTON_RELEASE; break;
    case WKE_MSG_RBUTTONDBLCLK: button = 3; doubleClick = true; break;
    default: return false;
    }
    // GTK reports a double click as a press followed by a double press.
    bool handled = Dispatch(view, ButtonEvent(view, type, button, x, y, flags));
    if (doubleClick) handled = Dispatch(view, ButtonEvent(view, GDK_2BUTTON_PRESS, button, x, y, flags)) || handled;
    return handled;
}

bool SendWheel(GtkWidget* view, int x, int y, int delta, unsigned int flags)
{
    GdkEvent* event = NewEvent(view, GDK_SCROLL, Pointer());
    if (!event) return false;
    event->scroll.time = Now();
    event->scroll.x = event->scroll.x_root = x;
    event->scroll.y = event->scroll.y_root = y;
    event->scroll.state = StateFromFlags(flags);
    // A wheel notch is 120; a positive delta scrolls up, away from the user.
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    event->scroll.delta_y = -double(delta) / 120.0;
    return Dispatch(view, event);
}

namespace {

// Virtual-key codes of the keys that type no character, and their GDK key values.
struct KeyRow {
    unsigned int vk;
    guint keyval;
};
const KeyRow kKeys[] = {
    {0x08, GDK_KEY_BackSpace}, {0x09, GDK_KEY_Tab},     {0x0D, GDK_KEY_Return},   {0x10, GDK_KEY_Shift_L},
    {0x11, GDK_KEY_Control_L}, {0x12, GDK_KEY_Alt_L},   {0x1B, GDK_KEY_Escape},   {0x21, GDK_KEY_Page_Up},
    {0x22, GDK_KEY_Page_Down}, {0x23, GDK_KEY_End},     {0x24, GDK_KEY_Home},     {0x25, GDK_KEY_Left},
    {0x26, GDK_KEY_Up},        {0x27, GDK_KEY_Right},   {0x28, GDK_KEY_Down},     {0x2D, GDK_KEY_Insert},
    {0x2E, GDK_KEY_Delete},    {0x70, GDK_KEY_F1},      {0x71, GDK_KEY_F2},       {0x72, GDK_KEY_F3},
    {0x73, GDK_KEY_F4},        {0x74, GDK_KEY_F5},      {0x75, GDK_KEY_F6},       {0x76, GDK_KEY_F7},
    {0x77, GDK_KEY_F8},        {0x78, GDK_KEY_F9},      {0x79, GDK_KEY_F10},      {0x7A, GDK_KEY_F11},
    {0x7B, GDK_KEY_F12},
};

guint NonCharacterKeyval(unsigned int vk)
{
    for (const auto& row : kKeys)
        if (row.vk == vk) return row.keyval;
    return 0;
}

// The key value of a letter or digit key by its virtual-key code ('A'..'Z', '0'..'9').
guint CharacterKeyval(unsigned int vk)
{
    if (vk >= 'A' && vk <= 'Z') return GDK_KEY_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return GDK_KEY_0 + (vk - '0');
    if (vk == 0x20) return GDK_KEY_space;
    return 0;
}

bool SendKeyval(GtkWidget* view, guint keyval, bool down, const KeyModifiers& modifiers)
{
    GdkEvent* event = NewEvent(view, down ? GDK_KEY_PRESS : GDK_KEY_RELEASE, Keyboard());
    if (!event) return false;
    event->key.time = Now();
    event->key.keyval = keyval;
    guint state = 0;
    if (modifiers.shift) state |= GDK_SHIFT_MASK;
    if (modifiers.control) state |= GDK_CONTROL_MASK;
    if (modifiers.alt) state |= GDK_MOD1_MASK;
    event->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                          &count) && count > 0) {
        event->key.hardware_keycode = guint16(keys[0].keycode);
        event->key.group = guint8(keys[0].group);
    }
    g_free(keys);
    return Dispatch(view, event);
}

}  // namespace

bool SendKey(GtkWidget* view, unsigned int virtualKey, bool down, KeyModifiers* modifiers)
{
    if (virtualKey == 0x10) modifiers->shift = down;
    if (virtualKey == 0x11) modifiers->control = down;
    if (virtualKey == 0x12) modifiers->alt = down;
    guint keyval = NonCharacterKeyval(virtualKey);
    // A character key sends its press with the character; only shortcuts go here.
    if (!keyval && (modifiers->control || modifiers->alt)) keyval = CharacterKeyval(virtualKey);
    if (!keyval) return false;
    return SendKeyval(view, keyval, down, *modifiers);
}

bool SendCharacter(GtkWidget* view, unsigned int codePoint, const KeyModifiers& modifiers)
{
    // Control characters come with their keys (Return, Tab, Backspace, shortcuts).
    if (codePoint < 0x20 || codePoint == 0x7F || modifiers.control || modifiers.alt) return false;
    guint keyval = gdk_unicode_to_keyval(codePoint);
    bool handled = SendKeyval(view, keyval, true, modifiers);
    SendKeyval(view, keyval, false, modifiers);
    return handled;
}

void SendFocus(GtkWidget* window, GtkWidget* view, bool in)
{
    // The off-screen window is never activated by a window manager, and a focus event
    // on it would reach GDK's X11 code, which an off-screen window does not have: the
    // view is given focus as its own widget.
    if (in) gtk_window_set_focus(GTK_WINDOW(window), view);
    GdkEvent* event = NewEvent(view, GDK_FOCUS_CHANGE, Keyboard());
    if (!event) return;
    event->focus_change.in = in ? TRUE : FALSE;
    gtk_widget_send_focus_change(view, event);
    gdk_event_free(event);
}

}  // namespace wke
