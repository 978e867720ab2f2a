#include "MediaInfoHelper.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// One running program. Its standard input and output are both ends of one
// socket pair, so a write to a program that died fails with EPIPE (sent with
// MSG_NOSIGNAL) instead of killing this process with SIGPIPE.
struct Helper {
    pid_t pid = -1;
    int fd = -1;
    std::string program, library;
};

void Stop(Helper& h)
{
    if (h.fd >= 0)
        close(h.fd);
    if (h.pid > 0) {
        kill(h.pid, SIGKILL);
        int status = 0;
        while (waitpid(h.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    h = Helper();
}

// Idle programs. Two analysis workers ask at most two questions at once; a few
// more may wait here without harm.
constexpr size_t kMaxIdle = 4;

struct Pool {
    std::mutex lock;
    std::vector<Helper> idle;
    ~Pool()
    {
        for (Helper& h : idle)
            Stop(h);
    }
};

Pool& ThePool()
{
    static Pool pool;
    return pool;
}

// Starts the program with the socket's other end as its standard input and
// output. Every socket end is close-on-exec, so no program inherits another's.
[[nodiscard]] int Start(const std::string& program, const std::string& library, Helper& h)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return -errno;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int err = posix_spawn_file_actions_init(&actions);
    if (err != 0) {
        close(fds[0]);
        close(fds[1]);
        return -err;
    }
    err = posix_spawnattr_init(&attr);
    if (err != 0) {
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        close(fds[1]);
        return -err;
    }
    // A caller that ignores SIGPIPE or blocks signals must not pass that on.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(library.c_str()), nullptr};
    pid_t pid = -1;
    if ((err = posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO)) == 0 &&
        (err = posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO)) == 0 &&
        (err = posix_spawnattr_setsigmask(&attr, &none)) == 0 &&
        (err = posix_spawnattr_setsigdefault(&attr, &defaults)) == 0 &&
        (err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) == 0)
        err = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        return -err;
    }
    h.pid = pid;
    h.fd = fds[0];
    h.program = program;
    h.library = library;
    return 0;
}

using Clock = std::chrono::steady_clock;

// Waits for `events` on the program's socket until the deadline: 1 when ready,
// 0 when out of time, a negative errno on failure.
int WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return 0;
        pollfd pfd{fd, events, 0};
        const int r = poll(&pfd, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        return r < 0 ? -errno : r;
    }
}

// One request and its answer on a running program: 0, -ETIMEDOUT or -EIO.
int RoundTrip(Helper& h, const std::string& request, size_t fieldCount, Clock::time_point deadline,
              std::vector<std::string>& answers)
{
    for (size_t sent = 0; sent < request.size();) {
        const int ready = WaitFor(h.fd, POLLOUT, deadline);
        if (ready <= 0)
            return ready == 0 ? -ETIMEDOUT : -EIO;
        const ssize_t n = send(h.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -EIO;
        sent += size_t(n);
    }
    std::string text;
    while (answers.size() < fieldCount) {
        const int ready = WaitFor(h.fd, POLLIN, deadline);
        if (ready <= 0)
            return ready == 0 ? -ETIMEDOUT : -EIO;
        char buf[4096];
        const ssize_t n = read(h.fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -EIO;  // ended (or died) before answering in full
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\0') {
                text.push_back(buf[i]);
            } else if (answers.size() < fieldCount) {
                answers.push_back(std::move(text));
                text.clear();
            } else {
                return -EIO;  // more than was asked: the protocol is broken
            }
        }
    }
    return text.empty() ? 0 : -EIO;
}

} // namespace

int MediaInfoHelperAsk(const std::string& program, const std::string& library, int timeoutMs, const std::string& path,
                       const std::vector<MediaInfoFieldRequest>& fields, std::vector<std::string>& answers)
{
    answers.clear();
    if (fields.empty())
        return 0;
    std::string request = path;
    request.push_back('\0');
    for (const auto& [kind, parameter] : fields) {
        request += std::to_string(kind);
        request.push_back('\0');
        request += parameter;
        request.push_back('\0');
    }
    request.push_back('\0');

    Helper h;
    {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> guard(pool.lock);
        while (!pool.idle.empty() && h.pid < 0) {
            h = std::move(pool.idle.back());
            pool.idle.pop_back();
            if (h.program != program || h.library != library)
                Stop(h);
        }
    }
    const bool reused = h.pid > 0;
    if (!reused) {
        const int started = Start(program, library, h);
        if (started != 0)
            return started;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int rc = RoundTrip(h, request, fields.size(), deadline, answers);
    if (rc == -EIO && reused && answers.empty()) {
        // An idle program may have ended on its own since its last answer;
        // one fresh program gets the question before it counts as failed.
        Stop(h);
        const int started = Start(program, library, h);
        if (started != 0)
            return started;
        rc = RoundTrip(h, request, fields.size(), deadline, answers);
    }
    if (rc != 0) {
        answers.clear();
        Stop(h);
        return rc;
    }
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (pool.idle.size() < kMaxIdle)
        pool.idle.push_back(std::move(h));
    else
        Stop(h);
    return 0;
}

void MediaInfoHelperStopIdle()
{
    std::vector<Helper> idle;
    {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> guard(pool.lock);
        idle.swap(pool.idle);
    }
    for (Helper& h : idle)
        Stop(h);
}
