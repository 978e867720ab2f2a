/*
 * Publishes window manager properties on the root window over its own X connection, then blocks:
 * the server destroys the check window once that connection closes.
 */
#include "FakeWindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <unistd.h>

namespace peer {

int PretendWindowManager(long left, long top, long width, long height)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 4;
    const Window root = DefaultRootWindow(d);
    // The check window names itself, and the root names it: the window manager runs
    // while that window exists.
    Window check = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom wmCheck = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(d, check, wmCheck, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
    XChangeProperty(d, root, wmCheck, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
    Atom supported[] = {XInternAtom(d, "_NET_WORKAREA", False)};
    XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(supported), 1);
    // Xlib takes format 32 data as an array of long even where long has 64 bits, so int32_t
    // elements would be misread.
    long area[] = {left, top, width, height};
    XChangeProperty(d, root, supported[0], XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
    // Waits until the server has processed the properties, so a reader of "wm ready" finds them in
    // place.
    XSync(d, False);
    std::printf("wm ready\n");
    std::fflush(stdout);
    for (;;) pause();
}

}  // namespace peer
