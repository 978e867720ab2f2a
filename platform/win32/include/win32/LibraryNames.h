#pragma once
// The one table that maps the names of libraries the program loads at run time by
// their Windows names to what they are here. LoadLibraryW, GetModuleHandleW and
// GetProcAddress consult it:
//  * a component of ours loads from the executable's folder as "lib<file>.so";
//  * a shared library of the system loads by its soname (dlopen's search);
//  * a system library of Windows whose few functions this layer offers itself
//    (User32, Shcore, ntdll, kernel32) has no file: SystemLibraryExport answers its
//    exports by name, and a name it does not offer is missing (null), as the callers
//    expect of an older Windows.
// Names not in the table follow the general rule: "X.dll" is "libX.so" beside the
// executable.
#include "win32/Types.h"

namespace bv::win32 {

enum class LibraryKind { Component, SharedLibrary, System };

struct LibraryNameRow {
    const wchar_t* windowsName;  // base name; compared without case, ".dll" optional
    LibraryKind kind;
    const char* file;            // Component: the stem of lib<stem>.so; SharedLibrary: the soname; System: null
};

// The row for a name (a path's folder part is ignored), or null.
const LibraryNameRow* FindLibraryName(const wchar_t* name);
// An export of a system library this layer offers, or null.
void* SystemLibraryExport(const wchar_t* library, const char* exportName);

}  // namespace bv::win32
