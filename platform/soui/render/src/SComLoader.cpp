/*
 * Creates objects from shared libraries that callers may name by their Windows DLL names.
 * CreateInstance turns the name into a file name, looks beside the executable unless it holds a
 * path, and calls the named export. Libraries that delivered an object stay loaded until the
 * loader is destroyed, so those objects must be released before it.
 */
#include "soui/render/SComLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cwctype>

#include "RenderUtil.h"

namespace SOUI {

const ComponentNameRow kRenderComponentNames[] = {
    {L"render-skia.dll", "soui-render-cairo"},
    {L"render-skia", "soui-render-cairo"},
    {L"imgdecoder-gdip.dll", "soui-imgdecoder-gdkpixbuf"},
    {L"imgdecoder-gdip", "soui-imgdecoder-gdkpixbuf"},
};
const size_t kRenderComponentNameCount = sizeof(kRenderComponentNames) / sizeof(kRenderComponentNames[0]);

namespace {

bool SameNoCase(const std::wstring& a, const wchar_t* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    // Both must end together, or a mere prefix would match.
    return i == a.size() && !b[i];
}

std::string ExecutableFolder()
{
    char buf[4096];
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    // For a program directly in the root the slash itself is kept, as an empty folder would be
    // wrong.
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

// The table is tried first, ignoring case. Other names follow a pattern: "foo.dll" gives
// "libfoo.so", while "foo.so" and names with a slash stay as they are.
std::string ComponentFileName(const std::wstring& name)
{
    for (size_t i = 0; i < kRenderComponentNameCount; ++i)
        if (SameNoCase(name, kRenderComponentNames[i].windowsName))
            return std::string("lib") + kRenderComponentNames[i].libraryStem + ".so";
    std::string n = detail::WideToUtf8(name.c_str());
    if (n.find('/') != std::string::npos)
        return n;
    if (n.size() > 4 && (n.compare(n.size() - 4, 4, ".dll") == 0 || n.compare(n.size() - 4, 4, ".DLL") == 0))
        n.resize(n.size() - 4);
    if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0)
        return n;
    return "lib" + n + ".so";
}

SComLoader::SComLoader() : m_folder(ExecutableFolder()) {}

// Unloads in reverse order of loading.
SComLoader::~SComLoader()
{
    for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it)
        dlclose(*it);
}

BOOL SComLoader::CreateInstance(LPCWSTR pszDllName, IObjRef** ppObj, LPCSTR pszFnName)
{
    if (!ppObj)
        return FALSE;
    *ppObj = nullptr;
    if (!pszDllName || !*pszDllName || !pszFnName) {
        m_lastError = "no component name";
        return FALSE;
    }
    std::string file = ComponentFileName(pszDllName);
    if (file.find('/') == std::string::npos)
        file = m_folder + "/" + file;
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // dlerror clears its message when read, so it is called once and kept.
        const char* e = dlerror();
        m_lastError = e ? e : ("cannot load " + file);
        return FALSE;
    }
    using CreateFn = BOOL (*)(IObjRef**);
    auto fn = reinterpret_cast<CreateFn>(dlsym(h, pszFnName));
    if (!fn) {
        m_lastError = file + " has no export " + pszFnName;
        dlclose(h);
        return FALSE;
    }
    IObjRef* obj = nullptr;
    if (!fn(&obj) || !obj) {
        m_lastError = file + ": " + pszFnName + " failed";
        // The object's code lives in the library, so it must go before dlclose.
        if (obj)
            obj->Release();
        dlclose(h);
        return FALSE;
    }
    // dlopen counts its calls, so a library used twice is listed twice and closed twice.
    m_modules.push_back(h);
    m_lastError.clear();
    *ppObj = obj;
    return TRUE;
}

}  // namespace SOUI
