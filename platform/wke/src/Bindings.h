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
// The script that defines name in a page: a global function that hands its name and
// arguments, as a JSON array of texts, to the document as the detail of a CustomEvent
// named eventName.
std::string BindingScript(const std::string& name, const char* eventName);
// The script, run in a script world of its own in the main frame only, that passes the
// calls of BindingScript's functions on to the message channel handlerName, which
// exists in that world alone: [the document's URL, name, arg0, arg1, ...].
std::string RelayScript(const char* eventName, const char* handlerName);

}  // namespace wke
