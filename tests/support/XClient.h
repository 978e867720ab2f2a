#pragma once
// An X client that drives another program's windows from outside, as a user's desktop
// would: it finds a top-level window by its title, reads where it lies and what it
// shows, gives the focus to a window of its own, drops files on a point with the XDND
// protocol (as a file manager does) and asks a window to close (WM_DELETE_WINDOW, as a
// window manager's close box does). Xlib only; link bv_realprogram.
#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace bvtest {

struct XRect {
    int x = 0, y = 0, width = 0, height = 0;  // root coordinates
};

// The pixels of a window as 0xRRGGBB, row by row.
struct XPixels {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
    // Share of the pixels of r (window coordinates) that differ from other's.
    double Changed(const XPixels& other, const XRect& r) const;
    bool SavePng(const std::string& path) const;
};

class XClient {
public:
    XClient() = default;
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    ~XClient();

    // Connects to the display (":N"); false when it cannot. Requests about a window
    // that has gone meanwhile fail by their result, never by ending the process.
    bool Open(const std::string& display);
    // X errors of this process other than those about a window that has gone: each
    // is a fault of a request of the test's own.
    static int OtherErrors();
    Display* display() const { return m_dpy; }

    // The mapped top-level windows of other clients (children of the root) whose title
    // (UTF-8, the EWMH name or else WM_NAME) starts with prefix, bottom first.
    std::vector<unsigned long> TopLevels(const std::string& titlePrefix) const;
    // The first such window once it is mapped, waiting up to timeoutMs; 0 when none.
    unsigned long WaitTopLevel(const std::string& titlePrefix, int timeoutMs) const;
    std::string Title(unsigned long window) const;
    bool Geometry(unsigned long window, XRect& r) const;
    bool Capture(unsigned long window, XPixels& px) const;
    // Only the rows of the window at those heights, one after the other (px.height is
    // their count): a cheap look at a whole frame, for polling.
    bool CaptureRows(unsigned long window, const std::vector<int>& rows, XPixels& px) const;
    // What the screen shows in the window's place, with the windows above it.
    bool CaptureScreen(unsigned long window, XPixels& px) const;
    // The window's own pixels, also where other windows lie over it: the first call
    // has the server keep the window's contents apart (the Composite extension's
    // automatic redirection, invisible to the window's program and to the screen), so
    // make it while nothing covers the window. False without the extension.
    bool CaptureOwn(unsigned long window, XPixels& px);

    // Maps a small window of this client at (x, y) and gives it the input focus, so
    // that another window's activation can be seen afterwards.
    unsigned long ShowFocusedWindow(int x, int y);
    // The top-level window that holds the input focus (the focus window or its
    // ancestor below the root); 0 when none.
    unsigned long FocusedTopLevel() const;

    // Drags the files from a window of this client to the root point (x, y) and drops
    // them there: enter, positions until the target has fetched the file list and
    // answered, drop, and the target's finish. True when the target took the drop;
    // otherwise *why says what happened.
    bool DropFiles(const std::vector<std::string>& paths, int x, int y, int timeoutMs, std::string* why);

    // Sends the window WM_DELETE_WINDOW; false when it does not take that protocol.
    bool RequestClose(unsigned long window) const;

private:
    unsigned long TopLevelAt(int x, int y) const;
    unsigned long ServerTime(unsigned long window) const;

    Display* m_dpy = nullptr;
    unsigned long m_own = 0;  // the window that holds the drag or the focus
    std::vector<unsigned long> m_keptApart;  // windows redirected by CaptureOwn
};

// A file:// URI of a local path, every byte outside the unreserved set escaped.
std::string FileUri(const std::string& path);

}  // namespace bvtest
