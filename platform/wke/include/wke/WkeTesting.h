#pragma once
// Hooks for tests, exported by the runtime beside the wke functions. They let a test
// see what a view was asked to do without a page, and act as the page would.
#include "wke/wke.h"

#ifdef __cplusplus
extern "C" {
#endif

// "headless" or "webkitgtk": the back end the view was created on.
WKE_API const char* wkeTestBackendName(wkeWebView webView);
// The scripts that wkeRunJSW was given, oldest first. A headless view records every
// one (it has no page to run them in); a WebKitGTK view runs them and records none.
WKE_API int wkeTestScriptCount(wkeWebView webView);
WKE_API const wchar_t* wkeTestScript(wkeWebView webView, int index);  // null out of range
// Calls the bound function name with argc text arguments, as a page of the view would.
// Answers false when no function of that name is bound.
WKE_API bool wkeTestCallFunction(wkeWebView webView, const char* name, int argc, const wchar_t* const* argv);

#ifdef __cplusplus
}
#endif
