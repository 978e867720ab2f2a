// The GTK back end: the desktop's clipboard, from the UI thread.
#include "gtk/GtkBackend.h"

namespace bv::win32 {

// Clipboard: the desktop's, from the UI thread.
bool GtkBackend::SetClipboardText(const std::wstring& text)
{
    if (!OwnsCallingThread()) return false;
    std::string u = Utf8(text);
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), u.c_str(), static_cast<gint>(u.size()));
    gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    return true;
}

bool GtkBackend::GetClipboardText(std::wstring* text)
{
    if (!OwnsCallingThread()) return false;
    gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (!t) return false;
    *text = Wide(t);
    g_free(t);
    return true;
}

bool GtkBackend::HasClipboardText()
{
    return OwnsCallingThread() && gtk_clipboard_wait_is_text_available(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

}  // namespace bv::win32
