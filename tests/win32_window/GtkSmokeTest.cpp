// The GTK back end on a real X server: Xvfb started by the test, a window that
// paints, a screenshot read back, input from xdotool, and a second process that
// finds the first one's window by class and title and activates it.
#include <cairo.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <gtest/gtest.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "PeerProcess.h"
#include "TempDir.h"

using namespace wintest;
using bvtest::TempDir;

namespace {

// How long a test waits for an event it expects: generous, since a loaded machine with
// two cores may take seconds for what takes milliseconds alone. A wait ends as soon as
// the event comes, so passing runs are not slowed.
constexpr int kPatienceMs = 60000;

class Xvfb {
public:
    // Xvfb chooses a free display number itself and reports it (-displayfd), so tests
    // that run at the same time never share or fight over one.
    // extra: more of the server's options (such as an extension it goes without).
    bool Start(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!server_.Start(args)) return false;
        std::string number = server_.ReadLine(kPatienceMs);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
        display_ = ":" + number;
        return true;
    }
    const std::string& display() const { return display_; }
    ~Xvfb()
    {
        if (server_.pid() > 0) kill(server_.pid(), SIGTERM);
        server_.Wait(3000);
    }

private:
    std::string display_;
    PeerProcess server_;
};

// Runs a tool under the display; its output lines go to *out.
int RunTool(const std::vector<std::string>& args, const std::string& display, std::vector<std::string>* out = nullptr)
{
    PeerProcess p;
    if (!p.Start(args, {"DISPLAY=" + display})) return -1;
    for (;;) {
        std::string line = p.ReadLine(kPatienceMs);
        if (line.empty()) break;
        if (out) out->push_back(line);
    }
    return p.Wait(kPatienceMs);
}

