// Main-thread dispatch: owners of work items and the process-wide dispatcher.
#include "MainThreadDispatch.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "win32/Window.h"

namespace {
// Runs work items on the UI thread by sending only a pair of numbers through the window's message
// queue. An owner stores the item in its pending map and then asks the dispatcher to post the ids;
// the message comes back through OnMessage, which finds the owner and has it take the item out and
// run it. Until a main window is set, asynchronous ids collect in the dispatcher, and FlushPending
// posts them once there is one. Owners and items draw their ids from this one counter, so the
// first owner may get 1 and its first item 2.
std::atomic<std::uint32_t> g_nextId{0};
}

// ---- Items ------------------------------------------------------------------------------------

int MainThreadTaskItem::Invoke()
{
    if (kind == 0 && callback) return callback->OnMainThread(code, wParam, lParam);
    // An empty std::function would throw when called, so it is tested first; an item without a
    // usable target gives 0.
    if (kind == 1 && function) return function(code, wParam, lParam);
    return 0;
}

// ---- Owner --------------------------------------------------------------------------------------

CMgrMainThreadTask::CMgrMainThreadTask() : m_ownerId(static_cast<std::int32_t>(CMainThreadDispatcher::NextId()))
{
    // Calling Instance here also makes the dispatcher if none exists yet, which fixes the current
    // thread as the main thread.
    CMainThreadDispatcher::Instance().RegisterOwner(this, true);
}

CMgrMainThreadTask::~CMgrMainThreadTask()
{
    // Unregistering comes first, so that a message still in the window's queue no longer finds
    // this owner.
    CMainThreadDispatcher::Instance().RegisterOwner(this, false);
    std::lock_guard<std::mutex> hold(m_lock);
    // The map walks ids upwards, and ids are handed out in growing order, so older items run
    // first.
    for (auto& [id, item] : m_pending) item->Invoke();
    m_pending.clear();
    m_cancelled.clear();
}

std::uint32_t CMgrMainThreadTask::Queue(std::unique_ptr<MainThreadTaskItem> item)
{
    // Both values are read before the item is moved into the map, because the pointer is empty
    // afterwards.
    std::uint32_t id = item->id;
    bool synchronous = item->synchronous;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pending.emplace(id, std::move(item));
    }
    // The item must be in the map by now, since a synchronous post can run it before Post returns.
    // The lock must be free too, because RunPending takes it.
    CMainThreadDispatcher::Instance().Post(m_ownerId, id, synchronous);
    return id;
}

std::uint32_t CMgrMainThreadTask::PostFunction(MainThreadFunction function, std::uint32_t code, std::uint64_t wParam,
                                               std::int64_t lParam)
{
    auto item = std::make_unique<MainThreadTaskItem>();
    item->owner = this;
    item->kind = 1;
    item->id = CMainThreadDispatcher::NextId();
    item->code = code;
    item->wParam = wParam;
    item->lParam = lParam;
    item->function = std::move(function);
    return Queue(std::move(item));
}

std::uint32_t CMgrMainThreadTask::PostCallback(std::shared_ptr<IMainThreadCallback> callback, std::uint32_t code,
                                               std::uint64_t wParam, std::int64_t lParam, bool synchronous)
{
    auto item = std::make_unique<MainThreadTaskItem>();
    item->owner = this;
    item->kind = 0;
    item->id = CMainThreadDispatcher::NextId();
    item->code = code;
    item->wParam = wParam;
    item->lParam = lParam;
    item->callback = std::move(callback);
    item->synchronous = synchronous;
    return Queue(std::move(item));
}

// The item is parked in the cancelled map rather than destroyed, so its callback or function lives
// until Remove, Clear or the destructor. The result is 0 whether or not the item was found.
int CMgrMainThreadTask::Cancel(std::uint32_t itemId)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_pending.find(itemId);
    if (it != m_pending.end()) {
        m_cancelled.emplace(itemId, std::move(it->second));
        m_pending.erase(it);
    }
    return 0;
}

// False as soon as the item starts to run, because RunPending takes it out of the map first.
bool CMgrMainThreadTask::IsPending(std::uint32_t itemId) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pending.count(itemId) != 0;
}

bool CMgrMainThreadTask::Remove(std::uint32_t itemId)
{
    std::unique_ptr<MainThreadTaskItem> a, b;  // destroyed after the lock is released
    std::lock_guard<std::mutex> hold(m_lock);
    if (auto it = m_pending.find(itemId); it != m_pending.end()) {
        a = std::move(it->second);
        m_pending.erase(it);
    }
    if (auto it = m_cancelled.find(itemId); it != m_cancelled.end()) {
        b = std::move(it->second);
        m_cancelled.erase(it);
    }
    return true;
}

std::size_t CMgrMainThreadTask::PendingCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pending.size();
}

