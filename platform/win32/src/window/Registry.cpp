// The per-user window registry: how a process finds and asks another process's
// top-level windows when no X server does it for us.
//
// Every process that has a top-level window listens on one Unix socket,
// <dir>/<pid>.sock, where <dir> is $XDG_RUNTIME_DIR/bv-windows, else
// /tmp/bv-windows-<uid>, created 0700 and refused when it is not ours. A peer is
// served only when SO_PEERCRED shows the same user id. A request names one of our
// top-level windows by id and one ForeignOp; nothing else can be asked.
//
// Frames (native byte order, same machine): request = magic, op, window id, arg,
// byte count, bytes; reply = result, then for a list the windows, for a query the
// title and class. Texts travel as UTF-8.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include "window/Internal.h"
#include "window/Registry.h"
#include "win32/Unicode.h"

namespace bv::win32 {

namespace {

constexpr std::uint32_t kMagic = 0x42565731;  // "BVW1"
constexpr std::uint32_t kOpList = 0;
// The limit is 1,048,576 bytes, for the byte block of a request and for each text of a reply. A
// length read from the socket is held against it before memory is taken for it.
constexpr std::uint32_t kMaxBytes = 1u << 20;

// send may take only part of the data, so the loop moves on by what was taken until nothing is
// left. MSG_NOSIGNAL turns a peer that has gone into a plain error; without it SIGPIPE could end
// the process.
bool WriteAll(int fd, const void* data, size_t n)
{
    auto* p = static_cast<const char*>(data);
    while (n) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Reads n bytes; while waiting, the calling thread keeps answering messages sent to
// it, so two processes asking each other at once cannot lock up.
bool ReadAll(int fd, void* data, size_t n, std::chrono::steady_clock::time_point deadline, bool serveSends)
{
    auto* p = static_cast<char*>(data);
    while (n) {
        pollfd pfd{fd, POLLIN, 0};
        // Waiting in slices of 20 ms sets how often an idle wait looks at the deadline and answers
        // sent messages.
        int r = ::poll(&pfd, 1, 20);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (serveSends) ProcessIncomingSends();
            continue;
        }
        ssize_t got = ::recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        // 0 means that the peer closed before all n bytes came, so a short frame counts as a
        // failure.
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

void PutU32(std::string& b, std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }
void PutI64(std::string& b, std::int64_t v) { b.append(reinterpret_cast<const char*>(&v), 8); }
// The length counts UTF-8 bytes, not characters: a text of the one character U+00E9 goes out as 2
// and then two bytes. An empty text is just the four bytes of a zero length.
void PutStr(std::string& b, const std::wstring& w)
{
    std::string u = Utf8Encode(w.data(), w.size());
    PutU32(b, static_cast<std::uint32_t>(u.size()));
    b += u;
}

bool GetU32(int fd, std::uint32_t* v, std::chrono::steady_clock::time_point d, bool s) { return ReadAll(fd, v, 4, d, s); }
bool GetI64(int fd, std::int64_t* v, std::chrono::steady_clock::time_point d, bool s) { return ReadAll(fd, v, 8, d, s); }
bool GetStr(int fd, std::wstring* w, std::chrono::steady_clock::time_point d, bool s)
{
    std::uint32_t n;
    if (!GetU32(fd, &n, d, s) || n > kMaxBytes) return false;
    std::string u(n, '\0');
    if (n && !ReadAll(fd, u.data(), n, d, s)) return false;
    *w = Utf8Decode(u.data(), u.size());
    return true;
}

// Set once, under g_serverMutex, when the socket listens. It stays empty in a process that never
// got that far, and Unpublish then removes nothing.
std::string g_socketPath;
std::atomic<bool> g_serving{false};
std::mutex g_serverMutex;

void Unpublish()
{
    if (!g_socketPath.empty()) ::unlink(g_socketPath.c_str());
}

// The windows come out in the order of c.zorder. The shared pointers keep each Wnd alive after the
// lock is released, so callers may walk the list while windows are being destroyed.
std::vector<std::shared_ptr<Wnd>> OurTopLevels()
{
    std::vector<std::shared_ptr<Wnd>> out;
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    for (HWND h : c.zorder) {
        auto it = c.windows.find(reinterpret_cast<std::uintptr_t>(h));
        if (it != c.windows.end() && !it->second->foreign && !it->second->destroyed && !it->second->child &&
            !it->second->messageOnly)
            out.push_back(it->second);
    }
    return out;
}

// The lock is recursive, so ForeignDispatch may call this while it already holds it for a query.
// The bits add up: a visible, maximized window gives kForeignAlive | kForeignVisible |
// kForeignZoomed.
int StateBits(const Wnd& w)
{
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    int bits = kForeignAlive;
    if (w.visible) bits |= kForeignVisible;
    if (w.iconic) bits |= kForeignIconic;
    if (w.zoomed) bits |= kForeignZoomed;
    return bits;
}

// Serves one request on its own thread and owns fd: every path out of here closes it. A malformed
// request gets no reply, only the closed connection.
void Serve(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    // One deadline covers the whole request, not each field, so a peer cannot gain time by sending
    // field after field.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::uint32_t magic = 0, op = 0, nbytes = 0;
    std::int64_t id = 0, arg = 0;
    // The fields are read in the order in which Request appends them; a change to one side needs
    // the same change to the other.
    if (!GetU32(fd, &magic, deadline, false) || magic != kMagic || !GetU32(fd, &op, deadline, false) ||
        !GetI64(fd, &id, deadline, false) || !GetI64(fd, &arg, deadline, false) || !GetU32(fd, &nbytes, deadline, false) ||
        nbytes > kMaxBytes) {
        ::close(fd);
        return;
    }
    std::vector<unsigned char> bytes(nbytes);
    if (nbytes && !ReadAll(fd, bytes.data(), nbytes, deadline, false)) { ::close(fd); return; }
    std::string reply;
    if (op == kOpList) {
        auto list = OurTopLevels();
        // The count goes first because RegistryList reads exactly that many groups of id, class
        // and title, in this order.
        PutI64(reply, static_cast<std::int64_t>(list.size()));
        for (auto& w : list) {
            std::wstring title;
            {
                std::lock_guard<std::recursive_mutex> g(Core().lock);
                title = w->title;
            }
            PutI64(reply, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(w->handle)));
            PutStr(reply, w->cls->name);
            PutStr(reply, title);
        }
    } else {
        HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
        // The id is only a number from another process, so it is compared with the handles of our
        // top-level windows and never followed as a pointer. A child window or an unknown id
        // leaves ours false, and the reply is then 0 with two empty texts.
        bool ours = false;
        for (auto& w : OurTopLevels()) ours = ours || w->handle == hwnd;
        if (op == static_cast<std::uint32_t>(ForeignOp::Close)) {
            // The answer leaves before the post: the window may end its process at
            // once, and the poster must still learn that the request was taken.
            PutI64(reply, ours ? 1 : 0);
            // Every reply but the list has the same shape, a result and two texts. RegistryCall
            // reads all three and takes a shorter reply as a failure.
            PutStr(reply, std::wstring());
            PutStr(reply, std::wstring());
            WriteAll(fd, reply.data(), reply.size());
            ::close(fd);
            if (ours) PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return;
        }
        std::wstring text, text2;
        LRESULT r = 0;
        if (ours && op >= static_cast<std::uint32_t>(ForeignOp::Query) && op <= static_cast<std::uint32_t>(ForeignOp::CopyData))
            r = ForeignDispatch(hwnd, static_cast<ForeignOp>(op), static_cast<LONG_PTR>(arg), bytes, &text, &text2);
        PutI64(reply, static_cast<std::int64_t>(r));
        PutStr(reply, text);
        PutStr(reply, text2);
    }
    WriteAll(fd, reply.data(), reply.size());
    ::close(fd);
}

void ServerLoop(int listenFd)
{
    for (;;) {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        // Each connection gets its own thread, since a request may wait many seconds for a
        // window's thread and other callers must not wait behind it.
        std::thread(Serve, fd).detach();
    }
}

int Connect(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its closing NUL: with the 108 bytes that Linux gives sun_path, 107
    // characters is the longest path that fits.
    if (path.size() >= sizeof addr.sun_path) { ::close(fd); return -1; }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // close may change errno, so the reason is kept before it is called.
        int e = errno;
        ::close(fd);
        // Nobody listens: the process that made it is gone.
        if (e == ECONNREFUSED) ::unlink(path.c_str());
        return -1;
    }
    // The server must be of our user too.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one request; answers false when the peer cannot be reached.
bool Request(const std::string& path, std::uint32_t op, std::int64_t id, std::int64_t arg,
             const std::vector<unsigned char>& bytes, UINT timeoutMs, int* fdOut)
{
    int fd = Connect(path);
    if (fd < 0) return false;
    // The fixed part is 4 + 4 + 8 + 8 + 4 = 28 bytes, and the byte block follows it. All of it is
    // built first and sent in one go.
    std::string req;
    PutU32(req, kMagic);
    PutU32(req, op);
    PutI64(req, id);
    PutI64(req, arg);
    PutU32(req, static_cast<std::uint32_t>(bytes.size()));
    req.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // On success the connection stays open and passes to the caller, who reads the reply from it
    // and closes it. On false *fdOut is not set.
    if (!WriteAll(fd, req.data(), req.size())) { ::close(fd); return false; }
    *fdOut = fd;
    return true;
}

}  // namespace

std::string RegistryFolder()
{
    std::string dir;
    const char* rt = std::getenv("XDG_RUNTIME_DIR");
    if (rt && *rt) dir = std::string(rt) + "/bv-windows";
    else dir = "/tmp/bv-windows-" + std::to_string(::geteuid());
    // A folder that exists already is no error here, but it must pass the same checks as a new
    // one. Mode 0700 passes, while 0755 leaves 0055 under the mask and is refused.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st{};
    // Someone else's folder, or a link planted in its place, is never used.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
        return {};
    return dir;
}

// May be called again and again: once the server runs, it returns at once. A failure on the way
// leaves g_serving false, so the next call tries afresh.
void ForeignServerPublish()
{
    if (g_serving.load()) return;
    std::lock_guard<std::mutex> g(g_serverMutex);
    // Two threads may both pass the first test; the second of them finds the server running once
    // it gets the mutex.
    if (g_serving.load()) return;
    std::string dir = RegistryFolder();
    if (dir.empty()) return;
    std::string path = dir + "/" + std::to_string(::getpid()) + ".sock";
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) { ::close(fd); return; }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());  // a process with our pid before us left it
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return;
    }
    ::chmod(path.c_str(), 0600);
    // The path is stored only after bind and listen have succeeded, so Unpublish cannot remove a
    // socket that this process failed to set up.
    g_socketPath = path;
    std::atexit(Unpublish);
    g_serving = true;
    std::thread(ServerLoop, fd).detach();
}