// The id of the mapped window with that title, once there is one ("" if none comes).
std::string WaitWindow(const std::string& display, const std::string& title)
{
    std::vector<std::string> ids;
    RunTool({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", title}, display, &ids);
    return ids.empty() ? std::string() : ids[0];
}

// The X server's pixel at (x, y) of the root window, 0xRRGGBB, from a screenshot; -1
// when none could be taken.
long long RootPixel(const std::string& display, const std::string& shot, int x, int y)
{
    if (RunTool({"/usr/bin/import", "-window", "root", shot}, display) != 0) return -1;
    cairo_surface_t* s = cairo_image_surface_create_from_png(shot.c_str());
    long long v = -1;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        v = row[x] & 0xFFFFFFu;
    }
    cairo_surface_destroy(s);
    return v;
}

TEST(GtkSmokeTest, PaintsTakesInputAndIsActivatedByASecondProcess)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir tmp("bv-w1-xrt");
    ASSERT_TRUE(tmp.ok());
    const char* dir = tmp.path().c_str();
    std::vector<std::string> env{"BV_BACKEND=gtk", "DISPLAY=" + x.display(), std::string("XDG_RUNTIME_DIR=") + dir,
                                 "GSETTINGS_BACKEND=memory"};

    PeerProcess first;
    ASSERT_TRUE(first.Start({BV_WIN32_PEER, "BvSmokeCls", "Smoke first", "paint", "timer", "post"}, env));
    ASSERT_TRUE(first.WaitFor("ready", kPatienceMs));
    ASSERT_TRUE(first.WaitFor("painted", kPatienceMs));
    // A real-time timer and a post from a worker thread both wake GTK's loop.
    EXPECT_TRUE(first.WaitFor("tick", kPatienceMs));
    EXPECT_TRUE(first.WaitFor("posted 42", kPatienceMs));

    // The window lies at (40, 40), 200 x 120, painted #00CC33: the server shows the
    // pixels once the window is mapped and the painted frame has reached it.
    const std::string xid = WaitWindow(x.display(), "Smoke first");
    ASSERT_FALSE(xid.empty());
    const std::string shot = std::string(dir) + "/shot.png";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (RootPixel(x.display(), shot, 100, 80) != 0x00CC33 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(RootPixel(x.display(), shot, 100, 80), 0x00CC33);
    EXPECT_EQ(RootPixel(x.display(), shot, 239, 159), 0x00CC33);
    EXPECT_NE(RootPixel(x.display(), shot, 300, 300), 0x00CC33);

    // Input from the X server becomes Windows messages with client coordinates.
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "mousemove", "--sync", "70", "55", "click", "1"}, x.display()), 0);
    EXPECT_TRUE(first.WaitFor("click 30 15", kPatienceMs));
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "key", "b"}, x.display()), 0);
    EXPECT_TRUE(first.WaitFor("key 66", kPatienceMs));
    EXPECT_TRUE(first.WaitFor("char 98", kPatienceMs));

    // Give the focus to another window, then let a second process find and activate the first.
    PeerProcess decoy;
    ASSERT_TRUE(decoy.Start({BV_WIN32_PEER, "BvDecoyCls", "Decoy"}, env));
    ASSERT_TRUE(decoy.WaitFor("ready", kPatienceMs));
    const std::string decoyId = WaitWindow(x.display(), "Decoy");
    ASSERT_FALSE(decoyId.empty());
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "windowfocus", "--sync", decoyId}, x.display()), 0);
    std::vector<std::string> before;
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "getwindowfocus"}, x.display(), &before), 0);
    ASSERT_FALSE(before.empty());
    ASSERT_NE(before[0], xid);
    PeerProcess second;
    ASSERT_TRUE(second.Start({BV_WIN32_PEER, "--activate", "BvSmokeCls", "Smoke first"}, env));
    std::string found;
    ASSERT_TRUE(second.WaitFor("found", kPatienceMs, &found));
    EXPECT_EQ(found, "found " + std::to_string(first.pid()));
    EXPECT_TRUE(second.WaitFor("activate sent", kPatienceMs));
    EXPECT_TRUE(second.WaitFor("title Smoke first", kPatienceMs));
    // Copy data reaches the first process through its registry socket.
    EXPECT_TRUE(second.WaitFor("copydata result 77", kPatienceMs));
    EXPECT_TRUE(first.WaitFor("copydata 7 from second", kPatienceMs));
    EXPECT_EQ(second.Wait(kPatienceMs), 0);
    // The activation reaches the server in the first process's own time.
    std::vector<std::string> focus;
    const auto focusDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    do {
        focus.clear();
        ASSERT_EQ(RunTool({"/usr/bin/xdotool", "getwindowfocus"}, x.display(), &focus), 0);
        ASSERT_FALSE(focus.empty());
        if (focus[0] != xid) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (focus[0] != xid && std::chrono::steady_clock::now() < focusDeadline);
    EXPECT_EQ(focus[0], xid);

    // A second process that looks for a title nobody has finds nothing.
    PeerProcess third;
    ASSERT_TRUE(third.Start({BV_WIN32_PEER, "--activate", "BvSmokeCls", "No such title"}, env));
    EXPECT_TRUE(third.WaitFor("not found", kPatienceMs));
    EXPECT_EQ(third.Wait(kPatienceMs), 1);

    kill(first.pid(), SIGTERM);
    first.Wait(kPatienceMs);
    kill(decoy.pid(), SIGTERM);
    decoy.Wait(kPatienceMs);

    // A message box runs our loop while it is up (the timer keeps ticking) and
    // answers the button pressed.
    PeerProcess boxed;
    ASSERT_TRUE(boxed.Start({BV_WIN32_PEER, "BvBoxCls", "Box owner", "msgbox"}, env));
    ASSERT_TRUE(boxed.WaitFor("ready", kPatienceMs));
    EXPECT_TRUE(boxed.WaitFor("tick during box", kPatienceMs));
    const std::string box = WaitWindow(x.display(), "Peer box");
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(RunTool({"/usr/bin/xdotool", "windowfocus", "--sync", box, "key", "Return"}, x.display()), 0);
    EXPECT_TRUE(boxed.WaitFor("msgbox 1", kPatienceMs));  // IDOK, the default button
    kill(boxed.pid(), SIGTERM);
    boxed.Wait(kPatienceMs);
}

// The screen's pixel at (x, y) once it is that colour (or whatever it is at the deadline).
long long WaitRootPixel(const std::string& display, const std::string& shot, int x, int y, long long colour)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    long long now = RootPixel(display, shot, x, y);
    while (now != colour && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now = RootPixel(display, shot, x, y);
    }
    return now;
}

