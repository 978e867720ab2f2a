#pragma once
// Pictures decoded ahead. A program reads its skins, and with them the names of a hundred
// pictures, before it makes its first window; decoding them there would hold up the
// start while the window system, started next, mostly waits. So a picture whose
// provider allows it (SResProviderPE: a fixed table, see IResProvider::LoadsImagesOnAnyThread)
// is decoded on a small pool of worker threads through that provider's own LoadImage, the
// very call that would have run in place, and the caller takes it when it first needs
// it: SPendingImage::Get() waits for a picture being decoded, and decodes one that no
// worker has begun yet itself, so it never waits behind the queue.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/SResProvider.h"

namespace SOUI {

class SPendingImage {
public:
    // Decodes (type, name) through provider, which must allow it on any thread.
    SPendingImage(IResProvider* provider, LPCWSTR type, LPCWSTR name);
    // A picture decoded already (or missing: null); Get() answers it at once.
    explicit SPendingImage(IBitmap* decoded);
    SPendingImage(const SPendingImage&) = delete;
    SPendingImage& operator=(const SPendingImage&) = delete;

    // The picture, null when it does not decode; no reference added (it lives as long as
    // this object). Any thread; every caller gets the same bitmap.
    IBitmap* Get();
    // Decodes the picture on the calling thread unless another thread has begun it.
    void Run();

private:
    enum class State { Queued, Running, Done };
    std::mutex m_lock;
    std::condition_variable m_done;
    State m_state = State::Queued;
    CAutoRefPtr<IResProvider> m_provider;
    SStringW m_type, m_name;
    CAutoRefPtr<IBitmap> m_bitmap;
};

// A few worker threads decoding pending pictures in the order they were added. Workers
// start with the first picture; the destructor stops them after the picture each one is
// decoding (pictures not begun are decoded by whoever asks for them).
class SImageDecodeQueue {
public:
    explicit SImageDecodeQueue(int workers);
    ~SImageDecodeQueue();
    SImageDecodeQueue(const SImageDecodeQueue&) = delete;
    SImageDecodeQueue& operator=(const SImageDecodeQueue&) = delete;

    void Add(std::shared_ptr<SPendingImage> image);

private:
    void Work();

    const int m_workers;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<SPendingImage>> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stopping = false;
};

}  // namespace SOUI
