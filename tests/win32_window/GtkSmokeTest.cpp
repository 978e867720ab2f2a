// The GTK back end on a real X server: Xvfb started by the test, a window that
// paints, a screenshot read back, input from xdotool, and a second process that
// finds the first one's window by class and title and activates it.
#include <cairo.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "PeerProcess.h"
#include "TempDir.h"

using namespace wintest;
using bvtest::TempDir;

namespace {

class Xvfb {
public:
    // Xvfb chooses a free display number itself and reports it (-displayfd), so tests
    // that run at the same time never share or fight over one.
    bool Start()
    {
        if (!server_.Start({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}))
            return false;
        std::string number = server_.ReadLine(15000);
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
        std::string line = p.ReadLine(5000);
        if (line.empty()) break;
        if (out) out->push_back(line);
    }
    return p.Wait(10000);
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
    ASSERT_TRUE(first.WaitFor("ready", 15000));
    ASSERT_TRUE(first.WaitFor("painted", 15000));
    // A real-time timer and a post from a worker thread both wake GTK's loop.
    EXPECT_TRUE(first.WaitFor("tick", 10000));
    EXPECT_TRUE(first.WaitFor("posted 42", 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The window lies at (40, 40), 200 x 120, painted #00CC33.
    std::string shot = std::string(dir) + "/shot.png";
    ASSERT_EQ(RunTool({"/usr/bin/import", "-window", "root", shot}, x.display()), 0);
    cairo_surface_t* s = cairo_image_surface_create_from_png(shot.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    auto px = [&](int X, int Y) {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + Y * cairo_image_surface_get_stride(s));
        return row[X] & 0xFFFFFFu;
    };
    EXPECT_EQ(px(100, 80), 0x00CC33u);
    EXPECT_EQ(px(239, 159), 0x00CC33u);
    EXPECT_NE(px(300, 300), 0x00CC33u);
    cairo_surface_destroy(s);

    // Input from the X server becomes Windows messages with client coordinates.
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "mousemove", "70", "55", "click", "1"}, x.display()), 0);
    EXPECT_TRUE(first.WaitFor("click 30 15", 5000));
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "key", "b"}, x.display()), 0);
    EXPECT_TRUE(first.WaitFor("key 66", 5000));
    EXPECT_TRUE(first.WaitFor("char 98", 5000));

    // Give the focus to another window, then let a second process find and activate the first.
    std::vector<std::string> ids;
    RunTool({"/usr/bin/xdotool", "search", "--name", "Smoke first"}, x.display(), &ids);
    ASSERT_FALSE(ids.empty());
    const std::string xid = ids[0];
    PeerProcess decoy;
    ASSERT_TRUE(decoy.Start({BV_WIN32_PEER, "BvDecoyCls", "Decoy"}, env));
    ASSERT_TRUE(decoy.WaitFor("ready", 15000));
    std::vector<std::string> decoyIds;
    for (int i = 0; i < 50 && decoyIds.empty(); ++i) {
        RunTool({"/usr/bin/xdotool", "search", "--name", "Decoy"}, x.display(), &decoyIds);
        if (decoyIds.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(decoyIds.empty());
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "windowfocus", "--sync", decoyIds[0]}, x.display()), 0);
    std::vector<std::string> before;
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "getwindowfocus"}, x.display(), &before), 0);
    ASSERT_FALSE(before.empty());
    ASSERT_NE(before[0], xid);
    PeerProcess second;
    ASSERT_TRUE(second.Start({BV_WIN32_PEER, "--activate", "BvSmokeCls", "Smoke first"}, env));
    std::string found;
    ASSERT_TRUE(second.WaitFor("found", 10000, &found));
    EXPECT_EQ(found, "found " + std::to_string(first.pid()));
    EXPECT_TRUE(second.WaitFor("activate sent", 10000));
    EXPECT_TRUE(second.WaitFor("title Smoke first", 10000));
    // Copy data reaches the first process through its registry socket.
    EXPECT_TRUE(second.WaitFor("copydata result 77", 10000));
    EXPECT_TRUE(first.WaitFor("copydata 7 from second", 10000));
    EXPECT_EQ(second.Wait(10000), 0);
    std::vector<std::string> focus;
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "getwindowfocus"}, x.display(), &focus), 0);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus[0], xid);

    // A second process that looks for a title nobody has finds nothing.
    PeerProcess third;
    ASSERT_TRUE(third.Start({BV_WIN32_PEER, "--activate", "BvSmokeCls", "No such title"}, env));
    EXPECT_TRUE(third.WaitFor("not found", 10000));
    EXPECT_EQ(third.Wait(10000), 1);

    kill(first.pid(), SIGTERM);
    first.Wait(5000);
    kill(decoy.pid(), SIGTERM);
    decoy.Wait(5000);

    // A message box runs our loop while it is up (the timer keeps ticking) and
    // answers the button pressed.
    PeerProcess boxed;
    ASSERT_TRUE(boxed.Start({BV_WIN32_PEER, "BvBoxCls", "Box owner", "msgbox"}, env));
    ASSERT_TRUE(boxed.WaitFor("ready", 15000));
    EXPECT_TRUE(boxed.WaitFor("tick during box", 10000));
    std::vector<std::string> boxes;
    for (int i = 0; i < 50 && boxes.empty(); ++i) {
        RunTool({"/usr/bin/xdotool", "search", "--name", "Peer box"}, x.display(), &boxes);
        if (boxes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(RunTool({"/usr/bin/xdotool", "windowfocus", "--sync", boxes[0], "key", "Return"}, x.display()), 0);
    EXPECT_TRUE(boxed.WaitFor("msgbox 1", 10000));  // IDOK, the default button
    kill(boxed.pid(), SIGTERM);
    boxed.Wait(5000);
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
        EXPECT_TRUE(peer.WaitFor(request, 20000, &line)) << request;
        EXPECT_EQ(line, std::string(request) + " 0 gone");
    }
    EXPECT_TRUE(peer.WaitFor("alive", 20000));
    EXPECT_EQ(peer.Wait(20000), 0);
}

}  // namespace

