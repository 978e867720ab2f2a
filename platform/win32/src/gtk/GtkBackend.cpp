// The GTK 3 back end on X11: one undecorated GtkWindow per top-level window, painted
// from the window's surface; GDK events become the core's input; the loop waits in
// GLib's main context. Other processes' windows are found through X11 (GtkX11.cpp).
//
// Sections: choice and set-up; loop; windows; events; cursors, input method,
// monitors; clipboard; file chooser.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <map>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include "gtk/GtkX11.h"
#include "window/Internal.h"
#include "win32/FileDialog.h"
#include "win32/Input.h"
#include "win32/MessageBox.h"
#include "win32/Paint.h"

namespace bv::win32 {

namespace {

std::string Utf8(const std::wstring& w)
{
    gchar* s = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(w.c_str()), static_cast<glong>(w.size()), nullptr, nullptr, nullptr);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

std::wstring Wide(const char* s)
{
    if (!s) return {};
    glong n = 0;
    gunichar* u = g_utf8_to_ucs4(s, -1, nullptr, &n, nullptr);
    if (!u) return {};
    std::wstring out(reinterpret_cast<wchar_t*>(u), static_cast<size_t>(n));
    g_free(u);
    return out;
}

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
    if ((state & GDK_CONTROL_MASK) && vk >= 'A' && vk <= 'Z') return static_cast<wchar_t>(vk - 'A' + 1);
    switch (vk) {
    case VK_RETURN: return L'\r';
    case VK_BACK: return 8;
    case VK_TAB: return L'\t';
    case VK_ESCAPE: return 27;
    default: return 0;
    }
}

const char* CursorName(int shape)
{
    switch (shape) {
    case 32513: return "text";
    case 32514: return "wait";
    case 32515: return "crosshair";
    case 32516: return "default";
    case 32642: return "nwse-resize";
    case 32643: return "nesw-resize";
    case 32644: return "ew-resize";
    case 32645: return "ns-resize";
    case 32646: return "move";
    case 32648: return "not-allowed";
    case 32649: return "pointer";
    case 32650: return "progress";
    case 32651: return "help";
    default: return "default";
    }
}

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

class GtkBackend final : public Backend {
public:
    bool Init()
    {
        // GDK's X11 back end, so that absolute positions and other clients' windows work.
        setenv("GDK_BACKEND", "x11", 1);
        if (!gtk_init_check(nullptr, nullptr)) return false;
        if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return false;
        uiThread_ = static_cast<DWORD>(::syscall(SYS_gettid));
        return true;
    }

    const char* Name() const override { return "gtk"; }
    bool OwnsCallingThread() const override { return static_cast<DWORD>(::syscall(SYS_gettid)) == uiThread_; }
    void DispatchPending() override
    {
        for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {}
    }
    static gboolean OnTimeout(gpointer flag)
    {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }
    void WaitEvents(int timeoutMs) override
    {
        bool fired = false;
        guint id = timeoutMs >= 0 ? g_timeout_add(static_cast<guint>(timeoutMs), OnTimeout, &fired) : 0;
        g_main_context_iteration(nullptr, TRUE);
        if (id && !fired) g_source_remove(id);
    }
    void Wake() override { g_main_context_wakeup(nullptr); }
    bool RealTimeClock() const override { return true; }
    std::uint64_t NowMs() const override { return static_cast<std::uint64_t>(g_get_monotonic_time() / 1000); }

    // Windows.
    void Create(HWND hwnd, const NativeParams& p) override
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
        windows_[hwnd] = n;
        ApplyBounds(win, p.rect);
        gtk_widget_realize(win);
        gtk_im_context_set_client_window(n.im, gtk_widget_get_window(win));
    }

    void Destroy(HWND hwnd) override
    {
        auto it = windows_.find(hwnd);
        if (it == windows_.end()) return;
        g_object_set_data(G_OBJECT(it->second.widget), "bv-hwnd", nullptr);
        gtk_im_context_set_client_window(it->second.im, nullptr);
        g_object_unref(it->second.im);
        gtk_widget_destroy(it->second.widget);
        windows_.erase(it);
    }

