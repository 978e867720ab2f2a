// The worker pool: limits, order, cancel, stop-all, notices, pause, and a stress run
// meant for ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <condition_variable>
#include <random>
#include <fcntl.h>
#include <unistd.h>
#include <fstream>
#include <set>
#include <sstream>

#include "TempDir.h"

#include "PumpWindow.h"
#include "TaskManager.h"
#include "win32/Thread.h"

using namespace TaskStateFlags;

namespace {

// Marks a task that waits until the test releases (or stops) it.
struct Gate {};

struct Journal {
    std::mutex lock;
    std::vector<int> started;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> finished{0};
    std::atomic<int> stops{0};
};

// Runs until released or stopped (when gated); records when it starts and how many run.
class GatedTask : public ITask {
public:
    GatedTask(int n, Journal& j, Gate* gate) : m_n(n), m_journal(j), m_gate(gate) {}
    bool Run() override
    {
        {
            std::lock_guard<std::mutex> hold(m_journal.lock);
            m_journal.started.push_back(m_n);
        }
        int now = ++m_journal.running;
        int seen = m_journal.maxRunning.load();
        while (now > seen && !m_journal.maxRunning.compare_exchange_weak(seen, now)) {}
        ranOnThread = std::this_thread::get_id();
        runCalls++;
        if (m_gate) {
            // Waits until released or stopped.
            std::unique_lock<std::mutex> hold(m_lock);
            m_changed.wait(hold, [&] { return m_stopped || m_released; });
        }
        --m_journal.running;
        ++m_journal.finished;
        return true;
    }
    bool Stop() override
    {
        stopCalls++;
        stopThread = std::this_thread::get_id();
        ++m_journal.stops;
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopped = true;
        m_changed.notify_all();
        return true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

    std::atomic<int> runCalls{0};
    std::atomic<int> stopCalls{0};
    std::thread::id ranOnThread;
    std::thread::id stopThread;

private:
    int m_n;
    Journal& m_journal;
    Gate* m_gate;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stopped = false;
    bool m_released = false;
};

bool WaitFor(const std::function<bool()>& done)
{
    return PumpWindow::PumpUntil(done, std::chrono::seconds(20));
}

}  // namespace

TEST(TaskManager, LimitOrderAndNotices)
{
    PumpWindow window;
    Journal journal;
    Gate gate;
    std::vector<std::shared_ptr<GatedTask>> tasks;
    {
        CTaskManager pool;
        pool.Counter().SetMaximum(2);
        pool.SetNotifyWindow(window.hwnd());
        for (int i = 0; i < 5; ++i) {
            tasks.push_back(std::make_shared<GatedTask>(i, journal, &gate));
            pool.AddTask(L"task" + std::to_wstring(i), tasks.back());
        }
        ASSERT_TRUE(WaitFor([&] { return journal.running.load() == 2; }));
        EXPECT_TRUE(pool.IsBusy());
        auto startedCount = [&] {
            std::lock_guard<std::mutex> hold(journal.lock);
            return journal.started.size();
        };
        // Released one at a time, so exactly one worker is free each time: the next task in
        // the order of adding must be the one that starts.
        for (int i = 0; i < 3; ++i) {
            tasks[i]->Release();
            ASSERT_TRUE(WaitFor([&] { return startedCount() == std::size_t(3 + i); }));
            std::lock_guard<std::mutex> hold(journal.lock);
            EXPECT_EQ(journal.started.back(), 2 + i);
        }
        for (auto& t : tasks) t->Release();
        ASSERT_TRUE(WaitFor([&] { return window.Count(TaskManagerEmptyMessage) >= 1 && !pool.IsBusy(); }));
        EXPECT_EQ(journal.finished.load(), 5);
        EXPECT_LE(journal.maxRunning.load(), 2);
        EXPECT_EQ(pool.TaskCount(), 0u);
        PumpWindow::PumpFor(std::chrono::milliseconds(50));
        auto messages = window.Messages();
        // Normally one pair; a surplus worker started in the burst that got going late adds
        // a pair of its own.
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages.front().message, TaskManagerIdleMessage);
        EXPECT_EQ(messages.back().message, TaskManagerEmptyMessage);
        EXPECT_EQ(window.Count(TaskManagerIdleMessage), window.Count(TaskManagerEmptyMessage));
        for (const auto& m : messages) {
            EXPECT_EQ(m.wParam, 0u);
            EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(&pool));
        }
    }
    for (auto& t : tasks) EXPECT_EQ(t->stopCalls.load(), 0);
}

