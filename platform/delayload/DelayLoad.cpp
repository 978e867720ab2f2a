#include "DelayLoad.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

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

}  // namespace

void* DelayLoadLibrary(const char* soname)
{
    State& s = Shared();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_GLOBAL);
    if (!handle) {
        const char* why = dlerror();
        std::fprintf(stderr, "cannot load %s: %s\n", soname, why ? why : "not found");
        std::fflush(stderr);
        std::_Exit(127);
    }
    RunReady(s);
    return handle;
}

bool DelayLoadIsLoaded(const char* soname) { return Loaded(soname); }

void DelayLoadWhenLoaded(const char* soname, void (*fn)())
{
    State& s = Shared();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.waiting.push_back({soname, fn});
    RunReady(s);
}
