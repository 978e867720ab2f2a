// Starting and stopping a private Xvfb.
#include "XServer.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bvtest {

Xvfb::~Xvfb()
{
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

bool Xvfb::Start(int width, int height)
{
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string displayFd = std::to_string(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end must survive exec under its own number: dup2 onto itself clears
    // FD_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);
    // Its output would keep the test's output pipe open after the test has ended.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", screen.c_str(),
                          "-nolisten", "tcp",
                          // Gone when its last client goes, even if the test dies without
                          // stopping it.
                          "-terminate", nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    m_pid = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 15000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    ::close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    m_display = ":" + number;
    return true;
}

bool Xvfb::StartForThisProcess(int width, int height)
{
    if (!Start(width, height)) return false;
    setenv("DISPLAY", m_display.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    return true;
}

}  // namespace bvtest
