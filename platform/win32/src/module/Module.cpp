// The executable's path and run-time libraries (dlopen).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cwchar>

#include <mutex>
#include <set>

#include "error/Win32Private.h"
#include "win32/LibraryNames.h"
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

// A system library of Windows has no file here: its handle is the address of its row in
// the library-name table, and GetProcAddress answers from the exports this layer offers.
std::mutex g_systemMutex;
std::set<const bv::win32::LibraryNameRow*> g_systemHandles;

const bv::win32::LibraryNameRow* SystemRow(HMODULE module)
{
    auto row = reinterpret_cast<const bv::win32::LibraryNameRow*>(module);
    std::lock_guard<std::mutex> lock(g_systemMutex);
    return g_systemHandles.count(row) ? row : nullptr;
}

HMODULE SystemHandle(const bv::win32::LibraryNameRow* row)
{
    std::lock_guard<std::mutex> lock(g_systemMutex);
    g_systemHandles.insert(row);
    return reinterpret_cast<HMODULE>(const_cast<bv::win32::LibraryNameRow*>(row));
}

// The file that dlopen is given for a library name: a component of ours or an unknown
// "X.dll" is "<exe folder>/libX.so"; a system library goes by its soname; other names
// are passed to dlopen as they are.
std::string LibraryFileName(const std::string& name)
{
    using bv::win32::LibraryKind;
    if (const auto* row = bv::win32::FindLibraryName(FromUtf8(name).c_str())) {
        if (row->kind == LibraryKind::Component) return ExecutableFolder() + "lib" + row->file + ".so";
        if (row->kind == LibraryKind::SharedLibrary) return row->file;
    }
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
    if (const auto* row = bv::win32::FindLibraryName(name); row && row->kind == bv::win32::LibraryKind::System)
        return SystemHandle(row);
    std::string file = LibraryFileName(ToUtf8(name));
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) { SetLastError(ERROR_MOD_NOT_FOUND); return nullptr; }
    ::dlclose(handle);  // NOLOAD took a reference of its own
    return static_cast<HMODULE>(handle);
}

HMODULE LoadLibraryW(LPCWSTR name)
{
    if (!name || !*name) { SetLastError(ERROR_INVALID_PARAMETER); return nullptr; }
    if (const auto* row = bv::win32::FindLibraryName(name); row && row->kind == bv::win32::LibraryKind::System)
        return SystemHandle(row);
    std::string file = LibraryFileName(ToUtf8(name));
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) { SetLastError(ERROR_MOD_NOT_FOUND); return nullptr; }
    return static_cast<HMODULE>(handle);
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module) return Fail(ERROR_INVALID_HANDLE);
    if (SystemRow(module)) return TRUE;
    return ::dlclose(module) == 0 ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (!module || !name) { SetLastError(ERROR_INVALID_PARAMETER); return nullptr; }
    void* symbol = nullptr;
    if (const auto* row = SystemRow(module))
        symbol = bv::win32::SystemLibraryExport(row->windowsName, name);
    else
        symbol = ::dlsym(module, name);
    if (!symbol) { SetLastError(ERROR_PROC_NOT_FOUND); return nullptr; }
    return reinterpret_cast<FARPROC>(symbol);
}
