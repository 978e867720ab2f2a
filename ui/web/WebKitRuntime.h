#pragma once
// The process's web-view runtime: loaded once by InitWebKit before any layout with a web
// view is built, shut down once by ShutdownWebKit after the windows are gone. UI thread
// only.
#include <functional>

#include "wke/WkeLoader.h"

// Loads the runtime (a Windows library name, "node.dll"), initialises it, turns on high-DPI pages and takes the screen's scale.
// A runtime that lacks functions is reported, one message box per missing function
// ("wke api not found", the function's name as caption), and not used: the program runs
// without web views. True when the runtime is ready. Calling it again answers the first
// result.
bool InitWebKit(const wchar_t* library = L"node.dll");
// wkeShutdown, once, when InitWebKit succeeded.
void ShutdownWebKit();

// Start-up keeps the runtime's loading, which takes longer than all the rest, off the way
// to the main window's first frame: after DeferWebKit, InitWebKit only remembers the
// library and answers false, WebKitPending is true and WebKitApi null until
// LoadDeferredWebKit loads it as InitWebKit would have.
void DeferWebKit();
bool WebKitPending();
// Loads the deferred runtime, then runs the callbacks queued by WhenWebKitReady in order
// (none when it cannot be loaded); answers whether the runtime is ready.
bool LoadDeferredWebKit();
// Runs fn once the deferred runtime is ready; answers an id for CancelWhenWebKitReady,
// 0 (and fn is dropped) when no runtime is pending.
int WhenWebKitReady(std::function<void()> fn);
void CancelWhenWebKitReady(int id);
// The runtime's functions, or null when it is not ready.
const wke::Api* WebKitApi();
// The screen's scale in percent (logical pixels per inch x 100 / 96) is taken when the
// runtime is initialised (100 before). Tests set other scales.
void SetScreenScalePercent(int percent);
// View pixels per window pixel for a view in a window of that scale (percent): the
// runtime works in screen-scaled pixels, the toolkit in window pixels, so a window that
// is already scaled like the screen gets a view of its own size.
double WebViewFactor(int windowScale);
