// The window table: classes, creation and destruction, window data, text, lookup.
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <sys/syscall.h>
#include <unistd.h>
#include "window/Internal.h"
#include "win32/Display.h"

namespace bv::win32 {

CoreState& Core()
{
    static CoreState* state = new CoreState;  // never destroyed: threads may outlive statics
    return *state;
}

// Folds case one character at a time. Class names pass through it both when stored as keys and
// when looked up, so the two sides must keep using the same folding or registered classes would no
// longer be found.
std::wstring Lower(const std::wstring& s)
{
    std::wstring out(s);
    for (auto& c : out) c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

// Returns null for an unknown handle and for a destroyed window. A window that is merely being
// destroyed is still found, so handlers of WM_DESTROY and WM_NCDESTROY can go on using its handle.
std::shared_ptr<Wnd> FindWnd(HWND hwnd)
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    auto it = c.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it == c.windows.end() || it->second->destroyed) return nullptr;
    return it->second;
}

// Runs the window's procedure directly on the calling thread, without going through a queue.
LRESULT CallProc(const std::shared_ptr<Wnd>& w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc;
    {
        // The pointer is copied under the lock and called after its release, because a procedure
        // may run for long or wait for another thread that needs the table. If the procedure is
        // replaced during the call, the running call finishes with the old one.
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        proc = w->proc;
    }
    if (!proc) return DefWindowProcW(w->handle, msg, wParam, lParam);
    return proc(w->handle, msg, wParam, lParam);
}

// Climbs from child to parent until it meets a window that is not a child. An owner is not
// followed: for a button in an owned dialog the answer is the dialog, not the dialog's owner. A
// handle missing from the table, at the start or on the way up, gives null.
HWND RootOf(HWND hwnd)
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    HWND h = hwnd;
    // The step limit ends the walk even if the parent links form a ring, since SetParent stores a
    // parent without looking for one.
    for (int guard = 0; guard < 64; ++guard) {
        auto it = c.windows.find(reinterpret_cast<std::uintptr_t>(h));
        if (it == c.windows.end()) return nullptr;
        if (!it->second->child || !it->second->parent) return h;
        h = it->second->parent;
    }
    return h;
}

// A child's rectangle is stored relative to its parent, so the parents' origins are added up
// recursively. With a parent at (100,50), a child stored as (10,20,60,40) comes out as
// (110,70,160,90). It reads the table without locking, so the caller should hold the lock, as
// CreateWindowExW does.
RECT ScreenRectOf(const Wnd& w)
{
    RECT r = w.rect;
    if (w.child && w.parent) {
        auto it = Core().windows.find(reinterpret_cast<std::uintptr_t>(w.parent));
        if (it != Core().windows.end()) {
            RECT p = ScreenRectOf(*it->second);
            r.left += p.left; r.right += p.left; r.top += p.top; r.bottom += p.top;
        }
    }
    return r;
}

}  // namespace bv::win32

using namespace bv::win32;

// The kernel's thread id. DestroyWindow and GetWindowTextW compare it with the id a window took
// from its queue at creation, so both have to use the same numbering.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

// Adds a class under its lowercased name, while the name as given is kept for GetClassNameW. A
// null or empty name, or one already present in any letter case, fails with 0 and an error code.
ATOM RegisterClassExW(const WNDCLASSEXW* wc)
{
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName) { SetLastError(ERROR_INVALID_PARAMETER); return 0; }
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    std::wstring key = Lower(wc->lpszClassName);
    if (c.classes.count(key)) { SetLastError(1410 /* ERROR_CLASS_ALREADY_EXISTS */); return 0; }
    auto cls = std::make_shared<WndClass>();
    cls->name = wc->lpszClassName;
    cls->wc = *wc;
    cls->wc.lpszClassName = nullptr;  // the pointer may not outlive the call
    // Dropped for the same reason as the class name: the string belongs to the caller.
    cls->wc.lpszMenuName = nullptr;
    c.classes[key] = cls;
    return static_cast<ATOM>(0xC000 + (c.classes.size() & 0x3FFF));
}

// Removes the class from the registry only. Windows made from it hold their own shared pointer to
// the record, so their class name, cursor and procedure go on working; new windows can no longer
// be created from it.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    if (!className) return FALSE;
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    return c.classes.erase(Lower(className)) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* out)
{
    if (!className || !out) return FALSE;
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    auto it = c.classes.find(Lower(className));
    if (it == c.classes.end()) return FALSE;
    *out = it->second->wc;
    // The stored record has no name pointer, so the caller's own string is handed back and lives
    // as long as the caller keeps it.
    out->lpszClassName = className;
    return TRUE;
}

