// Named mutexes over flock(), waits, Sleep and the tick counts.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "error/Win32Private.h"
#include "win32/Sync.h"
#include "win32/Window.h"

using namespace win32;

namespace {

// Ownership of one mutex within the process, plus the cross-process owner lock.
struct OwnerState {
    // Guards the fields below while threads acquire and release.
    std::mutex lock;
    std::condition_variable changed;
    DWORD ownerThread = 0;
    // Depth of nested acquires by ownerThread; 0 means free within this process.
    int count = 0;
    std::string ownerFile;  // empty for an unnamed mutex
    // Opened at the first acquire and then kept. The flock belongs to this one open file, which
    // all threads share, so it separates processes only; count separates threads.
    int ownerFd = -1;
};

// One per name and process; shared by every handle of that name in the process.
struct NamedEntry {
    std::string name;
    // The lock lasts until the last handle of the name here is closed. The kernel also drops it
    // when the process dies, so a crash does not leave the name taken.
    int existFd = -1;  // holds LOCK_EX when this process created the mutex
    std::shared_ptr<OwnerState> owner = std::make_shared<OwnerState>();
    ~NamedEntry()
    {
        if (existFd >= 0) ::close(existFd);
        if (owner->ownerFd >= 0) ::close(owner->ownerFd);
    }
};

struct MutexObject : KernelObject {
    MutexObject() : KernelObject(Kind::Mutex) {}
    std::shared_ptr<NamedEntry> entry;
};

std::mutex g_namesLock;
// Weak pointers let an entry die with its last handle; an expired one counts as absent and is
// replaced. The map itself is never deleted, so threads still running at exit can use it.
std::map<std::string, std::weak_ptr<NamedEntry>>& Names()
{
    static auto* names = new std::map<std::string, std::weak_ptr<NamedEntry>>;
    return *names;
}

// A folder of the user's own, mode 0700, that is not a symbolic link.
bool PrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat looks at a link itself, not its target. The owner check matters in /tmp, where another
    // user may already have made a folder of this name.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        std::string folder = std::string(runtime) + "/bv-mutex";
        if (PrivateFolder(folder)) return folder + "/";
    }
    std::string folder = "/tmp/bv-mutex-" + std::to_string(::getuid());
    return PrivateFolder(folder) ? folder + "/" : std::string();
}

// The name as a file name: letters, digits, ".", "-" and "_" stay, other bytes are
// percent-encoded, so different names never share a file.
std::string FileNameFor(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        // ASCII only, whatever the locale, so a name maps to the same file in every process.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // A leading dot is encoded too, so no name can become "." or "..". "Global\App.1" gives
        // "Global%5CApp.1".
        if (plain || c == '-' || c == '_' || (c == '.' && !out.empty())) out.push_back(char(c));
        else { out.push_back('%'); out.push_back(kHex[c >> 4]); out.push_back(kHex[c & 15]); }
    }
    return out;
}

int OpenLockFile(const std::string& path)
{
    // Only the lock on the file counts, not its content. O_CLOEXEC keeps a program started from
    // here from inheriting the descriptor and holding the lock on.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Works in two stages: wait until no thread of this process owns the mutex, then take the owner
// file's lock against other processes. Ownership is recorded only when both have succeeded.
DWORD AcquireOwnership(OwnerState& state, DWORD timeoutMs)
{
    DWORD self = GetCurrentThreadId();
    // Fixed once, so time spent in the first stage counts against the second. It is not consulted
    // for INFINITE.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> hold(state.lock);
    // The owner gets in again without waiting, even with a timeout of 0, and must release once
    // more for it.
    if (state.count > 0 && state.ownerThread == self) {
        ++state.count;
        return WAIT_OBJECT_0;
    }
    auto free = [&] { return state.count == 0; };
    if (timeoutMs == INFINITE) state.changed.wait(hold, free);
    else if (!state.changed.wait_until(hold, deadline, free)) return WAIT_TIMEOUT;
    if (!state.ownerFile.empty()) {
        // Another process may own it: poll its owner lock until the time is up.
        if (state.ownerFd < 0) state.ownerFd = OpenLockFile(state.ownerFile);
        if (state.ownerFd < 0) return WAIT_FAILED;
        // A blocking flock takes no timeout, hence the polling. A timeout of 0 still gets one try.
        while (::flock(state.ownerFd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return WAIT_FAILED;
            if (timeoutMs != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
            // Unlocked while sleeping, so other threads are not held up. One of them may become
            // the owner, and flock on the shared descriptor would then succeed here as well; the
            // count test below prevents two owners.
            hold.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            hold.lock();
            if (state.count != 0) {
                // Another thread of ours got it meanwhile: wait for it again.
                hold.unlock();
                // Passes on only the time left: 100 ms with 30 gone leaves 70. The clamp to 0
                // matters because a negative number would turn into a huge DWORD.
                return AcquireOwnership(state, timeoutMs == INFINITE ? INFINITE
                    : DWORD(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       deadline - std::chrono::steady_clock::now()).count())));
            }
        }
    }
    state.ownerThread = self;
    state.count = 1;
    return WAIT_OBJECT_0;
}

}  // namespace

