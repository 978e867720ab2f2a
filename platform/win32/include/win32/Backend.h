#pragma once
// The one interface between the window core (handles, queues, messages, focus rules)
// and a back end that owns real or simulated native windows. The core keeps every
// window's state; a back end mirrors it natively and feeds input back through the
// Input* functions below. Two back ends exist: GTK 3 on X11 and headless.
#include <cstdint>
#include <string>
#include <vector>
#include "win32/Types.h"

struct FileDialogRequest;
typedef struct _cairo_surface cairo_surface_t;

namespace bv::win32 {

struct MonitorDesc {
    RECT rect;      // screen coordinates, device pixels
    RECT work;      // the part not covered by panels
    UINT dpi;       // 96 x the monitor's scale
    bool primary;
};

struct NativeParams {
    DWORD style;
    DWORD exStyle;
    RECT rect;  // screen coordinates
    std::wstring className;
    std::wstring title;
    HWND owner;
};

// A window of another process as a back end found it. key is the back end's own
// address (a socket path and window id, or an X11 window id).
struct ForeignWindow {
    std::string key;
    std::wstring className;
    std::wstring title;
    DWORD processId;
};

// Requests that may cross to another process's window. Nothing else ever does.
enum class ForeignOp : int {
    Query = 1,          // answers ForeignStateBits; fills text with the title, text2 with the class
    Show = 2,           // arg = SW_* command
    SetForeground = 3,
    BringToTop = 4,
    SetZOrder = 5,      // arg = 0 top, 1 bottom, -1 topmost, -2 not topmost
    SysCommand = 6,     // arg = SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE or SC_CLOSE
    Close = 7,          // WM_CLOSE
    CopyData = 8,       // arg = dwData, bytes = the data; answers the receiver's result
};
enum ForeignStateBits : int { kForeignAlive = 1, kForeignVisible = 2, kForeignIconic = 4, kForeignZoomed = 8 };

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;

    // The loop. OwnsCallingThread: whether native events are dispatched on this thread
    // (then the core waits in WaitEvents, else on its own condition variable).
    virtual bool OwnsCallingThread() const = 0;
    virtual void DispatchPending() = 0;           // handle ready native events, never blocks
    virtual void WaitEvents(int timeoutMs) = 0;   // -1 waits until an event or Wake
    virtual void Wake() = 0;                      // any thread
    virtual bool RealTimeClock() const = 0;       // false: the clock moves only when told
    virtual std::uint64_t NowMs() const = 0;

    // Native windows (top-level ones only; child windows live inside their top-level).
    virtual void Create(HWND hwnd, const NativeParams& params) = 0;
    virtual void Destroy(HWND hwnd) = 0;
    virtual void Show(HWND hwnd, bool visible, bool activate) = 0;
    virtual void SetBounds(HWND hwnd, const RECT& rect) = 0;
    virtual void SetTitle(HWND hwnd, const std::wstring& title) = 0;
    virtual void SetIconic(HWND hwnd, bool iconic) = 0;
    virtual void SetTopmost(HWND hwnd, bool topmost) = 0;
    virtual void Raise(HWND hwnd) = 0;
    virtual void Activate(HWND hwnd) = 0;
    virtual void Present(HWND hwnd, const RECT& dirty) = 0;  // the window's surface changed there
    // What was presented reaches the screen before anything the process asks of the
    // window system later (UpdateWindow's promise: a window shown after it finds the
    // other one painted).
    virtual void PresentNow(HWND hwnd) = 0;
    // Whether the window's alpha reaches the screen (a WS_EX_LAYERED window where a
    // compositor runs); otherwise its transparent pixels show black.
    virtual bool Translucent(HWND hwnd) const = 0;
    // The pixels of a top-level window: an ARGB32 image surface of that size in memory
    // the back end shows without copying it first, or null where it has none (then the
    // core makes a plain image surface). Called with the core's lock held.
    virtual cairo_surface_t* CreateWindowSurface(HWND, int /*width*/, int /*height*/) { return nullptr; }
    // Something is about to draw into a window's surface: what the back end still
    // reads from it to show the previous frame is done first.
    virtual void BeforeSurfaceDraw(cairo_surface_t*) {}
    virtual void SetCursorShape(HWND hwnd, int shape) = 0;   // an IDC_* number
    virtual void SetCaptureNative(HWND hwnd) = 0;            // null releases
    virtual void SetImeRect(HWND hwnd, const RECT& caret) = 0;
    virtual void BeginMoveDrag(HWND hwnd) = 0;
    virtual void BeginResizeDrag(HWND hwnd, int hitCode) = 0;  // HTLEFT ... HTBOTTOMRIGHT
    virtual POINT CursorPos() const = 0;
    virtual std::vector<MonitorDesc> Monitors() const = 0;

