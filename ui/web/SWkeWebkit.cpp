// Sections: creation and destruction; attributes; painting; input; runtime callbacks.
#include "SWkeWebkit.h"

#include <algorithm>

#include "AppFolders.h"
#include "WebKitRuntime.h"
#include "soui/render/RenderApi.h"
#include "win32/Input.h"
#include "win32/Window.h"

#ifndef CFS_EXCLUDE
#define CFS_EXCLUDE 0x0080
#endif

namespace SOUI {

namespace {

// The toolkit's colour (red in the low byte, alpha on top) as the runtime's 0xAARRGGBB.
unsigned int ToArgb(COLORREF cr)
{
    // The red and blue bytes change places while alpha and green stay: 0xFF112233 becomes
    // 0xFF332211.
    const unsigned int r = cr & 0xFF, g = (cr >> 8) & 0xFF, b = (cr >> 16) & 0xFF, a = (cr >> 24) & 0xFF;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace

// ---- creation and destruction ---------------------------------------------------------------------
SWkeWebkit::SWkeWebkit() { m_evtSet.addEvent(EVT_WKE_NOTIFY); }

// OnDestroy may already have run by message; it clears m_view and the wait, so a second call does
// nothing.
SWkeWebkit::~SWkeWebkit() { OnDestroy(); }

BOOL SWkeWebkit::InitFromXml(pugi::xml_node node)
{
    const BOOL ok = SWindow::InitFromXml(node);
    // The toolkit builds windows from their elements without a creation message, so the
    // control sends its own once its attributes (the URL among them) are known.
    if (SendSwndMessage(WM_CREATE) != 0) SetVisible(FALSE, FALSE);
    return ok;
}

// Returns 0 when the view exists or is being waited for, and 1 when there can be none, which makes
// InitFromXml hide the control. It may be called again, and an existing view is kept.
int SWkeWebkit::OnCreate(void*)
{
    const wke::Api* api = WebKitApi();
    if (!api && !m_view && !m_waitingRuntime && WebKitPending()) {
        // The runtime comes after the window's first frame; the view is made then, with
        // the URL given meanwhile.
        m_waitingRuntime = WhenWebKitReady([this] {
            // The wait must be cleared before the nested call, or OnCreate would take the early
            // return below and never make the view.
            m_waitingRuntime = 0;
            if (OnCreate(nullptr) == 0) Invalidate();
        });
    }
    if (m_waitingRuntime) return 0;
    if (!api || m_view) return m_view ? 0 : 1;
    m_view = api->wkeCreateWebView();
    if (!m_view) return 1;
    api->wkeSetTransparent(m_view, true);
    api->wkeSetNavigationToNewWindowEnable(m_view, false);
    // Each callback gets this control as its parameter and casts it back, so the view must not
    // outlive the control. OnDestroy sees to that.
    api->wkeOnLoadUrlFail(m_view, &SWkeWebkit::OnWkeLoadUrlFail, this);
    api->wkeOnLoadingFinish(m_view, &SWkeWebkit::OnWkeLoadingFinish, this);
    api->wkeOnCreateView(m_view, &SWkeWebkit::OnWkeCreateView, this);
    api->wkeOnPaintUpdated(m_view, &SWkeWebkit::OnWkePaintUpdated, this);
    api->wkeOnLoadUrlBegin(m_view, &SWkeWebkit::OnWkeLoadUrlBegin, this);
    api->wkeOnLoadUrlEnd(m_view, &SWkeWebkit::OnWkeLoadUrlEnd, this);
    api->wkeOnURLChanged(m_view, &SWkeWebkit::OnWkeURLChanged, this);
    // The runtime keeps cookies in a file and local storage in a folder; they cannot share
    // one path. Without a data folder the view keeps nothing on disk.
    const std::wstring data = GetAppDataFolder();
    if (!data.empty()) {
        api->wkeSetCookieJarFullPath(m_view, (data + L"web/cookies.sqlite").c_str());
        api->wkeSetLocalStorageFullPath(m_view, (data + L"web/storage").c_str());
    }
    wkeViewSettings settings{0, ToArgb(m_style.crBg)};
    api->wkeSetViewSettings(m_view, &settings);
    // A view made late has missed the earlier OnSize calls and URL changes, so the present size
    // and the stored URL are applied here.
    ResizeView(GetWindowRect().Size());
    LoadStoredUrl();
    m_bFocusable = TRUE;
    return 0;
}

void SWkeWebkit::OnDestroy()
{
    // The waiting callback holds a plain pointer to this control, so it has to be cancelled before
    // the control goes.
    if (m_waitingRuntime) CancelWhenWebKitReady(m_waitingRuntime);
    m_waitingRuntime = 0;
    if (!m_view) return;
    if (const wke::Api* api = WebKitApi()) {
        api->wkeSetHandle(m_view, nullptr);
        api->wkeDestroyWebView(m_view);
    }
    // The other methods take a null view as the sign to do nothing or leave the message unhandled.
    m_view = nullptr;
}

void SWkeWebkit::LoadStoredUrl()
{
    // Without a view this does nothing; m_url stays stored and OnCreate loads it once the view
    // exists.
    if (const wke::Api* api = WebKitApi(); api && m_view) api->wkeLoadURLW(m_view, m_url.c_str());
}

bool SWkeWebkit::RunScript(const wchar_t* script)
{
    const wke::Api* api = WebKitApi();
    // False means the script was not handed to the runtime. True says only that it was, not that
    // it ran without errors.
    if (!api || !m_view || !script) return false;
    api->wkeRunJSW(m_view, script);
    return true;
}

// ---- attributes -------------------------------------------------------------------------------------
HRESULT SWkeWebkit::OnAttrUrl(const SStringW& value, BOOL bLoading)
{
    // With m_changeLoadOnly set, giving the same URL again is ignored; when it is 0, the same URL
    // is loaded anew.
    if (m_changeLoadOnly != 0 && value == m_url) return S_FALSE;
    m_url = value;
    LoadStoredUrl();
    return S_OK;
}

CSize SWkeWebkit::GetDesiredSize(int, int)
{
    const wke::Api* api = WebKitApi();
    if (!api || !m_view) return CSize(0, 0);
    // The page reports its size in view pixels, so dividing by the factor reverses ToViewPixels:
    // at a factor of 1.5, 1500 pixels become 1000.
    const double f = WebViewFactor(GetScale());
    return CSize(static_cast<int>(api->wkeContentsWidth(m_view) / f), static_cast<int>(api->wkeContentsHeight(m_view) / f));
}

void SWkeWebkit::OnSize(UINT, CSize size) { ResizeView(size); }

void SWkeWebkit::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    // The view factor follows the window's scale, even when the window keeps its size.
    ResizeView(GetWindowRect().Size());
}

void SWkeWebkit::ResizeView(CSize size)
{
    const wke::Api* api = WebKitApi();
    // An empty size is not passed on, so a collapsed control leaves its view at the last real
    // size.
    if (api && m_view && size.cx > 0 && size.cy > 0) api->wkeResize(m_view, ToViewPixels(size.cx), ToViewPixels(size.cy));
}

// Fractions are cut off: at a factor of 1.5, 101 becomes 151.
int SWkeWebkit::ToViewPixels(int v) const { return static_cast<int>(v * WebViewFactor(GetScale())); }

// ---- painting -----------------------------------------------------------------------------------------
void SWkeWebkit::OnPaint(IRenderTarget* rt)
{
    const wke::Api* api = WebKitApi();
    if (!api || !m_view) return;
    cairo_surface_t* page = api->wkeGetViewDC(m_view);
    if (!page) return;
    const CRect client = GetClientRect();
    CAutoRefPtr<IRegion> clip;
    rt->GetRenderFactory()->CreateRegion(&clip);
    if (!clip) return;
    clip->CombineRoundRect(&client, POINT{m_corner, m_corner}, RGN_COPY);
    // The page is clipped to the rounded corners. Any path after this push has to reach the
    // PopClip at the end, so the early returns stand before it.
    rt->PushClipRegion(clip, RGN_AND);

    CRect box;
    rt->GetClipBox(&box);
    const CRect win = GetWindowRect();
    CRect area;
    // Only the part of the control inside the current clip is drawn, which keeps small repaints
    // cheap.
    area.IntersectRect(box, win);
    const double f = WebViewFactor(GetScale());
    // The source rectangle is the same area measured from the control's corner in view pixels:
    // with the control at x 100, an area starting at 140 and a factor of 1.5, it starts at 60.
    const CRect src(static_cast<int>((area.left - win.left) * f), static_cast<int>((area.top - win.top) * f),
                    static_cast<int>((area.right - win.left) * f), static_cast<int>((area.bottom - win.top) * f));
    CAutoRefPtr<IRenderTarget> pageTarget;
    if (!area.IsRectEmpty() && src.Width() > 0 && src.Height() > 0 &&
        rt->GetRenderFactory()->CreateRenderTargetOnSurface(&pageTarget, page)) {
        // The page's pixels are premultiplied with alpha (the view is transparent), so
        // they are composed over what lies beneath; a scaled screen stretches them.
        const BYTE alpha = static_cast<BYTE>(std::clamp(std::min<int>(m_style.alpha, m_nAlpha), 0, 255));
        // The lower of the style's alpha and m_nAlpha applies, held to the range of a byte.
        rt->AlphaBlend(&area, pageTarget, &src, alpha);
    }
    rt->PopClip();
}

// ---- input --------------------------------------------------------------------------------------------
POINT SWkeWebkit::ToView(POINT client) const
{
    const CRect win = GetWindowRect();
    // The control's origin is taken off before scaling: x 150 in a control at 100 is 75 in the
    // view at a factor of 1.5.
    return POINT{ToViewPixels(client.x - win.left), ToViewPixels(client.y - win.top)};
}

LRESULT SWkeWebkit::OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const wke::Api* api = WebKitApi();
    if (!api || !m_view) {
        SetMsgHandled(FALSE);
        return 0;
    }
    // Focus on the press sends the following keys to the page, and the capture lets it see moves
    // and the release outside the control.
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
        SetFocus();
        SetCapture();
    } else if (msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP) {
        ReleaseCapture();
    }
    const POINT pt = ToView(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    const unsigned int flags = static_cast<unsigned int>(wParam) & (WKE_LBUTTON | WKE_RBUTTON | WKE_SHIFT | WKE_CONTROL | WKE_MBUTTON);
    // The runtime's answer decides whether the message counts as handled, so one the page did not
    // use goes on to further handling.
    SetMsgHandled(api->wkeFireMouseEvent(m_view, msg, pt.x, pt.y, flags) ? TRUE : FALSE);
    return 0;
}

LRESULT SWkeWebkit::OnMouseWheel(UINT, WPARAM wParam, LPARAM lParam)
{
    const wke::Api* api = WebKitApi();
    if (!api || !m_view) {
        SetMsgHandled(FALSE);
        return 0;
    }
    // Wheel messages carry screen coordinates.
    POINT client{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (HWND host = GetHostHwnd()) ScreenToClient(host, &client);
    const POINT pt = ToView(client);
    // The high word is signed: 0xFF88 is -120, one notch towards the user. Without the cast to
    // short it would read as a large positive number.
    const int delta = static_cast<short>(HIWORD(wParam));
    const unsigned int flags = LOWORD(wParam) & (WKE_LBUTTON | WKE_RBUTTON | WKE_SHIFT | WKE_CONTROL | WKE_MBUTTON);
    SetMsgHandled(api->wkeFireMouseWheelEvent(m_view, pt.x, pt.y, delta, flags) ? TRUE : FALSE);
    return 0;
}

LRESULT SWkeWebkit::OnMouseLeaveMsg(UINT, WPARAM, LPARAM)
{
    if (const wke::Api* api = WebKitApi(); api && m_view) api->wkeMouseEvent(m_view, WKE_MSG_MOUSELEAVE, 0, 0, 0);
    SetMsgHandled(FALSE);  // the base keeps its hover state
    return 0;
}

LRESULT SWkeWebkit::OnKeyMsg(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const wke::Api* api = WebKitApi();
    if (!api || !m_view) {
        SetMsgHandled(FALSE);
        return 0;
    }
    const unsigned int high = HIWORD(lParam);
    unsigned int flags = high & WKE_REPEAT;
    // Bit 24 of lParam marks an extended key, such as the right Ctrl or the arrow block, and is
    // 0x0100 in the high word.
    if (high & 0x0100) flags |= WKE_EXTENDED;
    const unsigned int code = static_cast<unsigned int>(wParam);
    bool used = false;
    // wParam is a virtual key code for the down and up messages and a character for WM_CHAR, so
    // each kind goes to its own runtime call.
    if (msg == WM_KEYDOWN) used = api->wkeFireKeyDownEvent(m_view, code, flags, false);
    else if (msg == WM_KEYUP) used = api->wkeFireKeyUpEvent(m_view, code, flags, false);
    else used = api->wkeFireKeyPressEvent(m_view, code, flags, false);
    SetMsgHandled(used ? TRUE : FALSE);
    return 0;
}

LRESULT SWkeWebkit::OnImeStartComposition(UINT, WPARAM, LPARAM)
{
    const wke::Api* api = WebKitApi();
    HWND host = GetHostHwnd();
    if (!api || !m_view || !host) {
        SetMsgHandled(FALSE);
        return 0;
    }
    // The caret comes in view pixels; it is placed as it comes, as the input method's
    // windows are positioned in the host's device pixels.
    const wkeRect caret = api->wkeGetCaret(m_view);
    const CRect win = GetWindowRect();
    // The input windows open at the caret's lower left corner: a control at y 200 with a caret at
    // 30 and 16 high gives 246.
    const POINT at{win.left + caret.x, win.top + caret.y + caret.h};
    if (HIMC imc = ImmGetContext(host)) {
        // The excluded rectangle is the caret itself, so the candidate list does not cover the
        // place where text appears.
        CANDIDATEFORM candidate{0, CFS_EXCLUDE, at, RECT{win.left + caret.x, win.top + caret.y,
                                                         win.left + caret.x + caret.w, win.top + caret.y + caret.h}};
        ImmSetCandidateWindow(imc, &candidate);
        COMPOSITIONFORM composition{CFS_POINT, at, RECT{}};
        ImmSetCompositionWindow(imc, &composition);
        // Every context obtained from ImmGetContext must be released.
        ImmReleaseContext(host, imc);
    }
    // Left unhandled so that the normal start of the composition still takes place.
    SetMsgHandled(FALSE);
    return 0;
}

void SWkeWebkit::OnSetFocus(SWND old)
{
    if (const wke::Api* api = WebKitApi(); api && m_view) api->wkeSetFocus(m_view);
    // The page is told about the focus, but the base class must still do its own focus handling.
    SetMsgHandled(FALSE);
}

void SWkeWebkit::OnKillFocus(SWND newFocus)
{
    if (const wke::Api* api = WebKitApi(); api && m_view) api->wkeKillFocus(m_view);
    SetMsgHandled(FALSE);
}

BOOL SWkeWebkit::OnSetCursor(const CPoint& pt)
{
    const wke::Api* api = WebKitApi();
    if (!api || !m_view) return SWindow::OnSetCursor(pt);
    LPCWSTR shape = IDC_ARROW;
    // Several of the runtime's cursor codes share one system cursor, and codes not listed here
    // show the arrow.
    switch (api->wkeGetCursorInfoType(m_view)) {
    case 1: shape = IDC_CROSS; break;
    case 2: shape = IDC_HAND; break;
    case 3: shape = IDC_IBEAM; break;
    case 4: shape = IDC_WAIT; break;
    case 5: shape = IDC_HELP; break;
    case 6: case 13: case 15: case 19: shape = IDC_SIZEWE; break;
    case 7: case 10: case 14: case 18: shape = IDC_SIZENS; break;
    case 8: case 12: case 16: shape = IDC_SIZENESW; break;
    case 9: case 11: case 17: shape = IDC_SIZENWSE; break;
    case 29: shape = IDC_SIZEALL; break;
    default: break;
    }
    ::SetCursor(LoadCursorW(nullptr, shape));
    return TRUE;
}

// ---- runtime callbacks -----------------------------------------------------------------------------------
void SWkeWebkit::Notify(int code)
{
    // The event fires directly, so its handlers run inside the runtime's callback that led here.
    EventWkeNotify evt(this, code);
    FireEvent(evt);
}

void SWkeWebkit::PostLoadResult(WPARAM result)
{
    // The result is posted, not sent, so the host window deals with it after the runtime's
    // callback has returned. The control's address in lParam tells which control it came from.
    if (HWND host = GetHostHwnd()) PostMessageW(host, WebLoadResultMessage, result, reinterpret_cast<LPARAM>(this));
}

wkeWebView SWkeWebkit::OnWkeCreateView(wkeWebView, void* param, wkeNavigationType, wkeString, const wkeWindowFeatures*)
{
    auto* self = static_cast<SWkeWebkit*>(param);
    self->Notify(kWkeCreateView);
    return self->m_view;  // the page opens in place
}

void SWkeWebkit::OnWkeLoadingFinish(wkeWebView, void* param, wkeString, wkeLoadingResult, wkeString)
{
    auto* self = static_cast<SWkeWebkit*>(param);
    // 0 reports a finished load; OnWkeLoadUrlFail posts kWebLoadFailed instead. In both, the
    // message is queued before the event's handlers run.
    self->PostLoadResult(0);
    self->Notify(kWkeLoadingFinish);
}

void SWkeWebkit::OnWkeLoadUrlFail(wkeWebView, void* param, const char*, wkeNetJob)
{
    auto* self = static_cast<SWkeWebkit*>(param);
    self->PostLoadResult(kWebLoadFailed);
    self->Notify(kWkeLoadUrlFail);
}

bool SWkeWebkit::OnWkeLoadUrlBegin(wkeWebView, void* param, const char*, wkeNetJob)
{
    static_cast<SWkeWebkit*>(param)->Notify(kWkeLoadUrlBegin);
    return true;
}

void SWkeWebkit::OnWkeLoadUrlEnd(wkeWebView, void* param, const char*, wkeNetJob, void*, int)
{
    static_cast<SWkeWebkit*>(param)->Notify(kWkeLoadUrlEnd);
}

void SWkeWebkit::OnWkePaintUpdated(wkeWebView, void* param, wkeViewDC, int, int, int, int)
{
    auto* self = static_cast<SWkeWebkit*>(param);
    // The changed rectangle is not used: the whole control is marked for repainting, and OnPaint
    // then fetches the page's current surface.
    self->Invalidate();
    self->Notify(kWkePaintUpdated);
}

void SWkeWebkit::OnWkeURLChanged(wkeWebView, void* param, wkeString)
{
    static_cast<SWkeWebkit*>(param)->Notify(kWkeURLChanged);
}

}  // namespace SOUI
