#pragma once
// The generated tables of a delay-loaded set (see GenerateTrampolines.cmake): its
// libraries by soname, and one row per function with a trampoline.
struct DelayLoadSymbol {
    const char* name;
    unsigned library;  // index into kDelayLoadLibraries
};
extern const char* const kDelayLoadLibraries[];
extern const unsigned kDelayLoadLibraryCount;
extern const DelayLoadSymbol kDelayLoadSymbols[];
extern const unsigned kDelayLoadSymbolCount;

// The trampolines' targets, one per row: a function's first-call stub until it is
// bound, then the function itself (Trampolines.cpp).
extern "C" __attribute__((visibility("hidden"))) void* bv_delayload_slots[];
// Binds row index and answers the function's address; ends the process when it cannot.
extern "C" __attribute__((visibility("hidden"))) void* bv_delayload_bind(unsigned index);