TEST(TaskManager, NotifyContextTravelsAsWParam)
{
    PumpWindow window;
    Journal journal;
    CTaskManager pool(0);  // a maximum of 0 or less is 1
    EXPECT_EQ(pool.Counter().GetMaximum(), 1);
    auto context = std::make_shared<int>(5);
    pool.SetNotifyContext(context);
    pool.SetNotifyWindow(window.hwnd());
    auto t = std::make_shared<GatedTask>(0, journal, nullptr);
    pool.AddTask(L"only", t);
    ASSERT_TRUE(WaitFor([&] { return window.Count(TaskManagerEmptyMessage) >= 1; }));
    auto messages = window.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].wParam, reinterpret_cast<WPARAM>(context.get()));
}

TEST(TaskManager, DuplicateIdIsIgnored)
{
    Journal journal;
    Gate gate;
    CTaskManager pool;
    auto first = std::make_shared<GatedTask>(1, journal, &gate);
    auto second = std::make_shared<GatedTask>(2, journal, nullptr);
    pool.AddTask(L"same", first);
    pool.AddTask(L"same", second);
    EXPECT_EQ(pool.TaskCount(), 1u);
    first->Release();
    ASSERT_TRUE(WaitFor([&] { return !pool.IsBusy() && pool.TaskCount() == 0; }));
    EXPECT_EQ(first->runCalls.load(), 1);
    EXPECT_EQ(second->runCalls.load(), 0);
    EXPECT_EQ(second->stopCalls.load(), 0);
}

TEST(TaskManager, CancelQueuedAndRunning)
{
    Journal journal;
    Gate gate;
    CTaskManager pool;  // one worker
    auto running = std::make_shared<GatedTask>(1, journal, &gate);
    auto queued = std::make_shared<GatedTask>(2, journal, &gate);
    pool.AddTask(L"r", running);
    pool.AddTask(L"q", queued);
    ASSERT_TRUE(WaitFor([&] { return running->runCalls.load() == 1; }));
    EXPECT_EQ(pool.GetTaskState(L"q"), Queued);
    EXPECT_EQ(pool.GetTaskState(L"nope"), -1);
    EXPECT_FALSE(pool.CancelTask(L"nope"));

    // A queued task leaves at once, gets Stop and never runs.
    EXPECT_TRUE(pool.CancelTask(L"q"));
    EXPECT_FALSE(pool.HasTask(L"q"));
    EXPECT_EQ(queued->stopCalls.load(), 1);
    EXPECT_TRUE(queued->HasState(Cancelled));
    EXPECT_FALSE(queued->HasState(Queued));

    // A running task gets Stop on the cancelling thread and leaves when Run returns.
    EXPECT_TRUE(pool.HasTask(L"r"));
    EXPECT_TRUE(pool.CancelTask(L"r"));
    EXPECT_EQ(running->stopCalls.load(), 1);
    EXPECT_EQ(running->stopThread, std::this_thread::get_id());
    EXPECT_NE(running->ranOnThread, std::this_thread::get_id());
    ASSERT_TRUE(WaitFor([&] { return !pool.IsBusy(); }));
    EXPECT_FALSE(pool.HasTask(L"r"));
    EXPECT_EQ(queued->runCalls.load(), 0);
    EXPECT_TRUE(running->HasState(Running | Cancelled));
}

