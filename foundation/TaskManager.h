#pragma once
// Background work: ITask, the reference-counted unit of work, and CTaskManager, a pool of
// worker threads over a list of tasks keyed by wide text. Workers are created on demand,
// never more running at once than the maximum (surplus workers started in a burst end
// without running anything); tasks run in the order they were added; a worker that finds
// nothing to do ends, and the last one to stop running posts TaskManagerIdleMessage (and,
// when no worker is left alive, TaskManagerEmptyMessage) to the notify window.
//
// Locks: a task's mutex may be held while the pool's task-list lock is taken (cancel),
// never the other way round; no lock is held while Run, Stop or a suspend/resume runs.
//
// Pausing: a thread cannot be stopped safely at an arbitrary point on POSIX, so a pause
// is cooperative. PauseTask marks the task Paused and raises its worker thread's suspend
// count; the task stops when its Run next calls ITask::Checkpoint(), and goes on when it
// is resumed or cancelled. A task that never calls Checkpoint() is never held; when the
// Run of a paused task returns, its pause ends with it and the task leaves the list.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KeyedVector.h"
#include "StateUtil.h"
#include "win32/Types.h"

// A task's state bits; the state calls take them OR-ed together.
namespace TaskStateFlags {
enum : std::int32_t {
    Queued = 0x01,           // waits for a worker
    Running = 0x02,          // a worker took it; stays set after Run returns
    CancelRequested = 0x04,  // a cancel was asked for and not yet applied
    Cancelled = 0x08,        // Stop was called for the cancel
    PauseRequested = 0x10,
    Paused = 0x20,
    ResumeRequested = 0x40,
    Resumed = 0x80,
};
}  // namespace TaskStateFlags

// Posted to the notify window; wParam = the notify context's address (0 when none),
// lParam = the pool's address.
constexpr UINT TaskManagerIdleMessage = 1956;   // no worker of the pool is running any more
constexpr UINT TaskManagerEmptyMessage = 1957;  // no worker of the pool is alive any more

class ITask {
public:
    ITask();
    virtual ~ITask();
    ITask(const ITask&) = delete;
    ITask& operator=(const ITask&) = delete;

    // The work, on a worker thread. The result is ignored by the pool.
    virtual bool Run() = 0;
    // Asks a running Run to end soon; also called for a task cancelled before it ran.
    // May be called several times and from any thread.
    virtual bool Stop() = 0;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    std::mutex& Mutex() { return m_mutex; }

    std::int32_t GetState() const { return m_state.load(); }
    std::int32_t SetState(std::int32_t value) { return m_state.exchange(value); }
    void AddState(std::int32_t bits) { m_state.fetch_or(bits); }
    void RemoveState(std::int32_t bits) { m_state.fetch_and(~bits); }
    bool HasState(std::int32_t bits) const { return (m_state.load() & bits) == bits; }

    // Takes ownership of a thread handle (closing the one held before).
    void SetThreadHandle(HANDLE thread);
    HANDLE GetThreadHandle() const;
    bool SuspendOwnThread();
    bool ResumeOwnThread();
    bool CallStop() { return Stop(); }

    // Called by the pool's worker: keeps a handle of the calling thread, then runs Run.
    bool Execute();

    // A point where the task may be held while paused. Returns true when it waited.
    bool Checkpoint();

private:
    std::mutex m_mutex;
    std::atomic<std::int32_t> m_state{TaskStateFlags::Queued};
    mutable std::mutex m_handleLock;
    HANDLE m_thread = INVALID_HANDLE_VALUE;
};

// Worker counts of one pool. Every operation takes the counter's lock; the reporting ones
// return flag 1 when no worker runs any more and flag 2 when none is alive.
class ThreadCounter {
public:
    static constexpr std::int32_t NoneRunning = 1;
    static constexpr std::int32_t NoneAlive = 2;

    CStateUtil Enter();
    // Enter and the test !IsOverMax as one step; true when the worker may go on.
    bool EnterAndMayRun();
    CStateUtil Leave();
    CStateUtil OnPause();
    CStateUtil OnResume();
    void SetMaximum(std::int32_t maximum);
    std::int32_t GetMaximum() const;
    bool IsMax() const;
    bool IsOverMax() const;
    std::int32_t AliveCount() const;
    std::int32_t RunningCount() const;
    std::int32_t PausedCount() const;
    bool HasRunning() const;
    void IncrementRunning();
    void DecrementRunning();

private:
    CStateUtil Flags() const;

