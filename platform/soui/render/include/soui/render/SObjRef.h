#pragma once
// Reference counting of the toolkit's objects: IObjRef is the interface, TObjRefImpl
// the usual implementation (a new object starts with one reference, owned by whoever
// created it), CAutoRefPtr the owning smart pointer.
#include <atomic>
#include <memory>
#include <utility>

namespace SOUI {

struct IObjRef {
    virtual long AddRef() = 0;
    virtual long Release() = 0;  // deletes the object when the count reaches 0
protected:
    virtual ~IObjRef() = default;
};

template <class T>
class TObjRefImpl : public T {
public:
    long AddRef() override { return ++m_cRef; }
    long Release() override
    {
        long n = --m_cRef;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    ~TObjRefImpl() override = default;

private:
    std::atomic<long> m_cRef{1};
};

// Holds one reference. Assigning a raw pointer adds a reference; Attach adopts one.
template <class T>
class CAutoRefPtr {
public:
    CAutoRefPtr() = default;
    CAutoRefPtr(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    CAutoRefPtr(const CAutoRefPtr& o) : CAutoRefPtr(o.m_p) {}
    CAutoRefPtr(CAutoRefPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~CAutoRefPtr() { if (m_p) m_p->Release(); }
    CAutoRefPtr& operator=(T* p)
    {
        if (p) p->AddRef();
        if (m_p) m_p->Release();
        m_p = p;
        return *this;
    }
    CAutoRefPtr& operator=(const CAutoRefPtr& o) { return *this = o.m_p; }
    CAutoRefPtr& operator=(CAutoRefPtr&& o) noexcept
    {
        if (this != std::addressof(o)) {
            if (m_p) m_p->Release();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }
    T* operator->() const { return m_p; }
    operator T*() const { return m_p; }
    T* get() const { return m_p; }
    // Address for an out-parameter that hands over one reference; the old one is dropped.
    T** operator&()
    {
        if (m_p) { m_p->Release(); m_p = nullptr; }
        return &m_p;
    }
    void Attach(T* p) { if (m_p) m_p->Release(); m_p = p; }
    T* Detach() { return std::exchange(m_p, nullptr); }

private:
    T* m_p = nullptr;
};

}  // namespace SOUI
