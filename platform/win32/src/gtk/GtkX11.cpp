// X11 lookup and activation of other processes' windows. Activation asks the window
// manager through _NET_ACTIVE_WINDOW (source: pager, which window managers honour);
// where no window manager runs, the window is raised and given the focus directly.
// Copy data goes through the per-user window registry of the owning process.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <cstring>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <string>
#include "gtk/GtkX11.h"
#include "win32/Unicode.h"
#include "window/Internal.h"
#include "window/Registry.h"

namespace bv::win32 {

namespace {

Display* Dpy() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
Atom A(const char* name) { return XInternAtom(Dpy(), name, False); }

std::wstring Wide(const char* s, size_t n)
{
    if (Utf8Valid(s, n)) return Utf8Decode(s, n);
    // Not UTF-8: a legacy STRING property, which is Latin-1. Bytes are widened as
    // unsigned, or those above 0x7F would turn into negative characters.
    std::wstring latin1;
    for (size_t i = 0; i < n; ++i) latin1 += static_cast<wchar_t>(static_cast<unsigned char>(s[i]));
    return latin1;
}

bool Property(Window w, Atom prop, Atom type, std::vector<unsigned char>* out, int* format = nullptr)
{
    Atom actual;
    int fmt;
    unsigned long n, after;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    int rc = XGetWindowProperty(Dpy(), w, prop, 0, 1 << 16, False, type, &actual, &fmt, &n, &after, &data);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    if (rc != Success || !data || actual == None) { if (data) XFree(data); return false; }
    size_t bytes = fmt == 8 ? n : fmt == 16 ? n * sizeof(short) : n * sizeof(long);
    out->assign(data, data + bytes);
    if (format) *format = fmt;
    XFree(data);
    return true;
}

bool Describe(Window w, ForeignWindow* fw)
{
    XClassHint hint{};
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    Status ok = XGetClassHint(Dpy(), w, &hint);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    if (!ok) return false;
    fw->className = hint.res_class ? Wide(hint.res_class, std::strlen(hint.res_class)) : L"";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    std::vector<unsigned char> v;
    if (Property(w, A("_NET_WM_NAME"), A("UTF8_STRING"), &v)) fw->title = Wide(reinterpret_cast<char*>(v.data()), v.size());
    else if (Property(w, XA_WM_NAME, AnyPropertyType, &v)) fw->title = Wide(reinterpret_cast<char*>(v.data()), v.size());
    fw->processId = 0;
    if (Property(w, A("_NET_WM_PID"), XA_CARDINAL, &v) && v.size() >= sizeof(long))
        fw->processId = static_cast<DWORD>(*reinterpret_cast<long*>(v.data()));
    fw->key = "x11:" + std::to_string(static_cast<unsigned long>(w));
    return true;
}

void Collect(Window w, int depth, std::vector<Window>* out)
{
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    Status ok = XQueryTree(Dpy(), w, &root, &parent, &children, &n);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    if (!ok) return;
    // Front first, as FindWindowW goes through the z-order.
    for (unsigned int i = n; i-- > 0;) {
        std::vector<unsigned char> v;
        if (Property(children[i], XA_WM_CLASS, XA_STRING, &v)) out->push_back(children[i]);
        else if (depth < 2) Collect(children[i], depth + 1, out);
    }
    if (children) XFree(children);
}

Window XidOf(const ForeignWindow& fw)
{
    if (fw.key.rfind("x11:", 0) != 0) return 0;
    return static_cast<Window>(std::strtoul(fw.key.c_str() + 4, nullptr, 10));
}

void SendRoot(Window w, const char* type, long d0, long d1, long d2, long d3 = 0)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = A(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = d0;
    e.xclient.data.l[1] = d1;
    e.xclient.data.l[2] = d2;
    e.xclient.data.l[3] = d3;
    XSendEvent(Dpy(), DefaultRootWindow(Dpy()), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

bool WindowManagerRuns()
{
    std::vector<unsigned char> v;
    return Property(DefaultRootWindow(Dpy()), A("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, &v) && !v.empty();
}

int State(Window w)
{
    XWindowAttributes attr;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    Status ok = XGetWindowAttributes(Dpy(), w, &attr);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    if (!ok) return 0;
    int bits = kForeignAlive;
    std::vector<unsigned char> v;
    bool iconic = Property(w, A("WM_STATE"), A("WM_STATE"), &v) && v.size() >= sizeof(long) &&
                  *reinterpret_cast<long*>(v.data()) == IconicState;
    if (iconic) bits |= kForeignIconic;
    if (attr.map_state == IsViewable || iconic) bits |= kForeignVisible;
    if (Property(w, A("_NET_WM_STATE"), XA_ATOM, &v)) {
        auto* atoms = reinterpret_cast<long*>(v.data());
        for (size_t i = 0; i < v.size() / sizeof(long); ++i) {
            if (static_cast<Atom>(atoms[i]) == A("_NET_WM_STATE_HIDDEN")) bits |= kForeignIconic;
            if (static_cast<Atom>(atoms[i]) == A("_NET_WM_STATE_MAXIMIZED_VERT")) bits |= kForeignZoomed;
        }
    }
    return bits;
}

// Runs requests about another client's window, which may go at any moment: an
// error about it (BadWindow) then fails the call instead of reaching GDK's default
// handler, which would end this process. True when the server took them all.
template <class Requests>
bool Trapped(Requests requests)
{
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    requests();
    return gdk_x11_display_error_trap_pop(display) == 0;  // waits for the server's answer
}

bool Activate(Window w)
{
    if (!Trapped([w] { XMapRaised(Dpy(), w); })) return false;
    SendRoot(w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
    if (!WindowManagerRuns()) {
        // A window that cannot take the focus (not viewable yet) is still raised.
        gdk_x11_display_error_trap_push(gdk_display_get_default());
        XSetInputFocus(Dpy(), w, RevertToParent, CurrentTime);
        gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    }
    XFlush(Dpy());
    return true;
}

// The request goes to the root window (for the window manager), so only asking
// after the window afterwards shows whether it was still there.
bool Iconify(Window w)
{
    return Trapped([w] { XIconifyWindow(Dpy(), w, DefaultScreen(Dpy())); }) && (State(w) & kForeignAlive);
}

}  // namespace

std::vector<ForeignWindow> X11ForeignWindows()
{
    std::vector<ForeignWindow> out;
    if (!GetBackend().OwnsCallingThread()) return out;  // Xlib calls stay on the GTK thread
    std::vector<Window> wins;
    std::vector<unsigned char> v;
    if (Property(DefaultRootWindow(Dpy()), A("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, &v)) {
        auto* ids = reinterpret_cast<long*>(v.data());
        for (size_t i = v.size() / sizeof(long); i-- > 0;) wins.push_back(static_cast<Window>(ids[i]));
    } else {
        Collect(DefaultRootWindow(Dpy()), 0, &wins);
    }
    for (Window w : wins) {
        ForeignWindow fw;
        if (Describe(w, &fw)) out.push_back(fw);
    }
    return out;
}

LRESULT X11ForeignCall(const ForeignWindow& target, ForeignOp op, LONG_PTR arg, const std::vector<unsigned char>& bytes,
                       std::wstring* text, std::wstring* text2, UINT timeoutMs)
{
    Window w = XidOf(target);
    if (!w || !GetBackend().OwnsCallingThread()) return 0;
    int state = State(w);
    if (!(state & kForeignAlive)) return 0;
    switch (op) {
    case ForeignOp::Query: {
        ForeignWindow now;
        if (Describe(w, &now)) { *text = now.title; *text2 = now.className; }
        return state;
    }
    case ForeignOp::Show:
        if (arg == SW_MINIMIZE || arg == SW_SHOWMINIMIZED || arg == SW_SHOWMINNOACTIVE) return Iconify(w) ? 1 : 0;
        if (arg == SW_HIDE) return 0;  // another client's window is not hidden from here
        if (arg == SW_SHOWNA || arg == SW_SHOWNOACTIVATE) return Trapped([w] { XMapWindow(Dpy(), w); }) ? 1 : 0;
        return Activate(w) ? 1 : 0;
    case ForeignOp::SetForeground: return Activate(w) ? 1 : 0;
    case ForeignOp::BringToTop: return Trapped([w] { XRaiseWindow(Dpy(), w); }) ? 1 : 0;
    case ForeignOp::SetZOrder:
        if (arg == -1 || arg == -2)
            SendRoot(w, "_NET_WM_STATE", arg == -1 ? 1 : 0, static_cast<long>(A("_NET_WM_STATE_ABOVE")), 0, 2);
        return Trapped([w, arg] {
                   if (arg == 1) XLowerWindow(Dpy(), w);
                   else XRaiseWindow(Dpy(), w);
               }) ? 1 : 0;
    case ForeignOp::SysCommand:
        if (arg == SC_RESTORE) return Activate(w) ? 1 : 0;
        if (arg == SC_MINIMIZE) return Iconify(w) ? 1 : 0;
        if (arg == SC_CLOSE) return X11ForeignCall(target, ForeignOp::Close, 0, bytes, text, text2, timeoutMs);
        if (arg == SC_MAXIMIZE)
            SendRoot(w, "_NET_WM_STATE", 1, static_cast<long>(A("_NET_WM_STATE_MAXIMIZED_VERT")),
                     static_cast<long>(A("_NET_WM_STATE_MAXIMIZED_HORZ")), 2);
        XFlush(Dpy());
        return 1;
    case ForeignOp::Close:
        // The polite request a window manager would send.
        return Trapped([w] {
                   XEvent e{};
                   e.xclient.type = ClientMessage;
                   e.xclient.window = w;
                   e.xclient.message_type = A("WM_PROTOCOLS");
                   e.xclient.format = 32;
                   e.xclient.data.l[0] = static_cast<long>(A("WM_DELETE_WINDOW"));
                   e.xclient.data.l[1] = CurrentTime;
                   XSendEvent(Dpy(), w, False, NoEventMask, &e);
               }) ? 1 : 0;
    case ForeignOp::CopyData:
        // Through the owner's registry socket, to its window of the same class and title.
        for (const auto& fw : RegistryList())
            if (fw.processId == target.processId && fw.title == target.title && Lower(fw.className) == Lower(target.className))
                return RegistryCall(fw, op, arg, bytes, text, text2, timeoutMs);
        return 0;
    }
    return 0;
}

}  // namespace bv::win32