bool CMgrMainThreadTask::Clear()
{
    // The items are dropped without running, and only after the lock is released, so destructors
    // of what they hold may call this owner.
    std::map<std::uint32_t, std::unique_ptr<MainThreadTaskItem>> pending, cancelled;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        pending.swap(m_pending);
        cancelled.swap(m_cancelled);
    }
    return true;
}

bool CMgrMainThreadTask::RunPending(std::uint32_t itemId)
{
    std::unique_ptr<MainThreadTaskItem> item;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_pending.find(itemId);
        if (it == m_pending.end()) return false;
        // Taking the item out under the lock means that it runs at most once, even if its id
        // arrives twice.
        item = std::move(it->second);
        m_pending.erase(it);
    }
    item->Invoke();  // no lock held while the item runs
    return true;
}

// ---- Dispatcher -----------------------------------------------------------------------------------

std::uint32_t CMainThreadDispatcher::NextId() { return ++g_nextId; }

CMainThreadDispatcher::CMainThreadDispatcher() : m_mainThreadId(GetCurrentThreadId()) {}

CMainThreadDispatcher& CMainThreadDispatcher::Instance()
{
    static CMainThreadDispatcher dispatcher;
    return dispatcher;
}

void CMainThreadDispatcher::SetMainWindow(HWND window)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_mainWindow = window;
}

HWND CMainThreadDispatcher::GetMainWindow() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_mainWindow;
}

void CMainThreadDispatcher::SetSyncWaitLimit(std::chrono::milliseconds limit)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_syncWaitLimit = limit;
}

void CMainThreadDispatcher::RegisterOwner(CMgrMainThreadTask* owner, bool add)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (add) m_owners[owner->OwnerId()] = owner;
    else m_owners.erase(owner->OwnerId());
}

// The lock no longer covers the returned pointer. Code that follows it does so on the UI thread,
// where owners are destroyed.
CMgrMainThreadTask* CMainThreadDispatcher::FindOwner(std::int32_t ownerId) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_owners.find(ownerId);
    return it == m_owners.end() ? nullptr : it->second;
}

// Only the id waits here; the item itself stays in its owner's pending map and can still be
// cancelled.
void CMainThreadDispatcher::QueuePending(std::int32_t ownerId, std::uint32_t itemId)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_waiting[ownerId].push_back(itemId);
}

void CMainThreadDispatcher::Post(std::int32_t ownerId, std::uint32_t itemId, bool synchronous)
{
    HWND window = GetMainWindow();
    auto wParam = static_cast<WPARAM>(static_cast<std::intptr_t>(ownerId));
    auto lParam = static_cast<LPARAM>(itemId);
    if (window) {
        // SendMessageW returns after the window has handled the message, PostMessageW at once. No
        // dispatcher lock is held, as OnMessage needs it.
        if (synchronous) SendMessageW(window, MainThreadTaskMessage, wParam, lParam);
        else PostMessageW(window, MainThreadTaskMessage, wParam, lParam);
        return;
    }
    if (!synchronous) {
        QueuePending(ownerId, itemId);
        return;
    }
    if (GetCurrentThreadId() == m_mainThreadId) {
        // The UI thread itself, before any window: run the item now.
        if (CMgrMainThreadTask* owner = FindOwner(ownerId)) owner->RunPending(itemId);
        return;
    }
    std::chrono::milliseconds limit;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        limit = m_syncWaitLimit;
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Checks every 100 ms, or sooner for a shorter limit: with 40 ms it sleeps once for 40 ms,
        // looks for a window and then gives up.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(100, limit.count())));
        if ((window = GetMainWindow())) {
            SendMessageW(window, MainThreadTaskMessage, wParam, lParam);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // No window within the limit: deliver it later instead of blocking for ever.
            QueuePending(ownerId, itemId);
            return;
        }
    }
}

void CMainThreadDispatcher::FlushPending()
{
    std::map<std::int32_t, std::vector<std::uint32_t>> waiting;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Without a window the waiting ids stay where they are for a later call.
        if (!m_mainWindow) return;
        waiting.swap(m_waiting);
    }
    for (auto& [ownerId, items] : waiting) {
        if (!FindOwner(ownerId)) continue;  // its items ran when it was destroyed
        // Threads may queue ids out of order, for example 7 before 5; sorting posts 5 first.
        std::sort(items.begin(), items.end());
        for (std::uint32_t itemId : items) Post(ownerId, itemId, false);
    }
}

void CMainThreadDispatcher::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != MainThreadTaskMessage || !window || window != GetMainWindow()) return;
    CMgrMainThreadTask* owner = FindOwner(static_cast<std::int32_t>(static_cast<std::intptr_t>(wParam)));
    if (!owner) return;
    owner->RunPending(static_cast<std::uint32_t>(lParam));
}
