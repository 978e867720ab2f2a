#pragma once
// File version information. Our executables and libraries carry none; the one
// answer given is the system's own: "ntdll.dll" reports 10.0.19045.0, so callers
// take their modern-Windows branch (per-monitor DPI, GetDpiForWindow).
#include "win32/Types.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;         // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;     // major << 16 | minor
    DWORD dwFileVersionLS;     // build << 16 | revision
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);  // 0 for any other file
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
// Only the root block L"\\" is offered: *buffer points into data at a VS_FIXEDFILEINFO.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* size);
