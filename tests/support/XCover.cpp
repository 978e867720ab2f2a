// Covering an area of the screen for a moment: see XCover.h.
#include "XCover.h"

#include <X11/Xlib.h>

namespace bvtest {

// The area is in root coordinates and must not be empty, since X refuses a window of zero width or
// height.
bool CoverAndUncover(Display* d, const XRect& area)
{
    if (!d || area.width <= 0 || area.height <= 0) return false;
    XSetWindowAttributes sa{};
    // Override-redirect keeps a window manager from moving or framing the window, so it covers
    // exactly the area asked for.
    sa.override_redirect = True;
    sa.background_pixel = 0xFF00FF;
    sa.event_mask = StructureNotifyMask;
    const Window cover = XCreateWindow(d, DefaultRootWindow(d), area.x, area.y, static_cast<unsigned>(area.width),
                                       static_cast<unsigned>(area.height), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &sa);
    if (!cover) return false;
    XMapRaised(d, cover);
    XEvent e;
    do XWindowEvent(d, cover, StructureNotifyMask, &e);
    while (e.type != MapNotify);
    XDestroyWindow(d, cover);
    // Waits until the server has carried out the destruction, so the area is uncovered before the
    // caller goes on.
    XSync(d, False);
    return true;
}

}  // namespace bvtest