    void Show(HWND hwnd, bool visible, bool activate) override
    {
        GtkWidget* w = Widget(hwnd);
        if (!w) return;
        if (!visible) { gtk_widget_hide(w); return; }
        gtk_window_set_focus_on_map(GTK_WINDOW(w), activate);
        gtk_widget_show(w);
        RECT r;
        if (GetWindowRect(hwnd, &r)) ApplyBounds(w, r);
    }
    void SetBounds(HWND hwnd, const RECT& r) override { if (GtkWidget* w = Widget(hwnd)) ApplyBounds(w, r); }
    void SetTitle(HWND hwnd, const std::wstring& t) override { if (GtkWidget* w = Widget(hwnd)) gtk_window_set_title(GTK_WINDOW(w), Utf8(t).c_str()); }
    void SetIconic(HWND hwnd, bool iconic) override
    {
        GtkWidget* w = Widget(hwnd);
        if (!w) return;
        if (iconic) gtk_window_iconify(GTK_WINDOW(w));
        else gtk_window_deiconify(GTK_WINDOW(w));
    }
    void SetTopmost(HWND hwnd, bool topmost) override { if (GtkWidget* w = Widget(hwnd)) gtk_window_set_keep_above(GTK_WINDOW(w), topmost); }
    void Raise(HWND hwnd) override
    {
        GtkWidget* w = Widget(hwnd);
        if (w && gtk_widget_get_window(w)) gdk_window_raise(gtk_widget_get_window(w));
    }
    void Activate(HWND hwnd) override
    {
        GtkWidget* w = Widget(hwnd);
        if (!w || !gtk_widget_get_visible(w) || gtk_window_is_active(GTK_WINDOW(w))) return;
        gtk_window_present(GTK_WINDOW(w));
        // Without a window manager nobody hands out the focus: take it ourselves.
        GdkWindow* gdk = gtk_widget_get_window(w);
        if (gdk && gdk_window_is_viewable(gdk)) gdk_window_focus(gdk, GDK_CURRENT_TIME);
    }
    void Present(HWND hwnd, const RECT& dirty) override
    {
        GtkWidget* w = Widget(hwnd);
        if (!w) return;
        int s = gtk_widget_get_scale_factor(w);
        gtk_widget_queue_draw_area(w, dirty.left / s, dirty.top / s, (dirty.right - dirty.left + s - 1) / s,
                                   (dirty.bottom - dirty.top + s - 1) / s);
    }
    void SetCursorShape(HWND hwnd, int shape) override
    {
        GtkWidget* w = Widget(hwnd);
        if (!w || !gtk_widget_get_window(w)) return;
        GdkCursor* c = gdk_cursor_new_from_name(gtk_widget_get_display(w), CursorName(shape));
        gdk_window_set_cursor(gtk_widget_get_window(w), c);
        if (c) g_object_unref(c);
    }
    void SetCaptureNative(HWND) override {}  // the implicit grab of a pressed button covers our drags
    void SetImeRect(HWND hwnd, const RECT& r) override
    {
        auto it = windows_.find(hwnd);
        if (it == windows_.end()) return;
        int s = gtk_widget_get_scale_factor(it->second.widget);
        GdkRectangle area{r.left / s, r.top / s, std::max(1, static_cast<int>((r.right - r.left) / s)),
                          std::max(1, static_cast<int>((r.bottom - r.top) / s))};
        gtk_im_context_set_cursor_location(it->second.im, &area);
    }
    void BeginMoveDrag(HWND hwnd) override
    {
        GtkWidget* w = Widget(hwnd);
        if (!w) return;
        POINT p = CursorPos();
        int s = gtk_widget_get_scale_factor(w);
        gtk_window_begin_move_drag(GTK_WINDOW(w), 1, p.x / s, p.y / s, GDK_CURRENT_TIME);
    }
    void BeginResizeDrag(HWND hwnd, int hit) override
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
    POINT CursorPos() const override
    {
        GdkDisplay* d = gdk_display_get_default();
        GdkDevice* ptr = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
        int x = 0, y = 0;
        gdk_device_get_position(ptr, nullptr, &x, &y);
        int s = gdk_monitor_get_scale_factor(gdk_display_get_primary_monitor(d) ? gdk_display_get_primary_monitor(d) : gdk_display_get_monitor(d, 0));
        return POINT{x * s, y * s};
    }
    std::vector<MonitorDesc> Monitors() const override
    {
        std::vector<MonitorDesc> out;
        if (!OwnsCallingThread()) {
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
        return out;
    }

    // Clipboard: the desktop's, from the UI thread.
    bool SetClipboardText(const std::wstring& text) override
    {
        if (!OwnsCallingThread()) return false;
        std::string u = Utf8(text);
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), u.c_str(), static_cast<gint>(u.size()));
        gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        return true;
    }
    bool GetClipboardText(std::wstring* text) override
    {
        if (!OwnsCallingThread()) return false;
        gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        if (!t) return false;
        *text = Wide(t);
        g_free(t);
        return true;
    }
    bool HasClipboardText() override
    {
        return OwnsCallingThread() && gtk_clipboard_wait_is_text_available(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    }

    // The file chooser.
    int RunFileDialog(const FileDialogRequest& r, std::vector<std::wstring>* results) override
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
                std::wstring path = Wide(static_cast<const char*>(l->data));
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
    void CancelFileDialog() override
    {
        if (!chooser_) return;
        cancelled_ = true;
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser_));
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    }

    int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        if (!OwnsCallingThread()) return IDCANCEL;
        GtkWindow* parent = nullptr;
        if (owner)
            if (GtkWidget* w = Widget(RootOf(owner))) parent = GTK_WINDOW(w);
        UINT icon = type & 0xF0;
        GtkMessageType mt = icon == MB_ICONHAND ? GTK_MESSAGE_ERROR : icon == MB_ICONQUESTION ? GTK_MESSAGE_QUESTION
                          : icon == MB_ICONEXCLAMATION ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
        GtkWidget* dlg = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, mt, GTK_BUTTONS_NONE, "%s", Utf8(text).c_str());
        gtk_window_set_title(GTK_WINDOW(dlg), Utf8(caption).c_str());
        if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
        // Buttons in Windows' order, answering the Windows IDs.
        static const struct { UINT kind; int ids[3]; } kSets[] = {
            {MB_OK, {IDOK, 0, 0}}, {MB_OKCANCEL, {IDOK, IDCANCEL, 0}}, {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
            {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}}, {MB_YESNO, {IDYES, IDNO, 0}}, {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, 0}}};
        static const char* kLabels[] = {"", "_OK", "_Cancel", "_Abort", "_Retry", "_Ignore", "_Yes", "_No"};
        const int* ids = kSets[0].ids;
        for (auto& s : kSets)
            if (s.kind == (type & 0xF)) ids = s.ids;
        for (int i = 0; i < 3 && ids[i]; ++i) gtk_dialog_add_button(GTK_DIALOG(dlg), kLabels[ids[i]], ids[i]);
        int def = static_cast<int>((type >> 8) & 0xF);
        if (def < 3 && ids[def]) gtk_dialog_set_default_response(GTK_DIALOG(dlg), ids[def]);
        gint r = GTK_RESPONSE_NONE;
        bool answered = false;
        struct Answer { gint* response; bool* answered; } answer{&r, &answered};
        g_signal_connect(dlg, "response", G_CALLBACK(+[](GtkDialog*, gint resp, gpointer p) {
            auto* a = static_cast<Answer*>(p);
            *a->response = resp;
            *a->answered = true;
            PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        }), &answer);
        gtk_window_set_modal(GTK_WINDOW(dlg), TRUE);
        gtk_widget_show_all(dlg);

        ModalLoop([&] { return answered; });  // our loop runs meanwhile
        gtk_widget_destroy(dlg);
        if (r > 0) return r;
        // Closed with the window's own close button: Cancel where there is one, else the first button.
        for (int i = 0; i < 3; ++i)
            if (ids[i] == IDCANCEL) return IDCANCEL;
        return ids[0] == IDOK ? IDOK : (ids[2] ? ids[2] : ids[1]);
    }
    void SetTaskbarEntry(HWND hwnd, bool shown) override
    {
        if (GtkWidget* w = Widget(hwnd)) gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w), !shown);
    }

    std::vector<ForeignWindow> ForeignWindows() override { return X11ForeignWindows(); }
    LRESULT ForeignCall(const ForeignWindow& target, ForeignOp op, LONG_PTR arg, const std::vector<unsigned char>& bytes,
                        std::wstring* text, std::wstring* text2, UINT timeoutMs) override
    {
        return X11ForeignCall(target, op, arg, bytes, text, text2, timeoutMs);
    }

