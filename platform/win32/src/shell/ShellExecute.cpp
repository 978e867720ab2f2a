// Opening files and folders with the desktop's opener.
#include <cstdint>
#include <cwchar>
#include <string>

#include "error/Win32Private.h"
#include "win32/Shell.h"
#include "win32/Spawn.h"

using namespace win32;

namespace {

HINSTANCE Answer(std::intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

}  // namespace

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show)
{
    if (!file || !*file) return Answer(ERROR_FILE_NOT_FOUND);
    if (verb && std::wcscmp(verb, L"open") != 0 && std::wcscmp(verb, L"explore") != 0)
        return Answer(ERROR_INVALID_PARAMETER);
    // xdg-open hands the path to the desktop and returns soon; it is reaped on a thread of
    // its own, so that no zombie is left and the caller is not held up.
    if (bv::process::SpawnDetached({"xdg-open", ToUtf8(file)}, {.searchPath = true}) != 0)
        return Answer(ERROR_FILE_NOT_FOUND);
    return Answer(42);
}
