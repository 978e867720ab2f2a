// The binder of a delay-loaded set: loads a row's library, looks its function up and
// puts it in the row's slot, so that the trampoline jumps straight to it from then on.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DelayLoad.h"
#include "DelayLoadHooks.h"
#include "DelayLoadTable.h"

namespace {

// The function of row index, bound; null when its library or the function cannot be
// found (the last error says which).
void* Bind(unsigned index)
{
    const DelayLoadSymbol& row = kDelayLoadSymbols[index];
    const DelayLoadLibraryRow& library = kDelayLoadLibraries[row.library];
    void* handle = DelayLoadLibrary(library.soname);
    if (!handle) return nullptr;
    void* fn = dlsym(handle, row.name);
    if (!fn) {
        DelayLoadSetLastError(std::string("cannot find ") + row.name + " in " + library.soname);
        return nullptr;
    }
    __atomic_store_n(&bv_delayload_slots[index], fn, __ATOMIC_RELEASE);
    return fn;
}

}  // namespace

void* bv_delayload_bind(unsigned index)
{
    if (index >= kDelayLoadSymbolCount) std::abort();
    void* fn = Bind(index);
    if (!fn) {
        // A first call cannot report a failure to its caller: the process ends, as it
        // would have at start. Callers that can fail their work bind ahead instead.
        std::fprintf(stderr, "%s\n", DelayLoadLastError().c_str());
        std::fflush(stderr);
        std::_Exit(127);
    }
    return fn;
}

bool bv_delayload_is_own(const char* soname)
{
    for (unsigned i = 0; i < kDelayLoadLibraryCount; ++i)
        if (kDelayLoadLibraries[i].own && std::strcmp(kDelayLoadLibraries[i].soname, soname) == 0) return true;
    return false;
}

int bv_delayload_bind_address(const void* function)
{
    for (unsigned i = 0; i < kDelayLoadSymbolCount; ++i) {
        if (bv_delayload_trampolines[i] != function) continue;
        if (__atomic_load_n(&bv_delayload_slots[i], __ATOMIC_ACQUIRE) != bv_delayload_first_stubs[i]) return 1;
        return Bind(i) ? 1 : 0;
    }
    return -1;
}
