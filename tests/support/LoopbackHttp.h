#pragma once
// A small HTTP/1.0 server on 127.0.0.1 for tests: it serves fixed pages by path on
// a thread of its own (whatever the method) and answers 404 for anything else, and it
// keeps every request it was sent.
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bvtest {

class LoopbackHttp {
public:
    LoopbackHttp() = default;
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;
    ~LoopbackHttp();  // stops serving

    // Adds a page before Start: path (with its leading "/") -> body of type contentType.
    void AddPage(const std::string& path, const std::string& body, const std::string& contentType = "text/html");
    // Listens on a free loopback port; false when no socket can be had.
    bool Start();
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;
    struct Request {
        std::string method;
        std::string path;
        std::string body;  // as many bytes as Content-Length said (at most 1 MiB)
    };
    // The requests served so far, in order.
    std::vector<Request> Requests() const;

private:
    void Serve();
    void Answer(int client);

    struct Page {
        std::string body;
        std::string type;
    };
    std::map<std::string, Page> m_pages;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_thread;
    std::vector<std::thread> m_clients;  // owned by m_thread
    mutable std::mutex m_lock;
    std::vector<Request> m_requests;
};

// A loopback port on which nothing listens (it was bound, then closed).
int ClosedLoopbackPort();

// A loopback port that listens but never answers: the kernel completes the connections,
// nobody accepts them, so a client waits for a reply that never comes. Close (or the
// destructor) resets the waiting connections.
class SilentLoopbackPort {
public:
    SilentLoopbackPort() = default;
    SilentLoopbackPort(const SilentLoopbackPort&) = delete;
    SilentLoopbackPort& operator=(const SilentLoopbackPort&) = delete;
    ~SilentLoopbackPort() { Close(); }

    // false when no socket can be had.
    bool Open();
    void Close();
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

}  // namespace bvtest
