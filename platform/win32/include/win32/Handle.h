#pragma once
// Kernel-object handles: files, named mutexes and threads share one handle space.
// A handle is valid from its creation until CloseHandle; CloseHandle of anything else
// answers FALSE with ERROR_INVALID_HANDLE instead of crashing. GetCurrentThread and
// GetCurrentProcess return pseudo handles that DuplicateHandle turns into real ones.
#include "win32/Types.h"

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

BOOL CloseHandle(HANDLE handle);
HANDLE GetCurrentProcess();  // pseudo handle (-1)
HANDLE GetCurrentThread();   // pseudo handle (-2)
// Only thread handles (real or the current-thread pseudo handle) and the handles this
// process created can be duplicated; the process arguments must be GetCurrentProcess().
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);
