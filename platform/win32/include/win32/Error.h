#pragma once
// Last-error values and the debug output of our Windows API subset. GetLastError and
// SetLastError (declared in Types.h) keep one value per thread. OutputDebugStringW writes
// its text to standard error when BV_DEBUG_OUTPUT is set, and otherwise drops it, as
// Windows does when no debugger listens.
#include "win32/Types.h"

void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
