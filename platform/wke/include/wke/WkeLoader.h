#pragma once
// Binds the web-view runtime at run time. The runtime is a separate library ("node.dll",
// which the window layer's name table maps to the library beside the executable); a
// program must run on without web views when it is missing or incomplete, so every
// function is looked up by name and checked before any is used.
#include <string>
#include <vector>
#include "wke/wke.h"

struct HINSTANCE__;

// Every runtime function the program calls.
#define WKE_LOADER_FUNCTIONS(X)                                                                              \
    X(wkeInitializeEx) X(wkeShutdown) X(wkeEnableHighDPISupport) X(wkeCreateWebView) X(wkeDestroyWebView)    \
    X(wkeSetHandle) X(wkeSetTransparent) X(wkeSetNavigationToNewWindowEnable) X(wkeSetViewSettings)          \
    X(wkeSetCookieJarFullPath) X(wkeSetLocalStorageFullPath) X(wkeLoadURLW) X(wkeResize) X(wkeGetViewDC)     \
    X(wkeContentsWidth) X(wkeContentsHeight) X(wkeFireMouseEvent) X(wkeMouseEvent) X(wkeFireMouseWheelEvent) \
    X(wkeFireKeyDownEvent) X(wkeFireKeyUpEvent) X(wkeFireKeyPressEvent) X(wkeSetFocus) X(wkeKillFocus)       \
    X(wkeGetCaret) X(wkeGetCursorInfoType) X(wkeOnCreateView) X(wkeOnLoadingFinish) X(wkeOnLoadUrlFail)      \
    X(wkeOnLoadUrlBegin) X(wkeOnLoadUrlEnd) X(wkeOnPaintUpdated) X(wkeOnURLChanged) X(wkeToStringW)          \
    X(wkeRunJSW) X(wkeJsBindFunction) X(jsArg) X(jsToStringW) X(jsUndefined)

namespace wke {

// The runtime's functions, all non-null once Runtime::Load has succeeded.
struct Api {
#define WKE_API_FIELD(name) decltype(&::name) name = nullptr;
    WKE_LOADER_FUNCTIONS(WKE_API_FIELD)
#undef WKE_API_FIELD
};

// Load results.
enum LoadResult : int {
    kLoaded = 0,
    kNoLibrary = 1,        // the library could not be loaded
    kMissingFunctions = 2  // it lacks functions (see Runtime::Missing); it is not kept
};

class Runtime {
public:
    Runtime() = default;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();  // unloads the library; shut the runtime down first

    // Loads library (a Windows name, "node.dll" by default) and looks up every
    // function. Loading again after success does nothing.
    [[nodiscard]] int Load(const wchar_t* library = L"node.dll");
    // The functions, or null unless every one was found.
    const Api* Functions() const { return module_ ? &api_ : nullptr; }
    // The names the last Load could not find, in the order of WKE_LOADER_FUNCTIONS.
    const std::vector<std::string>& Missing() const { return missing_; }

private:
    HINSTANCE__* module_ = nullptr;
    Api api_;
    std::vector<std::string> missing_;
};

}  // namespace wke
