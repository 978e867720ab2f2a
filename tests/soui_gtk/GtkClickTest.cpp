// The toolkit on the GTK back end under Xvfb: a host window built from XML, a button
// clicked with xdotool, its command seen by the host.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

// How long the test waits for what it expects: a loaded machine may take seconds for
// what takes milliseconds alone, and a wait ends as soon as the event comes.
constexpr int kPatienceMs = 60000;

// A child process with its standard output read line by line.
class Child {
public:
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // The extra variables replace inherited ones of the same name (the test itself
        // runs with BV_BACKEND=headless).
        std::vector<std::string> env(extraEnv);
        for (char** e = environ; *e; ++e) {
            const std::string item(*e);
            const std::string key = item.substr(0, item.find('=') + 1);
            bool replaced = false;
            for (const auto& x : extraEnv) replaced = replaced || x.compare(0, key.size(), key) == 0;
            if (!replaced) env.push_back(item);
        }
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_fd = fds[0];
        if (rc != 0) m_pid = -1;
        return rc == 0;
    }
    // The next line of output; empty on time-out or end.
    std::string ReadLine(int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t nl = m_buf.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_buf.substr(0, nl);
                m_buf.erase(0, nl + 1);
                return line;
            }
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0) return std::string();
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) return std::string();
            char chunk[256];
            const ssize_t n = read(m_fd, chunk, sizeof(chunk));
            if (n <= 0) return std::string();
            m_buf.append(chunk, static_cast<size_t>(n));
        }
    }
    int Wait(int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (m_pid > 0) {
            pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > end) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                m_pid = -1;
                return -2;
            }
            usleep(20000);
        }
        return -1;
    }
    ~Child()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            Wait(3000);
        }
        if (m_fd >= 0) close(m_fd);
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buf;
};

}  // namespace

TEST(SouiGtk, ClickOnAButtonUnderXvfbReachesTheHost)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    Child xvfb;
    ASSERT_TRUE(xvfb.Start({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {}));
    const std::string number = xvfb.ReadLine(kPatienceMs);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    const std::string display = "DISPLAY=:" + number;
    char dir[] = "/tmp/bv-soui-gtk-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);

    Child peer;
    ASSERT_TRUE(peer.Start({BV_SOUI_GTK_PEER}, {"BV_BACKEND=gtk", display, std::string("XDG_RUNTIME_DIR=") + dir,
                                                "GSETTINGS_BACKEND=memory"}));
    const std::string ready = peer.ReadLine(kPatienceMs);
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(ready.c_str(), "ready %d %d", &x, &y), 2) << "peer said: " << ready;
    EXPECT_EQ(x, 40 + 120);
    EXPECT_EQ(y, 40 + 65);
    // xdotool waits until the window is mapped, then until the pointer is there, and clicks.
    Child click;
    ASSERT_TRUE(click.Start({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "Toolkit smoke", "mousemove",
                             "--sync", std::to_string(x), std::to_string(y), "click", "1"},
                            {display}));
    EXPECT_EQ(click.Wait(kPatienceMs), 0);
    EXPECT_EQ(peer.ReadLine(kPatienceMs), "command 1001");
    EXPECT_EQ(peer.Wait(kPatienceMs), 0);
    rmdir(dir);
}
