#include "DelayLoad.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "DelayLoadHooks.h"

namespace {

struct Waiting {
    std::string soname;
    void (*fn)();
};

struct State {
    // Recursive: what waits for a library runs under it and may call into libraries
    // that are still to be bound.
    std::recursive_mutex lock;
    std::vector<Waiting> waiting;
};

State& Shared()
{
    static State state;
    return state;
}

thread_local std::string t_lastError;

bool Loaded(const char* soname) { return dlopen(soname, RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// Under the lock: runs, in the order given, what waits for a library that is loaded now.
void RunReady(State& s)
{
    for (size_t i = 0; i < s.waiting.size();) {
        if (!Loaded(s.waiting[i].soname.c_str())) {
            ++i;
            continue;
        }
        void (*fn)() = s.waiting[i].fn;
        s.waiting.erase(s.waiting.begin() + static_cast<long>(i));
        fn();
        i = 0;
    }
}

// The executable's folder with its final "/"; empty when it cannot be told.
const std::string& ProgramFolder()
{
    static const std::string folder = [] {
        char path[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0) return std::string();
        std::string exe(path, static_cast<size_t>(n));
        return exe.substr(0, exe.rfind('/') + 1);
    }();
    return folder;
}

// What dlopen is given: the program's own libraries by their path beside it, which a
// library of the same name elsewhere on the search path can never stand in for.
std::string WhereToOpen(const char* soname)
{
    if (bv_delayload_is_own && bv_delayload_is_own(soname) && !ProgramFolder().empty())
        return ProgramFolder() + soname;
    return soname;
}

}  // namespace

void* DelayLoadLibrary(const char* soname)
{
    State& s = Shared();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const std::string where = WhereToOpen(soname);
    void* handle = dlopen(where.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (!handle) {
        const char* why = dlerror();
        t_lastError = "cannot load " + where + ": " + (why ? why : "not found");
        return nullptr;
    }
    RunReady(s);
    return handle;
}

bool DelayLoadBind(const void* function)
{
    if (!bv_delayload_bind_address) return true;  // nothing is delay-loaded here
    return bv_delayload_bind_address(function) != 0;
}

std::string DelayLoadLastError() { return t_lastError; }

void DelayLoadSetLastError(const std::string& text) { t_lastError = text; }

bool DelayLoadIsLoaded(const char* soname) { return Loaded(soname); }

void DelayLoadWhenLoaded(const char* soname, void (*fn)())
{
    State& s = Shared();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.waiting.push_back({soname, fn});
    RunReady(s);
}