// A window's pixels live in memory it shares with the X server where the server offers
// that; each repaint reaches the screen, so do the pixels of a part covered by another
// window and uncovered again, and a resized window's pixels, and the memory of the size
// it had goes. Where the server shares no memory, the same holds with memory of the
// window's own.
TEST(GtkSmokeTest, RepaintsAndResizesReachTheScreenWithAndWithoutSharedMemory)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "server shares memory" : "server without MIT-SHM");
        Xvfb x;
        if (!x.Start(shared ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"}))
            GTEST_SKIP() << "Xvfb could not be started";
        TempDir tmp("bv-w1-frames");
        ASSERT_TRUE(tmp.ok());
        PeerProcess peer;
        ASSERT_TRUE(peer.Start({BV_WIN32_PEER, "BvFramesCls", "Frames", "frames"},
                               {"BV_BACKEND=gtk", "DISPLAY=" + x.display(), "XDG_RUNTIME_DIR=" + tmp.path(),
                                "GSETTINGS_BACKEND=memory"}));
        std::string line;
        ASSERT_TRUE(peer.WaitFor("painted 0", kPatienceMs, &line)) << peer.Said();
        const long first = std::stol(line.substr(line.rfind(' ') + 1));
        if (shared) EXPECT_GE(first, 0) << line;
        else EXPECT_EQ(first, -1) << line;
        ASSERT_FALSE(WaitWindow(x.display(), "Frames").empty());
        const std::string shot = tmp.path() + "/shot.png";
        EXPECT_EQ(WaitRootPixel(x.display(), shot, 100, 80, 0x00CC33), 0x00CC33);

        ASSERT_EQ(RunTool({"/usr/bin/xdotool", "mousemove", "--sync", "70", "55", "click", "1"}, x.display()), 0);
        ASSERT_TRUE(peer.WaitFor("painted 1", kPatienceMs, &line)) << peer.Said();
        const long second = std::stol(line.substr(line.rfind(' ') + 1));
        EXPECT_EQ(second, first);  // the same size keeps its memory
        EXPECT_EQ(WaitRootPixel(x.display(), shot, 100, 80, 0x3366FF), 0x3366FF);

        // Covered by another window and uncovered again, the window shows its pixels.
        {
            PeerProcess cover;
            ASSERT_TRUE(cover.Start({BV_WIN32_PEER, "BvCoverCls", "Cover", "paint"},
                                    {"BV_BACKEND=gtk", "DISPLAY=" + x.display(), "XDG_RUNTIME_DIR=" + tmp.path(),
                                     "GSETTINGS_BACKEND=memory"}));
            EXPECT_EQ(WaitRootPixel(x.display(), shot, 100, 80, 0x00CC33), 0x00CC33) << cover.Said();
            kill(cover.pid(), SIGTERM);
            cover.Wait(kPatienceMs);
        }
        EXPECT_EQ(WaitRootPixel(x.display(), shot, 100, 80, 0x3366FF), 0x3366FF);

        // Grown to 300 x 200: the part beyond the former size shows the new colour too.
        ASSERT_EQ(RunTool({"/usr/bin/xdotool", "click", "1"}, x.display()), 0);
        ASSERT_TRUE(peer.WaitFor("painted 2", kPatienceMs, &line)) << peer.Said();
        EXPECT_EQ(WaitRootPixel(x.display(), shot, 100, 80, 0xFF3300), 0xFF3300);
        EXPECT_EQ(WaitRootPixel(x.display(), shot, 330, 230, 0xFF3300), 0xFF3300);
        if (shared) {
            EXPECT_TRUE(peer.WaitFor("segment " + std::to_string(first) + " gone", kPatienceMs)) << peer.Said();
        }
        kill(peer.pid(), SIGTERM);
        peer.Wait(kPatienceMs);
    }
}

