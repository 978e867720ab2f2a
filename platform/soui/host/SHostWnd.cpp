// SHostWnd: creation from the layout, attributes, painting, layout and the native
// window's wrappers. Input routing is in SHostWndInput.cpp.
#include "host/SHostWnd.h"

#include "host/SHostDrop.h"

#include "core/SApplication.h"
#include "win32/Display.h"
#include "win32/Input.h"
#include "win32/Paint.h"

namespace SOUI {

namespace {

// Registers the window class the first time a host is created. A name that is already known
// returns 1, which stands only for success: the one caller tests the result against zero and
// creates windows by class name, not by atom.
ATOM RegisterHostClass(LPCWSTR name, WNDPROC proc)
{
    WNDCLASSEXW wc{};
    if (GetClassInfoExW(nullptr, name, &wc)) return 1;
    wc.cbSize = sizeof(wc);
    // Without CS_DBLCLKS a window gets no double-click messages, and OnMouseEvent could not pass
    // them on to the tree.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

}  // namespace

// Attribute names are matched without regard to case. The result is E_INVALIDARG for a value that
// does not parse and E_FAIL for an unknown name; CreateEx and InitFromXml ignore both, so a bad
// attribute does not stop a layout from loading.
HRESULT SHostWndAttr::SetAttribute(const SStringW& name, const SStringW& value)
{
    if (name.CompareNoCase(L"title") == 0) title = AttrParse::String(value);
    else if (name.CompareNoCase(L"name") == 0) this->name = value;
    else if (name.CompareNoCase(L"bigIcon") == 0) bigIcon = value;
    else if (name.CompareNoCase(L"smallIcon") == 0) smallIcon = value;
    else if (name.CompareNoCase(L"width") == 0) return width.Parse(value) ? S_OK : E_INVALIDARG;
    else if (name.CompareNoCase(L"height") == 0) return height.Parse(value) ? S_OK : E_INVALIDARG;
    else if (name.CompareNoCase(L"size") == 0) {
        // Both halves are parsed into locals and stored only when both are good. "300,abc"
        // therefore returns E_INVALIDARG and leaves width and height as they were, not half
        // changed.
        SStringW p[2];
        SLayoutSize w, h;
        if (AttrParse::Split(value, L',', p, 2) != 2 || !w.Parse(p[0]) || !h.Parse(p[1])) return E_INVALIDARG;
        width = w;
        height = h;
    } else if (name.CompareNoCase(L"minsize") == 0) {
        SStringW p[2];
        SLayoutSize w, h;
        if (AttrParse::Split(value, L',', p, 2) != 2 || !w.Parse(p[0]) || !h.Parse(p[1])) return E_INVALIDARG;
        minWidth = w;
        minHeight = h;
    } else if (name.CompareNoCase(L"margin") == 0) return margin.Parse(value) ? S_OK : E_INVALIDARG;
    else if (name.CompareNoCase(L"resize") == 0) resizable = AttrParse::Bool(value);
    else if (name.CompareNoCase(L"translucent") == 0) translucent = AttrParse::Bool(value);
    else if (name.CompareNoCase(L"wndType") == 0) appMain = value.CompareNoCase(L"appMain") == 0;
    else if (name.CompareNoCase(L"appWnd") == 0) appWnd = AttrParse::Bool(value);
    else if (name.CompareNoCase(L"toolWindow") == 0) toolWindow = AttrParse::Bool(value);
    else if (name.CompareNoCase(L"sendWheel2Hover") == 0) sendWheel2Hover = AttrParse::Bool(value);
    else if (name.CompareNoCase(L"shadowSkin") == 0) shadowSkin = value;
    else return E_FAIL;
    return S_OK;
}

// A null name becomes an empty one, which CreateEx takes as "no layout to load". The root gets its
// container here, before any native window exists, so the callbacks OnRedraw and OnRelayoutRequest
// must cope with a null m_hWnd.
SHostWnd::SHostWnd(LPCWSTR layoutName) : m_layoutName(layoutName ? layoutName : L""), m_root(new SRootWindow)
{
    m_root->SetContainer(this);
}

SHostWnd::~SHostWnd()
{
    // The native window is destroyed while the members are still alive, because WM_DESTROY runs
    // OnDestroy, which uses the tree and the tooltip. Virtual calls made from here reach
    // SHostWnd's own versions, not those of a derived class. After WM_NCDESTROY m_hWnd is null and
    // this does nothing.
    if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

HWND SHostWnd::Create(HWND parent, int x, int y, int cx, int cy) { return CreateEx(parent, 0, 0, x, y, cx, cy); }

HWND SHostWnd::CreateEx(HWND parent, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy)
{
    SApplication* app = SApplication::getSingletonPtr();
    // One object drives one native window at a time; a second call while the first window lives
    // returns null and changes nothing.
    if (!app || ::IsWindow(m_hWnd)) return nullptr;
    // The root's attributes decide the native window's kind, so they are read first.
    m_layoutDoc.reset();
    if (!m_layoutName.IsEmpty() && !app->LoadXmlDocment(m_layoutDoc, m_layoutName)) return nullptr;
    // OnCreate applies the same attributes again through InitFromXml. This early pass exists
    // because the title and the extended styles below are needed before CreateWindowExW runs.
    for (pugi::xml_attribute a = m_layoutDoc.first_child().first_attribute(); a; a = a.next_attribute())
        (void)m_hostAttr.SetAttribute(XmlName(a), XmlValue(a));
    if (dwStyle == 0) dwStyle = WS_POPUP | WS_CLIPCHILDREN;
    if (m_hostAttr.translucent) dwExStyle |= WS_EX_LAYERED;
    // A tool window wins over a task-bar entry. appWnd is true by default, so toolWindow has to be
    // tested first.
    if (m_hostAttr.toolWindow) dwExStyle |= WS_EX_TOOLWINDOW;
    else if (m_hostAttr.appWnd) dwExStyle |= WS_EX_APPWINDOW;
    if (!RegisterHostClass(app->GetHostClassName(), &SHostWnd::HostWndProc)) return nullptr;
    // The object travels as the creation parameter and HostWndProc picks it up in WM_NCCREATE.
    // WM_CREATE is handled inside this call, so the controls already exist when it returns.
    HWND h = CreateWindowExW(dwExStyle, app->GetHostClassName(), m_hostAttr.title.c_str(), dwStyle, x, y, cx, cy, parent,
                             nullptr, app->GetModule(), this);
    return h;
}

// Bridges the native window to its object through GWLP_USERDATA. The pointer is set at WM_NCCREATE
// and removed at WM_NCDESTROY; messages outside that span, such as the early WM_GETMINMAXINFO, go
// straight to the default procedure.
LRESULT SHostWnd::HostWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<SHostWnd*>(cs->lpCreateParams);
        // m_hWnd is filled here and not from the result of CreateWindowExW, as OnCreate and the
        // tree use it before that call returns.
        self->m_hWnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<SHostWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    BOOL handled = self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result, 0);
    if (!handled) result = DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // The links are cut before OnFinalMessage, since the object may delete itself there. The
        // destructor then finds no window to destroy, and nothing below may touch self again; the
        // result is a local.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->m_hWnd = nullptr;
        self->OnFinalMessage(hwnd);
    }
    return result;
}