    mutable std::mutex m_lock;
    std::atomic<std::int32_t> m_alive{0};
    std::atomic<std::int32_t> m_running{0};
    std::int32_t m_maximum = 1;
};

class CTaskManager {
public:
    CTaskManager();
    explicit CTaskManager(std::int32_t maximum);  // <= 0 becomes 1
    ~CTaskManager();  // StopAll with join
    CTaskManager(const CTaskManager&) = delete;
    CTaskManager& operator=(const CTaskManager&) = delete;

    // Ignored when the id is listed already (the new task is neither run nor stopped).
    void AddTask(const std::wstring& id, std::shared_ptr<ITask> task);
    // False for an id that is not listed. A queued task leaves the list at once and gets
    // Stop without running; a running one gets Stop and leaves when its Run returns.
    bool CancelTask(const std::wstring& id);
    // Cancels every task (each gets Stop; queued ones leave the list without running);
    // with join, waits until every worker has ended. Must not be called from a task of
    // this pool.
    bool StopAll(bool join);
    bool IsBusy() const;
    bool HasTask(const std::wstring& id) const;
    void SetNotifyWindow(HWND window);
    void SetNotifyContext(std::shared_ptr<void> context);
    // False for an id that is not listed. A running task is held at its next checkpoint;
    // a queued one stays listed but is not taken until it is resumed.
    bool PauseTask(const std::wstring& id);
    // False for an id that is not listed. A held task goes on; a task paused while
    // queued is queued again and gets a worker when the pool has room.
    bool ResumeTask(const std::wstring& id);
    // PauseTask for every listed task; always true.
    bool PauseAll();
    // ResumeTask for every listed task; always true.
    bool ResumeAll();
    void StartWorkersForQueued();
    bool StartWorkersToMax();
    std::vector<std::wstring> GetTaskIds() const;  // ascending text order
    void RemoveTask(const std::wstring& id);
    std::size_t TaskCount() const;
    std::int64_t WaitingCount() const;
    std::int32_t GetTaskState(const std::wstring& id) const;  // -1 when not listed
    // Throws (KeyedVector's wide text) for an id that is not listed: test the id first.
    std::shared_ptr<ITask> GetTask(const std::wstring& id) const;
    std::shared_ptr<ITask> GetTaskAt(std::size_t index) const;
    std::shared_ptr<ITask> FindTaskWithState(std::int32_t mask) const;
    void RemoveFinished(const std::shared_ptr<ITask>& task);

    ThreadCounter& Counter() { return m_counter; }
    const ThreadCounter& Counter() const { return m_counter; }
    // Joins every worker started since the last join. Not from one of the pool's workers.
    void JoinWorkers();

private:
    struct Worker;
    void StartWorker();
    void WorkerLoop(std::shared_ptr<Worker> self);
    void RunTask(const std::shared_ptr<ITask>& task);
    bool RequestCancel(const std::shared_ptr<ITask>& task);
    void ApplyCancel(const std::shared_ptr<ITask>& task);
    bool RequestPause(const std::shared_ptr<ITask>& task);
    void ApplyPause(const std::shared_ptr<ITask>& task);
    bool RequestResume(const std::shared_ptr<ITask>& task);
    void ApplyResume(const std::shared_ptr<ITask>& task);
    std::shared_ptr<ITask> FindLocked(std::int32_t mask) const;
    std::shared_ptr<ITask> Lookup(const std::wstring& id) const;  // null when not listed
    void PostNotify(UINT message);

    std::mutex m_workersLock;
    std::vector<std::shared_ptr<Worker>> m_workers;
    ThreadCounter m_counter;
    mutable std::mutex m_tasksLock;
    KeyedVector<std::wstring, std::shared_ptr<ITask>> m_tasks;
    std::mutex m_notifyLock;
    HWND m_notifyWindow = nullptr;
    std::shared_ptr<void> m_notifyContext;
};
