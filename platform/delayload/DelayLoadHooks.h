#pragma once
// Between the loader (DelayLoad.cpp, in every program) and the delay-loaded set of the
// program that has one (DelayLoadSet.cpp, generated per program): the set defines these
// functions; in a program without a set they stay null.
#include <string>

// Whether soname is one of the program's own libraries, opened beside the executable.
extern "C" __attribute__((weak, visibility("hidden"))) bool bv_delayload_is_own(const char* soname);
// Binds the function whose trampoline lies at function: 1 when bound, 0 when its library
// or the function cannot be found (the last error says which), -1 when function is no
// trampoline of the set.
extern "C" __attribute__((weak, visibility("hidden"))) int bv_delayload_bind_address(const void* function);

// Sets this thread's DelayLoadLastError text.
void DelayLoadSetLastError(const std::string& text);
