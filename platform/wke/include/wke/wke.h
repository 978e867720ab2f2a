#pragma once
// The web-view runtime's C interface ("node.dll" to the program, libwke-webkitgtk.so
// here). A view renders a web page off-screen; the caller feeds it size, input and
// focus and draws its pixels. Every function is called on the UI thread, and every
// callback arrives there.
//
// Two back ends lie behind one interface, chosen when a view is created: WebKitGTK in
// an off-screen GTK window when the process has opened a GTK display (the window
// system's GTK back end), otherwise a headless view that paints its background, loads
// nothing and reports each load as failed.
//
// Navigation is limited to http and https: any other scheme (file:, data:, custom
// ones) is refused before the load-begin callback is asked, and a refused wkeLoadURLW
// reports through the load-fail callback.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define WKE_API __attribute__((visibility("default")))
#else
#define WKE_API
#endif

typedef struct wkeWebViewImpl* wkeWebView;       // a view; owned by the runtime until wkeDestroyWebView
typedef const struct wkeStringImpl* wkeString;   // text handed to a callback, valid during the call
typedef struct jsExecStateImpl* jsExecState;     // a page's call of a bound function, valid during the call
typedef int64_t jsValue;                         // a value of a call (see jsArg)
typedef void* wkeNetJob;                         // the request a load callback is about
typedef struct _cairo_surface* wkeViewDC;        // the page's pixels: a premultiplied ARGB32 cairo image surface

typedef struct wkeSettings { unsigned int mask; } wkeSettings;  // no option is read yet
typedef struct wkeViewSettings {
    int size;                   // 0 or sizeof(wkeViewSettings)
    unsigned int bgColor;       // 0xAARRGGBB, the page background before content
} wkeViewSettings;
typedef struct wkeRect { int x, y, w, h; } wkeRect;
typedef struct wkeWindowFeatures { int x, y, width, height; } wkeWindowFeatures;

typedef enum wkeNavigationType {
    WKE_NAVIGATION_TYPE_LINKCLICK = 0,
    WKE_NAVIGATION_TYPE_FORMSUBMITTE = 1,
    WKE_NAVIGATION_TYPE_BACKFORWARD = 2,
    WKE_NAVIGATION_TYPE_RELOAD = 3,
    WKE_NAVIGATION_TYPE_FORMRESUBMITT = 4,
    WKE_NAVIGATION_TYPE_OTHER = 5
} wkeNavigationType;

typedef enum wkeLoadingResult {
    WKE_LOADING_SUCCEEDED = 0,
    WKE_LOADING_FAILED = 1,
    WKE_LOADING_CANCELED = 2
} wkeLoadingResult;

// Mouse messages and flags keep the window system's numbers (WM_*, MK_*).
enum wkeMouseMessage {
    WKE_MSG_MOUSEMOVE = 0x0200,
    WKE_MSG_LBUTTONDOWN = 0x0201,
    WKE_MSG_LBUTTONUP = 0x0202,
    WKE_MSG_LBUTTONDBLCLK = 0x0203,
    WKE_MSG_RBUTTONDOWN = 0x0204,
    WKE_MSG_RBUTTONUP = 0x0205,
    WKE_MSG_RBUTTONDBLCLK = 0x0206,
    WKE_MSG_MBUTTONDOWN = 0x0207,
    WKE_MSG_MBUTTONUP = 0x0208,
    WKE_MSG_MBUTTONDBLCLK = 0x0209,
    WKE_MSG_MOUSEWHEEL = 0x020A,
    WKE_MSG_MOUSELEAVE = 0x02A3
};
enum wkeMouseFlags {
    WKE_LBUTTON = 0x01,
    WKE_RBUTTON = 0x02,
    WKE_SHIFT = 0x04,
    WKE_CONTROL = 0x08,
    WKE_MBUTTON = 0x10
};
enum wkeKeyFlags { WKE_EXTENDED = 0x0100, WKE_REPEAT = 0x4000 };

// The page's cursor kinds (wkeGetCursorInfoType).
enum wkeCursorInfoType {
    WkeCursorInfoPointer = 0,
    WkeCursorInfoCross = 1,
    WkeCursorInfoHand = 2,
    WkeCursorInfoIBeam = 3,
    WkeCursorInfoWait = 4,
    WkeCursorInfoHelp = 5
};

// Callbacks; param is the value given when the callback was set.
// A navigation asks for a new window: answer the view to open it in (the same view
// opens it in place), or null to drop it.
typedef wkeWebView (*wkeCreateViewCallback)(wkeWebView webView, void* param, wkeNavigationType navigationType,
                                            wkeString url, const wkeWindowFeatures* windowFeatures);
// The page finished loading (result WKE_LOADING_SUCCEEDED; a failed page reports
// through the load-fail callback instead, so that both never arrive for one load).
typedef void (*wkeLoadingFinishCallback)(wkeWebView webView, void* param, wkeString url, wkeLoadingResult result,
                                         wkeString failedReason);
// url is UTF-8.
typedef void (*wkeLoadUrlFailCallback)(wkeWebView webView, void* param, const char* url, wkeNetJob job);
// A navigation of the page or one of its frames begins; answer false to refuse it.
typedef bool (*wkeLoadUrlBeginCallback)(wkeWebView webView, void* param, const char* url, wkeNetJob job);
// The page's document arrived (buf and len are null and 0: its bytes are not kept).
typedef void (*wkeLoadUrlEndCallback)(wkeWebView webView, void* param, const char* url, wkeNetJob job, void* buf,
                                      int len);
