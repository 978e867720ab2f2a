// The GTK back end: the native (portal-aware) file chooser, run modally in our own loop.
#include "gtk/GtkBackend.h"

#include <cwctype>

#include "window/Internal.h"
#include "win32/FileDialog.h"
#include "win32/Window.h"

namespace bv::win32 {

namespace {

// A filter pattern matched without regard to case: "*.mp3" -> "*.[mM][pP]3".
std::string CaseFreeGlob(const std::wstring& pattern)
{
    std::string out;
    for (wchar_t c : pattern) {
        if (std::iswalpha(c) && c < 0x80) {
            out += '[';
            out += static_cast<char>(std::towlower(c));
            out += static_cast<char>(std::towupper(c));
            out += ']';
        } else {
            out += Utf8(std::wstring(1, c));
        }
    }
    return out;
}

}  // namespace

// The file chooser.
int GtkBackend::RunFileDialog(const FileDialogRequest& r, std::vector<std::wstring>* results)
{
    if (!OwnsCallingThread() || chooser_) return -1;
    GtkFileChooserAction action = r.save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                 : r.pickFolders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWindow* parent = nullptr;
    if (r.owner) {
        if (GtkWidget* w = Widget(RootOf(r.owner))) parent = GTK_WINDOW(w);
    }
    std::string title = Utf8(r.title);
    GtkFileChooserNative* dlg = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent, action, nullptr, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(dlg);
    gtk_file_chooser_set_select_multiple(fc, r.multiSelect && !r.save);
    gtk_file_chooser_set_local_only(fc, TRUE);
    if (r.save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (!r.initialFolder.empty()) gtk_file_chooser_set_current_folder(fc, Utf8(r.initialFolder).c_str());
    if (r.save && !r.initialName.empty()) gtk_file_chooser_set_current_name(fc, Utf8(r.initialName).c_str());
    if (!r.pickFolders) {
        for (auto& [name, patterns] : r.filters) {
            GtkFileFilter* f = gtk_file_filter_new();
            gtk_file_filter_set_name(f, Utf8(name).c_str());
            for (const auto& one : SplitFilterPatterns(patterns))
                gtk_file_filter_add_pattern(f, CaseFreeGlob(one).c_str());
            gtk_file_chooser_add_filter(fc, f);
        }
    }
    chooser_ = dlg;
    cancelled_ = false;
    // Our own loop keeps running meanwhile, as with a Windows modal dialog, so
    // timers, posts and paints of the program go on.
    gint response = GTK_RESPONSE_NONE;
    bool answered = false;
    struct Answer { gint* response; bool* answered; } answer{&response, &answered};
    gulong id = g_signal_connect(dlg, "response", G_CALLBACK(+[](GtkNativeDialog*, gint r, gpointer p) {
        auto* a = static_cast<Answer*>(p);
        *a->response = r;
        *a->answered = true;
        // The loop waits for messages: one wakes it to see the answer.
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    }), &answer);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dlg), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dlg));
    if (!ModalLoop([&] { return answered || cancelled_; })) cancelled_ = true;
    g_signal_handler_disconnect(dlg, id);
    if (!answered) gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dlg));
    int result = 0;
    if (response == GTK_RESPONSE_ACCEPT && !cancelled_) {
        GSList* files = gtk_file_chooser_get_filenames(fc);
        for (GSList* l = files; l; l = l->next) {
            // A name that is not valid UTF-8 has no wide form; handing out an empty
            // path in its place would name the wrong file, so it is left out.
            std::wstring path = WidePath(static_cast<const char*>(l->data));
            if (!path.empty()) results->push_back(std::move(path));
            g_free(l->data);
        }
        g_slist_free(files);
        result = 1;
    }
    chooser_ = nullptr;
    g_object_unref(dlg);
    return result;
}

void GtkBackend::CancelFileDialog()
{
    if (!chooser_) return;
    cancelled_ = true;
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser_));
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

}  // namespace bv::win32
