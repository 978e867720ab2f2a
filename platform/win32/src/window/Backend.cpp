// Choice of the back end: BV_BACKEND=headless or gtk forces one; otherwise GTK when
// a display is set, headless when none is.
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
        Backend* b = wantGtk ? CreateGtkBackend() : nullptr;
        return b ? b : CreateHeadlessBackend();
    }();
    return *backend;
}

}  // namespace bv::win32
