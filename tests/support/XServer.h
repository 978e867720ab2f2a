#pragma once
// A private X server for tests that need a real display: Xvfb picks a free display
// number itself (-displayfd), so tests running side by side never share one.
#include <string>

namespace bvtest {

class Xvfb {
public:
    Xvfb() = default;
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb();  // stops the server

    // Starts /usr/bin/Xvfb; false when it is not installed or does not come up.
    bool Start(int width = 1280, int height = 1024);
    const std::string& Display() const { return m_display; }  // ":N"
    // Starts the server and points this process's GTK at it (DISPLAY, the X11 back end
    // of GDK, settings kept in memory); false when the server does not come up.
    bool StartForThisProcess(int width = 1280, int height = 1024);

private:
    int m_pid = -1;
    std::string m_display;
};

}  // namespace bvtest
