#pragma once
// Loads the maker's advertisement module ("adv.dll" in the working directory, the
// executable's folder: libadv.so) and takes its four entry points. The program needs
// the module: when it or an entry point is missing, the loader shows the message in a
// message box (caption "提示"), writes it to standard error and ends the process with
// exit code 0, as an installation that lacks a part of itself cannot run.
#include <string>

#include "maker/Advertise.h"

struct HINSTANCE__;

class CBLLAdvertiseMgrLoader {
public:
    enum Status : int {
        kLoaded = 0,
        kNoModule = 1,      // the library could not be loaded
        kNoEntryPoint = 2,  // it lacks one of the four entry points; it is unloaded again
    };

    // Loads the module at once (Load); does not return when it cannot.
    explicit CBLLAdvertiseMgrLoader(const wchar_t* module = L"./adv.dll");
    // Releases the manager ("releaseBLLAdvertiseMgrDLL") and unloads the module.
    virtual ~CBLLAdvertiseMgrLoader();
    CBLLAdvertiseMgrLoader(const CBLLAdvertiseMgrLoader&) = delete;
    CBLLAdvertiseMgrLoader& operator=(const CBLLAdvertiseMgrLoader&) = delete;

    int GetStatus() const { return m_status; }
    // "error:can't load adv,please reinstall" or "error:can't get adv function,,please
    // reinstall" (translated), empty when loaded.
    const std::wstring& ErrorText() const { return m_error; }
    // The manager reporting to owner; null unless loaded.
    AdvertiseManager* GetManager(IBLLAdvertiseMgrInterface* owner) const;
    // The module, for looking up further functions (tests); null unless loaded.
    HINSTANCE__* Module() const { return m_module; }

private:
    [[nodiscard]] int Load(const wchar_t* module);
    void Unload();

    HINSTANCE__* m_module = nullptr;
    GetBLLAdvertiseMgrFn m_get = nullptr;
    GetBLLAdvertiseMgrFn m_get2 = nullptr;
    ReleaseBLLAdvertiseMgrFn m_release = nullptr;
    ReleaseBLLAdvertiseMgrFn m_release2 = nullptr;
    int m_status = kNoModule;
    std::wstring m_error;
};