BOOL SHostWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID)
{
    // The handled flag is one member shared by nested messages. A handler that sends another
    // message to this window would otherwise come back to a flag set by the inner one, so the old
    // value is put back after the dispatch.
    BOOL old = IsMsgHandled();
    BOOL ret = ProcessWindowMessageImpl_(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    SetMsgHandled(old);
    return ret;
}

LRESULT SHostWnd::ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    // The base works out as 0x400 + 0x1C00 = 0x2000, so WM_COMMAND (0x0111) reaches the child as
    // 0x2111.
    constexpr UINT kOcmBase = WM_USER + 0x1C00;
    HWND child = nullptr;
    // WM_COMMAND with a zero lParam comes from a menu or an accelerator and has no child to go
    // back to.
    if (uMsg == WM_COMMAND && lParam != 0) child = reinterpret_cast<HWND>(lParam);
    else if (uMsg >= WM_CTLCOLORMSGBOX && uMsg <= WM_CTLCOLORSTATIC) child = reinterpret_cast<HWND>(lParam);
    // Excluding the host itself keeps a message that names it from being sent back to its own
    // procedure.
    if (!child || child == m_hWnd || !::IsWindow(child)) {
        bHandled = FALSE;
        return 0;
    }
    bHandled = TRUE;
    // The child's answer is returned as it is; for the control-colour messages it is the brush the
    // system will use.
    return ::SendMessageW(child, kOcmBase + uMsg, wParam, lParam);
}

