#pragma once
// FFTW's planner and plan destruction are not thread-safe; only execution is. Every
// plan in this library is made and destroyed while holding this one process-wide lock.
// The owners below free FFTW's buffers and plans in exactly one place.

#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <mutex>

namespace QAE::sep {

std::mutex& FftwPlanMutex();

struct FftwFree
{
    void operator()(void* p) const noexcept { fftwf_free(p); }
};
// A buffer from fftwf_malloc (aligned as FFTW's SIMD code wants it).
template <typename T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

template <typename T>
FftwBuffer<T> FftwAlloc(std::size_t count)
{
    return FftwBuffer<T>(static_cast<T*>(fftwf_malloc(sizeof(T) * count)));
}

// Destroys a plan under the planner lock.
struct FftwPlanDestroy
{
    void operator()(fftwf_plan p) const noexcept
    {
        std::lock_guard<std::mutex> lock(FftwPlanMutex());
        fftwf_destroy_plan(p);
    }
};
using FftwPlan = std::unique_ptr<std::remove_pointer_t<fftwf_plan>, FftwPlanDestroy>;

} // namespace QAE::sep
