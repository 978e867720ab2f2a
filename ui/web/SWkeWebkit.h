#pragma once
// SWkeWebkit ("wkeWebkit"): a toolkit window that shows a web page rendered off-screen
// by the web-view runtime (WebKitRuntime.h). It owns one runtime view between its
// creation and its destruction, feeds it the window's size, focus, mouse, keyboard and
// input-method position, paints the view's pixels, and turns the runtime's callbacks
// into EventWkeNotify (32071414). A page that finished loading or failed also posts
// WebLoadResultMessage (1158) to the host window.
//
// Without a runtime (not installed, incomplete) no view is made: the window hides
// itself and stays inert, and everything else goes on. UI thread only.
//
// Attributes: "url" (loaded when a view exists; kept until then), "url_changeLoad"
// (non-zero: setting the URL already stored does nothing), "corner" (radius of the
// rounded clip, pixels).
#include "core/SString.h"
#include "window/SEvents.h"
#include "window/SWindow.h"
#include "wke/wke.h"

namespace SOUI {

enum : int { EVT_WKE_NOTIFY = 32071414 };

// A page finished loading (wParam 0) or failed (wParam -9999); lParam is the control.
constexpr UINT WebLoadResultMessage = 1158;
constexpr WPARAM kWebLoadFailed = static_cast<WPARAM>(-9999);

// The runtime's callbacks as notice codes.
enum WkeNotifyCode : int {
    kWkeCreateView = 0,     // a navigation asked for a new window; it opens in this view
    kWkeLoadingFinish = 1,  // the page loaded
    kWkeLoadUrlFail = 2,    // a URL failed to load
    kWkeLoadUrlBegin = 3,   // a request begins (always allowed)
    kWkeLoadUrlEnd = 4,     // a request ended
    kWkePaintUpdated = 5,   // the view repainted
    kWkeURLChanged = 6,     // the page's URL changed
};

class EventWkeNotify : public TplEventArgs<EVT_WKE_NOTIFY> {
public:
    EventWkeNotify(SWindow* sender, int code) : TplEventArgs(sender), nCode(code) {}
    static LPCWSTR GetClassName() { return L"on_wkenotify"; }
    int nCode;
};

class SWkeWebkit : public SWindow {
    SOUI_CLASS_NAME_EX(SWkeWebkit, SWindow, L"wkeWebkit", 1)
public:
    SWkeWebkit();
    ~SWkeWebkit() override;

    // The runtime's view; null before creation, after destruction and without a runtime.
    wkeWebView GetWebView() const { return m_view; }
    const SStringW& GetUrl() const { return m_url; }
    // Runs a script in the page; false without a view.
    bool RunScript(const wchar_t* script);

    BOOL InitFromXml(pugi::xml_node node) override;
    UINT OnGetDlgCode() const override { return SC_WANTALLKEYS; }
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;
    BOOL OnSetCursor(const CPoint& pt) override;
    void OnScaleChanged(int scale) override;

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"url", OnAttrUrl)
        ATTR_INT(L"url_changeLoad", m_changeLoadOnly, TRUE)
        ATTR_INT(L"corner", m_corner, FALSE)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_CREATE(OnCreate)
        MSG_WM_DESTROY(OnDestroy)
        MSG_WM_SIZE(OnSize)
        MSG_WM_PAINT_EX(OnPaint)
        MESSAGE_RANGE_HANDLER_EX(WM_MOUSEMOVE, WM_MBUTTONDBLCLK, OnMouseEvent)
        MESSAGE_HANDLER_EX(WM_MOUSEWHEEL, OnMouseWheel)
        MESSAGE_HANDLER_EX(WM_MOUSELEAVE, OnMouseLeaveMsg)
        MESSAGE_HANDLER_EX(WM_KEYDOWN, OnKeyMsg)
        MESSAGE_HANDLER_EX(WM_KEYUP, OnKeyMsg)
        MESSAGE_HANDLER_EX(WM_CHAR, OnKeyMsg)
        MESSAGE_HANDLER_EX(WM_IME_STARTCOMPOSITION, OnImeStartComposition)
        MSG_WM_SETFOCUS_EX(OnSetFocus)
        MSG_WM_KILLFOCUS_EX(OnKillFocus)
    SOUI_MSG_MAP_END()

    int OnCreate(void*);
    void OnDestroy();
    void OnSize(UINT type, CSize size);
    void OnPaint(IRenderTarget* rt);
    LRESULT OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseWheel(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeaveMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnImeStartComposition(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnSetFocus(SWND old);
    void OnKillFocus(SWND newFocus);
    HRESULT OnAttrUrl(const SStringW& value, BOOL bLoading);

private:
    // The runtime's callbacks; param is the control.
    static wkeWebView OnWkeCreateView(wkeWebView, void* param, wkeNavigationType, wkeString, const wkeWindowFeatures*);
    static void OnWkeLoadingFinish(wkeWebView, void* param, wkeString, wkeLoadingResult, wkeString);
    static void OnWkeLoadUrlFail(wkeWebView, void* param, const char*, wkeNetJob);
    static bool OnWkeLoadUrlBegin(wkeWebView, void* param, const char*, wkeNetJob);
    static void OnWkeLoadUrlEnd(wkeWebView, void* param, const char*, wkeNetJob, void*, int);
    static void OnWkePaintUpdated(wkeWebView, void* param, wkeViewDC, int, int, int, int);
    static void OnWkeURLChanged(wkeWebView, void* param, wkeString);

    void Notify(int code);
    void PostLoadResult(WPARAM result);
    void LoadStoredUrl();
    // A point of the host's client area in view pixels.
    POINT ToView(POINT client) const;
    // A length in window pixels as view pixels (truncated).
    int ToViewPixels(int v) const;
    // Gives the view the size of size window pixels (nothing for an empty size).
    void ResizeView(CSize size);

    wkeWebView m_view = nullptr;
    int m_waitingRuntime = 0;  // the runtime's callback id while its loading is deferred
    SStringW m_url;
    int m_changeLoadOnly = 0;
    int m_corner = 0;
};

}  // namespace SOUI
