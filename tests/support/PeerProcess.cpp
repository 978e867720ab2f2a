/*
 * Runs a child program with its standard output on a pipe and turns the bytes that arrive into
 * lines. ReadLine moves them from the pipe through buffer_ into lines_, which WaitFor searches
 * before it reads on. Start comes first, once per object, since it overwrites the pid and
 * descriptors. Wait and the destructor reap the child, and pid_ tells them whether that is still
 * to do.
 */
#include "PeerProcess.h"
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace wintest {

bool PeerProcess::Start(const std::vector<std::string>& args, const std::vector<std::string>& env, bool holdInput)
{
    int fds[2], in[2] = {-1, -1};
    if (pipe(fds) != 0) return false;
    if (holdInput && pipe(in) != 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    if (holdInput) {
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        // The child must not keep a writer to its own input, or it would never see the end after
        // CloseInput.
        posix_spawn_file_actions_addclose(&fa, in[1]);
    }
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        std::string s(*e);
        bool replaced = false;
        // Names are compared with their '=', so "A=1" replaces "A=2" but leaves "AB=2" alone.
        for (auto& add : env)
            if (s.substr(0, s.find('=') + 1) == add.substr(0, add.find('=') + 1)) replaced = true;
        if (!replaced) envs.push_back(s);
    }
    for (auto& add : env) envs.push_back(add);
    // The pointers lead into args and envs, so neither may change before the spawn.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // posix_spawn does not search PATH, so the first argument has to be the program's path.
    int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // With our copy of the write end open, read would never report the end of the output.
    close(fds[1]);
    if (holdInput) close(in[0]);
    if (rc != 0) {
        close(fds[0]);
        if (holdInput) close(in[1]);
        pid_ = -1;
        return false;
    }
    fd_ = fds[0];
    input_ = in[1];
    return true;
}

void PeerProcess::CloseInput()
{
    if (input_ >= 0) close(input_);
    input_ = -1;
}

std::string PeerProcess::ReadLine(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Looking in the buffer before the clock hands out lines already received, even with a
        // limit of 0 or after the pipe has closed.
        size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            lines_.push_back(line);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || fd_ < 0) return "";
        pollfd p{fd_, POLLIN, 0};
        // A timeout or an interrupting signal goes round again, and the deadline check decides.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[512];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) { close(fd_); fd_ = -1; continue; }
        buffer_.append(buf, static_cast<size_t>(n));
    }
}

bool PeerProcess::WaitFor(const std::string& prefix, int timeoutMs, std::string* line)
{
    // Matches are not used up: the same prefix finds the same earliest line again.
    for (auto& l : lines_)
        if (l.rfind(prefix, 0) == 0) {
            if (line) *line = l;
            return true;
        }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        std::string l = ReadLine(static_cast<int>(left));
        if (l.rfind(prefix, 0) == 0) {
            if (line) *line = l;
            return true;
        }
        if (l.empty() && fd_ < 0) return false;
    }
    return false;
}

int PeerProcess::Wait(int timeoutMs)
{
    if (pid_ <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            // Exit code 3 gives 3; death by any signal gives plain 128.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    // Clearing the pid keeps the destructor from signalling a number the system may have reused.
    pid_ = -1;
    return -1;
}

PeerProcess::~PeerProcess()
{
    CloseInput();
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
    if (fd_ >= 0) close(fd_);
}

}  // namespace wintest
