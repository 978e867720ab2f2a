#pragma once
// The process's web-view runtime: loaded once by InitWebKit before any layout with a web
// view is built, shut down once by ShutdownWebKit after the windows are gone. UI thread
// only.
#include "wke/WkeLoader.h"

// Loads the runtime (a Windows library name, "node.dll"), initialises it, turns on high-DPI pages and takes the screen's scale.
// A runtime that lacks functions is reported, one message box per missing function
// ("wke api not found", the function's name as caption), and not used: the program runs
// without web views. True when the runtime is ready. Calling it again answers the first
// result.
bool InitWebKit(const wchar_t* library = L"node.dll");
// wkeShutdown, once, when InitWebKit succeeded.
void ShutdownWebKit();
// The runtime's functions, or null when it is not ready.
const wke::Api* WebKitApi();
// Device pixels per layout pixel for views: the screen's scale when the runtime was
// initialised (1.0 before).
double WebViewFactor();
// Tests set other factors to see scaled painting and input.
void SetWebViewFactor(double factor);