TEST(TaskManager, StopAllJoinStopsEveryTaskAndEndsWorkers)
{
    Journal journal;
    Gate gate;
    CTaskManager pool;
    pool.Counter().SetMaximum(2);
    std::vector<std::shared_ptr<GatedTask>> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.push_back(std::make_shared<GatedTask>(i, journal, &gate));
        pool.AddTask(L"t" + std::to_wstring(i), tasks.back());
    }
    ASSERT_TRUE(WaitFor([&] { return journal.running.load() == 2; }));
    EXPECT_TRUE(pool.StopAll(true));
    EXPECT_EQ(pool.Counter().AliveCount(), 0);
    EXPECT_FALSE(pool.IsBusy());
    EXPECT_EQ(pool.TaskCount(), 0u);
    for (auto& t : tasks) EXPECT_GE(t->stopCalls.load(), 1);
    EXPECT_EQ(tasks[0]->runCalls.load() + tasks[1]->runCalls.load(), 2);
    // A worker freed by the first cancels may take a queued task before the stop reaches
    // it; that task is then stopped as a running one. None runs twice.
    for (int i = 2; i < 5; ++i) EXPECT_LE(tasks[i]->runCalls.load(), 1);
    // The pool stays usable after a stop.
    auto later = std::make_shared<GatedTask>(9, journal, nullptr);
    pool.AddTask(L"later", later);
    ASSERT_TRUE(WaitFor([&] { return later->runCalls.load() == 1 && !pool.IsBusy(); }));
}

TEST(TaskManager, DestroyedNotifyWindowLosesNoticesNotTasks)
{
    Journal journal;
    auto window = std::make_unique<PumpWindow>();
    CTaskManager pool;
    pool.SetNotifyWindow(window->hwnd());
    window.reset();
    auto t = std::make_shared<GatedTask>(0, journal, nullptr);
    pool.AddTask(L"x", t);
    ASSERT_TRUE(WaitFor([&] { return journal.finished.load() == 1 && !pool.IsBusy(); }));
}

