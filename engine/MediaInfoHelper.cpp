#include "MediaInfoHelper.h"

#include "win32/Spawn.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>


namespace {

// One running program. Its standard input and output are both ends of one
// socket pair, so a write to a program that died fails with EPIPE (sent with
// MSG_NOSIGNAL) instead of killing this process with SIGPIPE.
struct Helper {
    pid_t pid = -1;
    int fd = -1;
    std::string program, library;
    int limitMs = 0;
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

using Clock = std::chrono::steady_clock;

} // namespace

struct MediaInfoCall {
    Helper helper;
    std::string program, library, request;
    int timeoutMs = 0;
    size_t fieldCount = 0;
    Clock::time_point deadline;
    bool reused = false;             // the program had answered before
    std::vector<std::string> answers;
    std::string text;                // the answer being read
};

namespace {

// Idle programs. Two analysis workers ask at most two questions at once; a few
// more may wait here without harm. Calls let go before their answer came are
// kept apart until the program has finished them.
constexpr size_t kMaxIdle = 4;
constexpr size_t kMaxFinishing = 4;

struct Pool {
    std::mutex lock;
    std::vector<Helper> idle;
    std::vector<std::unique_ptr<MediaInfoCall>> finishing;
    ~Pool()
    {
        for (Helper& h : idle)
            Stop(h);
        for (auto& c : finishing)
            Stop(c->helper);
    }
};

Pool& ThePool()
{
    static Pool pool;
    return pool;
}

// Starts the program with the socket's other end as its standard input and
// output. Every socket end is close-on-exec, so no program inherits another's.
// The program is also told the time limit, after which it ends by itself even
// when nobody waits for its answer any more.
[[nodiscard]] int Start(const std::string& program, const std::string& library, int limitMs, Helper& h)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return -errno;
    // A caller that ignores SIGPIPE or blocks signals must not pass that on.
    const std::string limit = std::to_string(limitMs);
    bv::process::SpawnOptions options;
    options.standardInput = fds[1];
    options.standardOutput = fds[1];
    options.defaultSignals = true;
    pid_t pid = -1;
    const int err = bv::process::Spawn({program, library, limit}, options, pid);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        return -err;
    }
    h.pid = pid;
    h.fd = fds[0];
    h.program = program;
    h.library = library;
    h.limitMs = limitMs;
    return 0;
}

// Waits for `events` on the program's socket until the deadline (a deadline
// already past looks once without waiting): 1 when ready, 0 when out of time,
// a negative errno on failure.
int WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd pfd{fd, events, 0};
        const int r = poll(&pfd, 1, left > 0 ? int(left) : 0);
        if (r < 0 && errno == EINTR)
            continue;
        return r < 0 ? -errno : r;
    }
}

// Sends the call's request: 0, -ETIMEDOUT or -EIO.
int SendRequest(MediaInfoCall& c)
{
    for (size_t sent = 0; sent < c.request.size();) {
        const int ready = WaitFor(c.helper.fd, POLLOUT, c.deadline);
        if (ready <= 0)
            return ready == 0 ? -ETIMEDOUT : -EIO;
        const ssize_t n = send(c.helper.fd, c.request.data() + sent, c.request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -EIO;
        sent += size_t(n);
    }
    return 0;
}

// Reads the call's answer as far as it has come by `until`: 1 when it is
// complete, 0 when not yet, -EIO when the program failed or broke the protocol.
int Collect(MediaInfoCall& c, Clock::time_point until)
{
    while (c.answers.size() < c.fieldCount) {
        const int ready = WaitFor(c.helper.fd, POLLIN, until);
        if (ready <= 0)
            return ready == 0 ? 0 : -EIO;
        char buf[4096];
        const ssize_t n = read(c.helper.fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -EIO;  // ended (or died) before answering in full
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\0') {
                c.text.push_back(buf[i]);
            } else if (c.answers.size() < c.fieldCount) {
                c.answers.push_back(std::move(c.text));
                c.text.clear();
            } else {
                return -EIO;  // more than was asked: the protocol is broken
            }
        }
    }
    return c.text.empty() ? 1 : -EIO;
}

// Puts a program that has answered in full back among the idle ones.
void GiveBack(Pool& pool, Helper& h)
{
    if (pool.idle.size() < kMaxIdle)
        pool.idle.push_back(std::move(h));
    else
        Stop(h);
    h = Helper();
}