private:
    struct Native {
        GtkWidget* widget = nullptr;
        GtkIMContext* im = nullptr;
    };

    GtkWidget* Widget(HWND hwnd) const
    {
        auto it = windows_.find(hwnd);
        return it == windows_.end() ? nullptr : it->second.widget;
    }

    static void ApplyBounds(GtkWidget* w, const RECT& r)
    {
        int s = gtk_widget_get_scale_factor(w);
        gtk_window_move(GTK_WINDOW(w), r.left / s, r.top / s);
        gtk_window_resize(GTK_WINDOW(w), std::max(1, static_cast<int>((r.right - r.left) / s)),
                          std::max(1, static_cast<int>((r.bottom - r.top) / s)));
    }

    static HWND Of(GtkWidget* w) { return static_cast<HWND>(g_object_get_data(G_OBJECT(w), "bv-hwnd")); }
    static POINT Root(GtkWidget* w, double xr, double yr)
    {
        int s = gtk_widget_get_scale_factor(w);
        return POINT{static_cast<LONG>(std::floor(xr * s)), static_cast<LONG>(std::floor(yr * s))};
    }

    static gboolean OnDraw(GtkWidget* w, cairo_t* cr, gpointer)
    {
        HWND hwnd = Of(w);
        cairo_surface_t* s = hwnd ? GetWindowSurface(hwnd) : nullptr;
        if (!s) return TRUE;
        int scale = gtk_widget_get_scale_factor(w);
        cairo_save(cr);
        cairo_scale(cr, 1.0 / scale, 1.0 / scale);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        return TRUE;
    }
    static gboolean OnMotion(GtkWidget* w, GdkEventMotion* e, gpointer)
    {
        if (HWND h = Of(w)) InputMouseMove(h, Root(w, e->x_root, e->y_root));
        return TRUE;
    }
    static gboolean OnButton(GtkWidget* w, GdkEventButton* e, gpointer)
    {
        HWND h = Of(w);
        // Double clicks are found by the core from the single presses.
        if (!h || (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE)) return TRUE;
        MouseButton b = e->button == 1 ? MouseButton::Left : e->button == 3 ? MouseButton::Right : MouseButton::Middle;
        if (e->button > 3) return TRUE;
        InputMouseButton(h, b, e->type == GDK_BUTTON_PRESS, Root(w, e->x_root, e->y_root));
        return TRUE;
    }
    static gboolean OnScroll(GtkWidget* w, GdkEventScroll* e, gpointer)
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
            if (std::fabs(e->delta_y) >= std::fabs(e->delta_x)) delta = static_cast<int>(std::lround(-e->delta_y * WHEEL_DELTA));
            else { delta = static_cast<int>(std::lround(e->delta_x * WHEEL_DELTA)); horizontal = true; }
            break;
        }
        if (delta) InputMouseWheel(h, delta, horizontal, Root(w, e->x_root, e->y_root));
        return TRUE;
    }
    static gboolean OnKey(GtkWidget* w, GdkEventKey* e, gpointer self)
    {
        auto* b = static_cast<GtkBackend*>(self);
        HWND h = Of(w);
        if (!h) return TRUE;
        bool down = e->type == GDK_KEY_PRESS;
        UINT vk = VirtualKey(e->keyval, e->hardware_keycode);
        // The key message first, then whatever the input method commits for it.
        bool extended = vk >= VK_PRIOR && vk <= VK_DELETE;
        InputKey(vk, down, 0, e->hardware_keycode, extended);
        auto it = b->windows_.find(h);
        bool consumed = it != b->windows_.end() && gtk_im_context_filter_keypress(it->second.im, e);
        if (down && !consumed) {
            if (wchar_t c = ControlChar(vk, e->state)) {
                std::wstring s(1, c);
                InputText(s);
            }
        }
        return TRUE;
    }
    static void OnCommit(GtkIMContext*, gchar* text, gpointer) { InputText(Wide(text)); }
    static gboolean OnLeave(GtkWidget* w, GdkEventCrossing* e, gpointer)
    {
        if (e->mode == GDK_CROSSING_NORMAL)
            if (HWND h = Of(w)) InputPointerLeft(h);
        return FALSE;
    }
    static gboolean OnFocus(GtkWidget* w, GdkEventFocus* e, gpointer self)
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
    static gboolean OnConfigure(GtkWidget* w, GdkEventConfigure* e, gpointer)
    {
        HWND h = Of(w);
        if (!h) return FALSE;
        int s = gtk_widget_get_scale_factor(w);
        int x = e->x, y = e->y;
        if (GdkWindow* gdk = gtk_widget_get_window(w)) gdk_window_get_root_origin(gdk, &x, &y);
        InputBoundsChanged(h, RECT{x * s, y * s, (x + e->width) * s, (y + e->height) * s});
        return FALSE;
    }
    static gboolean OnDelete(GtkWidget* w, GdkEvent*, gpointer)
    {
        if (HWND h = Of(w)) InputCloseRequest(h);
        return TRUE;  // the window procedure decides
    }
    static gboolean OnState(GtkWidget* w, GdkEventWindowState* e, gpointer)
    {
        HWND h = Of(w);
        if (h && (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
            InputIconicChanged(h, (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
        return FALSE;
    }

    // Drags: the paths are fetched once per drag, on the first motion.
    static gboolean OnDragMotion(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self)
    {
        auto* b = static_cast<GtkBackend*>(self);
        HWND h = Of(w);
        if (!h) return FALSE;
        POINT p = b->DragPoint(w, x, y);
        b->dragLeavePending_ = false;
        if (b->dragContext_ != ctx) {
            b->dragContext_ = ctx;
            b->dragPaths_.clear();
            b->dragHaveData_ = false;
            b->dragDropping_ = false;
            gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
            gdk_drag_status(ctx, GDK_ACTION_COPY, time);
            b->dragPending_ = p;
            return TRUE;
        }
        if (!b->dragHaveData_) { b->dragPending_ = p; gdk_drag_status(ctx, GDK_ACTION_COPY, time); return TRUE; }
        DWORD effect = DropOver(h, p, 0);
        gdk_drag_status(ctx, effect ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
        return TRUE;
    }
    static void OnDragLeave(GtkWidget*, GdkDragContext* ctx, guint, gpointer self)
    {
        auto* b = static_cast<GtkBackend*>(self);
        // GTK sends a leave right before every drop, in the same event; the real leave
        // is therefore decided once that event is over.
        if (b->dragContext_ != ctx) return;
        b->dragLeavePending_ = true;
        g_idle_add(+[](gpointer p) -> gboolean {
            auto* me = static_cast<GtkBackend*>(p);
            if (me->dragLeavePending_ && !me->dragDropping_) {
                DropLeave();
                me->dragContext_ = nullptr;
            }
            me->dragLeavePending_ = false;
            return G_SOURCE_REMOVE;
        }, b);
    }
    static gboolean OnDragDrop(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self)
    {
        auto* b = static_cast<GtkBackend*>(self);
        HWND h = Of(w);
        b->dragDropping_ = true;
        b->dragLeavePending_ = false;
        if (!h || b->dragContext_ != ctx || !b->dragHaveData_) {
            gtk_drag_finish(ctx, FALSE, FALSE, time);
            b->dragContext_ = nullptr;
            return TRUE;
        }
        DWORD effect = DropPerform(h, b->DragPoint(w, x, y), 0);
        gtk_drag_finish(ctx, effect != 0, FALSE, time);
        b->dragContext_ = nullptr;
        return TRUE;
    }
    static void OnDragData(GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint, guint time, gpointer self)
    {
        auto* b = static_cast<GtkBackend*>(self);
        HWND h = Of(w);
        if (!h || b->dragContext_ != ctx) return;
        gchar** uris = gtk_selection_data_get_uris(data);
        // Only local files become paths; other URIs are left out.
        for (gchar** u = uris; u && *u; ++u) {
            gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
            if (path) {
                // As in the chooser: a name without a wide form is left out, never passed on empty.
                std::wstring wide = Wide(path);
                if (!wide.empty()) b->dragPaths_.push_back(std::move(wide));
                g_free(path);
            }
        }
        g_strfreev(uris);
        b->dragHaveData_ = true;
        DWORD effect = b->dragPaths_.empty() ? 0 : DropEnter(h, b->dragPaths_, b->dragPending_, 0);
        gdk_drag_status(ctx, effect ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
    }
    POINT DragPoint(GtkWidget* w, int x, int y)
    {
        int ox = 0, oy = 0;
        if (GdkWindow* gdk = gtk_widget_get_window(w)) gdk_window_get_origin(gdk, &ox, &oy);
        int s = gtk_widget_get_scale_factor(w);
        return POINT{(ox + x) * s, (oy + y) * s};
    }

    DWORD uiThread_ = 0;
    std::map<HWND, Native> windows_;
    mutable std::mutex cacheMutex_;
    mutable std::vector<MonitorDesc> monitorCache_{{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, true}};
    GtkFileChooserNative* chooser_ = nullptr;
    bool cancelled_ = false;
    GdkDragContext* dragContext_ = nullptr;
    std::vector<std::wstring> dragPaths_;
    bool dragHaveData_ = false;
    bool dragDropping_ = false;
    bool dragLeavePending_ = false;
    POINT dragPending_{};
};

}  // namespace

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
