#pragma once
// Helpers for the HTTP and download tests: the loopback HTTP(S) server that
// tests/foundation/http_server.py provides, its payloads, a self-signed certificate, and
// a program run with an argument vector.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace f2test {

// Runs a program with an argument vector, its output thrown away; its exit status, or
// -1 when it could not run or did not exit normally.
inline int RunQuietly(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The bytes the server sends for /data/<n> from offset start.
inline std::string Payload(std::size_t n, std::size_t start = 0)
{
    std::string s;
    for (std::size_t i = start; i < n; ++i) s += static_cast<char>(i % 251);
    return s;
}

// Runs http_server.py on 127.0.0.1 (HTTPS when cert and key are given).
class HttpServer {
public:
    explicit HttpServer(const std::string& cert = std::string(), const std::string& key = std::string())
    {
        const char* src = std::getenv("BV_TEST_SOURCE_DIR");
        const std::string script = std::string(src ? src : ".") + "/tests/foundation/http_server.py";
        std::vector<std::string> args = {"python3", script, "--owner", std::to_string(getpid())};
        if (!cert.empty()) args.insert(args.end(), {"--tls", cert, key});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        const int rc = posix_spawnp(&m_pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (rc != 0) {
            m_pid = 0;
            close(fds[0]);
            return;
        }
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[64];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        int port = 0, serverPid = 0;
        if (std::sscanf(line.c_str(), "PORT %d %d", &port, &serverPid) == 2) {
            m_port = port;
            m_serverPid = serverPid;
        }
    }
    ~HttpServer()
    {
        // The interpreter may run below a launcher, so both are stopped.
        if (m_serverPid > 0 && m_serverPid != m_pid) kill(m_serverPid, SIGTERM);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return m_port; }
    bool ok() const { return m_port > 0; }
    std::string url(const std::string& path, bool tls = false) const
    {
        return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    pid_t m_pid = 0;
    pid_t m_serverPid = 0;
    int m_port = 0;
};

// A self-signed certificate for 127.0.0.1, made with the openssl program.
inline bool MakeSelfSignedCert(const std::string& cert, const std::string& key)
{
    return RunQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                            "-addext", "subjectAltName=IP:127.0.0.1"}) == 0;
}

} // namespace f2test
