// The executable's path and run-time libraries (dlopen).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cwchar>

#include "error/Win32Private.h"
#include "win32/Module.h"

using namespace win32;

namespace {

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, std::size_t(n));
}

std::string ExecutableFolder()
{
    std::string exe = ExecutablePath();
    std::size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

// "X.dll" -> "<exe folder>/libX.so"; other names are passed to dlopen as they are.
std::string LibraryFileName(const std::string& name)
{
    std::size_t slash = name.find_last_of('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.size() > 4) {
        std::string ext = base.substr(base.size() - 4);
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".dll") return ExecutableFolder() + "lib" + base.substr(0, base.size() - 4) + ".so";
    }
    return name;
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    std::string path;
    if (!module || module == GetModuleHandleW(nullptr)) {
        path = ExecutablePath();
    } else {
        // The module handle is dlopen's; dladdr of one of its symbols is not available
        // generally, so only the main module is answered.
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (path.empty()) { SetLastError(ERROR_FILE_NOT_FOUND); return 0; }
    std::wstring wide = FromUtf8(path);
    if (!buffer || size == 0) { SetLastError(ERROR_INSUFFICIENT_BUFFER); return 0; }
    if (wide.size() >= size) {
        // Like Windows: the path cut to size - 1 characters, the size returned.
        std::wmemcpy(buffer, wide.c_str(), size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
}

HMODULE GetModuleHandleW(LPCWSTR name)
{
    if (!name) {
        static void* self = ::dlopen(nullptr, RTLD_NOW);
        return static_cast<HMODULE>(self);
    }
    std::string file = LibraryFileName(ToUtf8(name));
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) { SetLastError(ERROR_MOD_NOT_FOUND); return nullptr; }
    ::dlclose(handle);  // NOLOAD took a reference of its own
    return static_cast<HMODULE>(handle);
}

HMODULE LoadLibraryW(LPCWSTR name)
{
    if (!name || !*name) { SetLastError(ERROR_INVALID_PARAMETER); return nullptr; }
    std::string file = LibraryFileName(ToUtf8(name));
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) { SetLastError(ERROR_MOD_NOT_FOUND); return nullptr; }
    return static_cast<HMODULE>(handle);
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module) return Fail(ERROR_INVALID_HANDLE);
    return ::dlclose(module) == 0 ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (!module || !name) { SetLastError(ERROR_INVALID_PARAMETER); return nullptr; }
    void* symbol = ::dlsym(module, name);
    if (!symbol) { SetLastError(ERROR_PROC_NOT_FOUND); return nullptr; }
    return reinterpret_cast<FARPROC>(symbol);
}
