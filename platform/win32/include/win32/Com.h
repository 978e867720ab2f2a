#pragma once
// The little of COM that drag and drop needs: GUIDs, IUnknown and result codes.
#include <atomic>
#include <cstring>
#include "win32/Types.h"

// GUID and CoTaskMemAlloc/CoTaskMemFree come with the shell functions when they are built.
#if __has_include("win32/Shell.h")
#include "win32/Shell.h"
#else
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* p);
#endif
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }
inline bool operator!=(const GUID& a, const GUID& b) { return !IsEqualGUID(a, b); }

#ifndef S_OK
#define S_OK (static_cast<HRESULT>(0))
#endif
#ifndef S_FALSE
#define S_FALSE (static_cast<HRESULT>(1))
#endif
#ifndef E_NOTIMPL
#define E_NOTIMPL (static_cast<HRESULT>(0x80004001))
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002))
#endif
#ifndef E_POINTER
#define E_POINTER (static_cast<HRESULT>(0x80004003))
#endif
#ifndef E_ABORT
#define E_ABORT (static_cast<HRESULT>(0x80004004))
#endif
#ifndef E_FAIL
#define E_FAIL (static_cast<HRESULT>(0x80004005))
#endif
#ifndef E_UNEXPECTED
#define E_UNEXPECTED (static_cast<HRESULT>(0x8000FFFF))
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000E))
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057))
#endif
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#endif
#define STDMETHODCALLTYPE

extern const IID IID_IUnknown;

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
protected:
    ~IUnknown() = default;
};

// The reference count and QueryInterface of an object that offers the one interface I
// (with IUnknown). It starts with one reference and deletes itself when the last goes.
template <class I, const IID& kIid>
class ComObject : public I {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == kIid) {
            *object = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG n = --refs_;
        if (!n) delete this;
        return n;
    }

protected:
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_ALL 0x17
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154))
#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110))
// Makes one of the few system objects we offer (the taskbar list, win32/Taskbar.h);
// any other class answers REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// COM and OLE initialisation have nothing to set up here; they answer success.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
void CoUninitialize();
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
