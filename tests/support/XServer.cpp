// Starting and stopping a private Xvfb.
#include "XServer.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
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
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The write end becomes descriptor 3 of the server, the first one it does not close.
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                          // Gone when its last client goes.
                          "-terminate", nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec. The server goes with the
        // test that started it, however that ends, and keeps none of its descriptors: a
        // lock held by a test runner would outlive the run, and its output would keep the
        // test's output pipe open after the test has ended.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 || ::dup2(fds[1], 3) < 0 ||
            ::fcntl(3, F_SETFD, 0) < 0)
            ::_exit(127);
        ::close_range(4, ~0U, 0);
        ::execve(argv[0], const_cast<char**>(argv), environ);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return false;
    }
    m_pid = pid;
    // A loaded machine (the whole suite on two cores) can take seconds to bring it up.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 60000) > 0) {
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
