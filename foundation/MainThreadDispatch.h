#pragma once
// Work handed from worker threads to the UI thread. An owner (CMgrMainThreadTask) creates
// work items; the process-wide CMainThreadDispatcher delivers each to the main window as
// MainThreadTaskMessage, and the window's message handling passes the message back to
// OnMessage, which runs the item on the UI thread.
//
// The message carries the owner's id (wParam) and the item's id (lParam), never an
// address: an item is looked up in its owner's pending map, so a message for an item that
// was cancelled, already run, or whose owner is gone does nothing and reads no freed memory.
//
// Items posted before the main window is known wait in the dispatcher until FlushPending
// (called on WM_INITDIALOG). An owner that is destroyed runs its still-pending items once,
// at once, on the destroying thread. Owners are destroyed on the UI thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "win32/Types.h"

constexpr UINT MainThreadTaskMessage = 31027;

class IMainThreadCallback {
public:
    virtual int OnMainThread(std::uint32_t code, std::uint64_t wParam, std::int64_t lParam) = 0;
    virtual ~IMainThreadCallback() = default;
};

using MainThreadFunction = std::function<int(std::uint32_t, std::uint64_t, std::int64_t)>;

class CMgrMainThreadTask;

struct MainThreadTaskItem {
    CMgrMainThreadTask* owner = nullptr;
    std::int32_t kind = 1;  // 0: callback object; 1: function
    std::uint32_t id = 0;
    std::uint32_t code = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::shared_ptr<IMainThreadCallback> callback;
    MainThreadFunction function;
    bool synchronous = false;

    int Invoke();
};

class CMgrMainThreadTask {
public:
    CMgrMainThreadTask();
    // Unregisters, then runs every pending item once in posting order on this thread and
    // drops the cancelled ones. An item run here must not call back into this owner.
    virtual ~CMgrMainThreadTask();
    CMgrMainThreadTask(const CMgrMainThreadTask&) = delete;
    CMgrMainThreadTask& operator=(const CMgrMainThreadTask&) = delete;

    std::uint32_t PostFunction(MainThreadFunction function, std::uint32_t code, std::uint64_t wParam,
                               std::int64_t lParam);
    // A synchronous item returns after the UI thread has run it; see
    // CMainThreadDispatcher::SetSyncWaitLimit for the case of no main window.
    std::uint32_t PostCallback(std::shared_ptr<IMainThreadCallback> callback, std::uint32_t code,
                               std::uint64_t wParam, std::int64_t lParam, bool synchronous);
    int Cancel(std::uint32_t itemId);
    bool IsPending(std::uint32_t itemId) const;
    bool Remove(std::uint32_t itemId);
    std::size_t PendingCount() const;
    bool Clear();

    std::int32_t OwnerId() const { return m_ownerId; }

    // Takes a pending item out and runs it; false when it is not pending. Used by the
    // dispatcher on the UI thread.
    bool RunPending(std::uint32_t itemId);

private:
    std::uint32_t Queue(std::unique_ptr<MainThreadTaskItem> item);

    const std::int32_t m_ownerId;
    mutable std::mutex m_lock;
    std::map<std::uint32_t, std::unique_ptr<MainThreadTaskItem>> m_pending;
    std::map<std::uint32_t, std::unique_ptr<MainThreadTaskItem>> m_cancelled;
};

class CMainThreadDispatcher {
public:
    // The dispatcher, made on the first call; that call's thread is the main thread.
    static CMainThreadDispatcher& Instance();

    void SetMainWindow(HWND window);
    HWND GetMainWindow() const;
    std::uint32_t MainThreadId() const { return m_mainThreadId; }
    void RegisterOwner(CMgrMainThreadTask* owner, bool add);
    CMgrMainThreadTask* FindOwner(std::int32_t ownerId) const;
    void QueuePending(std::int32_t ownerId, std::uint32_t itemId);
    void Post(std::int32_t ownerId, std::uint32_t itemId, bool synchronous);
    // Sends every item that waited for the main window, owner by owner in id order.
    void FlushPending();
    void OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // How long a synchronous post from a worker waits for a main window to appear (30 s by
    // default). After that the item is queued like an asynchronous one and the worker goes
    // on; it runs after the window appears, or when its owner is destroyed.
    void SetSyncWaitLimit(std::chrono::milliseconds limit);

    // A fresh process-wide id for an owner or an item (1, 2, 3...).
    static std::uint32_t NextId();

private:
    CMainThreadDispatcher();

    mutable std::mutex m_lock;
    std::uint32_t m_mainThreadId;
    HWND m_mainWindow = nullptr;
    std::map<std::int32_t, std::vector<std::uint32_t>> m_waiting;
    std::map<std::int32_t, CMgrMainThreadTask*> m_owners;
    std::chrono::milliseconds m_syncWaitLimit{30000};
};
