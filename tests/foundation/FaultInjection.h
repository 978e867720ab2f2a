#pragma once
// Fault injection for file-system calls: the test program defines rename, renameat2,
// link, unlink and access itself, so that a test can make one of them fail with a
// chosen errno for one path, or run an action around it (another process creating a
// file at the worst moment). Calls without a matching rule go to the C library.
#include <functional>
#include <string>

namespace fault {

struct Rule {
    Rule(std::string c, std::string p, int e = 0, std::function<void()> b = {}, std::function<void()> a = {})
        : call(std::move(c)), path(std::move(p)), error(e), before(std::move(b)), after(std::move(a))
    {
    }
    std::string call;             // "rename", "renameat2", "link", "unlink" or "access"
    std::string path;             // matched against the call's last path argument
    int error = 0;                // non-zero: the call fails with this errno
    std::function<void()> before; // runs before the call (or its failure)
    std::function<void()> after;  // runs after the real call
    int times = 1;                // how many calls the rule applies to
};

void Inject(Rule rule);
// Removes every rule; returns how many calls were matched since the last Clear.
int Clear();

// Clears the rules when a test ends, whatever happened.
class Scope {
public:
    Scope() { Clear(); }
    ~Scope() { Clear(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace fault