std::vector<ForeignWindow> RegistryList()
{
    std::vector<ForeignWindow> out;
    std::string dir = RegistryFolder();
    if (dir.empty()) return out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    // The names are gathered and the folder closed before any peer is asked, because Connect may
    // remove dead sockets from that same folder.
    std::vector<std::string> sockets;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        // At least one character must stand before ".sock": "7.sock" has six and is taken, ".sock"
        // is not.
        if (name.size() < 6 || name.substr(name.size() - 5) != ".sock") continue;
        std::string pid = name.substr(0, name.size() - 5);
        if (pid == std::to_string(::getpid())) continue;
        sockets.push_back(dir + "/" + name);
    }
    ::closedir(d);
    for (const auto& path : sockets) {
        int fd;
        if (!Request(path, kOpList, 0, 0, {}, 2000, &fd)) continue;
        // Each peer gets its own two seconds for the reply, so three silent peers can hold the
        // caller for about six.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::int64_t count = 0;
        if (GetI64(fd, &count, deadline, true) && count >= 0 && count < 4096) {
            std::string base = path.substr(path.find_last_of('/') + 1);
            // strtoul stops at the dot, so "1234.sock" gives 1234.
            DWORD pid = static_cast<DWORD>(std::strtoul(base.c_str(), nullptr, 10));
            for (std::int64_t i = 0; i < count; ++i) {
                std::int64_t id;
                ForeignWindow fw;
                // A reply that breaks off keeps the windows already read in full, and the next
                // peer is still asked.
                if (!GetI64(fd, &id, deadline, true) || !GetStr(fd, &fw.className, deadline, true) ||
                    !GetStr(fd, &fw.title, deadline, true))
                    break;
                // The key holds all that RegistryCall needs to find the window again: the socket's
                // path, '#', and the id in decimal.
                fw.key = path + "#" + std::to_string(id);
                fw.processId = pid;
                out.push_back(fw);
            }
        }
        ::close(fd);
    }
    return out;
}

