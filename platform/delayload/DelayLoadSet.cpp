// The binder of a delay-loaded set: loads a row's library, looks its function up and
// puts it in the row's slot, so that the trampoline jumps straight to it from then on.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "DelayLoad.h"
#include "DelayLoadTable.h"

void* bv_delayload_bind(unsigned index)
{
    if (index >= kDelayLoadSymbolCount) std::abort();
    const DelayLoadSymbol& row = kDelayLoadSymbols[index];
    void* fn = dlsym(DelayLoadLibrary(kDelayLoadLibraries[row.library]), row.name);
    if (!fn) {
        std::fprintf(stderr, "cannot find %s in %s\n", row.name, kDelayLoadLibraries[row.library]);
        std::fflush(stderr);
        std::_Exit(127);
    }
    __atomic_store_n(&bv_delayload_slots[index], fn, __ATOMIC_RELEASE);
    return fn;
}