HANDLE CreateMutexW(SECURITY_ATTRIBUTES* security, BOOL initialOwner, LPCWSTR name)
{
    auto object = std::make_shared<MutexObject>();
    bool created = true;
    if (!name || !*name) {
        object->entry = std::make_shared<NamedEntry>();
    } else {
        std::string narrow = ToUtf8(name);
        // Held from the lookup to the insertion, so two threads creating the same name share one
        // entry.
        std::lock_guard<std::mutex> hold(g_namesLock);
        auto& names = Names();
        auto found = names.find(narrow);
        std::shared_ptr<NamedEntry> entry = found != names.end() ? found->second.lock() : nullptr;
        if (entry) {
            created = false;  // this process holds it already
        } else {
            std::string folder = LockFolder();
            std::string file = FileNameFor(narrow);
            if (folder.empty()) { SetLastError(ERROR_ACCESS_DENIED); return nullptr; }
            // Counts the encoded form, where an escaped byte takes three characters: 67 such bytes
            // make 201 and are refused.
            if (file.size() > 200) { SetLastError(ERROR_FILENAME_EXCED_RANGE); return nullptr; }
            entry = std::make_shared<NamedEntry>();
            entry->name = narrow;
            entry->owner->ownerFile = folder + file + ".owner";
            int fd = OpenLockFile(folder + file);
            if (fd < 0) { FailErrno(errno); return nullptr; }
            // Getting this lock means that no other process has the name, so this one is its
            // creator.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                entry->existFd = fd;
            } else {
                // Saved first, since close may change errno.
                int e = errno;
                ::close(fd);
                if (e != EWOULDBLOCK) { FailErrno(e); return nullptr; }
                created = false;  // another process holds it
            }
            names[narrow] = entry;
        }
        object->entry = entry;
    }
    // For a mutex that existed already, initialOwner is ignored and the caller has to wait for it.
    if (created && initialOwner) AcquireOwnership(*object->entry->owner, INFINITE);
    HANDLE handle = AddHandle(object);
    // Set last, as a valid handle comes back in both cases and only this value tells them apart.
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto object = FindHandleAs<MutexObject>(mutex, KernelObject::Kind::Mutex);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    OwnerState& state = *object->entry->owner;
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.count == 0 || state.ownerThread != GetCurrentThreadId()) return Fail(ERROR_NOT_OWNER);
    // Inner releases only lower the count. The last one drops the file lock but keeps the
    // descriptor open for the next acquire.
    if (--state.count == 0) {
        state.ownerThread = 0;
        if (state.ownerFd >= 0) ::flock(state.ownerFd, LOCK_UN);
        state.changed.notify_all();
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs)
{
    // This shared pointer keeps the object alive during the wait, even if another thread closes
    // the handle.
    auto object = FindHandle(handle);
    if (!object && handle == GetCurrentThread()) {
        SetLastError(ERROR_INVALID_PARAMETER);  // a thread waiting for itself never ends
        return WAIT_FAILED;
    }
    if (!object) { SetLastError(ERROR_INVALID_HANDLE); return WAIT_FAILED; }
    if (object->kind == KernelObject::Kind::Mutex) {
        auto mutex = std::static_pointer_cast<MutexObject>(object);
        DWORD r = AcquireOwnership(*mutex->entry->owner, timeoutMs);
        if (r == WAIT_FAILED) SetLastError(ERROR_INVALID_HANDLE);
        return r;
    }
    if (object->kind == KernelObject::Kind::Thread) {
        auto record = std::static_pointer_cast<ThreadObject>(object)->record;
        std::unique_lock<std::mutex> hold(record->lock);
        // The flag stays set, so waiting for a thread that has already ended returns at once.
        auto ended = [&] { return record->ended; };
        if (timeoutMs == INFINITE) record->changed.wait(hold, ended);
        else if (!record->changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), ended)) return WAIT_TIMEOUT;
        return WAIT_OBJECT_0;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

ULONGLONG GetTickCount64()
{
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // 12 s and 345678901 ns give 12345; the fraction is cut off.
    return ULONGLONG(ts.tv_sec) * 1000 + ULONGLONG(ts.tv_nsec) / 1000000;
}

// Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction still gives the right distance
// across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
