#pragma once
// The GTK 3 back end on X11: one undecorated GtkWindow per top-level window, painted
// from the window's surface; GDK events become the core's input; the loop waits in
// GLib's main context. Other processes' windows are found through X11 (GtkX11.cpp).
//
// The class is defined across files by concern: GtkBackend.cpp (set-up, loop, windows,
// cursors, input method, monitors), GtkEvents.cpp (input events), GtkSurface.cpp (window
// surfaces shared with the X server), GtkDragDrop.cpp (files dropped from other
// programs), GtkClipboard.cpp, GtkFileChooser.cpp, GtkMessageBox.cpp.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "gtk/GtkPixelsAhead.h"
#include "gtk/GtkX11.h"
#include "win32/Backend.h"
#include "win32/Unicode.h"

namespace bv::win32 {

// GTK speaks UTF-8; these adapt the one codec to its C strings.
inline std::string Utf8(const std::wstring& w) { return Utf8Encode(w.data(), w.size()); }
inline std::wstring Wide(const char* s) { return s ? Utf8Decode(s, std::strlen(s)) : std::wstring(); }
// A file name that is not valid UTF-8 has no wide form: empty, so that it is left out
// rather than passed on with replacement characters, which would name another file.
inline std::wstring WidePath(const char* s)
{
    return s && Utf8Valid(s, std::strlen(s)) ? Utf8Decode(s, std::strlen(s)) : std::wstring();
}

class GtkBackend final : public Backend {
public:
    bool Init();
    const char* Name() const override { return "gtk"; }
    bool OwnsCallingThread() const override { return static_cast<DWORD>(::syscall(SYS_gettid)) == uiThread_; }
    void DispatchPending() override;
    static gboolean OnTimeout(gpointer flag);
    void WaitEvents(int timeoutMs) override;
    void Wake() override { g_main_context_wakeup(nullptr); }
    bool RealTimeClock() const override { return true; }
    std::uint64_t NowMs() const override { return static_cast<std::uint64_t>(g_get_monotonic_time() / 1000); }
    // Windows.
    void Create(HWND hwnd, const NativeParams& p) override;
    void Destroy(HWND hwnd) override;
    void Show(HWND hwnd, bool visible, bool activate) override;
    void SetBounds(HWND hwnd, const RECT& r) override;
    void SetTitle(HWND hwnd, const std::wstring& t) override { if (GtkWidget* w = Widget(hwnd)) gtk_window_set_title(GTK_WINDOW(w), Utf8(t).c_str()); }
    void SetIconic(HWND hwnd, bool iconic) override;
    void SetTopmost(HWND hwnd, bool topmost) override { if (GtkWidget* w = Widget(hwnd)) gtk_window_set_keep_above(GTK_WINDOW(w), topmost); }
    void Raise(HWND hwnd) override;
    void Activate(HWND hwnd) override;
    void Present(HWND hwnd, const RECT& dirty) override;
    void PresentNow(HWND hwnd) override;
    bool Translucent(HWND hwnd) const override;
    // Window surfaces in memory shared with the X server (GtkSurface.cpp).
    cairo_surface_t* CreateWindowSurface(HWND hwnd, int width, int height) override;
    void BeforeSurfaceDraw(cairo_surface_t* surface) override;
    void SetCursorShape(HWND hwnd, int shape) override;
    void SetCaptureNative(HWND) override {}  // the implicit grab of a pressed button covers our drags
    void SetImeRect(HWND hwnd, const RECT& r) override;
    void BeginMoveDrag(HWND hwnd) override;
    void BeginResizeDrag(HWND hwnd, int hit) override;
    POINT CursorPos() const override;
    std::vector<MonitorDesc> Monitors() const override;
    // Clipboard: the desktop's, from the UI thread.
    bool SetClipboardText(const std::wstring& text) override;
    bool GetClipboardText(std::wstring* text) override;
    bool HasClipboardText() override;
    // The file chooser.
    int RunFileDialog(const FileDialogRequest& r, std::vector<std::wstring>* results) override;
    void CancelFileDialog() override;
    int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;
    void SetTaskbarEntry(HWND hwnd, bool shown) override;
    std::vector<ForeignWindow> ForeignWindows() override { return X11ForeignWindows(); }
    LRESULT ForeignCall(const ForeignWindow& target, ForeignOp op, LONG_PTR arg, const std::vector<unsigned char>& bytes,
                        std::wstring* text, std::wstring* text2, UINT timeoutMs) override
    {
        return X11ForeignCall(target, op, arg, bytes, text, text2, timeoutMs);
    }
private:
    struct SharedPixels;
    struct Native {
        GtkWidget* widget = nullptr;
        GtkIMContext* im = nullptr;
        bool presented = false;  // a frame of ours has been presented
        bool held = false;       // GTK's draws wait for that (HoldDraws)
        bool surfaced = false;   // its pixels have been asked for once
        // Until then, memory for them made ready, and the server's side of it.
        std::unique_ptr<PixelsAhead> ahead;
        SharedPixels* attached = nullptr;
    };
    SharedPixels* Attach(GtkWidget* w, int shmid, char* address, int width, int height);
    static void FreeServerSide(SharedPixels* p);
    void DropPrepared(Native& n);
    GtkWidget* Widget(HWND hwnd) const;
    bool SharedPixelsAvailable();
    static void ReleasePixels(void* data);
    void PreparePixels(HWND hwnd, const RECT& r);
    std::unique_ptr<PixelsAhead> TakePreparedPixels(HWND hwnd, SharedPixels** attached);
    static void TouchInServer(SharedPixels* p, int width, int height, int depth);
    void FreeReleasedPixels();
    // What a draw copies a window surface's pixels from, and the note that it did.
    static cairo_surface_t* DrawSource(cairo_surface_t* surface);
    static void AfterDrawFrom(cairo_surface_t* surface);
    // Copies the changed part of a shared surface straight to the shown window.
    static bool PresentShared(GtkWidget* w, cairo_surface_t* surface, const RECT& dirty);
    static void ApplyBounds(GtkWidget* w, const RECT& r);
    static HWND Of(GtkWidget* w) { return static_cast<HWND>(g_object_get_data(G_OBJECT(w), "bv-hwnd")); }
    static POINT Root(GtkWidget* w, double xr, double yr);
    void HoldDraws(HWND hwnd);
    void ReleaseDraws(HWND hwnd, const RECT* shown);
    static void SyncFramesWithWindowManager(GtkWidget* w);
    static void OnWindowManagerChanged(GdkScreen*, gpointer self);
    static gboolean OnDraw(GtkWidget* w, cairo_t* cr, gpointer);
    static gboolean OnMotion(GtkWidget* w, GdkEventMotion* e, gpointer);
    static gboolean OnButton(GtkWidget* w, GdkEventButton* e, gpointer);
    static gboolean OnScroll(GtkWidget* w, GdkEventScroll* e, gpointer);
    static gboolean OnKey(GtkWidget* w, GdkEventKey* e, gpointer self);
    static void OnCommit(GtkIMContext*, gchar* text, gpointer);
    static gboolean OnLeave(GtkWidget* w, GdkEventCrossing* e, gpointer);
    static gboolean OnFocus(GtkWidget* w, GdkEventFocus* e, gpointer self);
    static gboolean OnConfigure(GtkWidget* w, GdkEventConfigure* e, gpointer);
    static gboolean OnDelete(GtkWidget* w, GdkEvent*, gpointer);
    static gboolean OnState(GtkWidget* w, GdkEventWindowState* e, gpointer);
    // Drags: the paths are fetched once per drag, on the first motion.
    static gboolean OnDragMotion(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self);
    static void OnDragLeave(GtkWidget*, GdkDragContext* ctx, guint, gpointer self);
    static gboolean OnDragDrop(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self);
    static void OnDragData(GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint, guint time, gpointer self);
    POINT DragPoint(GtkWidget* w, int x, int y);
    DWORD uiThread_ = 0;
    std::map<HWND, Native> windows_;
    mutable std::mutex cacheMutex_;
    mutable std::vector<MonitorDesc> monitorCache_{{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, true}};
    // Whether the cache is what GDK would answer now (UI thread only): asking GDK takes
    // round trips to the server each time, and a window's start asks a dozen times.
    mutable bool monitorsKnown_ = false;
    void WatchMonitors();
    static GdkFilterReturn OnRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);
    static void ForgetMonitors(gpointer self) { static_cast<GtkBackend*>(self)->monitorsKnown_ = false; }
    GtkFileChooserNative* chooser_ = nullptr;
    bool cancelled_ = false;
    GdkDragContext* dragContext_ = nullptr;
    std::vector<std::wstring> dragPaths_;
    bool dragHaveData_ = false;
    bool dragDropping_ = false;
    bool dragLeavePending_ = false;
    POINT dragPending_{};
    bool sharedChecked_ = false;
    bool sharedUsable_ = false;
    bool sharedAttached_ = false;
    std::mutex releasedMutex_;
    std::vector<SharedPixels*> released_;
};

}  // namespace bv::win32