// The work area a process answers follows the one the window manager sets, also when
// it changes while the process runs (the process keeps its answer between changes).
TEST(GtkSmokeTest, TheWorkAreaFollowsTheWindowManagersChanges)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir tmp("bv-w1-workarea");
    ASSERT_TRUE(tmp.ok());
    PeerProcess wm;
    ASSERT_TRUE(wm.Start({BV_WIN32_PEER, "--wm", "0", "0", "1280", "1000"}, {"DISPLAY=" + x.display()}));
    ASSERT_TRUE(wm.WaitFor("wm ready", kPatienceMs)) << wm.Said();
    PeerProcess peer;
    ASSERT_TRUE(peer.Start({BV_WIN32_PEER, "BvWorkCls", "Work", "paint", "workarea"},
                           {"BV_BACKEND=gtk", "DISPLAY=" + x.display(), "XDG_RUNTIME_DIR=" + tmp.path(),
                            "GSETTINGS_BACKEND=memory"}));
    std::string line;
    ASSERT_TRUE(peer.WaitFor("workarea 0", kPatienceMs, &line)) << peer.Said();
    EXPECT_EQ(line, "workarea 0 0 0 1280 1000");
    ASSERT_TRUE(peer.WaitFor("painted", kPatienceMs)) << peer.Said();
    // A panel grows: the next question gets the new area.
    ASSERT_EQ(RunTool({"/usr/bin/xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 40, 1280, 900"},
                      x.display()),
              0);
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "mousemove", "--sync", "70", "55", "click", "1"}, x.display()), 0);
    ASSERT_TRUE(peer.WaitFor("workarea 1", kPatienceMs, &line)) << peer.Said();
    EXPECT_EQ(line, "workarea 1 0 40 1280 940");
    kill(peer.pid(), SIGTERM);
    peer.Wait(kPatienceMs);
    kill(wm.pid(), SIGTERM);
    wm.Wait(kPatienceMs);
}

// The System V segments of a peer's "segments <when> <id>..." line.
std::vector<long> Segments(const std::string& line)
{
    std::istringstream in(line);
    std::string word, when;
    in >> word >> when;
    std::vector<long> ids;
    for (long id = 0; in >> id;) ids.push_back(id);
    return ids;
}

// A large window's memory is made ready (and shared with the server) while the window
// is being made, before it first paints: its first frame is drawn into that very memory
// and shows whole. Memory made for a size the window left before its first paint is
// destroyed, and without MIT-SHM none is made.
TEST(GtkSmokeTest, ALargeWindowsFirstFrameGoesIntoMemoryMadeReadyBeforehand)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    struct Case {
        const char* name;
        bool shared;
        bool resized;  // 640 x 480 when made, 720 x 520 before it first shows
    };
    const Case cases[] = {{"same size", true, false}, {"resized before its first paint", true, true},
                          {"server without MIT-SHM", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Xvfb x;
        if (!x.Start(c.shared ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"}))
            GTEST_SKIP() << "Xvfb could not be started";
        TempDir tmp("bv-w1-ahead");
        ASSERT_TRUE(tmp.ok());
        PeerProcess peer;
        std::vector<std::string> args{BV_WIN32_PEER, "BvAheadCls", "Ahead", "frames", "large"};
        if (c.resized) args.push_back("resizefirst");
        ASSERT_TRUE(peer.Start(args, {"BV_BACKEND=gtk", "DISPLAY=" + x.display(), "XDG_RUNTIME_DIR=" + tmp.path(),
                                      "GSETTINGS_BACKEND=memory"}));
        std::string line;
        ASSERT_TRUE(peer.WaitFor("segments made", kPatienceMs, &line)) << peer.Said();
        std::vector<long> ready = Segments(line);
        ASSERT_EQ(ready.size(), c.shared ? 1u : 0u) << line;
        if (c.resized) {
            const long former = ready[0];
            ASSERT_TRUE(peer.WaitFor("segments resized", kPatienceMs, &line)) << peer.Said();
            ready = Segments(line);
            ASSERT_EQ(ready.size(), 1u) << line;
            EXPECT_NE(ready[0], former);
            // Both sides let go of it (the server's once it has read the request).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
            shmid_ds ds;
            while (shmctl(static_cast<int>(former), IPC_STAT, &ds) == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_NE(shmctl(static_cast<int>(former), IPC_STAT, &ds), 0) << "the former size's memory is left";
        }
        ASSERT_TRUE(peer.WaitFor("painted 0", kPatienceMs, &line)) << peer.Said();
        EXPECT_EQ(std::stol(line.substr(line.rfind(' ') + 1)), c.shared ? ready[0] : -1) << line;
        // The window is at (40, 40): its first frame reaches its far corner too.
        const std::string shot = tmp.path() + "/shot.png";
        const int right = 40 + (c.resized ? 720 : 640) - 4, bottom = 40 + (c.resized ? 520 : 480) - 4;
        EXPECT_EQ(WaitRootPixel(x.display(), shot, 44, 44, 0x00CC33), 0x00CC33);
        EXPECT_EQ(WaitRootPixel(x.display(), shot, right, bottom, 0x00CC33), 0x00CC33);
        kill(peer.pid(), SIGTERM);
        peer.Wait(kPatienceMs);
    }
}

// Requests about another client's window that went between the check that it is
// there and the request itself fail by their result; X's error about the window
// must not end the process.
TEST(GtkSmokeTest, RequestsAboutAWindowThatWentFailAndTheProcessLivesOn)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir tmp("bv-w1-xgone");
    ASSERT_TRUE(tmp.ok());
    PeerProcess peer;
    ASSERT_TRUE(peer.Start({BV_WIN32_PEER, "--gone"}, {"BV_BACKEND=gtk", "DISPLAY=" + x.display(),
                                                        "XDG_RUNTIME_DIR=" + tmp.path(), "GSETTINGS_BACKEND=memory"}));
    for (const char* request : {"activate", "raise", "lower", "restore", "minimize", "close"}) {
        std::string line;
        EXPECT_TRUE(peer.WaitFor(request, kPatienceMs, &line)) << request;
        EXPECT_EQ(line, std::string(request) + " 0 gone");
    }
    EXPECT_TRUE(peer.WaitFor("alive", kPatienceMs));
    EXPECT_EQ(peer.Wait(kPatienceMs), 0);
}

// A display that is set but cannot be opened (no server there, or one that refuses the
// connection) ends the process with exit code 1, as a GTK program's start does, instead
// of leaving it running with no window for anyone to see.
TEST(GtkSmokeTest, ADisplayThatCannotBeOpenedEndsTheProcess)
{
    TempDir tmp("bv-w1-nodisplay");
    ASSERT_TRUE(tmp.ok());
    int number = 4711;
    while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) ++number;
    PeerProcess peer;
    // BV_BACKEND left empty: the choice follows the display, as in a user's session.
    ASSERT_TRUE(peer.Start({BV_WIN32_PEER, "NoDisplayClass", "No display"},
                           {"BV_BACKEND=", "WAYLAND_DISPLAY=", "DISPLAY=:" + std::to_string(number),
                            "XDG_RUNTIME_DIR=" + tmp.path(), "GSETTINGS_BACKEND=memory"}));
    EXPECT_EQ(peer.Wait(kPatienceMs), 1);
    EXPECT_EQ(peer.Said().find("ready"), std::string::npos) << "no window was made";
}

}  // namespace