LRESULT RegistryCall(const ForeignWindow& target, ForeignOp op, LONG_PTR arg, const std::vector<unsigned char>& bytes,
                     std::wstring* text, std::wstring* text2, UINT timeoutMs)
{
    // The last '#' is the one RegistryList added; the folder's own path may hold others.
    size_t hash = target.key.rfind('#');
    if (hash == std::string::npos) return 0;
    std::string path = target.key.substr(0, hash);
    std::int64_t id = std::strtoll(target.key.c_str() + hash + 1, nullptr, 10);
    int fd;
    if (!Request(path, static_cast<std::uint32_t>(op), id, arg, bytes, timeoutMs, &fd)) return 0;
    // 0xFFFFFFFF means no limit: the clock never passes time_point::max(), so ReadAll waits until
    // the reply comes or the connection ends.
    auto deadline = timeoutMs == 0xFFFFFFFFu ? std::chrono::steady_clock::time_point::max()
                                            : std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::int64_t result = 0;
    std::wstring t, t2;
    bool ok = GetI64(fd, &result, deadline, true) && GetStr(fd, &t, deadline, true) && GetStr(fd, &t2, deadline, true);
    ::close(fd);
    // The texts are handed over only when the whole reply came. A result of 0 can mean a failed
    // call as well as an answer of 0.
    if (!ok) return 0;
    if (text) *text = t;
    if (text2) *text2 = t2;
    return static_cast<LRESULT>(result);
}

