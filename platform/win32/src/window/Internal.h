#pragma once
// Private state of the window core: the window table, per-thread queues and the
// process-wide input state. Everything here is guarded by Core().lock unless a
// comment says otherwise; window procedures are never called with it held.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include "win32/Backend.h"
#include "win32/Window.h"

typedef struct _cairo_surface cairo_surface_t;
struct IDropTarget;

namespace bv::win32 {

struct ThreadQueue;

struct WndClass {
    std::wstring name;
    WNDCLASSEXW wc{};
};

struct Wnd {
    HWND handle = nullptr;
    std::shared_ptr<WndClass> cls;
    WNDPROC proc = nullptr;
    std::wstring title;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;   // WS_CHILD windows: the parent; others: the owner
    bool child = false;
    bool messageOnly = false;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    RECT rect{};             // child: relative to the parent's client area; else screen
    RECT normalRect{};       // the restored rectangle while minimised or maximised
    bool visible = false;
    bool enabled = true;
    bool iconic = false;
    bool zoomed = false;
    bool destroying = false;
    bool destroyed = false;
    bool native = false;     // the back end mirrors it
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;
    UINT dpi = 0;            // the DPI of the monitor it was last on (top-level windows)
    RECT invalid{};          // empty: nothing to paint
    bool erase = false;
    cairo_surface_t* surface = nullptr;  // the client area's pixels (owned)
    IDropTarget* dropTarget = nullptr;   // one reference held
    std::vector<unsigned char> extra;    // cbWndExtra bytes
    // A window of another process found by FindWindowW.
    bool foreign = false;
    ForeignWindow foreignInfo;
};

struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<LRESULT()> call;  // runs instead of the window procedure when set
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;  // null: nobody waits (SendNotifyMessageW)
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval;
    std::uint64_t due;
    TIMERPROC proc;
};

struct ThreadQueue {
    DWORD threadId = 0;
    std::mutex m;
    std::condition_variable cv;
    std::uint64_t wakeSeq = 0;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quitPosted = false;
    int quitCode = 0;
    bool alive = true;
    bool backendThread = false;
    std::vector<Timer> timers;  // guarded by m
    int inSend = 0;             // owning thread only
    MSG last{};                 // owning thread only
    void Wake();                // with m held or not
};

struct CoreState {
    std::recursive_mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Wnd>> windows;
    std::map<std::wstring, std::shared_ptr<WndClass>> classes;  // names compared without case
    std::vector<HWND> zorder;  // top-level windows of this process, front first
    std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues;
    std::uintptr_t nextHandle = 0x1000;
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    // Pointer and key state.
    POINT cursor{};
    HWND pointerWindow = nullptr;  // the window under the pointer, as last seen
    bool buttons[3] = {false, false, false};
    BYTE keys[256] = {};
    HWND trackLeave = nullptr;
    HWND trackHover = nullptr;
    UINT hoverTime = 400;
    std::uint64_t hoverSince = 0;
    POINT hoverPoint{};
    // Double-click detection.
    HWND lastDownWindow = nullptr;
    int lastDownButton = -1;
    std::uint64_t lastDownTime = 0;
    POINT lastDownPoint{};
    bool lastDownWasDouble = false;
    // Cursor.
    HCURSOR cursorHandle = nullptr;
};

CoreState& Core();
std::shared_ptr<Wnd> FindWnd(HWND hwnd);                 // null when not a live window
std::shared_ptr<ThreadQueue> CurrentQueue();            // creates the calling thread's queue
std::shared_ptr<ThreadQueue> QueueOf(DWORD threadId);   // null when the thread has none
LRESULT CallProc(const std::shared_ptr<Wnd>& w, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs fn on the window's thread (directly when that is the calling one) and waits.
LRESULT RunOnWindowThread(HWND hwnd, std::function<LRESULT()> fn, UINT timeoutMs, bool* ok);
bool PostToQueue(const std::shared_ptr<ThreadQueue>& q, const MSG& msg);
std::uint64_t NowMs();
HWND RootOf(HWND hwnd);
RECT ScreenRectOf(const Wnd& w);  // with the lock held
HWND HitTest(POINT screen, HWND hint);  // deepest visible window at the point
void InvalidateWnd(Wnd& w, const RECT* r);  // with the lock held
void EnsureSurface(Wnd& w);                 // with the lock held
void ReleaseSurface(Wnd& w);
bool IsEffectivelyEnabled(HWND hwnd);
void ForgetWindowInput(HWND hwnd);  // focus, capture, tracking, when a window goes
void ActivateNext(HWND leaving);    // gives activation to the next visible top-level window
// Makes hwnd the active window (null: none). fromNative: the window system has already
// activated it, so it is not asked again (a second request could arrive after a newer
// focus change and take the focus back).
void SetActiveInternal(HWND hwnd, bool byMouse, bool fromNative = false);
void BeforeMouseDispatch(MSG& msg);  // WM_SETCURSOR and click activation, on the owning thread
void CheckHover();                   // posts WM_MOUSEHOVER when due
std::uint64_t NextHoverDue();        // 0: none
void ForeignServerPublish();         // makes this process's windows findable by others
LRESULT ForeignDispatch(HWND local, ForeignOp op, LONG_PTR arg, const std::vector<unsigned char>& bytes,
                        std::wstring* text, std::wstring* text2);
HWND ForeignHandle(const ForeignWindow& fw);  // a handle for a window of another process
void DropTargetsForget(HWND hwnd);
// Runs the calling thread's loop (a nested modal loop) until done() holds. A WM_QUIT
// that arrives meanwhile is posted again for the outer loop and ends this one: false.
bool ModalLoop(const std::function<bool()>& done);

// The patterns of one file-chooser filter ("*.mp3; *.WAV"), blanks trimmed, empty ones left out.
std::vector<std::wstring> SplitFilterPatterns(const std::wstring& patterns);

inline bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline bool RectHas(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
std::wstring Lower(const std::wstring& s);

}  // namespace bv::win32
