// The task base, the worker counts and the worker pool.
// Sections: ITask · ThreadCounter · lifetime and workers · running and cancelling ·
// pause and resume · the list.
#include "TaskManager.h"

#include <sstream>

#include "TextUtil.h"
#include "win32/Error.h"
#include "win32/Handle.h"
#include "win32/Thread.h"
#include "win32/Window.h"

// The pool is where the task state bits are read and written.
using namespace TaskStateFlags;

// ---- ITask ----------------------------------------------------------------------------------

ITask::ITask() = default;

ITask::~ITask() { SetThreadHandle(INVALID_HANDLE_VALUE); }

// Swaps the kept handle under the lock and closes the old one after releasing it. The test against
// thread keeps a handle that is set twice from being closed while it is still in use, and the
// destructor passes INVALID_HANDLE_VALUE to close the last one.
void ITask::SetThreadHandle(HANDLE thread)
{
    HANDLE old;
    {
        std::lock_guard<std::mutex> hold(m_handleLock);
        old = m_thread;
        m_thread = thread;
    }
    if (old != INVALID_HANDLE_VALUE && old != nullptr && old != thread) CloseHandle(old);
}

HANDLE ITask::GetThreadHandle() const
{
    std::lock_guard<std::mutex> hold(m_handleLock);
    return m_thread;
}

// Called from other threads, by ApplyPause, on the thread that Execute recorded. Holding the
// handle lock across the call stops SetThreadHandle from closing the handle meanwhile. False
// before Execute has stored a handle, or when the call reports -1.
bool ITask::SuspendOwnThread()
{
    std::lock_guard<std::mutex> hold(m_handleLock);
    if (m_thread == INVALID_HANDLE_VALUE) return false;
    return SuspendThread(m_thread) != static_cast<DWORD>(-1);
}

bool ITask::ResumeOwnThread()
{
    std::lock_guard<std::mutex> hold(m_handleLock);
    if (m_thread == INVALID_HANDLE_VALUE) return false;
    return ResumeThread(m_thread) != static_cast<DWORD>(-1);
}

bool ITask::Execute()
{
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it, so it is
    // duplicated into a real one that a pausing thread can use. If that fails, Run still goes
    // ahead.
    HANDLE self = INVALID_HANDLE_VALUE;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                        DUPLICATE_SAME_ACCESS))
        SetThreadHandle(self);
    return Run();
}

bool ITask::Checkpoint() { return ThreadCheckpoint(); }

// ---- ThreadCounter ---------------------------------------------------------------------------

CStateUtil ThreadCounter::Flags() const
{
    // Takes no lock: the callers already hold m_lock, which is not recursive.
    CStateUtil flags;
    if (m_running.load() <= 0) flags.AddState(NoneRunning);
    if (m_alive.load() <= 0) flags.AddState(NoneAlive);
    return flags;
}

CStateUtil ThreadCounter::Enter()
{
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_alive;
    ++m_running;
    return CStateUtil();
}

// The worker counts itself first, hence <= and not <. With a maximum of 1 and two workers starting
// together, the first sees 1 <= 1 and goes on, the second sees 2 <= 1 and must leave. If counting
// and testing were separate steps, both could see 2 and nobody would run.
bool ThreadCounter::EnterAndMayRun()
{
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_alive;
    ++m_running;
    return m_running.load() <= m_maximum;
}

// The last worker leaving turns 1 alive and 1 running into 0 and 0, so both flags are set. If
// another worker is held in a pause, 2 alive and 1 running become 1 and 0, and only NoneRunning is
// set.
CStateUtil ThreadCounter::Leave()
{
    std::lock_guard<std::mutex> hold(m_lock);
    --m_alive;
    --m_running;
    return Flags();
}

// Lowers only the running count, so a held worker stays alive but frees its place for another.
// PausedCount is the difference of the two.
CStateUtil ThreadCounter::OnPause()
{
    std::lock_guard<std::mutex> hold(m_lock);
    --m_running;
    return Flags();
}

