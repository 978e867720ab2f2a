// Opening files and folders with the desktop's opener.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <thread>

#include "error/Win32Private.h"
#include "win32/Shell.h"

extern char** environ;

using namespace win32;

namespace {

HINSTANCE Answer(std::intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

}  // namespace

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show)
{
    if (!file || !*file) return Answer(ERROR_FILE_NOT_FOUND);
    if (verb && std::wcscmp(verb, L"open") != 0 && std::wcscmp(verb, L"explore") != 0)
        return Answer(ERROR_INVALID_PARAMETER);
    std::string target = ToUtf8(file);
    char program[] = "xdg-open";
    char* argv[] = {program, target.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return Answer(ERROR_FILE_NOT_FOUND);
    // xdg-open hands the path to the desktop and returns soon; reap it on a thread of its
    // own so that no zombie is left and the caller is not held up.
    std::thread([child] { int status = 0; ::waitpid(child, &status, 0); }).detach();
    return Answer(42);
}
