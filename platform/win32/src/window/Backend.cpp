// Choice of the back end: BV_BACKEND=headless or gtk forces one; otherwise GTK when
// a display is set, headless when none is. A GTK back end that cannot open its display
// ends the process with a message.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "win32/Backend.h"

namespace bv::win32 {

Backend* CreateHeadlessBackend();
Backend* CreateGtkBackend();  // null when GTK cannot open the display

Backend& GetBackend()
{
    static Backend* backend = [] {
        const char* forced = std::getenv("BV_BACKEND");
        bool wantGtk;
        if (forced && std::strcmp(forced, "headless") == 0) wantGtk = false;
        else if (forced && std::strcmp(forced, "gtk") == 0) wantGtk = true;
        else wantGtk = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                       (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
        if (!wantGtk) return CreateHeadlessBackend();
        Backend* b = CreateGtkBackend();
        if (!b) {
            // As a GTK program does: going on with no window at all would leave a process
            // that nobody sees and that a second start finds running.
            const char* display = std::getenv("DISPLAY");
            std::fprintf(stderr, "%s: cannot open display %s\n", program_invocation_short_name,
                         display && *display ? display : "(none)");
            std::fflush(stderr);
            std::_Exit(1);
        }
        return b;
    }();
    return *backend;
}

}  // namespace bv::win32
