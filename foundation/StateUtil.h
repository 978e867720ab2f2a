#pragma once
// A small mix-in that gives a class a set of state bits. The bits are neither locked nor
// atomic: each owner changes them on one thread.
#include <cstdint>

class CStateUtil {
public:
    CStateUtil() = default;
    CStateUtil(const CStateUtil&) = default;
    CStateUtil& operator=(const CStateUtil&) = default;
    explicit CStateUtil(std::int32_t flags) : m_flags(flags) {}

    virtual void SetState(std::int32_t value) { m_flags = value; }
    virtual void AddState(std::int32_t bits) { m_flags |= bits; }
    virtual void RemoveState(std::int32_t bits) { m_flags &= ~bits; }
    // True when every given bit is set; HasState(0) is always true.
    virtual bool HasState(std::int32_t bits) const { return (m_flags & bits) == bits; }
    // Deleting a derived object through this base is safe.
    virtual ~CStateUtil() = default;

    std::int32_t GetFlags() const { return m_flags; }

private:
    std::int32_t m_flags = 0;
};
