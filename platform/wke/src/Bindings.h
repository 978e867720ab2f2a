#pragma once
// Native functions that pages call by name (wkeJsBindFunction), process-wide.
#include <string>
#include <vector>
#include "wke/wke.h"

struct jsExecStateImpl {
    wkeWebView view;
    std::vector<std::wstring> args;
};

namespace wke {

struct Binding {
    std::string name;
    wkeJsNativeFunction fn;
    void* param;
    unsigned int argCount;
};

// Adds a binding, replacing one of the same name. False when name is no plain
// identifier (it is written into the pages' scripts) or fn is null.
bool AddBinding(const Binding& binding);
const std::vector<Binding>& Bindings();
void ClearBindings();
// Calls the function bound to name as view's page would; false when none is bound.
bool CallBinding(wkeWebView view, const std::string& name, std::vector<std::wstring> args);
// The script that defines name in a page: a global function that hands its arguments,
// as text, to the message channel handlerName.
std::string BindingScript(const std::string& name, const char* handlerName);

}  // namespace wke
