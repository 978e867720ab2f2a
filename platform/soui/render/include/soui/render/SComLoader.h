#pragma once
// The component loader of start-up: loads a component library by name from the
// executable's folder and creates the component through the library's exported
// factory function (by default "SCreateInstance", signature BOOL(IObjRef**)).
// A library without that export is closed again and the load fails. Destroying the
// loader closes every library it opened, so release the components first.
#include <string>
#include <vector>

#include "soui/render/SObjRef.h"
#include "win32/Types.h"

namespace SOUI {

// The Windows names under which start-up asks for our components, and the library
// stems ("lib" + stem + ".so") that provide them. The window system's table of DLL
// names should carry the same rows.
struct ComponentNameRow {
    const wchar_t* windowsName;  // compared without case
    const char* libraryStem;
};
extern const ComponentNameRow kRenderComponentNames[];
extern const size_t kRenderComponentNameCount;

// The file name that a component name means here: a row of the table above, else
// "X.dll" or "X" becomes "libX.so"; a name with a '/' stays as it is.
std::string ComponentFileName(const std::wstring& name);

class SComLoader {
public:
    SComLoader();
    ~SComLoader();
    SComLoader(const SComLoader&) = delete;
    SComLoader& operator=(const SComLoader&) = delete;

    // TRUE and one reference in *ppObj when the library loaded and its factory
    // function created the object; FALSE (and *ppObj null) otherwise, with the reason
    // in LastError().
    BOOL CreateInstance(LPCWSTR pszDllName, IObjRef** ppObj, LPCSTR pszFnName = "SCreateInstance");
    const std::string& LastError() const { return m_lastError; }
    // Where libraries are looked for; by default the executable's folder.
    void SetModuleFolder(const std::string& folder) { m_folder = folder; }
    const std::string& ModuleFolder() const { return m_folder; }

private:
    std::string m_folder;
    std::string m_lastError;
    std::vector<void*> m_modules;  // dlopen handles, closed in reverse order
};

}  // namespace SOUI
