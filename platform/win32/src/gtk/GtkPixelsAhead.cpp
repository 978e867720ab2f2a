// Shared memory for a window's first frame, made ready ahead (see GtkPixelsAhead.h).
#include "gtk/GtkPixelsAhead.h"

#include <algorithm>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

namespace bv::win32 {

PixelsAhead::PixelsAhead(size_t bytes) : bytes_(bytes)
{
    shmid_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmid_ < 0) return;
    void* at = shmat(shmid_, nullptr, 0);
    // Marked at once, so that nothing is left behind however the process ends; the X
    // server may still attach it while this process has it attached.
    shmctl(shmid_, IPC_RMID, nullptr);
    if (at == reinterpret_cast<void*>(-1)) return;
    address_ = static_cast<char*>(at);
    helper_ = std::thread([this] { Touch(); });
}

PixelsAhead::~PixelsAhead()
{
    Stop();
    if (address_) shmdt(address_);
}

void PixelsAhead::Touch()
{
    // The kernel maps a stretch of pages in one call, far cheaper than a fault each;
    // the first write to each page then makes it ready for this process's writes.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    constexpr size_t kStretch = 256 << 10;
    for (size_t at = 0; at < bytes_ && !stop_.load(std::memory_order_relaxed); at += kStretch) {
        const size_t n = std::min(kStretch, bytes_ - at);
        madvise(address_ + at, n, MADV_POPULATE_WRITE);
        for (size_t i = 0; i < n && !stop_.load(std::memory_order_relaxed); i += page)
            reinterpret_cast<volatile char*>(address_)[at + i] = 0;
    }
}

void PixelsAhead::Stop()
{
    stop_ = true;
    if (helper_.joinable()) helper_.join();
}

void PixelsAhead::Release()
{
    Stop();
    address_ = nullptr;
}

}  // namespace bv::win32
