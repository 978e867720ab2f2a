#pragma once
// Input for an off-screen WebKitWebView: the window system's mouse, wheel and key
// messages turned into the GDK events that GTK would deliver, sent to the view.
// Each answers whether the view handled the event.
#include <gtk/gtk.h>

namespace wke {

// Modifier keys held, as the key messages told them (key messages carry no modifier
// state of their own).
struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
};

bool SendMouse(GtkWidget* view, unsigned int message, int x, int y, unsigned int flags);
bool SendWheel(GtkWidget* view, int x, int y, int delta, unsigned int flags);
// A key going down (down = true) or up, by virtual-key code. Keys that type a character
// are sent by SendCharacter instead, unless Control or Alt is held.
bool SendKey(GtkWidget* view, unsigned int virtualKey, bool down, KeyModifiers* modifiers);
// A typed character: a press and release of the key that types it.
bool SendCharacter(GtkWidget* view, unsigned int codePoint, const KeyModifiers& modifiers);
// Gives or takes the keyboard focus of the view and of its off-screen window.
void SendFocus(GtkWidget* window, GtkWidget* view, bool in);

}  // namespace wke
