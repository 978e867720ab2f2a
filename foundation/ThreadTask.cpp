#include "ThreadTask.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

template <typename R>
threadtask<R>::~threadtask()
{
    stop();
}

template <typename R>
void threadtask<R>::setTask(std::packaged_task<R()> task)
{
    join();
    m_task = std::move(task);
    m_future = m_task.get_future();
}

template <typename R>
bool threadtask<R>::start()
{
    if (isRunning()) return true;
    if (!m_task.valid() || !m_future.valid()) return false;
    if (m_future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return false;
    if (m_thread.joinable()) m_thread.join();
    if (m_stop) *m_stop = false;
    // The task waits until the thread object and its id are stored, so that a task
    // which looks at its own threadtask (a join from within) sees them.
    std::promise<void> stored;
    std::shared_future<void> gate = stored.get_future().share();
    m_thread = std::thread([this, gate] {
        gate.wait();
        m_task();
    });
    std::ostringstream id;
    id << m_thread.get_id();
    m_threadId = std::stoull(id.str());
    stored.set_value();
    return true;
}

template <typename R>
bool threadtask<R>::isRunning() const
{
    return m_threadId != 0 && m_future.valid() &&
           m_future.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
}

template <typename R>
void threadtask<R>::join()
{
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // Joining itself would never return.
        std::fputs("err: thread id is same\n", stderr);
        return;
    }
    m_thread.join();
}

template <typename R>
void threadtask<R>::stop()
{
    if (m_stop) *m_stop = true;
    join();
    m_threadId = 0;
}

template class threadtask<bool>;
