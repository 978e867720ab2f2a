#pragma once
// Thread handles. A handle of a thread comes from DuplicateHandle of GetCurrentThread()
// (or of another thread handle) and keeps the thread's record alive until it is closed.
//
// Suspending a thread at an arbitrary point has no safe POSIX form, so SuspendThread and
// ResumeThread drive a cooperative gate: SuspendThread raises the thread's suspend count
// and returns at once; the thread stops the next time it calls ThreadCheckpoint() and
// goes on when ResumeThread has brought the count back to 0. A thread that never calls
// ThreadCheckpoint() is never stopped.
#include "win32/Handle.h"
#include "win32/Types.h"

// Both return the previous suspend count, or (DWORD)-1 for a handle that is not a thread.
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);
// Blocks the calling thread while its suspend count is above 0. Returns true when it
// waited. Cheap when the thread was never suspended.
bool ThreadCheckpoint();
// True while the thread of the handle is held in ThreadCheckpoint().
bool IsThreadHeldAtCheckpoint(HANDLE thread);
// The thread id (as GetCurrentThreadId answers it) of a thread handle; 0 when the handle
// is not a thread.
DWORD GetThreadId(HANDLE thread);