TEST(TaskManager, ListQueries)
{
    Journal journal;
    Gate gate;
    CTaskManager pool;
    auto a = std::make_shared<GatedTask>(0, journal, &gate);
    auto b = std::make_shared<GatedTask>(1, journal, &gate);
    auto c = std::make_shared<GatedTask>(2, journal, &gate);
    pool.AddTask(L"b", a);
    pool.AddTask(L"c", b);
    pool.AddTask(L"a", c);
    ASSERT_TRUE(WaitFor([&] { return a->runCalls.load() == 1; }));
    EXPECT_EQ(pool.GetTaskIds(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(pool.GetTaskAt(1), b);
    EXPECT_EQ(pool.GetTaskAt(3), nullptr);
    EXPECT_EQ(pool.FindTaskWithState(Queued), b);
    EXPECT_EQ(pool.GetTask(L"a"), c);
    EXPECT_THROW(pool.GetTask(L"zz"), const wchar_t*);
    pool.RemoveTask(L"a");  // out of the list, not stopped
    EXPECT_EQ(pool.TaskCount(), 2u);
    EXPECT_EQ(c->stopCalls.load(), 0);
    EXPECT_EQ(pool.WaitingCount(), 2);
    a->Release();
    b->Release();
    ASSERT_TRUE(WaitFor([&] { return !pool.IsBusy(); }));
    EXPECT_EQ(c->runCalls.load(), 0);
}

namespace {
// Counts steps and passes a checkpoint between them, so that it can be paused.
class SteppingTask : public ITask {
public:
    bool Run() override
    {
        while (!stop.load()) {
            Checkpoint();
            ++steps;
            std::this_thread::yield();
        }
        return true;
    }
    bool Stop() override
    {
        stop = true;
        return true;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> steps{0};
};
}  // namespace

TEST(TaskManager, CooperativePauseResumeAndCancelWhilePaused)
{
    CTaskManager pool;
    auto t = std::make_shared<SteppingTask>();
    pool.AddTask(L"s", t);
    ASSERT_TRUE(WaitFor([&] { return t->steps.load() > 10; }));
    EXPECT_TRUE(pool.PauseTask(L"s"));
    EXPECT_TRUE(t->HasState(Running | Paused));
    EXPECT_EQ(pool.Counter().PausedCount(), 1);
    // Held at its next checkpoint: from then on the step count does not move.
    ASSERT_TRUE(WaitFor([&] { return IsThreadHeldAtCheckpoint(t->GetThreadHandle()); }));
    long held = t->steps.load();
    PumpWindow::PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(t->steps.load(), held);
    EXPECT_TRUE(pool.IsBusy());  // a paused worker still counts

    EXPECT_TRUE(pool.ResumeTask(L"s"));
    EXPECT_TRUE(t->HasState(Resumed));
    EXPECT_FALSE(t->HasState(Paused));
    ASSERT_TRUE(WaitFor([&] { return t->steps.load() > held + 10; }));

    // Cancelling a paused task lets it go on, and stops it.
    EXPECT_TRUE(pool.PauseTask(L"s"));
    ASSERT_TRUE(WaitFor([&] { return IsThreadHeldAtCheckpoint(t->GetThreadHandle()); }));
    EXPECT_TRUE(pool.CancelTask(L"s"));
    EXPECT_TRUE(t->HasState(Cancelled | Resumed));
    ASSERT_TRUE(WaitFor([&] { return !pool.IsBusy(); }));
    EXPECT_FALSE(pool.HasTask(L"s"));
    EXPECT_FALSE(pool.PauseTask(L"s"));
    EXPECT_FALSE(pool.ResumeTask(L"s"));
}

// A task paused while it waits stays listed but is not run; resumed alone or with the
// others, it runs even when the pool has gone idle meanwhile.
TEST(TaskManager, PauseOfAQueuedTaskKeepsItUntilResumed)
{
    const struct {
        const char* how;
        std::function<bool(CTaskManager&)> resume;
    } kResumes[] = {
        {"ResumeAll", [](CTaskManager& pool) { return pool.ResumeAll(); }},
        {"ResumeTask", [](CTaskManager& pool) { return pool.ResumeTask(L"2"); }},
    };
    for (const auto& c : kResumes) {
        Journal journal;
        Gate gate;
        CTaskManager pool;
        auto first = std::make_shared<GatedTask>(0, journal, &gate);
        auto second = std::make_shared<GatedTask>(1, journal, nullptr);
        pool.AddTask(L"1", first);
        pool.AddTask(L"2", second);
        ASSERT_TRUE(WaitFor([&] { return first->runCalls.load() == 1; })) << c.how;
        EXPECT_TRUE(pool.PauseTask(L"2")) << c.how;
        EXPECT_FALSE(second->HasState(Queued)) << c.how;
        first->Release();
        ASSERT_TRUE(WaitFor([&] { return !pool.IsBusy(); })) << c.how;
        pool.JoinWorkers();
        ASSERT_EQ(pool.Counter().AliveCount(), 0) << c.how << ": the pool is idle, no worker is left";
        EXPECT_EQ(second->runCalls.load(), 0) << c.how;
        EXPECT_TRUE(pool.HasTask(L"2")) << c.how;
        EXPECT_TRUE(c.resume(pool)) << c.how;
        ASSERT_TRUE(WaitFor([&] { return second->runCalls.load() == 1 && !pool.HasTask(L"2"); })) << c.how;
    }
}

// PauseAll holds running tasks at their next checkpoint, as PauseTask does, and keeps
// queued ones from starting; ResumeAll lets both go on.
TEST(TaskManager, PauseAllHoldsRunningTasks)
{
    Journal journal;
    CTaskManager pool(2);
    auto a = std::make_shared<SteppingTask>();
    auto b = std::make_shared<SteppingTask>();
    auto waiting = std::make_shared<GatedTask>(2, journal, nullptr);
    pool.AddTask(L"a", a);
    pool.AddTask(L"b", b);
    pool.AddTask(L"w", waiting);
    ASSERT_TRUE(WaitFor([&] { return a->steps.load() > 10 && b->steps.load() > 10; }));
    EXPECT_TRUE(pool.PauseAll());
    for (const auto& t : {a, b}) {
        EXPECT_TRUE(t->HasState(Running | Paused));
        ASSERT_TRUE(WaitFor([&] { return IsThreadHeldAtCheckpoint(t->GetThreadHandle()); }));
    }
    EXPECT_FALSE(waiting->HasState(Queued));
    const long heldA = a->steps.load(), heldB = b->steps.load();
    PumpWindow::PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(a->steps.load(), heldA);
    EXPECT_EQ(b->steps.load(), heldB);
    EXPECT_EQ(waiting->runCalls.load(), 0);
    EXPECT_EQ(pool.Counter().PausedCount(), 2);

    EXPECT_TRUE(pool.ResumeAll());
    ASSERT_TRUE(WaitFor([&] { return a->steps.load() > heldA + 10 && b->steps.load() > heldB + 10; }));
    EXPECT_TRUE(waiting->HasState(Queued));
    EXPECT_TRUE(pool.StopAll(true));
}

namespace {
class ShortTask : public ITask {
public:
    explicit ShortTask(std::atomic<int>& ran, std::atomic<int>& stopped) : m_ran(ran), m_stopped(stopped) {}
    bool Run() override
    {
        volatile int sink = 0;
        for (int i = 0; i < 200; ++i) sink = sink + i;
        Checkpoint();
        ++m_ran;
        return true;
    }
    bool Stop() override
    {
        ++m_stopped;
        return true;
    }
private:
    std::atomic<int>& m_ran;
    std::atomic<int>& m_stopped;
};
}  // namespace

// A paused task whose Run returns without reaching a checkpoint: the pause ends with the
// run, the task leaves the list, and the next task on the same worker is not held.
TEST(TaskManager, PausedTaskThatEndsLeavesNoHoldBehind)
{
    PumpWindow window;
    Journal journal;
    Gate gate;
    std::atomic<int> ran{0}, stopped{0};
    CTaskManager pool;  // one worker: the second task runs on the first one's thread
    pool.SetNotifyWindow(window.hwnd());
    auto first = std::make_shared<GatedTask>(0, journal, &gate);
    auto second = std::make_shared<ShortTask>(ran, stopped);
    pool.AddTask(L"1", first);
    pool.AddTask(L"2", second);
    ASSERT_TRUE(WaitFor([&] { return first->runCalls.load() == 1 && first->GetThreadHandle() != INVALID_HANDLE_VALUE; }));
    EXPECT_TRUE(pool.PauseTask(L"1"));
    EXPECT_TRUE(first->HasState(Running | Paused));
    first->Release();  // its Run returns while it is paused
    ASSERT_TRUE(WaitFor([&] { return ran.load() == 1; })) << "the next task was held at its checkpoint";
    ASSERT_TRUE(WaitFor([&] { return !pool.IsBusy() && !pool.HasTask(L"1"); }));
    EXPECT_FALSE(first->HasState(Paused));
    EXPECT_TRUE(first->HasState(Resumed));
    // The pause started a second worker, which may still be on its way in and out: join
    // them all before reading the counts, which must be back at zero.
    pool.JoinWorkers();
    EXPECT_EQ(pool.Counter().AliveCount(), 0);
    EXPECT_EQ(pool.Counter().RunningCount(), 0);
    EXPECT_EQ(stopped.load(), 0);
    ASSERT_TRUE(WaitFor([&] { return window.Count(TaskManagerEmptyMessage) >= 1; }));
}

// Many short tasks added, cancelled and joined from several threads at once. Every task
// ends exactly one way: run, or cancelled before it ran. Meant to run under
// ThreadSanitizer as well (-DBV_SANITIZE=thread).
TEST(TaskManager, StressFromSeveralThreads)
{
    std::atomic<int> ran{0}, stopped{0};
    std::vector<std::shared_ptr<ShortTask>> all;
    std::mutex allLock;
    {
        CTaskManager pool;
        pool.Counter().SetMaximum(3);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                std::mt19937 rng(t);
                for (int i = 0; i < 150; ++i) {
                    auto task = std::make_shared<ShortTask>(ran, stopped);
                    {
                        std::lock_guard<std::mutex> hold(allLock);
                        all.push_back(task);
                    }
                    std::wstring id = std::to_wstring(t) + L"-" + std::to_wstring(i);
                    pool.AddTask(id, task);
                    if (rng() % 4 == 0) pool.CancelTask(id);
                    if (rng() % 40 == 0) pool.StopAll(false);
                    (void)pool.IsBusy();
                }
            });
        }
        for (auto& th : threads) th.join();
        ASSERT_TRUE(WaitFor([&] { return pool.TaskCount() == 0 && !pool.IsBusy(); }));
        pool.JoinWorkers();
        EXPECT_EQ(pool.Counter().AliveCount(), 0);
    }
    int neither = 0;
    for (auto& task : all) {
        bool didRun = task->HasState(Running);
        bool cancelledBeforeRun = task->HasState(Cancelled) && !didRun;
        if (!didRun && !cancelledBeforeRun) ++neither;
    }
    EXPECT_EQ(neither, 0);  // no task was left behind
    int cancelledBefore = 0;
    for (auto& task : all) cancelledBefore += (!task->HasState(Running) && task->HasState(Cancelled)) ? 1 : 0;
    EXPECT_EQ(ran.load() + cancelledBefore, static_cast<int>(all.size()));
}

