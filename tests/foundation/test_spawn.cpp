// The one program starter of the platform layer (win32/Spawn.h): argument vectors,
// standard streams, signals, environment, and children that are waited for or reaped.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "win32/Spawn.h"

namespace {

using bv::process::SpawnOptions;

// Runs argv with its standard output into a pipe; the output and the exit status.
int RunCapturing(const std::vector<std::string>& argv, SpawnOptions options, std::string& out)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -100;
    options.standardOutput = fds[1];
    pid_t pid = -1;
    const int err = bv::process::Spawn(argv, options, pid);
    ::close(fds[1]);
    if (err != 0) {
        ::close(fds[0]);
        return -100 - err;
    }
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    return bv::process::WaitForExit(pid);
}

// Whether signal is set in the blocked ("SigBlk") or ignored ("SigIgn") mask of a child
// started with options, as the kernel shows it for the child itself.
bool ChildMaskHas(const SpawnOptions& options, const std::string& mask, int signal)
{
    std::string out;
    if (RunCapturing({"/bin/grep", "^" + mask + ":", "/proc/self/status"}, options, out) != 0) return false;
    const std::size_t tab = out.find('\t');
    if (tab == std::string::npos) return false;
    const unsigned long long bits = std::stoull(out.substr(tab + 1), nullptr, 16);
    return (bits >> (signal - 1)) & 1u;
}

bool Gone(pid_t pid)
{
    // A reaped child has no process entry left; a zombie still has one.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

TEST(Spawn, ExitStatusAndArgumentsPassedAsTheyAre)
{
    const SpawnOptions path{.searchPath = true};
    EXPECT_EQ(bv::process::SpawnAndWait({"sh", "-c", "exit 7"}, path), 7);
    EXPECT_EQ(bv::process::SpawnAndWait({"/bin/sh", "-c", "exit 0"}, {}), 0);
    // A killed child has no exit status.
    EXPECT_EQ(bv::process::SpawnAndWait({"/bin/sh", "-c", "kill -9 $$"}, {}), -1);
    // An argument is never read by a shell.
    std::string out;
    EXPECT_EQ(RunCapturing({"/bin/echo", "a;b", "$(id)", "'c d'"}, {}, out), 0);
    EXPECT_EQ(out, "a;b $(id) 'c d'\n");
}

TEST(Spawn, BareNamesOnlyThroughThePathWhenAsked)
{
    pid_t pid = -1;
    EXPECT_EQ(bv::process::Spawn({"sh", "-c", "exit 0"}, {}, pid), ENOENT);
    EXPECT_EQ(bv::process::Spawn({}, {}, pid), EINVAL);
    EXPECT_EQ(bv::process::Spawn({"no-such-program-anywhere"}, {.searchPath = true}, pid), ENOENT);
    EXPECT_EQ(bv::process::SpawnAndWait({"no-such-program-anywhere"}, {.searchPath = true}), -1);
}

TEST(Spawn, StandardStreamsAndEnvironment)
{
    std::string out;
    const std::vector<std::string> env{"BV_SPAWN_TEST=given", "PATH=/usr/bin:/bin"};
    SpawnOptions options;
    options.environment = &env;
    EXPECT_EQ(RunCapturing({"/bin/sh", "-c", "echo \"$BV_SPAWN_TEST\"; echo \"[$HOME]\""}, options, out), 0);
    EXPECT_EQ(out, "given\n[]\n");

    // One socket as both input and output, as a helper process that answers requests.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    int back[2];
    ASSERT_EQ(::pipe2(back, O_CLOEXEC), 0);
    SpawnOptions streams;
    streams.standardInput = fds[0];
    streams.standardOutput = back[1];
    streams.standardError = back[1];
    pid_t pid = -1;
    ASSERT_EQ(bv::process::Spawn({"/bin/sh", "-c", "read line; echo \"got $line\"; echo err >&2"}, streams, pid), 0);
    ::close(fds[0]);
    ::close(back[1]);
    ASSERT_EQ(::write(fds[1], "hello\n", 6), 6);
    ::close(fds[1]);
    std::string answer;
    char buffer[64];
    for (ssize_t n; (n = ::read(back[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, std::size_t(n));
    ::close(back[0]);
    EXPECT_EQ(bv::process::WaitForExit(pid), 0);
    EXPECT_EQ(answer, "got hello\nerr\n");
}

TEST(Spawn, DefaultSignalsUndoWhatThisProcessSet)
{
    // This process blocks SIGUSR1 and ignores SIGPIPE; a child inherits both unless told.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);

    const bool blockedInherited = ChildMaskHas({}, "SigBlk", SIGUSR1);
    const bool ignoredInherited = ChildMaskHas({}, "SigIgn", SIGPIPE);
    const bool blockedReset = ChildMaskHas({.defaultSignals = true}, "SigBlk", SIGUSR1);
    const bool ignoredReset = ChildMaskHas({.defaultSignals = true}, "SigIgn", SIGPIPE);

    ::sigaction(SIGPIPE, &previous, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_TRUE(blockedInherited);
    EXPECT_TRUE(ignoredInherited);
    EXPECT_FALSE(blockedReset);
    EXPECT_FALSE(ignoredReset);
}

TEST(Spawn, DetachedChildrenAreReaped)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    SpawnOptions options;
    options.standardOutput = fds[1];
    // The child tells its id, then ends; nobody here waits for it.
    ASSERT_EQ(bv::process::SpawnDetached({"/bin/sh", "-c", "echo $$"}, options), 0);
    ::close(fds[1]);
    std::string text;
    char buffer[32];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    ::close(fds[0]);
    const pid_t pid = static_cast<pid_t>(std::stol(text));
    ASSERT_GT(pid, 0);
    // Reaped by the starter's own thread: the entry goes (a zombie would stay).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Gone(pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(Gone(pid));
    EXPECT_EQ(bv::process::SpawnDetached({"no-such-program-anywhere"}, {.searchPath = true}), ENOENT);
}