// Reads what the programs of calls let go have answered meanwhile, without
// waiting: finished programs become idle, those out of time are killed.
// Called with the pool locked.
void ReapFinishing(Pool& pool)
{
    for (auto it = pool.finishing.begin(); it != pool.finishing.end();) {
        MediaInfoCall& c = **it;
        const int r = Collect(c, Clock::now());
        if (r == 0 && Clock::now() < c.deadline) {
            ++it;
            continue;
        }
        if (r == 1)
            GiveBack(pool, c.helper);
        else
            Stop(c.helper);
        it = pool.finishing.erase(it);
    }
}

// Starts a fresh program for the call and sends the request to it.
int Restart(MediaInfoCall& c)
{
    Stop(c.helper);
    c.reused = false;
    c.answers.clear();
    c.text.clear();
    const int started = Start(c.program, c.library, c.timeoutMs, c.helper);
    return started != 0 ? started : SendRequest(c);
}

} // namespace

void MediaInfoCallRelease::operator()(MediaInfoCall* call) const
{
    std::unique_ptr<MediaInfoCall> c(call);
    if (!c || c->helper.pid <= 0)
        return;
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (pool.finishing.size() < kMaxFinishing)
        pool.finishing.push_back(std::move(c));
    else
        Stop(c->helper);
}

int MediaInfoHelperSend(const std::string& program, const std::string& library, int timeoutMs, const std::string& path,
                        const std::vector<MediaInfoFieldRequest>& fields, MediaInfoCallPtr& call)
{
    call.reset();
    MediaInfoCallPtr c(new MediaInfoCall);
    c->program = program;
    c->library = library;
    c->timeoutMs = timeoutMs;
    c->fieldCount = fields.size();
    c->deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (fields.empty()) {
        call = std::move(c);
        return 0;
    }
    c->request = path;
    c->request.push_back('\0');
    for (const auto& [kind, parameter] : fields) {
        c->request += std::to_string(kind);
        c->request.push_back('\0');
        c->request += parameter;
        c->request.push_back('\0');
    }
    c->request.push_back('\0');

    {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> guard(pool.lock);
        ReapFinishing(pool);
        while (!pool.idle.empty() && c->helper.pid < 0) {
            c->helper = std::move(pool.idle.back());
            pool.idle.pop_back();
            if (c->helper.program != program || c->helper.library != library || c->helper.limitMs != timeoutMs)
                Stop(c->helper);
        }
    }
    c->reused = c->helper.pid > 0;
    int rc = c->reused ? SendRequest(*c) : Start(program, library, timeoutMs, c->helper);
    if (rc == 0 && !c->reused)
        rc = SendRequest(*c);
    else if (rc == -EIO && c->reused)
        rc = Restart(*c);  // an idle program may have ended on its own
    if (rc != 0) {
        Stop(c->helper);
        return rc;
    }
    call = std::move(c);
    return 0;
}

int MediaInfoHelperReceive(MediaInfoCallPtr call, std::vector<std::string>& answers)
{
    answers.clear();
    if (!call)
        return -EINVAL;
    MediaInfoCall& c = *call;
    if (c.fieldCount == 0)
        return 0;
    int r = Collect(c, c.deadline);
    if (r == -EIO && c.reused && c.answers.empty() && c.text.empty()) {
        // An idle program may have ended on its own since its last answer;
        // one fresh program gets the question before it counts as failed.
        const int restarted = Restart(c);
        r = restarted != 0 ? restarted : Collect(c, c.deadline);
    }
    if (r != 1) {
        Stop(c.helper);
        return r == 0 ? -ETIMEDOUT : r;
    }
    answers = std::move(c.answers);
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    GiveBack(pool, c.helper);
    return 0;
}

int MediaInfoHelperAsk(const std::string& program, const std::string& library, int timeoutMs, const std::string& path,
                       const std::vector<MediaInfoFieldRequest>& fields, std::vector<std::string>& answers)
{
    answers.clear();
    MediaInfoCallPtr call;
    const int rc = MediaInfoHelperSend(program, library, timeoutMs, path, fields, call);
    return rc != 0 ? rc : MediaInfoHelperReceive(std::move(call), answers);
}

void MediaInfoHelperStopIdle()
{
    std::vector<Helper> idle;
    std::vector<std::unique_ptr<MediaInfoCall>> finishing;
    {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> guard(pool.lock);
        idle.swap(pool.idle);
        finishing.swap(pool.finishing);
    }
    for (Helper& h : idle)
        Stop(h);
    for (auto& c : finishing)
        Stop(c->helper);
}
