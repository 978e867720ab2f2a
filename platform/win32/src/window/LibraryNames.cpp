// The table of run-time library names (see win32/LibraryNames.h).
#include <cwctype>
#include <string>
#include "win32/Display.h"
#include "win32/LibraryNames.h"
#include "win32/Window.h"

namespace bv::win32 {

namespace {

const LibraryNameRow kRows[] = {
    // The toolkit's components (platform/soui/render names the same rows).
    {L"render-skia", LibraryKind::Component, "soui-render-cairo"},
    {L"imgdecoder-gdip", LibraryKind::Component, "soui-imgdecoder-gdkpixbuf"},
    // The web-view runtime (platform/wke), over WebKitGTK.
    {L"node", LibraryKind::Component, "wke-webkitgtk"},
    // Debian's MediaInfo library.
    {L"MediaInfo", LibraryKind::SharedLibrary, "libmediainfo.so.0"},
    // Windows' own libraries: the functions the program asks for by name live here.
    {L"User32", LibraryKind::System, nullptr},
    {L"Shcore", LibraryKind::System, nullptr},
    {L"ntdll", LibraryKind::System, nullptr},
    {L"kernel32", LibraryKind::System, nullptr},
};

std::wstring BaseName(const wchar_t* name)
{
    std::wstring s(name ? name : L"");
    size_t slash = s.find_last_of(L"/\\");
    if (slash != std::wstring::npos) s = s.substr(slash + 1);
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    if (s.size() > 4 && s.compare(s.size() - 4, 4, L".dll") == 0) s.resize(s.size() - 4);
    return s;
}

// Windows' exports in their Windows signatures.
UINT WINAPI_GetDpiForWindow(HWND hwnd) { return GetDpiForWindow(hwnd); }
HRESULT WINAPI_GetDpiForMonitor(HMONITOR m, MONITOR_DPI_TYPE t, UINT* x, UINT* y) { return GetDpiForMonitor(m, t, x, y); }
UINT WINAPI_GetDpiForSystem() { return GetDpiForSystem(); }

struct ExportRow {
    const wchar_t* library;
    const char* name;
    void* fn;
};
const ExportRow kExports[] = {
    {L"user32", "GetDpiForWindow", reinterpret_cast<void*>(&WINAPI_GetDpiForWindow)},
    {L"user32", "GetDpiForSystem", reinterpret_cast<void*>(&WINAPI_GetDpiForSystem)},
    {L"shcore", "GetDpiForMonitor", reinterpret_cast<void*>(&WINAPI_GetDpiForMonitor)},
};

}  // namespace

const LibraryNameRow* FindLibraryName(const wchar_t* name)
{
    std::wstring base = BaseName(name);
    for (const auto& row : kRows)
        if (BaseName(row.windowsName) == base) return &row;
    return nullptr;
}

void* SystemLibraryExport(const wchar_t* library, const char* exportName)
{
    if (!exportName) return nullptr;
    std::wstring base = BaseName(library);
    for (const auto& e : kExports)
        if (base == e.library && std::string(exportName) == e.name) return e.fn;
    return nullptr;
}

}  // namespace bv::win32
