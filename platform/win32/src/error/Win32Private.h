#pragma once
// Shared internals of the non-window part of our Windows API subset: errno mapping,
// wide path conversion and the kernel-object handle table.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "win32/Types.h"

namespace win32 {

DWORD ErrorFromErrno(int err);
// Sets the last error from errno (or the given value) and returns FALSE, for one-line
// failure returns.
BOOL FailErrno(int err);
BOOL Fail(DWORD error);

std::string ToUtf8(const wchar_t* text);
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const char* text);
std::wstring FromUtf8(const std::string& text);
// A wide path as the bytes the kernel takes. False (last error set) for a null or empty
// path and for a path beyond PATH_MAX.
[[nodiscard]] bool NativePath(const wchar_t* path, std::string& out);

// ---- Kernel objects ------------------------------------------------------------------------
struct KernelObject {
    enum class Kind { File, Find, Mutex, Thread };
    explicit KernelObject(Kind k) : kind(k) {}
    virtual ~KernelObject() = default;
    const Kind kind;
};

// One record per thread, shared by every handle of that thread.
struct ThreadRecord {
    DWORD threadId = 0;
    std::mutex lock;
    std::condition_variable changed;
    int suspendCount = 0;
    bool held = false;  // waiting in ThreadCheckpoint
    bool ended = false;
};

struct ThreadObject : KernelObject {
    explicit ThreadObject(std::shared_ptr<ThreadRecord> r) : KernelObject(Kind::Thread), record(std::move(r)) {}
    std::shared_ptr<ThreadRecord> record;
};

// The calling thread's record, made on first use and marked ended when the thread exits.
std::shared_ptr<ThreadRecord> CurrentThreadRecord();

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> FindHandleAs(HANDLE handle, KernelObject::Kind kind)
{
    auto object = FindHandle(handle);
    if (!object || object->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(object);
}
// Removes the handle; the object dies with its last reference.
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

// The descriptor of a file handle, -1 for anything else. keep holds the object, so the
// descriptor stays open while the caller uses it even if the handle is closed meanwhile.
int FileDescriptorOf(HANDLE handle, std::shared_ptr<KernelObject>& keep);

}  // namespace win32