// Works in stages: fill in the record and enter it in the table under the lock, create the native
// window, send the creation messages, then apply the initial show state. The messages go out
// without the lock. Since a handler may destroy the window, the handle is checked again between
// stages, and null is returned once it has gone.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    auto& c = Core();
    auto w = std::make_shared<Wnd>();
    // The window belongs to the calling thread: its queue and thread id are recorded below, and
    // DestroyWindow later refuses other threads.
    auto queue = CurrentQueue();
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        auto it = className ? c.classes.find(Lower(className)) : c.classes.end();
        if (it == c.classes.end()) { SetLastError(1407 /* ERROR_CANNOT_FIND_WND_CLASS */); return nullptr; }
        w->cls = it->second;
        // A copy for this window, so replacing it through GWLP_WNDPROC affects neither the class
        // nor its other windows.
        w->proc = it->second->wc.lpfnWndProc;
        if (it->second->wc.cbWndExtra > 0) w->extra.assign(static_cast<size_t>(it->second->wc.cbWndExtra), 0);
        w->handle = reinterpret_cast<HWND>(c.nextHandle);
        c.nextHandle += 4;
        w->title = windowName ? windowName : L"";
        // The four state bits are kept out of the stored style because separate flags hold that
        // state. GetWindowLongPtrW puts them back from the flags, so a stale copy here would give
        // wrong answers.
        w->style = style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
        w->exStyle = exStyle;
        w->messageOnly = parent == HWND_MESSAGE;
        // Being a child takes both WS_CHILD and a real parent. With WS_CHILD but no parent the
        // window is treated as top-level.
        w->child = (style & WS_CHILD) != 0 && parent && !w->messageOnly;
        if (parent && !w->messageOnly) {
            // The check comes before the record enters the table, so a bad parent leaves nothing
            // to undo except a skipped handle value.
            if (!c.windows.count(reinterpret_cast<std::uintptr_t>(parent))) {
                SetLastError(1400 /* ERROR_INVALID_WINDOW_HANDLE */);
                return nullptr;
            }
            // One field serves two relations: the parent of a child window, or the owner of a
            // top-level one. The child flag tells which is meant.
            w->parent = parent;
        }
        // For a child window the menu argument carries its control id instead of a menu.
        if (w->child) w->id = reinterpret_cast<LONG_PTR>(menu);
        w->instance = instance;
        w->enabled = (style & WS_DISABLED) == 0;
        // A default x also replaces y, and a default width also replaces height, so the second
        // value of each pair is ignored in that case.
        if (x == CW_USEDEFAULT) { x = 100; y = 100; }
        if (width == CW_USEDEFAULT) { width = 640; height = 480; }
        // Negative sizes are raised to zero, which keeps right and bottom from falling before left
        // and top.
        w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
        // Needs the child flag, parent and rectangle set above; the parent must already be in the
        // table for its origin to be added.
        w->normalRect = ScreenRectOf(*w);
        w->threadId = queue->threadId;
        w->queue = queue;
        c.windows[reinterpret_cast<std::uintptr_t>(w->handle)] = w;
        // Child and message-only windows stay out of the z-order, so EnumWindows and top-level
        // searches do not meet them.
        if (!w->child && !w->messageOnly) {
            c.zorder.insert(c.zorder.begin(), w->handle);
            if (exStyle & WS_EX_TOPMOST) {
                // Top-most windows stay in front of the others.
            } else {
                c.zorder.erase(c.zorder.begin());
                // An ordinary window goes in front of the other ordinary ones but behind the
                // top-most ones. With the order T1, T2, A, where T1 and T2 are top-most, a new B
                // gives T1, T2, B, A. If every window is top-most, the position is the end.
                auto pos = std::find_if(c.zorder.begin(), c.zorder.end(), [&](HWND h) {
                    auto wi = c.windows.find(reinterpret_cast<std::uintptr_t>(h));
                    return wi != c.windows.end() && !(wi->second->exStyle & WS_EX_TOPMOST);
                });
                c.zorder.insert(pos, w->handle);
            }
        }
    }
    HWND hwnd = w->handle;
    if (!w->child && !w->messageOnly) {
        // Only top-level windows get a native window. The back end is called without the lock, and
        // the native flag is set after Create returns, so later code can use it to decide whether
        // the back end knows this window.
        NativeParams p{w->style, w->exStyle, w->rect, w->cls->name, w->title, w->parent};
        GetBackend().Create(hwnd, p);
        std::lock_guard<std::recursive_mutex> g(c.lock);
        w->native = true;
    }
    // The fields follow the structure's order, which puts height before width and y before x. The
    // style is the caller's full value, so handlers still see bits such as WS_VISIBLE that were
    // removed from the stored one.
    CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    // Creation stops if the procedure returns zero or has destroyed the window itself. In the
    // latter case DestroyWindow finds nothing and merely reports an invalid handle.
    if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || !IsWindow(hwnd)) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // Here the refusal is -1, and zero means success, unlike WM_NCCREATE.
    if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || !IsWindow(hwnd)) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    RECT r{};
    GetClientRect(hwnd, &r);
    // The new window learns its size and position even if it is never shown. Width goes in the low
    // word and height in the high word, so 800 by 600 is sent as 600 * 65536 + 800 = 39322400.
    CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(r.right), static_cast<WORD>(r.bottom)));
    CallProc(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->rect.left), static_cast<WORD>(w->rect.top)));
    if (!w->child && !w->messageOnly) {
        ForeignServerPublish();
        // Asked before the lock is taken, so the monitor query to the back end runs without it.
        UINT dpi = GetDpiForWindow(hwnd);
        std::lock_guard<std::recursive_mutex> g(c.lock);
        w->dpi = dpi;
    }
    if (!IsWindow(hwnd)) return nullptr;
    // Maximize wins if both state bits are given, and WS_VISIBLE then selects between the two
    // maximizing commands.
    if (style & WS_MAXIMIZE) ShowWindow(hwnd, (style & WS_VISIBLE) ? SW_SHOWMAXIMIZED : SW_MAXIMIZE);
    else if (style & WS_MINIMIZE) ShowWindow(hwnd, SW_SHOWMINIMIZED);
    else if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Takes a window apart from the outside in: owned windows first, then WM_DESTROY to the window,
