// The GTK back end: message boxes with the Windows buttons and answers, run modally in our own loop.
#include "gtk/GtkBackend.h"

#include "window/Internal.h"
#include "win32/MessageBox.h"
#include "win32/Window.h"

namespace bv::win32 {

// Blocks until answered, yet keeps the program running through ModalLoop. The dialog belongs to
// the UI thread, so a call from another thread shows nothing and returns IDCANCEL.
int GtkBackend::MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    if (!OwnsCallingThread()) return IDCANCEL;
    GtkWindow* parent = nullptr;
    if (owner)
        if (GtkWidget* w = Widget(RootOf(owner))) parent = GTK_WINDOW(w);
    UINT icon = type & 0xF0;
    GtkMessageType mt = icon == MB_ICONHAND ? GTK_MESSAGE_ERROR : icon == MB_ICONQUESTION ? GTK_MESSAGE_QUESTION
                      : icon == MB_ICONEXCLAMATION ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    GtkWidget* dlg = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, mt, GTK_BUTTONS_NONE, "%s", Utf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dlg), Utf8(caption).c_str());
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
    // Buttons in Windows' order, answering the Windows IDs.
    static const struct { UINT kind; int ids[3]; } kSets[] = {
        {MB_OK, {IDOK, 0, 0}}, {MB_OKCANCEL, {IDOK, IDCANCEL, 0}}, {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}}, {MB_YESNO, {IDYES, IDNO, 0}}, {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, 0}}};
    // Indexed by the Windows ID itself, from IDOK = 1 to IDNO = 7, so the order is fixed.
    static const char* kLabels[] = {"", "_OK", "_Cancel", "_Abort", "_Retry", "_Ignore", "_Yes", "_No"};
    const int* ids = kSets[0].ids;
    for (auto& s : kSets)
        if (s.kind == (type & 0xF)) ids = s.ids;
    for (int i = 0; i < 3 && ids[i]; ++i) gtk_dialog_add_button(GTK_DIALOG(dlg), kLabels[ids[i]], ids[i]);
    // MB_DEFBUTTON2 is 0x100, which gives index 1; an index without a button leaves the default
    // unset.
    int def = static_cast<int>((type >> 8) & 0xF);
    if (def < 3 && ids[def]) gtk_dialog_set_default_response(GTK_DIALOG(dlg), ids[def]);
    gint r = GTK_RESPONSE_NONE;
    bool answered = false;
    struct Answer { gint* response; bool* answered; } answer{&r, &answered};
    g_signal_connect(dlg, "response", G_CALLBACK(+[](GtkDialog*, gint resp, gpointer p) {
        auto* a = static_cast<Answer*>(p);
        *a->response = resp;
        *a->answered = true;
        // Wakes ModalLoop so that it tests answered again.
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    }), &answer);
    gtk_window_set_modal(GTK_WINDOW(dlg), TRUE);
    gtk_widget_show_all(dlg);

    ModalLoop([&] { return answered; });  // our loop runs meanwhile
    gtk_widget_destroy(dlg);
    // The buttons' IDs are positive and GTK's own responses negative, as is the starting
    // GTK_RESPONSE_NONE, so those go on to the fallback.
    if (r > 0) return r;
    // Closed with the window's own close button: Cancel where there is one, else the first button.
    for (int i = 0; i < 3; ++i)
        if (ids[i] == IDCANCEL) return IDCANCEL;
    // Without a Cancel button, MB_OK gives IDOK, MB_ABORTRETRYIGNORE its third, IDIGNORE, and
    // MB_YESNO its second, IDNO.
    return ids[0] == IDOK ? IDOK : (ids[2] ? ids[2] : ids[1]);
}

}  // namespace bv::win32
