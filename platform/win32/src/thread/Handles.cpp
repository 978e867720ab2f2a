// The kernel-object handle table, thread records and the cooperative suspend gate.
#include <atomic>
#include <unordered_map>

#include "error/Win32Private.h"
#include "win32/Handle.h"
#include "win32/Thread.h"
#include "win32/Window.h"

namespace win32 {
namespace {

// Keeps the table that turns HANDLE values into shared kernel objects, and the per-thread records
// behind thread waits, ids and suspension. A handle is only a key: lookups copy the shared
// pointer, so an object outlives its handle while someone still uses it. Suspending is
// cooperative: SuspendThread raises a count, and the target stops only when it next calls
// ThreadCheckpoint, until ResumeThread has brought the count back to zero. The current process and
// thread are fixed values without a table entry.
constexpr std::uintptr_t kPseudoProcess = static_cast<std::uintptr_t>(-1);
// Means whichever thread uses it, so it must be duplicated before another thread can use it to
// name this one.
constexpr std::uintptr_t kPseudoThread = static_cast<std::uintptr_t>(-2);

struct HandleTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Handle values are never reused, so a stale handle never names a newer object.
    std::uintptr_t next = 0x10000;
};

HandleTable& Table()
{
    static HandleTable* table = new HandleTable;  // lives until exit; threads may outlive statics
    return *table;
}

// Marks the thread's record ended when the thread exits.
struct ThreadRecordHolder {
    std::shared_ptr<ThreadRecord> record;
    ~ThreadRecordHolder()
    {
        // A thread that never asked for its record has nothing to mark.
        if (!record) return;
        std::lock_guard<std::mutex> hold(record->lock);
        // Changed under the lock, so a waiter cannot miss it between testing the flag and going to
        // sleep.
        record->ended = true;
        record->changed.notify_all();
    }
};

thread_local ThreadRecordHolder t_record;

}  // namespace

std::shared_ptr<ThreadRecord> CurrentThreadRecord()
{
    // Made on first use. Only the thread itself reaches its t_record, so this needs no lock.
    if (!t_record.record) {
        auto record = std::make_shared<ThreadRecord>();
        record->threadId = GetCurrentThreadId();
        t_record.record = record;
    }
    return t_record.record;
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object)
{
    HandleTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    std::uintptr_t value = table.next;
    // Values go up in steps of four: 0x10000, 0x10004 and so on.
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle)
{
    HandleTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    // The pointer is copied under the lock, so a CloseHandle on another thread cannot destroy the
    // object in the caller's hands.
    return it == table.objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle)
{
    HandleTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.objects.end()) return nullptr;
    // Moved out before the erase, which would otherwise drop the table's reference under the lock.
    auto object = std::move(it->second);
    table.objects.erase(it);
    return object;
}

}  // namespace win32

using namespace win32;

BOOL CloseHandle(HANDLE handle)
{
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    // Nothing was allocated for these two, so closing them succeeds and does nothing.
    if (value == kPseudoProcess || value == kPseudoThread) return TRUE;
    // The object is destroyed outside the table's lock (a file closes, a lock drops).
    auto object = RemoveHandle(handle);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(kPseudoProcess); }
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(kPseudoThread); }

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD access,
                     BOOL inherit, DWORD options)
{
    if (!target || sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess())
        return Fail(ERROR_INVALID_PARAMETER);
    *target = nullptr;
    std::shared_ptr<KernelObject> object;
    if (reinterpret_cast<std::uintptr_t>(source) == kPseudoThread) {
        // A new object over the same record: each handle can be closed by itself, and all of them
        // see the same suspend count and end.
        object = std::make_shared<ThreadObject>(CurrentThreadRecord());
    } else {
        auto existing = FindHandle(source);
        if (!existing) return Fail(ERROR_INVALID_HANDLE);
        // Only thread handles can be duplicated; a mutex handle ends here.
        if (existing->kind != KernelObject::Kind::Thread) return Fail(ERROR_NOT_SUPPORTED);
        object = std::make_shared<ThreadObject>(std::static_pointer_cast<ThreadObject>(existing)->record);
    }
    *target = AddHandle(std::move(object));
    // Done only after the copy exists, so a failed call leaves the source open.
    if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
    return TRUE;
}

namespace {
std::shared_ptr<ThreadRecord> RecordOf(HANDLE thread)
{
    if (reinterpret_cast<std::uintptr_t>(thread) == kPseudoThread) return CurrentThreadRecord();
    auto object = FindHandleAs<ThreadObject>(thread, KernelObject::Kind::Thread);
    return object ? object->record : nullptr;
}
}  // namespace

DWORD SuspendThread(HANDLE thread)
{
    auto record = RecordOf(thread);
    if (!record) { SetLastError(ERROR_INVALID_HANDLE); return static_cast<DWORD>(-1); }
    std::lock_guard<std::mutex> hold(record->lock);
    // Returns the count before the raise, 0 for a thread not yet suspended. It does not wait for
    // the target to stop; IsThreadHeldAtCheckpoint tells when it has.
    return static_cast<DWORD>(record->suspendCount++);
}

DWORD ResumeThread(HANDLE thread)
{
    auto record = RecordOf(thread);
    if (!record) { SetLastError(ERROR_INVALID_HANDLE); return static_cast<DWORD>(-1); }
    std::lock_guard<std::mutex> hold(record->lock);
    int previous = record->suspendCount;
    // The count does not go below zero. After two suspends the calls return 2 and then 1, and only
    // the second wakes the thread.
    if (record->suspendCount > 0 && --record->suspendCount == 0) record->changed.notify_all();
    return static_cast<DWORD>(previous);
}

bool ThreadCheckpoint()
{
    auto record = CurrentThreadRecord();
    std::unique_lock<std::mutex> hold(record->lock);
    if (record->suspendCount <= 0) return false;
    record->held = true;
    // The wait gives up the lock, without which ResumeThread could not lower the count. A new
    // suspend before the thread wakes keeps it here.
    record->changed.wait(hold, [&] { return record->suspendCount <= 0; });
    record->held = false;
    return true;
}

bool IsThreadHeldAtCheckpoint(HANDLE thread)
{
    auto record = RecordOf(thread);
    if (!record) return false;
    std::lock_guard<std::mutex> hold(record->lock);
    return record->held;
}

DWORD GetThreadId(HANDLE thread)
{
    auto record = RecordOf(thread);
    return record ? record->threadId : 0;
}