// then its children, then WM_NCDESTROY. The record leaves the table only after that, so the handle
// works in both handlers. The shared pointer keeps the record usable to the end of the function.
static void DestroyTree(const std::shared_ptr<Wnd>& w)
{
    auto& c = Core();
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        // A handler of WM_DESTROY may call DestroyWindow on the same window; the flag makes that
        // second entry return at once instead of sending the messages again.
        if (w->destroying) return;
        w->destroying = true;
    }
    // Owned pop-ups go first, as they would with Windows.
    std::vector<std::shared_ptr<Wnd>> owned, children;
    {
        // The lists are collected first because destroying a window erases it from the table,
        // which would upset a loop running over it. The shared pointers keep the listed records
        // alive meanwhile.
        std::lock_guard<std::recursive_mutex> g(c.lock);
        for (auto& [k, o] : c.windows) {
            if (o->parent == w->handle && !o->destroying && !o->destroyed) (o->child ? children : owned).push_back(o);
        }
    }
    // Handles are given out in rising order, so sorting by handle means destroying in order of
    // creation.
    auto byHandle = [](const std::shared_ptr<Wnd>& a, const std::shared_ptr<Wnd>& b) { return a->handle < b->handle; };
    std::sort(owned.begin(), owned.end(), byHandle);
    std::sort(children.begin(), children.end(), byHandle);
    for (auto& o : owned) DestroyWindow(o->handle);
    if (w->visible && !w->child) {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        w->visible = false;
    }
    // Hidden before the handlers run, so the window is off the screen while they work. The native
    // window itself is destroyed after the record has left the table.
    if (w->native) GetBackend().Show(w->handle, false, false);
    ForgetWindowInput(w->handle);
    CallProc(w, WM_DESTROY, 0, 0);
    for (auto& ch : children) DestroyTree(ch);
    CallProc(w, WM_NCDESTROY, 0, 0);
    DropTargetsForget(w->handle);
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        // The flag and the removal happen under one lock, so no other thread can look the window
        // up between them. The flag also marks the record for code that still holds a pointer to
        // it.
        w->destroyed = true;
        c.zorder.erase(std::remove(c.zorder.begin(), c.zorder.end(), w->handle), c.zorder.end());
        c.windows.erase(reinterpret_cast<std::uintptr_t>(w->handle));
    }
    {
        // Timers live in the owning thread's queue, which has its own mutex. Those left behind
        // would keep naming a handle that no longer exists.
        std::lock_guard<std::mutex> g(w->queue->m);
        auto& t = w->queue->timers;
        t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == w->handle; }), t.end());
    }
    if (w->native) GetBackend().Destroy(w->handle);
    ReleaseSurface(*w);
    if (!w->child && !w->messageOnly) ForeignServerPublish();
}

