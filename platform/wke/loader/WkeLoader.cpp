// Binding the web-view runtime by name, every function checked.
#include "wke/WkeLoader.h"

#include "win32/Module.h"

namespace wke {

Runtime::~Runtime()
{
    if (module_) FreeLibrary(module_);
}

int Runtime::Load(const wchar_t* library)
{
    if (module_) return kLoaded;
    missing_.clear();
    HMODULE module = LoadLibraryW(library);
    if (!module) return kNoLibrary;
    // Filled aside and copied to api_ only when complete, so Functions() never hands out a table
    // with gaps.
    Api api;
// A miss does not end the search, so Missing() names every absent function.
#define WKE_LOOK_UP(name)                                                                      \
    api.name = reinterpret_cast<decltype(api.name)>(GetProcAddress(module, #name));           \
    if (!api.name) missing_.push_back(#name);
    WKE_LOADER_FUNCTIONS(WKE_LOOK_UP)
#undef WKE_LOOK_UP
    if (!missing_.empty()) {
        // module_ stays null here, so a later Load tries again.
        FreeLibrary(module);
        return kMissingFunctions;
    }
    api_ = api;
    module_ = module;
    return kLoaded;
}

}  // namespace wke