// Does not test the maximum, so a resume can push the running count above it. WorkerLoop corrects
// that through IsOverMax before it takes another task.
CStateUtil ThreadCounter::OnResume()
{
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_running;
    return Flags();
}

void ThreadCounter::SetMaximum(std::int32_t maximum)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_maximum = maximum;
}

std::int32_t ThreadCounter::GetMaximum() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_maximum;
}

// Asked before adding a worker, whereas IsOverMax is asked by a worker that is already counted.
// With 2 running and a maximum of 2, this is true and IsOverMax is false.
bool ThreadCounter::IsMax() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_running.load() >= m_maximum;
}

bool ThreadCounter::IsOverMax() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_running.load() > m_maximum;
}

std::int32_t ThreadCounter::AliveCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_alive.load();
}

std::int32_t ThreadCounter::RunningCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_running.load();
}

std::int32_t ThreadCounter::PausedCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_alive.load() - m_running.load();
}

bool ThreadCounter::HasRunning() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_running.load() > 0;
}

void ThreadCounter::IncrementRunning()
{
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_running;
}

void ThreadCounter::DecrementRunning()
{
    std::lock_guard<std::mutex> hold(m_lock);
    --m_running;
}

// ---- CTaskManager: lifetime and workers -----------------------------------------------------

struct CTaskManager::Worker {
    std::thread thread;
    // Set as the last act of WorkerLoop, so joining a worker that has it set waits only for the
    // thread to wind up.
    std::atomic<bool> done{false};
};

CTaskManager::CTaskManager() = default;

// A maximum of 0 would make IsMax true in an empty pool, and AddTask would then start no worker.
CTaskManager::CTaskManager(std::int32_t maximum) { m_counter.SetMaximum(maximum <= 0 ? 1 : maximum); }

CTaskManager::~CTaskManager()
{
    // The workers use this object, so they must have ended before its members are destroyed.
    StopAll(true);
    std::lock_guard<std::mutex> hold(m_tasksLock);
    m_tasks.Clear();
}

