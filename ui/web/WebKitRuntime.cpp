#include "WebKitRuntime.h"

#include "win32/Display.h"
#include "win32/MessageBox.h"

namespace {

struct RuntimeState {
    wke::Runtime runtime;
    bool tried = false;
    bool ready = false;
    bool shutDown = false;
    double factor = 1.0;
};

RuntimeState& State()
{
    static RuntimeState state;
    return state;
}

}  // namespace

bool InitWebKit(const wchar_t* library)
{
    RuntimeState& s = State();
    if (s.tried) return s.ready;
    s.tried = true;
    const int loaded = s.runtime.Load(library);
    if (loaded == wke::kNoLibrary) return false;
    if (loaded != wke::kLoaded) {
        // Each missing function is named once; a runtime with gaps is not called at all,
        // since any call through a missing entry would end the program.
        for (const std::string& name : s.runtime.Missing()) {
            const std::wstring caption(name.begin(), name.end());
            MessageBoxW(nullptr, L"wke api not found", caption.c_str(), MB_OK);
        }
        return false;
    }
    const wke::Api* api = s.runtime.Functions();
    api->wkeInitializeEx(nullptr);
    api->wkeEnableHighDPISupport();
    const UINT dpi = GetDpiForSystem();
    s.factor = dpi > 0 ? static_cast<double>(dpi * 100 / 96) / 100.0 : 1.0;
    s.ready = true;
    return true;
}

void ShutdownWebKit()
{
    RuntimeState& s = State();
    if (!s.ready || s.shutDown) return;
    s.shutDown = true;
    s.runtime.Functions()->wkeShutdown();
}

const wke::Api* WebKitApi()
{
    RuntimeState& s = State();
    return s.ready && !s.shutDown ? s.runtime.Functions() : nullptr;
}

double WebViewFactor() { return State().factor; }

void SetWebViewFactor(double factor)
{
    if (factor > 0) State().factor = factor;
}
