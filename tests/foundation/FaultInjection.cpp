/*
 * Replaces five file-system calls for the whole test program and consults a shared rule table on
 * each one. Every wrapper passes its path and a lambda for the real call to Intercept, which takes
 * a matching rule and then fails the call or forwards it. A mutex guards the table and the hit
 * count.
 */
#include "FaultInjection.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace fault {
namespace {

std::mutex g_lock;
std::vector<Rule> g_rules;
// Lets calls skip the mutex while no rule is set; it is updated under the lock whenever the table
// changes.
std::atomic<bool> g_any{false};
int g_hits = 0;

// The matching rule's actions and errno, taken out of the table before they run.
struct Match {
    bool found = false;
    int error = 0;
    std::function<void()> before, after;
};

// The first matching rule in order of injection wins, and paths are compared as plain text.
// Copying the actions out lets them run after the lock is released, so they may make intercepted
// calls themselves.
Match Take(const char* call, const char* path)
{
    Match m;
    if (!g_any.load() || !path) return m;
    std::lock_guard<std::mutex> hold(g_lock);
    for (auto it = g_rules.begin(); it != g_rules.end(); ++it) {
        if (it->call != call || it->path != path) continue;
        m.found = true;
        m.error = it->error;
        m.before = it->before;
        m.after = it->after;
        ++g_hits;
        if (--it->times <= 0) g_rules.erase(it);
        g_any = !g_rules.empty();
        break;
    }
    return m;
}

template <typename Fn>
Fn Real(const char* name)
{
    // RTLD_NEXT skips this program's own definition, which would otherwise call itself forever.
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

template <typename Call>
int Intercept(const char* call, const char* path, Call real)
{
    Match m = Take(call, path);
    if (m.before) m.before();
    if (m.error) {
        errno = m.error;
        return -1;
    }
    const int rc = real();
    // The after action may change errno, so the real call's value is saved and restored.
    const int err = errno;
    if (m.after) m.after();
    errno = err;
    return rc;
}

}  // namespace

void Inject(Rule rule)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_rules.push_back(std::move(rule));
    g_any = true;
}

int Clear()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_rules.clear();
    g_any = false;
    const int hits = g_hits;
    g_hits = 0;
    return hits;
}

}  // namespace fault

extern "C" {

int rename(const char* from, const char* to) noexcept
{
    static auto real = fault::Real<int (*)(const char*, const char*)>("rename");
    return fault::Intercept("rename", to, [&] { return real(from, to); });
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept
{
    static auto real = fault::Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return fault::Intercept("renameat2", to, [&] { return real(fromDir, from, toDir, to, flags); });
}

int link(const char* from, const char* to) noexcept
{
    static auto real = fault::Real<int (*)(const char*, const char*)>("link");
    return fault::Intercept("link", to, [&] { return real(from, to); });
}

int unlink(const char* path) noexcept
{
    static auto real = fault::Real<int (*)(const char*)>("unlink");
    return fault::Intercept("unlink", path, [&] { return real(path); });
}

int access(const char* path, int mode) noexcept
{
    static auto real = fault::Real<int (*)(const char*, int)>("access");
    return fault::Intercept("access", path, [&] { return real(path, mode); });
}

}  // extern "C"