// Runs on a thread of Serve, not on the window's own, so calls that change the window go through
// RunOnWindowThread or a message. A query writes to text and text2 unchecked, so both must be
// given.
LRESULT ForeignDispatch(HWND local, ForeignOp op, LONG_PTR arg, const std::vector<unsigned char>& bytes,
                        std::wstring* text, std::wstring* text2)
{
    auto w = FindWnd(local);
    if (!w || w->foreign) return 0;
    bool ok = false;
    switch (op) {
    case ForeignOp::Query: {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        *text = w->title;
        *text2 = w->cls->name;
        return StateBits(*w);
    }
    case ForeignOp::Show:
        if (arg < SW_HIDE || arg > SW_SHOWDEFAULT) return 0;
        // ShowWindow's result tells whether the window was visible before, not whether the call
        // worked, so the answer is taken from ok.
        RunOnWindowThread(local, [local, arg] { return static_cast<LRESULT>(ShowWindow(local, static_cast<int>(arg))); }, 10000, &ok);
        return ok ? 1 : 0;
    case ForeignOp::SetForeground:
        return RunOnWindowThread(local, [local] { return static_cast<LRESULT>(SetForegroundWindow(local)); }, 10000, &ok);
    case ForeignOp::BringToTop:
        return RunOnWindowThread(local, [local] { return static_cast<LRESULT>(BringWindowToTop(local)); }, 10000, &ok);
    case ForeignOp::SetZOrder: {
        // -1, -2 and 1 choose topmost, not topmost and bottom; every other value, 0 included,
        // means top.
        HWND after = arg == -1 ? HWND_TOPMOST : arg == -2 ? HWND_NOTOPMOST : arg == 1 ? HWND_BOTTOM : HWND_TOP;
        return RunOnWindowThread(local, [local, after] {
            return static_cast<LRESULT>(SetWindowPos(local, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE)); }, 10000, &ok);
    }
    case ForeignOp::SysCommand:
        if (arg != SC_RESTORE && arg != SC_MINIMIZE && arg != SC_MAXIMIZE && arg != SC_CLOSE) return 0;
        // The 1 says that the command was one of the four accepted, not that the window obeyed it.
        SendMessageTimeoutW(local, WM_SYSCOMMAND, static_cast<WPARAM>(arg), 0, SMTO_NORMAL, 10000, nullptr);
        return 1;
    case ForeignOp::Close:
        return PostMessageW(local, WM_CLOSE, 0, 0);
    case ForeignOp::CopyData: {
        // The receiver gets its own copy of the bytes; pointers inside them mean nothing here.
        std::vector<unsigned char> copy(bytes);
        // arg travels as dwData. An empty block is passed as a null pointer with size 0.
        COPYDATASTRUCT cds{static_cast<ULONG_PTR>(arg), static_cast<DWORD>(copy.size()), copy.empty() ? nullptr : copy.data()};
        DWORD_PTR result = 0;
        // cds and copy live on this stack, which works because the call waits for the receiver.
        // The time limit that counts for the asking process is the one it gave RegistryCall.
        SendMessageTimeoutW(local, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 0xFFFFFFFFu, &result);
        return static_cast<LRESULT>(result);
    }
    }
    return 0;
}

}  // namespace bv::win32
