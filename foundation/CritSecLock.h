#pragma once
// CritSecLock: a lock that enters a (recursive) critical section on construction and
// leaves it on destruction.
#include <mutex>

class CritSecLock {
public:
    explicit CritSecLock(std::recursive_mutex& m) : m_lock(m) {}

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};
