#pragma once
// The web-view runtime as tests load it: through the program's loader, plus the test
// hooks the runtime exports (wke/WkeTesting.h). Header-only; a test folder that uses it
// links bv_wke_loader.
#include "win32/Module.h"
#include "wke/WkeLoader.h"
#include "wke/WkeTesting.h"

namespace bvtest {

struct WkeTestRuntime {
    wke::Runtime runtime;
    const wke::Api* api = nullptr;
    decltype(&wkeTestBackendName) backendName = nullptr;
    decltype(&wkeTestScriptCount) scriptCount = nullptr;
    decltype(&wkeTestScript) script = nullptr;
    decltype(&wkeTestCallFunction) callFunction = nullptr;

    // Loads and initialises the runtime; false when anything is missing.
    bool Load()
    {
        if (runtime.Load() != wke::kLoaded) return false;
        api = runtime.Functions();
        // The loader holds the library; the test hooks are found in it by its name.
        HMODULE module = GetModuleHandleW(L"node.dll");
        if (!module) return false;
        backendName = reinterpret_cast<decltype(backendName)>(GetProcAddress(module, "wkeTestBackendName"));
        scriptCount = reinterpret_cast<decltype(scriptCount)>(GetProcAddress(module, "wkeTestScriptCount"));
        script = reinterpret_cast<decltype(script)>(GetProcAddress(module, "wkeTestScript"));
        callFunction = reinterpret_cast<decltype(callFunction)>(GetProcAddress(module, "wkeTestCallFunction"));
        if (!backendName || !scriptCount || !script || !callFunction) return false;
        api->wkeInitializeEx(nullptr);
        return true;
    }
};

}  // namespace bvtest
