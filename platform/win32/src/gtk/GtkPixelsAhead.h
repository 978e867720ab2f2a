#pragma once
// Shared memory for a window's first frame, made ready while the window is still being
// laid out. A first write to a fresh page is dear on some machines (virtual ones above
// all), and the first paint writes every page of its window's memory; a helper thread
// maps and touches the pages meanwhile, so that the paint finds them ready.
#include <atomic>
#include <cstddef>
#include <thread>

namespace bv::win32 {

class PixelsAhead {
public:
    // A SysV segment of that many bytes, already marked for removal (it goes once
    // nothing is attached to it); Ready() is false when none could be made.
    explicit PixelsAhead(size_t bytes);
    ~PixelsAhead();
    PixelsAhead(const PixelsAhead&) = delete;
    PixelsAhead& operator=(const PixelsAhead&) = delete;

    bool Ready() const { return address_ != nullptr; }
    size_t Bytes() const { return bytes_; }
    int Id() const { return shmid_; }
    char* Address() const { return address_; }
    // Hands the segment over: the helper stops at the page it is at (the rest is mapped
    // by whoever writes it first) and the caller owns the attachment from then on.
    void Release();

private:
    void Touch();
    void Stop();

    size_t bytes_;
    int shmid_ = -1;
    char* address_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread helper_;
};

}  // namespace bv::win32
