// Finding and activating another process's window through the per-user window
// registry of the headless back end, with a real second process.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include "PeerProcess.h"
#include "TempDir.h"
#include "TestWindow.h"

using namespace wintest;
using bvtest::TempDir;

namespace {

TEST(CrossProcessTest, SecondProcessFindsRestoresAndActivatesTheFirst)
{
    ASSERT_TRUE(bv::headless::IsHeadless());
    // The registry lives under XDG_RUNTIME_DIR; tests get a private one.
    TempDir tmp("bv-w1-runtime");
    ASSERT_TRUE(tmp.ok());
    const char* dir = tmp.path().c_str();
    setenv("XDG_RUNTIME_DIR", dir, 1);

    PeerProcess peer;
    ASSERT_TRUE(peer.Start({BV_WIN32_PEER, "MainClsBREVINDO", "Peer main", "minimized"},
                           {"BV_BACKEND=headless", std::string("XDG_RUNTIME_DIR=") + dir}));
    std::string ready;
    ASSERT_TRUE(peer.WaitFor("ready", 60000, &ready));
    struct stat st{};
    ASSERT_EQ(stat((std::string(dir) + "/bv-windows").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(FindWindowW(L"MainClsBREVINDO", L"Someone else"), nullptr);
    HWND h = FindWindowW(L"MainClsBREVINDO", L"Peer main");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FindWindowW(nullptr, L"Peer main"), h);  // by title alone, same handle
    EXPECT_TRUE(IsWindow(h));
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    EXPECT_EQ("ready " + std::to_string(pid), ready);
    wchar_t buf[64];
    EXPECT_EQ(GetWindowTextW(h, buf, 64), 9);
    EXPECT_STREQ(buf, L"Peer main");
    EXPECT_TRUE(IsIconic(h));
    EXPECT_TRUE(IsWindowVisible(h));

    // What the single-instance hand-over does: show, restore, bring forward.
    ShowWindow(h, SW_SHOW);
    SendMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(peer.WaitFor("syscommand " + std::to_string(SC_RESTORE), 60000));
    EXPECT_FALSE(IsIconic(h));
    EXPECT_TRUE(SetForegroundWindow(h));
    EXPECT_TRUE(peer.WaitFor("activated", 60000));
    EXPECT_TRUE(SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));

    // Copy data crosses as bytes and the receiver's answer comes back.
    char payload[] = "hello peer";
    COPYDATASTRUCT cds{20002, sizeof payload - 1, payload};
    EXPECT_EQ(SendMessageW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 77);
    EXPECT_TRUE(peer.WaitFor("copydata 20002 hello peer", 60000));

    // Anything else is not carried to another process.
    EXPECT_EQ(SendMessageW(h, WM_USER + 1, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(h, WM_USER + 1, 0, 0));

    EXPECT_TRUE(PostMessageW(h, WM_CLOSE, 0, 0));
    EXPECT_TRUE(peer.WaitFor("bye", 60000));
    EXPECT_EQ(peer.Wait(60000), 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessageW(h, WM_CLOSE, 0, 0));  // nobody there to take it
    EXPECT_EQ(FindWindowW(L"MainClsBREVINDO", L"Peer main"), nullptr);
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

#include <sys/socket.h>
#include <sys/un.h>

namespace {

TEST(CrossProcessTest, RegistryFolderThatIsNotPrivateIsNotUsed)
{
    TempDir tmp("bv-w1-open");
    ASSERT_TRUE(tmp.ok());
    const char* dir = tmp.path().c_str();
    std::string reg = std::string(dir) + "/bv-windows";
    ASSERT_EQ(mkdir(reg.c_str(), 0700), 0);
    ASSERT_EQ(chmod(reg.c_str(), 0777), 0);  // others could plant sockets here
    setenv("XDG_RUNTIME_DIR", dir, 1);
    PeerProcess peer;
    ASSERT_TRUE(peer.Start({BV_WIN32_PEER, "BvOpenCls", "Open dir", ""},
                           {"BV_BACKEND=headless", std::string("XDG_RUNTIME_DIR=") + dir}));
    ASSERT_TRUE(peer.WaitFor("ready", 60000));
    EXPECT_EQ(FindWindowW(L"BvOpenCls", L"Open dir"), nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(reg));  // the peer published nothing there
    unsetenv("XDG_RUNTIME_DIR");
    peer.Wait(0);
}

TEST(CrossProcessTest, SocketOfAProcessThatIsGoneIsCleanedUp)
{
    TempDir tmp("bv-w1-stale");
    ASSERT_TRUE(tmp.ok());
    const char* dir = tmp.path().c_str();
    std::string reg = std::string(dir) + "/bv-windows";
    ASSERT_EQ(mkdir(reg.c_str(), 0700), 0);
    // A socket left behind by a process that was killed: bound, nobody listening.
    std::string stale = reg + "/999999.sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    setenv("XDG_RUNTIME_DIR", dir, 1);
    EXPECT_EQ(FindWindowW(L"Anything", nullptr), nullptr);
    EXPECT_FALSE(std::filesystem::exists(stale));
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