// ---- building ---------------------------------------------------------------------------------
BOOL SHostWnd::InitFromXml(pugi::xml_node xmlNode)
{
    if (!xmlNode) return FALSE;
    for (pugi::xml_attribute a = xmlNode.first_attribute(); a; a = a.next_attribute())
        (void)m_hostAttr.SetAttribute(XmlName(a), XmlValue(a));
    // Attributes come before the tree, so host settings are in place while the controls are built.
    pugi::xml_node rootNode = XmlChildNoCase(xmlNode, L"root");
    m_root->InitFromXml(rootNode);
    if (!m_hostAttr.title.IsEmpty() && m_hWnd) ::SetWindowTextW(m_hWnd, m_hostAttr.title.c_str());
    return TRUE;
}

// The new layout is loaded into a local document first, so a missing one returns FALSE with the
// old controls still in place. m_hostAttr is not reset: an attribute the new layout does not
// mention keeps its earlier value.
BOOL SHostWnd::SetLayout(LPCWSTR layoutName)
{
    SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_document doc;
    if (!app || !layoutName || !app->LoadXmlDocment(doc, layoutName)) return FALSE;
    m_layoutName = layoutName;
    // Handles into the old tree are dropped before its windows go, so the destruction below finds
    // none of them current.
    m_focus = m_capture = m_hover = m_lastFocus = 0;
    m_root->DestroyAllChildren();
    BOOL ok = InitFromXml(doc.first_child());
    m_root->OnRelayout(GetClientRect());
    return ok;
}

// Each side is taken from the layout when it gives one and otherwise from the content, then raised
// to the minimum. With content of 300 x 200, no given size and a minimum width of 400 pixels, the
// result is 400 x 200.
CSize SHostWnd::FitContentSize()
{
    const int scale = GetScale();
    CSize want = m_root->GetDesiredSize(-1, -1);
    CSize size(m_hostAttr.width.isSpecifiedSize() ? m_hostAttr.width.toPixelSize(scale) : want.cx,
               m_hostAttr.height.isSpecifiedSize() ? m_hostAttr.height.toPixelSize(scale) : want.cy);
    size.cx = std::max<LONG>(size.cx, m_hostAttr.minWidth.toPixelSize(scale));
    size.cy = std::max<LONG>(size.cy, m_hostAttr.minHeight.toPixelSize(scale));
    return size;
}