namespace {

// Moves the pointer in small synchronous steps, as a hand would, so that the drag
// protocol sees every position. (The pause between steps paces the hand; no check
// depends on it: the test waits for what the target reports.)
void DragPath(const std::string& display, std::vector<std::pair<int, int>> points)
{
    for (auto [x, y] : points) {
        RunTool({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)}, display);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

TEST(GtkSmokeTest, FilesDraggedFromAnotherApplicationReachTheDropTarget)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir tmp("bv-w1-dnd");
    ASSERT_TRUE(tmp.ok());
    const char* dir = tmp.path().c_str();
    std::vector<std::string> env{"BV_BACKEND=gtk", "DISPLAY=" + x.display(), std::string("XDG_RUNTIME_DIR=") + dir,
                                 "GSETTINGS_BACKEND=memory"};
    // The target lies at (40, 40) to (240, 160); the source at (400, 40) to (500, 140).
    PeerProcess target, source;
    ASSERT_TRUE(target.Start({BV_WIN32_PEER, "BvDropCls", "Drop target", "droptarget"}, env));
    ASSERT_TRUE(target.WaitFor("ready", kPatienceMs));
    const std::string file = std::string(dir) + "/a song #1.wav";
    ASSERT_TRUE(source.Start({BV_WIN32_PEER, "--dragsource", file}, env));
    ASSERT_TRUE(source.WaitFor("source ready", kPatienceMs));
    // Both windows are mapped before the pointer goes down on the source.
    ASSERT_FALSE(WaitWindow(x.display(), "Drop target").empty());
    ASSERT_FALSE(WaitWindow(x.display(), "Drag source").empty());

    // Over the target and out again: enter, then leave, and nothing dropped.
    DragPath(x.display(), {{450, 90}});
    RunTool({"/usr/bin/xdotool", "mousedown", "1"}, x.display());
    DragPath(x.display(), {{440, 90}, {420, 90}, {380, 90}, {300, 90}, {200, 90}, {150, 90}, {120, 90},
                           {200, 90}, {300, 90}, {350, 300}, {360, 310}});
    EXPECT_TRUE(target.WaitFor("drag enter", kPatienceMs));
    EXPECT_TRUE(target.WaitFor("drag leave", kPatienceMs));
    RunTool({"/usr/bin/xdotool", "mouseup", "1"}, x.display());
    // The source ends the drag after it has told the target to leave, so a drop that
    // had been sent would already be reported.
    EXPECT_TRUE(source.WaitFor("drag end", kPatienceMs));
    EXPECT_FALSE(target.WaitFor("drop", 300));

    // Again, released over the target once it has seen the last position: the local
    // path arrives, decoded from its URI. A press soon after the last drag may come
    // before the source takes another one; the source says when a drag begins, and
    // the hand lets go and tries again until one does.
    bool begun = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!begun && std::chrono::steady_clock::now() < deadline) {
        const std::string said = source.Said();
        int begins = 0;
        for (size_t at = said.find("drag begin"); at != std::string::npos; at = said.find("drag begin", at + 1)) ++begins;
        DragPath(x.display(), {{450, 90}});
        RunTool({"/usr/bin/xdotool", "mousedown", "1"}, x.display());
        DragPath(x.display(), {{440, 90}, {420, 90}, {380, 90}});
        begun = source.WaitFor("drag begin " + std::to_string(begins + 1), 5000);
        if (!begun) RunTool({"/usr/bin/xdotool", "mouseup", "1"}, x.display());
    }
    ASSERT_TRUE(begun) << "source:\n" << source.Said();
    DragPath(x.display(), {{300, 90}, {200, 90}, {150, 90}, {120, 90}, {110, 90}});
    EXPECT_TRUE(target.WaitFor("drag at 110 90", kPatienceMs)) << target.Said() << "source:\n" << source.Said();
    RunTool({"/usr/bin/xdotool", "mouseup", "1"}, x.display());
    EXPECT_TRUE(target.WaitFor("drop " + file, kPatienceMs)) << target.Said();