namespace {

// Moves the pointer in small synchronous steps, as a hand would, so that the drag
// protocol sees every position.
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
    ASSERT_TRUE(target.WaitFor("ready", 15000));
    const std::string file = std::string(dir) + "/a song #1.wav";
    ASSERT_TRUE(source.Start({BV_WIN32_PEER, "--dragsource", file}, env));
    ASSERT_TRUE(source.WaitFor("source ready", 15000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Over the target and out again: enter, then leave, and nothing dropped.
    DragPath(x.display(), {{450, 90}});
    RunTool({"/usr/bin/xdotool", "mousedown", "1"}, x.display());
    DragPath(x.display(), {{440, 90}, {420, 90}, {380, 90}, {300, 90}, {200, 90}, {150, 90}, {120, 90},
                           {200, 90}, {300, 90}, {350, 300}, {360, 310}});
    EXPECT_TRUE(target.WaitFor("drag enter", 5000));
    EXPECT_TRUE(target.WaitFor("drag leave", 5000));
    RunTool({"/usr/bin/xdotool", "mouseup", "1"}, x.display());
    EXPECT_TRUE(source.WaitFor("drag end", 5000));
    EXPECT_FALSE(target.WaitFor("drop", 300));

    // Again, released over the target: the local path arrives, decoded from its URI.
    DragPath(x.display(), {{450, 90}});
    RunTool({"/usr/bin/xdotool", "mousedown", "1"}, x.display());
    DragPath(x.display(), {{440, 90}, {420, 90}, {380, 90}, {300, 90}, {200, 90}, {150, 90}, {120, 90}, {110, 90}});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RunTool({"/usr/bin/xdotool", "mouseup", "1"}, x.display());
    EXPECT_TRUE(target.WaitFor("drop " + file, 5000));

    kill(target.pid(), SIGTERM);
    kill(source.pid(), SIGTERM);
    target.Wait(5000);
    source.Wait(5000);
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
    ASSERT_TRUE(peer.WaitFor("ready", 15000));
    EXPECT_TRUE(peer.WaitFor("tick during chooser", 10000));  // our loop runs under the chooser
    std::vector<std::string> ids;
    for (int i = 0; i < 100 && ids.empty(); ++i) {
        RunTool({"/usr/bin/xdotool", "search", "--name", "Peer chooser"}, x.display(), &ids);
        if (ids.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(ids.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the folder is listed
    // Select everything the filter shows, and accept.
    EXPECT_EQ(RunTool({"/usr/bin/xdotool", "windowfocus", "--sync", ids[0], "key", "ctrl+a"}, x.display()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(RunTool({"/usr/bin/xdotool", "key", "Return"}, x.display()), 0);
    std::string line;
    ASSERT_TRUE(peer.WaitFor("chose", 10000, &line));
    EXPECT_EQ(line, "chose 1 " + media + "/a.WAV " + media + "/b.wav");
    kill(peer.pid(), SIGTERM);
    peer.Wait(5000);
}

}  // namespace
