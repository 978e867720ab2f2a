/*
 * Decodes pictures either ahead of time on worker threads or at the moment they are asked for. The
 * state under the picture's lock decides who decodes, so a worker and a caller of Get never both
 * do it.
 */
#include "core/SImageAhead.h"

#include <utility>

namespace SOUI {

SPendingImage::SPendingImage(IResProvider* provider, LPCWSTR type, LPCWSTR name)
    : m_provider(provider), m_type(type), m_name(name)
{
}

SPendingImage::SPendingImage(IBitmap* decoded) : m_state(State::Done), m_bitmap(decoded) {}

void SPendingImage::Run()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_state != State::Queued) return;
        m_state = State::Running;
    }
    // Decoding runs outside the lock; others meanwhile see Running and return at once.
    CAutoRefPtr<IBitmap> bitmap;
    bitmap.Attach(m_provider->LoadImage(m_type.c_str(), m_name.c_str()));
    std::lock_guard<std::mutex> lock(m_lock);
    m_bitmap = std::move(bitmap);
    m_provider = nullptr;
    m_state = State::Done;
    m_done.notify_all();
}

IBitmap* SPendingImage::Get()
{
    // Decodes here if no one has started; otherwise returns at once, and the wait below covers a
    // decode in progress.
    Run();
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [this] { return m_state == State::Done; });
    return m_bitmap;
}

SImageDecodeQueue::SImageDecodeQueue(int workers) : m_workers(workers > 0 ? workers : 1) {}

SImageDecodeQueue::~SImageDecodeQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        // Pictures still queued are dropped undecoded; one already being decoded is finished
        // before join returns.
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void SImageDecodeQueue::Add(std::shared_ptr<SPendingImage> image)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(std::move(image));
        // Threads start one per Add until the limit is reached, so an unused queue has none.
        if (static_cast<int>(m_threads.size()) < m_workers) m_threads.emplace_back([this] { Work(); });
    }
    m_wake.notify_one();
}

void SImageDecodeQueue::Work()
{
    for (;;) {
        std::shared_ptr<SPendingImage> image;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;
            image = std::move(m_queue.front());
            m_queue.pop_front();
        }
        image->Run();
    }
}

}  // namespace SOUI