    kill(target.pid(), SIGTERM);
    kill(source.pid(), SIGTERM);
    target.Wait(kPatienceMs);
    source.Wait(kPatienceMs);
}

}  // namespace

namespace {

TEST(GtkSmokeTest, FileChooserOpensInTheFolderAndFiltersWithoutCase)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir tmp("bv-w1-choose");
    ASSERT_TRUE(tmp.ok());
    const char* dir = tmp.path().c_str();
    // The files lie in a folder of their own (the runtime folder holds the window registry).
    const std::string media = std::string(dir) + "/media";
    ASSERT_EQ(mkdir(media.c_str(), 0700), 0);
    for (const char* name : {"a.WAV", "b.wav", "c.mp3"}) {
        FILE* f = std::fopen((media + "/" + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::vector<std::string> env{"BV_BACKEND=gtk", "DISPLAY=" + x.display(), std::string("XDG_RUNTIME_DIR=") + dir,
                                 "GSETTINGS_BACKEND=memory", "GTK_USE_PORTAL=0"};
    PeerProcess peer;
    ASSERT_TRUE(peer.Start({BV_WIN32_PEER, "BvChooseCls", "Chooser owner", "choose=" + media}, env));
    ASSERT_TRUE(peer.WaitFor("ready", kPatienceMs));
    EXPECT_TRUE(peer.WaitFor("tick during chooser", kPatienceMs));  // our loop runs under the chooser
    const std::string chooser = WaitWindow(x.display(), "Peer chooser");
    ASSERT_FALSE(chooser.empty());
    // Select everything the filter shows, and accept. The chooser lists the folder in
    // its own time and takes no Return while nothing is selected, so the keys are given
    // again until it answers.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    bool chose = false;
    while (!chose && std::chrono::steady_clock::now() < deadline) {
        RunTool({"/usr/bin/xdotool", "windowfocus", "--sync", chooser, "key", "ctrl+a", "key", "Return"}, x.display());
        chose = peer.WaitFor("chose", 3000, &line);
    }
    ASSERT_TRUE(chose || peer.WaitFor("chose", kPatienceMs, &line));
    EXPECT_EQ(line, "chose 1 " + media + "/a.WAV " + media + "/b.wav");
    kill(peer.pid(), SIGTERM);
    peer.Wait(kPatienceMs);
}

}  // namespace