void CTaskManager::StartWorker()
{
    std::lock_guard<std::mutex> hold(m_workersLock);
    // Workers that have ended are joined here, so that a long-running pool does not keep
    // the resources of every thread it ever started until the next join.
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if ((*it)->done.load() && (*it)->thread.joinable() && (*it)->thread.get_id() != std::this_thread::get_id()) {
            (*it)->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    auto worker = std::make_shared<Worker>();
    // The thread holds its own reference to the Worker, so the record outlives its removal from
    // m_workers. The loop may begin before the thread field is assigned and therefore touches only
    // done.
    worker->thread = std::thread(&CTaskManager::WorkerLoop, this, worker);
    m_workers.push_back(std::move(worker));
}

void CTaskManager::WorkerLoop(std::shared_ptr<Worker> self)
{
    CStateUtil flags;
    bool first = true;
    for (;;) {
        std::shared_ptr<ITask> task;
        bool resume = false;
        {
            // Finding nothing and leaving happen under the tasks lock, as do AddTask's
            // append and its IsMax test, so a task added meanwhile is never left behind.
            std::lock_guard<std::mutex> hold(m_tasksLock);
            // The first round counts this worker in; later rounds only test whether it has become
            // surplus. With a maximum of 1, a paused worker's place goes to a second one; when the
            // first is resumed, 2 are running, and whichever finishes its task first sees 2 > 1
            // and leaves.
            bool mayRun = first ? m_counter.EnterAndMayRun() : !m_counter.IsOverMax();
            first = false;
            if (mayRun) {
                // Pending resumes come before queued tasks. ApplyResume clears the request, so the
                // next round finds the following one.
                task = FindLocked(ResumeRequested);
                if (task) resume = true;
                else task = FindLocked(Queued);
            }
            if (!task) {
                flags = m_counter.Leave();
                break;
            }
        }
        if (resume) ApplyResume(task);
        else RunTask(task);
    }
    // The flags were fixed inside Leave, and posting happens after the tasks lock is released. A
    // worker started since then may already be running when the window handles the message.
    if (flags.HasState(ThreadCounter::NoneRunning)) PostNotify(TaskManagerIdleMessage);
    if (flags.HasState(ThreadCounter::NoneAlive)) PostNotify(TaskManagerEmptyMessage);
    self->done.store(true);
}

void CTaskManager::JoinWorkers()
{
    for (;;) {
        std::shared_ptr<Worker> worker;
        {
            // One worker is taken out at a time and joined without the lock, because a task still
            // running may add a task and so need this lock in StartWorker. Looping until the list
            // is empty also catches workers started meanwhile.
            std::lock_guard<std::mutex> hold(m_workersLock);
            if (m_workers.empty()) return;
            worker = m_workers.front();
            m_workers.erase(m_workers.begin());
        }
        std::wostringstream text;
        text << L"线程取消： id " << WideToInt64(Utf8ToWide([&] {
                    std::ostringstream id;
                    id << worker->thread.get_id();
                    return id.str();
                }())) << L"\n";
        OutputDebugStringW(text.str().c_str());
        if (worker->thread.get_id() == std::this_thread::get_id()) worker->thread.detach();  // never join oneself
        else if (worker->thread.joinable()) worker->thread.join();
    }
}

void CTaskManager::PostNotify(UINT message)
{
    HWND window;
    std::shared_ptr<void> context;
    {
        // Window and context are copied together, so a message never pairs an old window with a
        // new context. The message carries plain addresses and keeps neither the context nor the
        // pool alive.
        std::lock_guard<std::mutex> hold(m_notifyLock);
        window = m_notifyWindow;
        context = m_notifyContext;
    }
    if (window && IsWindow(window))
        PostMessageW(window, message, reinterpret_cast<WPARAM>(context.get()), reinterpret_cast<LPARAM>(this));
}

// ---- CTaskManager: running and cancelling ------------------------------------------------------

void CTaskManager::RunTask(const std::shared_ptr<ITask>& task)
{
    bool taken = false;
    {
        // FindLocked only looks, so two workers can arrive with the same task, and a cancel or
        // pause can clear Queued in between. Testing and changing the bit under the task's mutex
        // lets just one of them win.
        std::lock_guard<std::mutex> hold(task->Mutex());
        if (task->HasState(Queued)) {
            task->RemoveState(Queued);
            task->AddState(Running);
            taken = true;
        }
    }
    if (!taken) return;
    task->Execute();
    // A pause is cooperative, so a paused task's Run can still return (it never reached a
    // checkpoint, or the pause came before its thread was known). Its pause then ends with
    // it: otherwise the task would stay listed for ever, its worker would count as paused
    // while it runs the next task, and that task would be held at its first checkpoint by
    // the suspend count left on this thread.
    bool unpause = false;
    {
        std::lock_guard<std::mutex> hold(task->Mutex());
        task->RemoveState(PauseRequested | ResumeRequested);
        if (task->HasState(Paused)) {
            task->RemoveState(Paused);
            task->AddState(Resumed);
            unpause = true;
        }
    }
    if (unpause) {
        m_counter.OnResume();
        task->ResumeOwnThread();
    }
    RemoveFinished(task);
}

bool CTaskManager::RequestCancel(const std::shared_ptr<ITask>& task)
{
    // A running task stays listed until its Run returns. For any other, clearing Queued stops a
    // worker that has already found it from running it. CancelRequested is set either way, so that
    // ApplyCancel calls Stop.
    std::lock_guard<std::mutex> hold(task->Mutex());
    if (task->HasState(Running)) {
        task->AddState(CancelRequested);
        return true;
    }
    task->RemoveState(Queued);
    task->AddState(CancelRequested);
    RemoveFinished(task);  // the task's mutex, then the tasks lock
    return false;
}

void CTaskManager::ApplyCancel(const std::shared_ptr<ITask>& task)
{
    bool resume = false, applied = false;
    {
        // Clearing the request under the mutex means one request leads to one Stop even when two
        // threads apply it. A paused task is also released, since a thread held at a checkpoint
        // could not react to Stop and a joining StopAll would wait for ever.
        std::lock_guard<std::mutex> hold(task->Mutex());
        if (task->HasState(CancelRequested)) {
            if (task->HasState(Paused)) {
                task->RemoveState(Paused);
                task->AddState(Resumed);
                resume = true;
            }
            task->RemoveState(CancelRequested);
            task->AddState(Cancelled);
            applied = true;
        }
    }
    if (resume) {
        m_counter.OnResume();
        task->ResumeOwnThread();
    }
    if (applied) task->Stop();
}

void CTaskManager::AddTask(const std::wstring& id, std::shared_ptr<ITask> task)
{
    if (!task) return;
    bool start;
    {
        std::lock_guard<std::mutex> hold(m_tasksLock);
        if (m_tasks.Contains(id)) return;
        m_tasks.Add(id, std::move(task));
        // A new task starts out Queued, so when the pool is full it needs nothing more: a running
        // worker finds it on a later round.
        start = !m_counter.IsMax();
    }
    if (start) StartWorker();
}

bool CTaskManager::CancelTask(const std::wstring& id)
{
    std::shared_ptr<ITask> task = Lookup(id);
    if (!task) return false;
    RequestCancel(task);
    ApplyCancel(task);
    return true;
}

bool CTaskManager::StopAll(bool join)
{
    // Walking the live list by index can skip a queued task when a running one leaves the
    // list between two steps, and that task would then be run after the stop. So each
    // round cancels every not yet cancelled task of a copy of the list, until a round
    // finds none left.
    for (;;) {
        std::vector<std::shared_ptr<ITask>> tasks;
        {
            // The lock is released before cancelling because RequestCancel takes the task's mutex
            // and then this lock. Running tasks stay listed after their cancel but carry
            // Cancelled, which lets the rounds come to an end.
            std::lock_guard<std::mutex> hold(m_tasksLock);
            for (std::size_t i = 0; i < m_tasks.size(); ++i)
                if (!m_tasks[i]->HasState(Cancelled)) tasks.push_back(m_tasks[i]);
        }
        if (tasks.empty()) break;
        for (const auto& task : tasks) {
            RequestCancel(task);
            ApplyCancel(task);
        }
    }
    if (join) JoinWorkers();
    return true;
}

// ---- CTaskManager: pause and resume -------------------------------------------------------------

bool CTaskManager::RequestPause(const std::shared_ptr<ITask>& task)
{
    std::lock_guard<std::mutex> hold(task->Mutex());
    // Taking Queued away parks a waiting task where FindLocked(Queued) passes over it. There is no
    // thread to hold, hence false.
    if (!task->HasState(Running)) {
        task->RemoveState(Queued);
        return false;
    }
    // The task is still paused and its resume has not been applied, so withdrawing the request is
    // enough to keep it held.
    if (task->HasState(ResumeRequested)) {
        task->RemoveState(ResumeRequested);
        return false;
    }
    std::int32_t s = task->GetState();
    if (!(s & (CancelRequested | Cancelled | Paused))) {
        task->AddState(PauseRequested);
        return true;
    }
    return false;
}

void CTaskManager::ApplyPause(const std::shared_ptr<ITask>& task)
{
    bool applied = false;
    {
        // A resume or cancel may come between RequestPause and this step. If the resume has
        // withdrawn PauseRequested, neither the count nor the thread is touched.
        std::lock_guard<std::mutex> hold(task->Mutex());
        if (task->HasState(PauseRequested)) {
            task->RemoveState(PauseRequested);
            task->AddState(Paused);
            applied = true;
        }
    }
    if (!applied) return;
    m_counter.OnPause();
    task->SuspendOwnThread();
}

bool CTaskManager::RequestResume(const std::shared_ptr<ITask>& task)
{
    {
        std::lock_guard<std::mutex> hold(task->Mutex());
        if (!task->HasState(CancelRequested)) {
            if (!task->HasState(Running)) task->AddState(Queued);
            else if (task->HasState(PauseRequested)) task->RemoveState(PauseRequested);
            else if (task->HasState(Paused)) task->AddState(ResumeRequested);
        }
    }
    // True lets the caller apply the resume at once; otherwise ResumeRequested waits for a worker.
    // With a maximum of 1, A paused and B running, B's worker later resumes A, making 2 running,
    // then sees 2 > 1 and leaves.
    return !m_counter.IsMax();
}

void CTaskManager::ApplyResume(const std::shared_ptr<ITask>& task)
{
    bool applied = false;
    {
        std::lock_guard<std::mutex> hold(task->Mutex());
        if (task->HasState(ResumeRequested)) {
            task->RemoveState(ResumeRequested | Paused);
            task->AddState(Resumed);
            applied = true;
        }
    }
    if (!applied) return;
    m_counter.OnResume();
    task->ResumeOwnThread();
}

bool CTaskManager::PauseTask(const std::wstring& id)
{
    std::shared_ptr<ITask> task = Lookup(id);
    if (!task) return false;
    if (RequestPause(task)) {
        ApplyPause(task);
        // The pause freed a place. With three tasks and a maximum of 1, pausing the first leaves 0
        // running and 3 - 1 = 2 waiting, so a worker starts. Parked tasks count as waiting too; a
        // worker that finds nothing simply ends.
        if (!m_counter.IsMax() && WaitingCount() != 0) StartWorker();
    }
    return true;
}

bool CTaskManager::ResumeTask(const std::wstring& id)
{
    std::shared_ptr<ITask> task = Lookup(id);
    if (!task) return false;
    if (RequestResume(task)) {
        ApplyResume(task);
        // A task paused while it waited is queued again; in an idle pool no worker would
        // come for it otherwise.
        if (task->HasState(Queued)) StartWorker();
    }
    return true;
}

bool CTaskManager::PauseAll()
{
    for (std::size_t i = 0;; ++i) {
        std::shared_ptr<ITask> task = GetTaskAt(i);
        if (!task) break;
        // Running tasks are held at their next checkpoint, as PauseTask holds them.
        if (RequestPause(task)) ApplyPause(task);
    }
    // With two workers held and nothing queued, this extra one raises the running count to 1,
    // finds no task and drops it to 0 again, which posts the idle message. Pausing alone posts
    // nothing.
    StartWorker();
    return true;
}

bool CTaskManager::ResumeAll()
{
    for (std::size_t i = 0;; ++i) {
        std::shared_ptr<ITask> task = GetTaskAt(i);
        if (!task) break;
        // The resume is only requested here; the started workers, or those already running, apply
        // it in WorkerLoop.
        if (RequestResume(task)) StartWorker();
    }
    return true;
}

void CTaskManager::StartWorkersForQueued()
{
    // Each started worker counts only once it runs, so this starts at most as many as
    // there are free places now.
    std::int32_t room = m_counter.GetMaximum() - m_counter.RunningCount();
    for (std::int32_t i = 0; i < room && !m_counter.IsMax() && FindTaskWithState(Queued); ++i) StartWorker();
}

bool CTaskManager::StartWorkersToMax()
{
    std::int32_t room = m_counter.GetMaximum() - m_counter.RunningCount();
    // Starts workers whether or not tasks are waiting; those that find none end by themselves. The
    // result is always false.
    for (std::int32_t i = 0; i < room && !m_counter.IsMax(); ++i) StartWorker();
    return false;
}

// ---- CTaskManager: the list -------------------------------------------------------------------------

bool CTaskManager::IsBusy() const { return m_counter.RunningCount() > 0 || m_counter.PausedCount() > 0; }

bool CTaskManager::HasTask(const std::wstring& id) const
{
    std::lock_guard<std::mutex> hold(m_tasksLock);
    return m_tasks.Contains(id);
}

void CTaskManager::SetNotifyWindow(HWND window)
{
    std::lock_guard<std::mutex> hold(m_notifyLock);
    m_notifyWindow = window;
}

void CTaskManager::SetNotifyContext(std::shared_ptr<void> context)
{
    std::lock_guard<std::mutex> hold(m_notifyLock);
    // The previous context moves into the parameter, so it is released after the lock is.
    m_notifyContext.swap(context);
}

std::vector<std::wstring> CTaskManager::GetTaskIds() const
{
    std::lock_guard<std::mutex> hold(m_tasksLock);
    return m_tasks.Keys();
}

void CTaskManager::RemoveTask(const std::wstring& id)
{
    std::lock_guard<std::mutex> hold(m_tasksLock);
    // Only unlists the task: it gets no Stop, and one that is already running goes on, held by its
    // worker's reference.
    m_tasks.Erase(id);
}

std::size_t CTaskManager::TaskCount() const
{
    std::lock_guard<std::mutex> hold(m_tasksLock);
    return m_tasks.size();
}

std::int64_t CTaskManager::WaitingCount() const
{
    // Counts running tasks as well, not just queued ones. A held task that was unlisted still
    // counts as paused, which can give 0 - 1 = -1, so the result is signed.
    return static_cast<std::int64_t>(TaskCount()) - m_counter.PausedCount();
}

std::int32_t CTaskManager::GetTaskState(const std::wstring& id) const
{
    std::shared_ptr<ITask> task = Lookup(id);
    return task ? task->GetState() : -1;
}

std::shared_ptr<ITask> CTaskManager::GetTask(const std::wstring& id) const
{
    std::lock_guard<std::mutex> hold(m_tasksLock);
    return m_tasks.Get(id);
}

std::shared_ptr<ITask> CTaskManager::Lookup(const std::wstring& id) const
{
    std::lock_guard<std::mutex> hold(m_tasksLock);
    // Test and fetch share one lock, so the id cannot vanish between them and make Get throw.
    return m_tasks.Contains(id) ? m_tasks.Get(id) : nullptr;
}

std::shared_ptr<ITask> CTaskManager::GetTaskAt(std::size_t index) const
{
    std::lock_guard<std::mutex> hold(m_tasksLock);
    return index < m_tasks.size() ? m_tasks[index] : nullptr;
}

std::shared_ptr<ITask> CTaskManager::FindLocked(std::int32_t mask) const
{
    // The caller must hold m_tasksLock. The first task in list order with all bits of mask is
    // returned. States are read without the tasks' mutexes, which keeps the lock order, so the
    // result is a candidate to be checked again under its mutex.
    for (std::size_t i = 0; i < m_tasks.size(); ++i)
        if (m_tasks[i]->HasState(mask)) return m_tasks[i];
    return nullptr;
}

std::shared_ptr<ITask> CTaskManager::FindTaskWithState(std::int32_t mask) const
{
    std::lock_guard<std::mutex> hold(m_tasksLock);
    return FindLocked(mask);
}

void CTaskManager::RemoveFinished(const std::shared_ptr<ITask>& task)
{
    std::lock_guard<std::mutex> hold(m_tasksLock);
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        // Matches the task object, not an id, so a different task added under the same id is left
        // alone. Finding nothing is normal after RemoveTask.
        if (m_tasks[i] == task) {
            m_tasks.EraseAt(i);
            return;
        }
    }
}
