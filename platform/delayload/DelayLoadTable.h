#pragma once
// The generated tables of a delay-loaded set (see GenerateTrampolines.cmake): its
// libraries by soname, and one row per function with a trampoline.
struct DelayLoadLibraryRow {
    const char* soname;
    bool own;  // made by this build: opened beside the executable
};
struct DelayLoadSymbol {
    const char* name;
    unsigned library;  // index into kDelayLoadLibraries
};
extern const DelayLoadLibraryRow kDelayLoadLibraries[];
extern const unsigned kDelayLoadLibraryCount;
extern const DelayLoadSymbol kDelayLoadSymbols[];
extern const unsigned kDelayLoadSymbolCount;

// The trampolines' targets, one per row: a function's first-call stub until it is
// bound, then the function itself (Trampolines.cpp).
extern "C" __attribute__((visibility("hidden"))) void* bv_delayload_slots[];
// Per row: the trampoline (the address the program knows the function by) and the
// first-call stub.
extern "C" __attribute__((visibility("hidden"))) const void* const bv_delayload_trampolines[];
extern "C" __attribute__((visibility("hidden"))) const void* const bv_delayload_first_stubs[];
// Binds row index and answers the function's address; ends the process when it cannot.
extern "C" __attribute__((visibility("hidden"))) void* bv_delayload_bind(unsigned index);