// Only the thread that created a window may destroy it, and windows of other processes are
// refused. Both cases return FALSE with an error code and change nothing.
BOOL DestroyWindow(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) { SetLastError(1400); return FALSE; }
    if (w->threadId != GetCurrentThreadId()) { SetLastError(ERROR_ACCESS_DENIED); return FALSE; }
    DestroyTree(w);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w) return FALSE;
    // An entry for another process's window can outlast that window, so being in the table proves
    // nothing and the back end is asked each time.
    if (w->foreign) {
        std::wstring t, k;
        return (GetBackend().ForeignCall(w->foreignInfo, ForeignOp::Query, 0, {}, &t, &k, 2000) & kForeignAlive) ? TRUE : FALSE;
    }
    return TRUE;
}

// Gives the parent of a child or the owner of a top-level window. GetWindow with GW_OWNER answers
// for owners alone.
HWND GetParent(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    return w ? w->parent : nullptr;
}

HWND SetParent(HWND hwnd, HWND parent)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return nullptr;
    if (parent && !FindWnd(parent)) return nullptr;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    HWND old = w->parent;
    w->parent = parent;
    // A window without a parent reports the desktop as its old one, so that null is left to mean
    // failure.
    return old ? old : GetDesktopWindow();
}

// A fixed value that SetParent and GetAncestor return where there is no parent window.
HWND GetDesktopWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10)); }

HWND GetWindow(HWND hwnd, UINT relation)
{
    auto w = FindWnd(hwnd);
    if (!w) return nullptr;
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (relation == GW_OWNER) return w->child ? nullptr : w->parent;
    // The child with the lowest handle, that is the oldest, which agrees with the order used by
    // FindWindowExW and EnumChildWindows.
    if (relation == GW_CHILD) {
        HWND best = nullptr;
        for (auto& [k, o] : c.windows)
            if (o->child && o->parent == hwnd && !o->destroyed && (!best || o->handle < best)) best = o->handle;
        return best;
    }
    // The remaining relations follow the z-order list, front to back. Child windows, and windows
    // not in the list such as message-only ones, get null.
    if (!w->child) {
        auto it = std::find(c.zorder.begin(), c.zorder.end(), hwnd);
        if (it == c.zorder.end()) return nullptr;
        switch (relation) {
        case GW_HWNDFIRST: return c.zorder.front();
        case GW_HWNDLAST: return c.zorder.back();
        case GW_HWNDNEXT: return (it + 1 != c.zorder.end()) ? *(it + 1) : nullptr;
        case GW_HWNDPREV: return it != c.zorder.begin() ? *(it - 1) : nullptr;
        }
    }
    return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    auto w = FindWnd(hwnd);
    if (!w) return nullptr;
    if (flags == GA_PARENT) return w->child ? w->parent : GetDesktopWindow();
    HWND root = RootOf(hwnd);
    // Alternates between the two relations: step to the owner, then climb to that owner's root,
    // until a root has no owner. For a button in a dialog owned by the main window, the root is
    // the dialog and the result is the main window.
    if (flags == GA_ROOTOWNER) {
        for (int guard = 0; guard < 64; ++guard) {
            HWND owner = GetWindow(root, GW_OWNER);
            if (!owner) break;
            root = RootOf(owner);
        }
    }
    return root;
}

// True for descendants at any depth up to the step limit, but not for the window itself. Ownership
// does not count, because the walk stops at the first window that is not a child.
BOOL IsChild(HWND parent, HWND hwnd)
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    for (int guard = 0; guard < 64; ++guard) {
        auto it = c.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
        if (it == c.windows.end() || !it->second->child) return FALSE;
        if (it->second->parent == parent) return TRUE;
        hwnd = it->second->parent;
    }
    return FALSE;
}