// The page's pixels changed in the rectangle (x, y, cx, cy) of hdc.
typedef void (*wkePaintUpdatedCallback)(wkeWebView webView, void* param, wkeViewDC hdc, int x, int y, int cx, int cy);
typedef void (*wkeURLChangedCallback)(wkeWebView webView, void* param, wkeString url);
// A bound function called by the page; read its arguments with jsArg.
typedef jsValue (*wkeJsNativeFunction)(jsExecState es, void* param);

// The runtime.
WKE_API void wkeInitializeEx(const wkeSettings* settings);  // settings may be null
WKE_API void wkeShutdown(void);                            // destroys the views still alive
WKE_API void wkeEnableHighDPISupport(void);                // pages are zoomed by the screen's scale

// Views.
WKE_API wkeWebView wkeCreateWebView(void);  // null on failure
WKE_API void wkeDestroyWebView(wkeWebView webView);
WKE_API void wkeSetHandle(wkeWebView webView, void* nativeWindow);  // null detaches
WKE_API void wkeSetTransparent(wkeWebView webView, bool transparent);
WKE_API void wkeSetNavigationToNewWindowEnable(wkeWebView webView, bool enable);
WKE_API void wkeSetViewSettings(wkeWebView webView, const wkeViewSettings* settings);
// Website data: the cookie jar is a file, local storage a folder (the other website
// data lives there too). Missing folders are created with mode 0700. Both take effect
// when given before the view's first load; a view without them keeps nothing on disk.
WKE_API void wkeSetCookieJarFullPath(wkeWebView webView, const wchar_t* path);
WKE_API void wkeSetLocalStorageFullPath(wkeWebView webView, const wchar_t* path);
WKE_API void wkeLoadURLW(wkeWebView webView, const wchar_t* url);  // empty: nothing is loaded
WKE_API void wkeResize(wkeWebView webView, int width, int height);  // device pixels
WKE_API wkeViewDC wkeGetViewDC(wkeWebView webView);  // owned by the view; replaced by wkeResize
WKE_API int wkeContentsWidth(wkeWebView webView);    // device pixels, 0 before a page has loaded
WKE_API int wkeContentsHeight(wkeWebView webView);

// Input; each answers whether the page consumed it. Coordinates are in device pixels.
WKE_API bool wkeFireMouseEvent(wkeWebView webView, unsigned int message, int x, int y, unsigned int flags);
WKE_API bool wkeMouseEvent(wkeWebView webView, unsigned int message, int x, int y, unsigned int flags);
WKE_API bool wkeFireMouseWheelEvent(wkeWebView webView, int x, int y, int delta, unsigned int flags);
WKE_API bool wkeFireKeyDownEvent(wkeWebView webView, unsigned int virtualKeyCode, unsigned int flags, bool systemKey);
WKE_API bool wkeFireKeyUpEvent(wkeWebView webView, unsigned int virtualKeyCode, unsigned int flags, bool systemKey);
WKE_API bool wkeFireKeyPressEvent(wkeWebView webView, unsigned int charCode, unsigned int flags, bool systemKey);
WKE_API void wkeSetFocus(wkeWebView webView);
WKE_API void wkeKillFocus(wkeWebView webView);
WKE_API wkeRect wkeGetCaret(wkeWebView webView);  // the text caret in view coordinates
WKE_API int wkeGetCursorInfoType(wkeWebView webView);

// Callbacks.
WKE_API void wkeOnCreateView(wkeWebView webView, wkeCreateViewCallback callback, void* param);
WKE_API void wkeOnLoadingFinish(wkeWebView webView, wkeLoadingFinishCallback callback, void* param);
WKE_API void wkeOnLoadUrlFail(wkeWebView webView, wkeLoadUrlFailCallback callback, void* param);
WKE_API void wkeOnLoadUrlBegin(wkeWebView webView, wkeLoadUrlBeginCallback callback, void* param);
WKE_API void wkeOnLoadUrlEnd(wkeWebView webView, wkeLoadUrlEndCallback callback, void* param);
WKE_API void wkeOnPaintUpdated(wkeWebView webView, wkePaintUpdatedCallback callback, void* param);
WKE_API void wkeOnURLChanged(wkeWebView webView, wkeURLChangedCallback callback, void* param);

// Text and scripts.
WKE_API const wchar_t* wkeToStringW(wkeString string);  // "" for null
// Runs a script in the page. Scripts run asynchronously: the answer is always undefined.
WKE_API jsValue wkeRunJSW(wkeWebView webView, const wchar_t* script);
// Makes name a global function of every page, present and future. The page's call
// reaches fn with its arguments as text (undefined and null as empty text); the page
// gets undefined back. name must be a plain identifier; other names are ignored.
WKE_API void wkeJsBindFunction(const char* name, wkeJsNativeFunction fn, void* param, unsigned int argCount);
WKE_API jsValue jsArg(jsExecState es, int argIndex);              // undefined past the last argument
WKE_API const wchar_t* jsToStringW(jsExecState es, jsValue value);  // valid during the call; "" for undefined
WKE_API jsValue jsUndefined(void);

#ifdef __cplusplus
}
#endif