int SHostWnd::OnCreate(CREATESTRUCTW* cs)
{
    pugi::xml_node root = m_layoutDoc.first_child();
    if (root) InitFromXml(root);
    // The parsed document is needed only for the build above, so its memory is released here.
    m_layoutDoc.reset();
    SApplication* app = SApplication::getSingletonPtr();
    if (IToolTipFactory* factory = app ? app->GetToolTipFactory() : nullptr) {
        m_pTipCtrl = factory->CreateToolTip(m_hWnd);
        // The tooltip joins the message loop as a filter; OnDestroy must take it out again before
        // the tooltip is destroyed.
        if (m_pTipCtrl) GetMsgLoop()->AddMessageFilter(m_pTipCtrl);
    }
    // A size the creator did not give comes from the layout (-1: fit the content).
    if (cs->cx <= 0 || cs->cy <= 0) {
        // One missing side is enough for both to come from the layout: a creator that passes 500 x
        // 0 gets the fitted width as well.
        CSize size = FitContentSize();
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Positions are settled before WM_INITDIALOG goes out, so its handlers can read the controls'
    // places.
    m_root->OnRelayout(GetClientRect());
    ::SendMessageW(m_hWnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(m_hWnd), 0);
    return 0;
}

void SHostWnd::OnDestroy()
{
    if (m_pTipCtrl) {
        // The filter leaves the loop before the factory destroys the tooltip, or the loop would
        // keep a dead pointer. The member is then nulled because OnWindowDestroyed calls ClearTip
        // on it while the children below are destroyed.
        GetMsgLoop()->RemoveMessageFilter(m_pTipCtrl);
        SApplication* app = SApplication::getSingletonPtr();
        if (IToolTipFactory* factory = app ? app->GetToolTipFactory() : nullptr) factory->DestroyToolTip(m_pTipCtrl);
        m_pTipCtrl = nullptr;
    }
    // This id must stay equal to kTimelineTimer in SHostWndInput.cpp, which starts the timer.
    if (m_timeline.size()) ::KillTimer(m_hWnd, 0x7FFF0010);
    m_timeline.clear();
    m_root->DestroyAllChildren();
    m_focus = m_capture = m_hover = m_lastFocus = 0;
    if (m_hostAttr.appMain) PostQuitMessage(0);
    // Marked unhandled so that the message still gets its default processing.
    SetMsgHandled(FALSE);
}

void SHostWnd::OnSize(UINT type, CSize size)
{
    // A minimized window has no client area worth laying out; the tree keeps its places until the
    // window is restored.
    if (type == SIZE_MINIMIZED) return;
    m_root->OnRelayout(CRect(0, 0, size.cx, size.cy));
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    SetMsgHandled(FALSE);
}

LRESULT SHostWnd::OnShowWindowMsg(UINT, WPARAM wParam, LPARAM)
{
    // The first placement fits the screen: a layout sized at 100 % may not fit at a
    // larger scale on a small monitor, and its bottom bar must stay reachable. Popups
    // that take no activation (menus, drop-downs, tooltips) place themselves.
    if (wParam && !m_placed) {
        // WM_SHOWWINDOW arrives before the window appears, so the correction is not seen as a
        // jump. Later shows leave the user's placement alone.
        m_placed = true;
        if (!(::GetWindowLongW(m_hWnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) FitIntoWorkArea();
    }
    SetMsgHandled(FALSE);
    return 0;
}

void SHostWnd::FitIntoWorkArea()
{
    const CRect rc = GetWindowRect();
    HMONITOR mon = MonitorFromRect(&rc, MONITOR_DEFAULTTONULL);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    // The window is on no monitor, or its work area cannot be read: the placement stays.
    if (!mon || !GetMonitorInfoW(mon, &mi)) return;
    const CRect work(mi.rcWork);
    // A window that fits stays where its program put it (a program may place it partly
    // off the work area on purpose); only one larger than the work area is fitted.
    if (work.IsRectEmpty() || (rc.Width() <= work.Width() && rc.Height() <= work.Height())) return;
    // Size is limited first, then the position is pulled in. On a 1366 x 728 work area at the
    // origin, a 1200 x 900 window at (200, 100) becomes 1200 x 728 at (166, 0).
    const int w = std::min<int>(rc.Width(), work.Width());
    const int h = std::min<int>(rc.Height(), work.Height());
    const int x = std::max<int>(work.left, std::min<int>(rc.left, work.right - w));
    const int y = std::max<int>(work.top, std::min<int>(rc.top, work.bottom - h));
    if (x == rc.left && y == rc.top && w == rc.Width() && h == rc.Height()) return;
    ::SetWindowPos(m_hWnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SHostWnd::OnGetMinMaxInfo(MINMAXINFO* info)
{
    const int scale = GetScale();
    // The larger of the system's minimum and the layout's is kept, so a layout without minsize
    // changes nothing.
    info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, m_hostAttr.minWidth.toPixelSize(scale));
    info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, m_hostAttr.minHeight.toPixelSize(scale));
}

// ---- layout and painting ----------------------------------------------------------------------
void SHostWnd::OnRedraw(const CRect& rc)
{
    // The test matters: InvalidateRect with a null window would repaint every window on the
    // desktop.
    if (m_hWnd) ::InvalidateRect(m_hWnd, &rc, FALSE);
}

void SHostWnd::OnRelayoutRequest()
{
    // Many requests collapse into one pass. The flag starts out true, so requests made while the
    // tree is first built add no invalidation of their own.
    if (m_relayoutPending || !m_hWnd) return;
    m_relayoutPending = true;
    // The pass runs at the next paint; an invalidation makes sure one comes.
    RECT one{0, 0, 1, 1};
    ::InvalidateRect(m_hWnd, &one, FALSE);
}

void SHostWnd::UpdateLayout()
{
    // Cleared before the pass, so a request made during the pass is not swallowed but schedules
    // another.
    m_relayoutPending = false;
    m_root->UpdateLayout();
}

void SHostWnd::RenderTo(IRenderTarget* rt, const CRect& rc)
{
    // Layout comes before drawing starts, so that the tree is painted at its final places.
    UpdateLayout();
    rt->BeginDraw();
    rt->PushClipRect(&rc);
    // Without a compositor a translucent host is opaque: clear pixels would show black,
    // so it paints like any other host and draws no shadow.
    if (m_hostAttr.translucent && (!m_hWnd || IsWindowTranslucent(m_hWnd))) {
        // A translucent host starts from clear pixels; its shadow skin frames the root.
        rt->ClearRect(&rc, 0);
        if (ISkinObj* shadow = SSkinPoolMgr::Global().GetSkin(m_hostAttr.shadowSkin, GetScale())) {
            // The skin is drawn over the whole client area and clipped to rc; stretched over rc
            // alone, its frame would move with each partial paint.
            const CRect all = GetClientRect();
            shadow->DrawByIndex(rt, &all, 0);
        }
    } else {
        rt->FillSolidRect(&rc, RGBA(0x1A, 0x1B, 0x26, 255));
    }
    // The tree is painted after the background, inside the clip pushed above.
    m_root->PaintTree(rt, rc);
    rt->PopClip();
    rt->EndDraw();
}

LRESULT SHostWnd::OnPaintMsg(UINT, WPARAM, LPARAM)
{
    // The pending layout pass runs first: the windows it moves or shows invalidate their
    // old and new places, and BeginPaint then takes all of it, so this paint draws it
    // and EndPaint hands all of it to the screen (pixels drawn outside the paint's area
    // would stay off the screen until something else showed them).
    UpdateLayout();
    PAINTSTRUCT ps;
    BeginPaint(m_hWnd, &ps);
    SApplication* app = SApplication::getSingletonPtr();
    cairo_surface_t* surface = GetWindowSurface(m_hWnd);
    CAutoRefPtr<IRenderTarget> rt;
    // With no application, surface or render target the drawing is skipped, yet EndPaint still has
    // to match BeginPaint.
    if (app && surface && app->GetRenderFactory()->CreateRenderTargetOnSurface(&rt, surface))
        RenderTo(rt, CRect(ps.rcPaint));
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT SHostWnd::OnSetScaleMsg(UINT, WPARAM wParam, LPARAM)
{
    // Visits a parent before its children, so a child that looks at its parent sees the new scale
    // already applied. The next sibling is read after a child has handled the message, so that
    // handler must not destroy its own window.
    struct Walk {
        static void Send(SWindow* w, WPARAM scale)
        {
            w->SendSwndMessage(UM_SETSCALE, scale);
            for (SWindow* c = w->GetWindow(SWindow::GSW_FIRSTCHILD); c; c = c->GetWindow(SWindow::GSW_NEXTSIBLING)) Send(c, scale);
        }
    };
    Walk::Send(m_root.get(), wParam);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

LRESULT SHostWnd::OnSetLanguageMsg(UINT, WPARAM, LPARAM)
{
    struct Walk {
        static void Send(SWindow* w)
        {
            // The same parent-first walk as for the scale, and the same rule for handlers.
            w->SendSwndMessage(UM_SETLANGUAGE);
            for (SWindow* c = w->GetWindow(SWindow::GSW_FIRSTCHILD); c; c = c->GetWindow(SWindow::GSW_NEXTSIBLING)) Send(c);
        }
    };
    Walk::Send(m_root.get());
    return 0;
}

// ---- native wrappers ------------------------------------------------------------------------
CRect SHostWnd::GetWindowRect() const
{
    // Stays all zero when there is no native window, so callers get an empty rectangle.
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    return CRect(rc);
}

CRect SHostWnd::GetClientRect() const
{
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    return CRect(rc);
}

BOOL SHostWnd::CenterWindow(HWND hCenter)
{
    if (!m_hWnd) return FALSE;
    // The owner is looked up only when the caller names no window. The monitor is then that of the
    // window centred on, so a dialog follows its owner to another screen.
    if (!hCenter) hCenter = ::GetWindow(m_hWnd, GW_OWNER);
    const CRect me = GetWindowRect();
    CRect area;
    HMONITOR mon = MonitorFromWindow(hCenter ? hCenter : m_hWnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(mon, &mi);
    // A hidden or minimized window has no useful place to centre on; the work area of its monitor
    // is used then.
    if (hCenter && ::IsWindowVisible(hCenter) && !::IsIconic(hCenter)) {
        RECT rc{};
        ::GetWindowRect(hCenter, &rc);
        area = rc;
    } else {
        area = mi.rcWork;
    }
    // For an area from 100 to 900 and a window 400 wide, x is 100 + (800 - 400) / 2 = 300.
    int x = area.left + (area.Width() - me.Width()) / 2;
    int y = area.top + (area.Height() - me.Height()) / 2;
    // Keep the window on the monitor's work area.
    const CRect work(mi.rcWork);
    // The left and top limits are applied last, so a window larger than the work area starts at
    // its top-left corner and overhangs on the right or bottom.
    x = std::max<int>(work.left, std::min<int>(x, work.right - me.Width()));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - me.Height()));
    return ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SMessageLoop* SHostWnd::GetMsgLoop()
{
    SApplication* app = SApplication::getSingletonPtr();
    // Shared by all hosts when there is no application object, so callers can use the result
    // without a null test.
    static SMessageLoop fallback;
    return app ? app->GetMsgLoop() : &fallback;
}

}  // namespace SOUI