    // Clipboard text and the file chooser.
    virtual bool SetClipboardText(const std::wstring& text) = 0;
    virtual bool GetClipboardText(std::wstring* text) = 0;
    virtual bool HasClipboardText() = 0;
    // Runs a modal chooser; 1 chosen, 0 cancelled, -1 could not run.
    virtual int RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>* results) = 0;
    virtual void CancelFileDialog() = 0;
    // A modal message box; answers the ID* of the button chosen.
    virtual int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) = 0;
    // Whether the window has an entry in the desktop's task bar.
    virtual void SetTaskbarEntry(HWND hwnd, bool shown) = 0;

    // Other processes' windows.
    virtual std::vector<ForeignWindow> ForeignWindows() = 0;
    virtual LRESULT ForeignCall(const ForeignWindow& target, ForeignOp op, LONG_PTR arg,
                                const std::vector<unsigned char>& bytes, std::wstring* text, std::wstring* text2,
                                UINT timeoutMs) = 0;
};

// The process's back end, chosen on first use (see win32/Window.h).
Backend& GetBackend();

// The environment the GTK back end starts GTK with: GDK's X11 back end, and no OpenGL
// unless the user chose otherwise. The back end sets it when it starts; a program that
// starts threads before that (which may read the environment meanwhile) calls it first,
// so that the back end's start then adds no variable.
void SetGtkEnvironment();

// Input from a back end, in screen coordinates of device pixels. hint is the native
// window the event arrived at (null: the core finds the window under the point).
enum class MouseButton { Left, Right, Middle };
void InputMouseMove(HWND hint, POINT screen);
void InputMouseButton(HWND hint, MouseButton button, bool down, POINT screen);
void InputMouseWheel(HWND hint, int delta, bool horizontal, POINT screen);
void InputPointerLeft(HWND hwnd);  // the pointer left a native window (no capture)
// A key: vk is the virtual-key code, ch the character it types (0 for none; the
// character reaches the window through TranslateMessage as WM_CHAR).
void InputKey(UINT vk, bool down, wchar_t ch, UINT scanCode, bool extended);
void InputText(const std::wstring& text);  // committed text of the input method: WM_CHAR each
void InputActivated(HWND hwnd, bool active);  // the window manager (de)activated a window
void InputCloseRequest(HWND hwnd);            // the window manager asks to close: WM_SYSCOMMAND SC_CLOSE
void InputBoundsChanged(HWND hwnd, const RECT& rect);  // the window manager moved or sized it
void InputIconicChanged(HWND hwnd, bool iconic);
void InputExpose(HWND hwnd, const RECT& rect);  // the native surface lost its pixels there
// A drag of files over our windows (see win32/Drop.h). Each answers the effect the
// drop target under the point chose, DROPEFFECT_NONE where there is none.
DWORD DropEnter(HWND hint, const std::vector<std::wstring>& paths, POINT screen, DWORD keyState);
DWORD DropOver(HWND hint, POINT screen, DWORD keyState);
void DropLeave();
DWORD DropPerform(HWND hint, POINT screen, DWORD keyState);

}  // namespace bv::win32
