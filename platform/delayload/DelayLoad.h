#pragma once
// Delay-loaded libraries, as Windows' delay-loaded DLLs. A program linked with
// bv_delay_load (see CMakeLists.txt) does not load the libraries named there at its
// start: each of their functions it calls goes through a small trampoline that, on the
// first call, loads the library and binds the function, and from then on jumps straight
// to it. The program's own libraries (those this build makes) are opened by their
// absolute path in the executable's folder, never through the library search path.
//
// A first call has no way to report that its library cannot be loaded: it ends the
// process with a message on standard error, as a missing library would have at start.
// So a caller about to use a library binds one of its functions ahead with
// DelayLoadBind and fails its own work, with DelayLoadLastError's text, when that fails.
//
// These functions work the same in a program that links its libraries directly: then
// every library is loaded from the start and nothing waits.
#include <string>

// Loads soname now (or finds it loaded) and runs what waits for it; any thread. Lets a
// program load a library at a time it chooses; its functions still bind on their first
// call. Null when it cannot be loaded (DelayLoadLastError tells why).
[[nodiscard]] void* DelayLoadLibrary(const char* soname);
// Binds the delay-loaded function at function's address now, loading its library: true
// when it is bound (or already was, or is no delay-loaded function at all), false when
// its library cannot be loaded or does not hold it (DelayLoadLastError tells why).
[[nodiscard]] bool DelayLoadBind(const void* function);
// Why this thread's last DelayLoadLibrary or DelayLoadBind failed, naming the library.
std::string DelayLoadLastError();
// Whether soname is loaded in this process.
bool DelayLoadIsLoaded(const char* soname);
// Runs fn once soname is loaded: at once when it already is, otherwise on the thread
// that loads it, before any function of it (or of a library that depends on it) is
// bound. The place for process-wide settings of a library, such as its log level,
// that should not load it by themselves. fn must not wait for another thread.
void DelayLoadWhenLoaded(const char* soname, void (*fn)());
