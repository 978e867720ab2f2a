#pragma once
// FFTW's planner and plan destruction are not thread-safe; only execution is. Every
// plan in this library is made and destroyed while holding this one process-wide lock.

#include <mutex>

namespace QAE::sep {

std::mutex& FftwPlanMutex();

} // namespace QAE::sep