// Every worker joined writes one debug line naming its thread; the threads that ran the
// tasks are among them, and no thread is named twice.
TEST(TaskManager, JoinWritesOneDebugLinePerWorker)
{
    bvtest::TempDir dir;
    std::string logPath = dir.file("debug.txt");
    int saved = ::dup(2);
    int log = ::open(logPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(log, 0);
    ::setenv("BV_DEBUG_OUTPUT", "1", 1);
    ::dup2(log, 2);
    std::set<std::string> ranOn;
    {
        Journal journal;
        Gate gate;
        CTaskManager pool(2);
        auto a = std::make_shared<GatedTask>(0, journal, &gate);
        auto b = std::make_shared<GatedTask>(1, journal, &gate);
        pool.AddTask(L"a", a);
        pool.AddTask(L"b", b);
        WaitFor([&] { return journal.running.load() == 2; });
        pool.StopAll(true);
        for (const auto& t : {a, b}) {
            std::ostringstream id;
            id << t->ranOnThread;
            ranOn.insert(id.str());
        }
    }
    ::dup2(saved, 2);
    ::close(saved);
    ::close(log);
    ::unsetenv("BV_DEBUG_OUTPUT");
    std::ifstream in(logPath);
    std::string line;
    std::set<std::string> logged;
    std::size_t lines = 0;
    while (std::getline(in, line)) {
        const std::string prefix = "线程取消： id ";
        ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
        logged.insert(line.substr(prefix.size()));
        ++lines;
    }
    EXPECT_EQ(ranOn.size(), 2u) << "two tasks ran at once, on two workers";
    EXPECT_EQ(logged.size(), lines) << "no worker is joined twice";
    for (const auto& id : ranOn) EXPECT_EQ(logged.count(id), 1u) << id;
    // A worker started in the burst may have ended at once without a task.
    EXPECT_LE(lines, ranOn.size() + 1);
}
