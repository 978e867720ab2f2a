/*
 * Binds the advertisement module at run time and keeps it loaded for the loader object's lifetime.
 * The constructor either ends with all entry points resolved or ends the process, so a constructed
 * object can hand out the manager. The destructor releases the manager while the module's code is
 * still mapped, then unloads it.
 */
#include "AdvertiseMgrLoader.h"

#include <cstdio>
#include <cstdlib>

#include "core/SApplication.h"
#include "win32/MessageBox.h"
#include "win32/Module.h"
#include "win32/String.h"

namespace {

// Without an application object there is no translator yet, and the text is returned as it is.
std::wstring Translated(const wchar_t* text)
{
    if (SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr()) return app->tr(text, L"text").c_str();
    return text;
}

}  // namespace

CBLLAdvertiseMgrLoader::CBLLAdvertiseMgrLoader(const wchar_t* module)
{
    m_status = Load(module);
    if (m_status == kLoaded) return;
    const std::string line = Utf8Encode(m_error.c_str(), m_error.size());
    std::fprintf(stderr, "advertisement module %ls: %s\n", module, line.c_str());
    std::fflush(stderr);
    ::MessageBoxW(nullptr, m_error.c_str(), L"提示", MB_OK);
    // As ExitProcess: no destructors of objects that other threads may still use.
    std::fflush(nullptr);
    std::_Exit(0);
}

CBLLAdvertiseMgrLoader::~CBLLAdvertiseMgrLoader() { Unload(); }

int CBLLAdvertiseMgrLoader::Load(const wchar_t* module)
{
    m_module = LoadLibraryW(module);
    if (!m_module) {
        m_error = Translated(L"error:can't load adv,please reinstall");
        return kNoModule;
    }
    m_get = reinterpret_cast<GetBLLAdvertiseMgrFn>(GetProcAddress(m_module, "getBLLAdvertiseMgrDLL"));
    m_get2 = reinterpret_cast<GetBLLAdvertiseMgrFn>(GetProcAddress(m_module, "getBLLAdvertiseMgrDLL2"));
    m_release = reinterpret_cast<ReleaseBLLAdvertiseMgrFn>(GetProcAddress(m_module, "releaseBLLAdvertiseMgrDLL"));
    m_release2 = reinterpret_cast<ReleaseBLLAdvertiseMgrFn>(GetProcAddress(m_module, "releaseBLLAdvertiseMgrDLL2"));
    // All or nothing: one missing entry point unloads the module and clears the pointers, since
    // those already found would point into unmapped code.
    if (!m_get || !m_get2 || !m_release || !m_release2) {
        m_error = Translated(L"error:can't get adv function,,please reinstall");
        FreeLibrary(m_module);
        m_module = nullptr;
        m_get = m_get2 = nullptr;
        m_release = m_release2 = nullptr;
        return kNoEntryPoint;
    }
    return kLoaded;
}

// m_release lives in the module, so it must run before FreeLibrary. The null handle makes a second
// call do nothing.
void CBLLAdvertiseMgrLoader::Unload()
{
    if (!m_module) return;
    m_release();
    FreeLibrary(m_module);
    m_module = nullptr;
}

AdvertiseManager* CBLLAdvertiseMgrLoader::GetManager(IBLLAdvertiseMgrInterface* owner) const
{
    return m_module ? m_get(owner) : nullptr;
}
