#include "GoneWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>

namespace {

Display* g_other = nullptr;
Window g_doomed = 0;
bool g_destroyed = false;

}  // namespace

// Stands in for Xlib's own (found behind it with RTLD_NEXT) in this program: the
// back end reads a window's attributes to see that it is there, so destroying the
// window from another connection right after puts its next request in the gap.
extern "C" Status XGetWindowAttributes(Display* display, Window w, XWindowAttributes* attributes)
{
    using Real = Status (*)(Display*, Window, XWindowAttributes*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XGetWindowAttributes"));
    const Status status = real(display, w, attributes);
    if (g_doomed != 0 && w == g_doomed && display != g_other) {
        XDestroyWindow(g_other, w);
        XSync(g_other, False);
        g_doomed = 0;
        g_destroyed = true;
    }
    return status;
}

namespace peer {

unsigned long MapOtherClientWindow(const std::string& cls, const std::string& title)
{
    if (!g_other) g_other = XOpenDisplay(nullptr);
    if (!g_other) return 0;
    const Window w = XCreateSimpleWindow(g_other, DefaultRootWindow(g_other), 600, 600, 80, 60, 0, 0, 0);
    XClassHint hint{const_cast<char*>("gone"), const_cast<char*>(cls.c_str())};
    XSetClassHint(g_other, w, &hint);
    XStoreName(g_other, w, title.c_str());
    XMapWindow(g_other, w);
    XSync(g_other, False);
    return w;
}

void DestroyAfterNextCheck(unsigned long window)
{
    g_doomed = window;
    g_destroyed = false;
}

bool DestroyedAfterCheck() { return g_destroyed; }

void SyncBackend() { XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False); }

}  // namespace peer