// The size counts the terminator, the result does not. Copying "Window" into a buffer of 5 writes
// "Wind" and a zero and returns 4. A null buffer or a size below 1 writes nothing.
static int CopyOut(const std::wstring& s, LPWSTR buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    int n = std::min<int>(static_cast<int>(s.size()), size - 1);
    std::wmemcpy(buffer, s.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size)
{
    auto w = FindWnd(hwnd);
    if (!w) { if (buffer && size > 0) buffer[0] = 0; return 0; }
    if (w->foreign) {
        std::wstring t, k;
        GetBackend().ForeignCall(w->foreignInfo, ForeignOp::Query, 0, {}, &t, &k, 2000);
        // The class recorded when the window was found stands in when the query brings back no
        // name.
        return CopyOut(k.empty() ? w->foreignInfo.className : k, buffer, size);
    }
    return CopyOut(w->cls->name, buffer, size);
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    auto w = FindWnd(hwnd);
    if (!w) { if (processId) *processId = 0; return 0; }
    // For another process's window the process id is filled in but the thread id is 0, so a zero
    // result alone does not mean that the handle is invalid.
    if (w->foreign) { if (processId) *processId = w->foreignInfo.processId; return 0; }
    if (processId) *processId = GetCurrentProcessId();
    return w->threadId;
}

BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) { SetLastError(1400); return 0; }
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWLP_ID: return w->id;
    // The stored style lacks the state bits, so they are added from the flags, which makes the
    // result reflect the present state.
    case GWL_STYLE: {
        DWORD s = w->style;
        if (w->visible) s |= WS_VISIBLE;
        if (!w->enabled) s |= WS_DISABLED;
        if (w->iconic) s |= WS_MINIMIZE;
        if (w->zoomed) s |= WS_MAXIMIZE;
        return static_cast<LONG_PTR>(s);
    }
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default:
        // The whole value must fit in the extra storage: with 16 extra bytes and an 8-byte
        // LONG_PTR, the last valid index is 8. The copy through memcpy allows indexes that are not
        // aligned.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(1413 /* ERROR_INVALID_INDEX */);
        return 0;
    }
}

// Returns the previous value, read through GetWindowLongPtrW, which also sets the error for an
// invalid index. Since an old value can itself be 0, a zero result does not by itself mean
// failure.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) { SetLastError(1400); return 0; }
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    bool topmostChanged = false;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        switch (index) {
        case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
        case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
        // Changes the owner of a top-level window; for a child the request is ignored, and
        // SetParent is the call that moves it.
        case GWLP_HWNDPARENT: if (!w->child) w->parent = reinterpret_cast<HWND>(value); break;
        case GWLP_ID: w->id = value; break;
        case GWL_STYLE:
            // State bits in the new value are dropped, so writing the style neither shows,
            // disables, minimizes nor maximizes a window.
            w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
            break;
        case GWL_EXSTYLE:
            // The exclusive or leaves the bits that differ, so this is true only when the top-most
            // bit flips.
            topmostChanged = ((w->exStyle ^ static_cast<DWORD>(value)) & WS_EX_TOPMOST) != 0;
            w->exStyle = static_cast<DWORD>(value);
            break;
        case GWLP_USERDATA: w->userData = value; break;
        default:
            if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size())
                std::memcpy(w->extra.data() + index, &value, sizeof value);
            else
                return 0;
        }
    }
    // Changing the bit alone does not reorder anything, so SetWindowPos is asked to, after the
    // lock is released. The flags keep position, size and activation as they are.
    if (topmostChanged) SetWindowPos(hwnd, (static_cast<DWORD>(value) & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST,
                                     0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return old;
}

LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) { return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value)); }

// Sent as a message so the window's procedure can handle or refuse the change; DefWindowProcW is
// what stores the title. Null text is sent as an empty string.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return FALSE;
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size)
{
    auto w = FindWnd(hwnd);
    if (!w) { if (buffer && size > 0) buffer[0] = 0; return 0; }
    if (w->foreign) {
        std::wstring t, k;
        GetBackend().ForeignCall(w->foreignInfo, ForeignOp::Query, 0, {}, &t, &k, 2000);
        return CopyOut(t, buffer, size);
    }
    // Like Windows, another thread's window answers from the stored text without a message.
    if (w->threadId != GetCurrentThreadId()) {
        std::wstring t;
        {
            // The title is copied under the lock because its owner may be changing it at this
            // moment.
            std::lock_guard<std::recursive_mutex> g(Core().lock);
            t = w->title;
        }
        return CopyOut(t, buffer, size);
    }
    // On the owning thread the procedure is asked, so a window that keeps its own text can answer
    // with that.
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w) return 0;
    // Asking with a message is kept for windows of this thread. For others the text is fetched and
    // its length returned, which the buffer limits to 1023 characters.
    if (w->foreign || w->threadId != GetCurrentThreadId()) {
        wchar_t buf[1024];
        return GetWindowTextW(hwnd, buf, 1024);
    }
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

