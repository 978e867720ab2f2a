/*
 * Hands out one mutex, constructed thread-safely on the first call.
 */
#include "FftwLock.h"

namespace QAE::sep {

std::mutex& FftwPlanMutex()
{
    static std::mutex m;
    return m;
}

} // namespace QAE::sep
