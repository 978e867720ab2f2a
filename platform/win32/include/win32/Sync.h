#pragma once
// Named mutexes, waits and sleeping.
//
// A named mutex is an flock() lock on a file named after it, in $XDG_RUNTIME_DIR/bv-mutex
// (else /tmp/bv-mutex-<uid>), a folder of mode 0700 that must belong to the user. The
// process that creates the mutex first holds the lock on it until its handle is closed or
// the process ends; a later CreateMutexW of the same name, in this process or another one,
// gets a handle and the last error ERROR_ALREADY_EXISTS. Ownership (WaitForSingleObject,
// ReleaseMutex) is a second lock on "<file>.owner", re-entrant for the owning thread.
// Unnamed mutexes are ownership only.
#include "win32/Handle.h"
#include "win32/Types.h"

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED (static_cast<DWORD>(0xFFFFFFFF))

struct SECURITY_ATTRIBUTES;
HANDLE CreateMutexW(SECURITY_ATTRIBUTES* security, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);
// Mutexes: takes ownership. Threads: waits until the thread has ended.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
void Sleep(DWORD ms);
DWORD GetTickCount();         // milliseconds since boot (monotonic)
ULONGLONG GetTickCount64();
