// The exported C functions: each checks its view handle against the live views (a
// destroyed or foreign handle is ignored) and hands the call to the view.
#include "Bindings.h"
#include "View.h"
#include "WebKitContexts.h"
#include "wke/WkeTesting.h"

namespace {

using wke::Live;
using wke::LiveViews;

// A null string reads as this one in wkeToStringW. It is static, so the pointer handed out stays
// valid.
const wkeStringImpl kEmptyString{};

}  // namespace

extern "C" {

void wkeInitializeEx(const wkeSettings*) {}

void wkeShutdown(void)
{
    // The set is copied and emptied before the first delete. While the destructors run, Live
    // already answers null for each of these handles, and the loop walks a copy that nothing else
    // changes.
    auto views = LiveViews();
    LiveViews().clear();
    for (auto* v : views) delete v;
    wke::ClearBindings();
    // The contexts are released last, once the views that may use them are gone.
    wke::ReleaseWebKitContexts();
}

void wkeEnableHighDPISupport(void) { wke::EnableHighDpi(); }

wkeWebView wkeCreateWebView(void)
{
    // The WebKit back end is tried first and the headless one is the fallback, so a process
    // without a display still gets a handle that takes the whole interface. The view joins the
    // live set before the caller sees it; without that, later calls would ignore the handle.
    wkeWebViewImpl* view = wke::CreateWebKitView();
    if (!view) view = wke::CreateHeadlessView();
    if (view) LiveViews().insert(view);
    return view;
}

void wkeDestroyWebView(wkeWebView webView)
{
    if (!Live(webView)) return;
    // Erased before the delete, so the handle is already dead to Live while the destructor runs.
    // Destroying the same handle again then ends at the check above.
    LiveViews().erase(webView);
    delete webView;
}

// The view draws into its own surface; the native window only placed IME windows on
// Windows, which the caller does itself here.
void wkeSetHandle(wkeWebView, void*) {}

void wkeSetTransparent(wkeWebView webView, bool transparent)
{
    if (auto* v = Live(webView)) v->SetTransparent(transparent);
}

void wkeSetNavigationToNewWindowEnable(wkeWebView webView, bool enable)
{
    if (auto* v = Live(webView)) v->SetNewWindows(enable);
}

void wkeSetViewSettings(wkeWebView webView, const wkeViewSettings* settings)
{
    // Only bgColor is read from the settings; null settings leave the background as it was.
    if (auto* v = Live(webView); v && settings) v->SetBackground(settings->bgColor);
}

void wkeSetCookieJarFullPath(wkeWebView webView, const wchar_t* path)
{
    // A null path becomes empty text, which NewContext takes to mean no persistent cookie storage.
    if (auto* v = Live(webView)) v->SetCookieJar(wke::ToUtf8(path));
}

void wkeSetLocalStorageFullPath(wkeWebView webView, const wchar_t* path)
{
    if (auto* v = Live(webView)) v->SetLocalStorage(wke::ToUtf8(path));
}

void wkeLoadURLW(wkeWebView webView, const wchar_t* url)
{
    if (auto* v = Live(webView)) v->LoadUrl(wke::ToUtf8(url));
}

void wkeResize(wkeWebView webView, int width, int height)
{
    if (auto* v = Live(webView)) v->Resize(width, height);
}

wkeViewDC wkeGetViewDC(wkeWebView webView)
{
    auto* v = Live(webView);
    // The view keeps ownership of the surface. A Resize to another size or the end of the view
    // destroys it, so a caller must fetch it again after either.
    return v ? v->Surface() : nullptr;
}

int wkeContentsWidth(wkeWebView webView)
{
    auto* v = Live(webView);
    return v ? v->ContentWidth() : 0;
}

int wkeContentsHeight(wkeWebView webView)
{
    auto* v = Live(webView);
    return v ? v->ContentHeight() : 0;
}

bool wkeFireMouseEvent(wkeWebView webView, unsigned int message, int x, int y, unsigned int flags)
{
    auto* v = Live(webView);
    return v && v->Mouse(message, x, y, flags);
}

bool wkeMouseEvent(wkeWebView webView, unsigned int message, int x, int y, unsigned int flags)
{
    return wkeFireMouseEvent(webView, message, x, y, flags);
}

bool wkeFireMouseWheelEvent(wkeWebView webView, int x, int y, int delta, unsigned int flags)
{
    auto* v = Live(webView);
    return v && v->Wheel(x, y, delta, flags);
}

// The unnamed last parameter, here and in the two functions below, is accepted and ignored.
bool wkeFireKeyDownEvent(wkeWebView webView, unsigned int virtualKeyCode, unsigned int flags, bool)
{
    auto* v = Live(webView);
    return v && v->Key(wkeWebViewImpl::KeyKind::Down, virtualKeyCode, flags);
}

bool wkeFireKeyUpEvent(wkeWebView webView, unsigned int virtualKeyCode, unsigned int flags, bool)
{
    auto* v = Live(webView);
    return v && v->Key(wkeWebViewImpl::KeyKind::Up, virtualKeyCode, flags);
}

bool wkeFireKeyPressEvent(wkeWebView webView, unsigned int charCode, unsigned int flags, bool)
{
    auto* v = Live(webView);
    // The character code travels in the same argument as a virtual-key code does for Down and Up;
    // only the kind tells the back end how to read it.
    return v && v->Key(wkeWebViewImpl::KeyKind::Press, charCode, flags);
}

void wkeSetFocus(wkeWebView webView)
{
    if (auto* v = Live(webView)) v->Focus(true);
}

void wkeKillFocus(wkeWebView webView)
{
    if (auto* v = Live(webView)) v->Focus(false);
}

wkeRect wkeGetCaret(wkeWebView webView)
{
    auto* v = Live(webView);
    return v ? v->Caret() : wkeRect{0, 0, 0, 0};
}

int wkeGetCursorInfoType(wkeWebView webView)
{
    auto* v = Live(webView);
    return v ? v->CursorKind() : WkeCursorInfoPointer;
}

// Defines one setter per callback. Function and param are stored together, so a second call
// replaces both, and a null callback switches the event off because the raising code tests fn
// first. The type must match the Fn of the named Slot.
#define WKE_SET_CALLBACK(function, type, field)                              \
    void function(wkeWebView webView, type callback, void* param)            \
    {                                                                        \
        if (auto* v = Live(webView)) {                                       \
            v->callbacks.field = {callback, param};                          \
        }                                                                    \
    }
WKE_SET_CALLBACK(wkeOnCreateView, wkeCreateViewCallback, createView)
WKE_SET_CALLBACK(wkeOnLoadingFinish, wkeLoadingFinishCallback, loadingFinish)
WKE_SET_CALLBACK(wkeOnLoadUrlFail, wkeLoadUrlFailCallback, loadUrlFail)
WKE_SET_CALLBACK(wkeOnLoadUrlBegin, wkeLoadUrlBeginCallback, loadUrlBegin)
WKE_SET_CALLBACK(wkeOnLoadUrlEnd, wkeLoadUrlEndCallback, loadUrlEnd)
WKE_SET_CALLBACK(wkeOnPaintUpdated, wkePaintUpdatedCallback, paintUpdated)
WKE_SET_CALLBACK(wkeOnURLChanged, wkeURLChangedCallback, urlChanged)
#undef WKE_SET_CALLBACK

const wchar_t* wkeToStringW(wkeString string)
{
    // The pointer reaches into the string object and dies with it. The strings passed to callbacks
    // are locals of the raising function in View.cpp, so a callback must copy text it wants to
    // keep.
    return (string ? string : &kEmptyString)->text.c_str();
}

jsValue wkeRunJSW(wkeWebView webView, const wchar_t* script)
{
    // The script's own result is not passed back: the caller gets undefined whether it ran, was
    // recorded or was dropped for a dead handle.
    if (auto* v = Live(webView); v && script) v->RunScript(script);
    return jsUndefined();
}

void wkeJsBindFunction(const char* name, wkeJsNativeFunction fn, void* param, unsigned int argCount)
{
    // The null test comes first because a std::string cannot be built from null. Views are told
    // only after the table has accepted the binding, and also when it replaced one of the same
    // name.
    if (!name || !wke::AddBinding({name, fn, param, argCount})) return;
    for (auto* v : LiveViews()) v->BindingAdded(name);
}

// A call's values: 0 is undefined, n + 1 the call's argument n.
jsValue jsArg(jsExecState es, int argIndex)
{
    // With two arguments, index 0 gives 1 and index 1 gives 2, while index 2 or -1 gives
    // undefined. The shift keeps argument 0 apart from undefined.
    if (!es || argIndex < 0 || std::size_t(argIndex) >= es->args.size()) return jsUndefined();
    return jsValue(argIndex) + 1;
}

const wchar_t* jsToStringW(jsExecState es, jsValue value)
{
    // A value equal to the argument count is valid, since values start at 1: with two arguments, 2
    // reads args[1] and 3 gives empty text. The pointer lasts as long as the call's state, which
    // CallBinding keeps on its stack.
    if (!es || value < 1 || std::size_t(value) > es->args.size()) return L"";
    return es->args[std::size_t(value - 1)].c_str();
}

jsValue jsUndefined(void) { return 0; }

// Test hooks.
const char* wkeTestBackendName(wkeWebView webView)
{
    auto* v = Live(webView);
    return v ? v->BackendName() : "";
}

int wkeTestScriptCount(wkeWebView webView)
{
    auto* v = Live(webView);
    // Counts only the scripts that ExecuteScript declined; the headless view declines each one, so
    // there it counts them all.
    return v ? int(v->RecordedScripts().size()) : 0;
}

const wchar_t* wkeTestScript(wkeWebView webView, int index)
{
    auto* v = Live(webView);
    if (!v || index < 0 || std::size_t(index) >= v->RecordedScripts().size()) return nullptr;
    // Recording another script may move the vector's storage, so the pointer should be used before
    // the next wkeRunJSW.
    return v->RecordedScripts()[std::size_t(index)].c_str();
}

bool wkeTestCallFunction(wkeWebView webView, const char* name, int argc, const wchar_t* const* argv)
{
    auto* v = Live(webView);
    if (!v || !name) return false;
    std::vector<std::wstring> args;
    // A null argv or a null entry becomes empty text, and a negative argc gives no arguments.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv && argv[i] ? argv[i] : L"");
    // Goes straight to the table, without the origin check of AcceptsBridgeCall.
    return wke::CallBinding(v, name, std::move(args));
}

}  // extern "C"
