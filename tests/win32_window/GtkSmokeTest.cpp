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

using namespace wintest;

namespace {

class Xvfb {
public:
    bool Start()
    {
        for (int n = 91; n < 140; ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            if (access(lock.c_str(), F_OK) == 0 || access(sock.c_str(), F_OK) == 0) continue;
            display_ = ":" + std::to_string(n);
            if (!server_.Start({"/usr/bin/Xvfb", display_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"})) return false;
            for (int i = 0; i < 100; ++i) {
                if (access(sock.c_str(), F_OK) == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        }
        return false;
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
    char dir[] = "/tmp/bv-w1-xrtXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::vector<std::string> env{"BV_BACKEND=gtk", "DISPLAY=" + x.display(), std::string("XDG_RUNTIME_DIR=") + dir};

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

    // Move the focus away, then let a second process find and activate the first.
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "mousemove", "900", "900"}, x.display()), 0);
    std::vector<std::string> none;
    RunTool({"/usr/bin/xdotool", "search", "--name", "Smoke first"}, x.display(), &none);
    ASSERT_FALSE(none.empty());
    const std::string xid = none[0];
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "windowfocus", "--sync", "0"}, x.display()) >= 0, true);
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
    std::filesystem::remove_all(dir);
}

}  // namespace
