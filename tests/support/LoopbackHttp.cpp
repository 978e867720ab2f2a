// The tests' loopback HTTP server.
#include "LoopbackHttp.h"

#include <algorithm>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bvtest {

namespace {

// Binds to port 0, which makes the kernel pick a free port, and reads the choice back with
// getsockname. The caller owns the descriptor and must call listen itself; on failure the result
// is -1 and *port is untouched.
int BindLoopback(int* port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

// The byte sent into the pipe is never read, so the pipe stays readable and wakes Serve and every
// waiting Answer alike. The descriptors are closed after the join because those threads still poll
// them.
LoopbackHttp::~LoopbackHttp()
{
    if (m_thread.joinable()) {
        char c = 0;
        (void)::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    for (int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0) ::close(fd);
}

void LoopbackHttp::AddPage(const std::string& path, const std::string& body, const std::string& contentType)
{
    // The serving threads read this map without a lock, so it must not change after Start. Adding
    // a path again replaces its page.
    m_pages[path] = Page{body, contentType};
}

bool LoopbackHttp::Start()
{
    m_listener = BindLoopback(&m_port);
    // Whatever was opened before a failure is left to the destructor.
    if (m_listener < 0 || ::listen(m_listener, 16) != 0 || ::pipe(m_wake) != 0) return false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

std::string LoopbackHttp::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<LoopbackHttp::Request> LoopbackHttp::Requests() const
{
    // The copy is made under the lock, as connection threads may be appending.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

void LoopbackHttp::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Stopping is checked before accepting, so no new connection is taken once the wake byte
        // is there.
        if (fds[1].revents) {
            for (auto& t : m_clients) t.join();
            return;
        }
        int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // One thread a connection: a client that connects ahead and sends nothing yet
        // must not hold up the others.
        m_clients.emplace_back([this, client] {
            Answer(client);
            ::close(client);
        });
    }
}

// Reads one request, records it and sends one reply; the thread that called it closes the socket.
void LoopbackHttp::Answer(int client)
{
    std::string request;
    char buf[2048];
    // A client may connect ahead and send nothing (browsers do): waiting for it ends
    // when the server stops, so that stopping never waits for an idle connection.
    pollfd p[2] = {{client, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // Each wait lasts at most 5 seconds. A hang-up also counts as readable, and the read that
    // follows then returns 0 and ends the loop.
    auto readable = [&p] { return ::poll(p, 2, 5000) > 0 && !p[1].revents; };
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && readable()) {
        ssize_t n = ::read(client, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, std::size_t(n));
    }
    // "GET /path HTTP/1.1", headers, then the body.
    std::size_t start = request.find(' ');
    // For "GET /a HTTP/1.1" start is 3 and end is 6, which gives the path "/a". A request without
    // these spaces gets an empty path, but is still recorded and answered.
    std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    Request got;
    got.method = start == std::string::npos ? "" : request.substr(0, start);
    got.path = end == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
    std::size_t headerEnd = request.find("\r\n\r\n");
    std::size_t length = 0;
    std::size_t field = request.find("\r\nContent-Length:");
    if (field == std::string::npos) field = request.find("\r\ncontent-length:");
    // The 17 skipped characters are the line break and "Content-Length:". A match beyond the
    // headers belongs to the body and is ignored.
    if (field != std::string::npos && field < headerEnd) length = std::strtoul(request.c_str() + field + 17, nullptr, 10);
    length = std::min<std::size_t>(length, 1u << 20);
    if (headerEnd != std::string::npos) {
        // The reads above may already have taken in part of the body, so only the remainder is
        // awaited.
        got.body = request.substr(headerEnd + 4);
        while (got.body.size() < length && readable()) {
            ssize_t n = ::read(client, buf, sizeof buf);
            if (n <= 0) break;
            got.body.append(buf, std::size_t(n));
        }
        // Drops bytes beyond the declared length; without a Content-Length the body becomes empty.
        got.body.resize(std::min(got.body.size(), length));
    }
    std::string path = got.path;
    {
        // Recording before replying means that a client holding its answer can already find its
        // request in Requests.
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(std::move(got));
    }
    // The lookup is exact, so a query string is part of the path.
    auto it = m_pages.find(path);
    std::string status = it == m_pages.end() ? "404 Not Found" : "200 OK";
    std::string body = it == m_pages.end() ? "not found" : it->second.body;
    std::string type = it == m_pages.end() ? "text/plain" : it->second.type;
    std::string answer = "HTTP/1.0 " + status + "\r\nContent-Type: " + type + "; charset=utf-8\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    std::size_t sent = 0;
    while (sent < answer.size()) {
        // MSG_NOSIGNAL turns a write to a departed client into an error instead of a SIGPIPE that
        // would end the test process. send may take only part, hence the loop.
        ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += std::size_t(n);
    }
}

int ClosedLoopbackPort()
{
    int port = 0;
    int fd = BindLoopback(&port);
    // 0 tells the caller that no port could be had.
    if (fd < 0) return 0;
    ::close(fd);
    return port;
}

bool SilentLoopbackPort::Open()
{
    // Opening again first releases the earlier socket.
    Close();
    m_fd = BindLoopback(&m_port);
    return m_fd >= 0 && ::listen(m_fd, 16) == 0;
}

void SilentLoopbackPort::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    // Resetting to -1 lets the destructor follow an explicit Close without closing a descriptor
    // number that may have been reused.
    m_fd = -1;
}

}  // namespace bvtest
