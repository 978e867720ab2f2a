#pragma once
// threadtask<R>: a packaged task on a thread of its own, with an outside stop flag that
// start clears and stop sets. Used with bool. It must not be destroyed from its own
// thread: the task still runs there, inside the object.
#include <atomic>
#include <cstdint>
#include <future>
#include <thread>

template <typename R>
class threadtask {
public:
    threadtask() = default;
    ~threadtask();  // stop
    threadtask(const threadtask&) = delete;
    threadtask& operator=(const threadtask&) = delete;

    // Joins an earlier thread first.
    void setTask(std::packaged_task<R()> task);
    // True when it runs already or was started; false without a task or when the task
    // has already produced its result.
    bool start();
    bool isRunning() const;
    // Joins the thread; called from that very thread it returns without joining.
    void join();
    // Sets the outside stop flag, joins, forgets the thread id.
    void stop();
    void setStopFlag(std::atomic<bool>* flag) { m_stop = flag; }
    std::uint64_t threadId() const { return m_threadId; }

private:
    std::packaged_task<R()> m_task;
    std::future<R> m_future;
    std::thread m_thread;
    std::atomic<bool>* m_stop = nullptr;
    std::uint64_t m_threadId = 0;
};

extern template class threadtask<bool>;