static bool TitleMatches(const std::wstring& have, LPCWSTR want) { return !want || have == want; }
static bool ClassMatches(const std::wstring& have, LPCWSTR want) { return !want || Lower(have) == Lower(want); }

// Searches top-level windows from front to back when parent is null, otherwise the direct children
// by rising handle. A null class or title matches anything; classes compare without regard to
// case, titles exactly.
HWND FindWindowExW(HWND parent, HWND after, LPCWSTR className, LPCWSTR windowName)
{
    auto& c = Core();
    std::vector<HWND> candidates;
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        if (!parent) {
            for (HWND h : c.zorder) {
                auto& w = c.windows[reinterpret_cast<std::uintptr_t>(h)];
                if (w && !w->destroyed && !w->foreign) candidates.push_back(h);
            }
        } else {
            for (auto& [k, w] : c.windows)
                if (w->child && w->parent == parent && !w->destroyed) candidates.push_back(w->handle);
            std::sort(candidates.begin(), candidates.end());
        }
        // Continues an earlier search: from A, B, C with after set to B, only C is left. If after
        // is not among the candidates, nothing is left and the result is null.
        if (after) {
            auto it = std::find(candidates.begin(), candidates.end(), after);
            candidates.erase(candidates.begin(), it == candidates.end() ? candidates.end() : it + 1);
        }
        for (HWND h : candidates) {
            auto& w = c.windows[reinterpret_cast<std::uintptr_t>(h)];
            if (ClassMatches(w->cls->name, className) && TitleMatches(w->title, windowName)) return h;
        }
    }
    // Other processes are searched only in a plain top-level search, since their windows have no
    // place in this table's child or z-order relations.
    if (parent || after) return nullptr;
    // Not ours: ask the back end about other processes of this user.
    for (const auto& fw : GetBackend().ForeignWindows()) {
        // Windows of this process have been searched above and must not be returned a second time
        // as foreign entries.
        if (fw.processId == GetCurrentProcessId()) continue;
        if (ClassMatches(fw.className, className) && TitleMatches(fw.title, windowName)) return ForeignHandle(fw);
    }
    return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) { return FindWindowExW(nullptr, nullptr, className, windowName); }

// Calls proc on a copy of the z-order taken under the lock, so proc runs without it and may create
// or destroy windows. Those destroyed along the way are skipped by the IsWindow test.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam)
{
    std::vector<HWND> list;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        for (HWND h : Core().zorder) {
            auto it = Core().windows.find(reinterpret_cast<std::uintptr_t>(h));
            if (it != Core().windows.end() && !it->second->foreign) list.push_back(h);
        }
    }
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, lParam)) break;
    return TRUE;
}

// Covers descendants at every level that IsChild reaches, not just direct children, and visits
// them by rising handle. As in EnumWindows, the list is a copy and is checked again before each
// call.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    std::vector<HWND> list;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        for (auto& [k, w] : Core().windows)
            if (w->child && !w->destroyed && IsChild(parent, w->handle)) list.push_back(w->handle);
    }
    std::sort(list.begin(), list.end());
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, lParam)) break;
    return TRUE;
}

namespace bv::win32 {
// Gives another process's window a local handle. The key identifies the window, so finding it
// again returns the same handle with refreshed details. A new entry gets a class record of its
// own, so code reading the class name finds one, but it joins neither the class registry nor the
// z-order.
HWND ForeignHandle(const ForeignWindow& fw)
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    for (auto& [k, w] : c.windows)
        if (w->foreign && w->foreignInfo.key == fw.key) { w->foreignInfo = fw; return w->handle; }
    auto w = std::make_shared<Wnd>();
    w->handle = reinterpret_cast<HWND>(c.nextHandle);
    c.nextHandle += 4;
    w->foreign = true;
    w->foreignInfo = fw;
    w->title = fw.title;
    w->cls = std::make_shared<WndClass>();
    w->cls->name = fw.className;
    c.windows[reinterpret_cast<std::uintptr_t>(w->handle)] = w;
    return w->handle;
}
}  // namespace bv::win32
