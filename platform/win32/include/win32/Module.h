#pragma once
// The executable and run-time libraries. The main module is /proc/self/exe. A library
// named by its Windows name "X.dll" is "libX.so" in the executable's folder; another name
// is tried as it is (dlopen's search).
#include "win32/Types.h"

using FARPROC = void (*)();

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);  // null module: the executable
HMODULE GetModuleHandleW(LPCWSTR name);                               // null: the executable
HMODULE LoadLibraryW(LPCWSTR name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
