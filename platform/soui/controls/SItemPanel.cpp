/*
 * Runs a small window tree as one row of a list, acting both as the root window of that tree and
 * as its container. The list passes input to DoFrameEvent and painting to Draw, and the panel
 * works in coordinates that start at its own corner. Capture, hover and focus are kept per row as
 * window handles, which are looked up again at each use and cleared in OnWindowDestroyed. Redraws,
 * layout requests and capture changes go out to the item container, while events and shared
 * services go to the host window.
 */
#include "controls/SItemPanel.h"

#include "core/SApplication.h"

namespace SOUI {

namespace {
SWindow* Wnd(SWND swnd) { return swnd ? SWindow::GetWindowFromSwnd(swnd) : nullptr; }
// The casts keep the low 16 bits, which GET_X_LPARAM and GET_Y_LPARAM read back as signed, so -5
// survives the trip.
LPARAM PointParam(const POINT& pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }
}  // namespace

SItemPanel::SItemPanel(SWindow* frameHost, IItemContainer* itemContainer)
    : m_pFrmHost(frameHost), m_pItemContainer(itemContainer)
{
    m_evtSet.addEvent(EVT_ITEMPANEL_CLICK);
    SetContainer(this);
}

SItemPanel* SItemPanel::Create(SWindow* frameHost, pugi::xml_node xmlNode, IItemContainer* itemContainer)
{
    auto* panel = new SItemPanel(frameHost, itemContainer);
    // The scale goes in before the XML is read, so the content is built with the host's scale
    // already set.
    panel->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(frameHost->GetScale()));
    if (xmlNode) panel->InitFromXml(xmlNode);
    return panel;
}

void SItemPanel::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    // Visits the tree depth first, giving a window the scale before its children.
    struct Walk {
        static void Send(SWindow* w, int s)
        {
            for (SWindow* c = w->GetWindow(GSW_FIRSTCHILD); c; c = c->GetWindow(GSW_NEXTSIBLING)) {
                c->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(s));
                Send(c, s);
            }
        }
    };
    Walk::Send(this, scale);
}

// The position belongs to the item container; an empty rectangle means it has none for this panel.
CRect SItemPanel::GetItemRect() const
{
    CRect rc;
    if (!m_pItemContainer->OnItemGetRect(this, rc)) return CRect();
    return rc;
}

void SItemPanel::OnRedraw(const CRect& rc)
{
    if (m_pItemContainer->IsItemRedrawDelay()) {
        const CRect item = GetItemRect();
        if (item.IsRectEmpty()) return;
        CRect r = rc;
        // Moves the area from row to host coordinates, and the intersection keeps it inside the
        // row. For a row at (0,40)-(200,80), the area (10,5)-(30,15) becomes (10,45)-(30,55).
        r.OffsetRect(item.left, item.top);
        m_pFrmHost->InvalidateRect(r & item);
    }
}

void SItemPanel::OnRelayoutRequest() { m_pItemContainer->OnItemRequestRelayout(this); }

SWND SItemPanel::OnSetSwndCapture(SWND swnd)
{
    const SWND prev = m_capture;
    m_capture = swnd;
    // Told after m_capture has changed, so a call back from the container sees the new holder.
    m_pItemContainer->OnItemSetCapture(this, TRUE);
    return prev;
}

BOOL SItemPanel::OnReleaseSwndCapture()
{
    // Without a capture the container isn't notified, so it gets no release for a capture that
    // wasn't set.
    if (!m_capture) return FALSE;
    m_capture = 0;
    m_pItemContainer->OnItemSetCapture(this, FALSE);
    return TRUE;
}

void SItemPanel::OnSetSwndFocus(SWND swnd)
{
    m_swndFocusSaved = 0;  // a focus set now replaces what was kept
    if (swnd == m_focus) return;
    SWindow* next = Wnd(swnd);
    if (swnd && (!next || !next->IsFocusable())) return;
    const SWND old = m_focus;
    // The new focus is stored before the old window is told. Its WM_KILLFOCUS handler may move the
    // focus again, and the test below then skips the outdated WM_SETFOCUS. Passing 0 only takes
    // the focus away.
    m_focus = swnd;
    if (SWindow* w = Wnd(old)) w->SendSwndMessage(WM_KILLFOCUS, swnd);
    if (next && m_focus == swnd) {
        // The list holds the host's focus for its rows.
        if (!m_pFrmHost->IsFocused() && m_pFrmHost->IsFocusable()) m_pFrmHost->SetFocus();
        next->SendSwndMessage(WM_SETFOCUS, old);
    }
}

void SItemPanel::RestoreFocus()
{
    const SWND saved = m_swndFocusSaved;
    m_swndFocusSaved = 0;
    // A focus gained in the meantime wins over the saved one, and a saved window that no longer
    // exists is ignored.
    if (saved && !m_focus && Wnd(saved)) OnSetSwndFocus(saved);
}

BOOL SItemPanel::OnFireEvent(EventArgs& evt)
{
    // Events of the row's children (and of the row itself) go on to the list.
    return m_pFrmHost->FireEvent(evt);
}

IAcceleratorMgr* SItemPanel::GetAcceleratorMgr()
{
    // The host may have no container; this and the other forwarded services then answer null or
    // FALSE.
    ISwndContainer* c = m_pFrmHost->GetContainer();
    return c ? c->GetAcceleratorMgr() : nullptr;
}

BOOL SItemPanel::RegisterTimelineHandler(ITimelineHandler* handler)
{
    ISwndContainer* c = m_pFrmHost->GetContainer();
    return c ? c->RegisterTimelineHandler(handler) : FALSE;
}

BOOL SItemPanel::UnregisterTimelineHandler(ITimelineHandler* handler)
{
    ISwndContainer* c = m_pFrmHost->GetContainer();
    return c ? c->UnregisterTimelineHandler(handler) : FALSE;
}

BOOL SItemPanel::RegisterDragDrop(SWND, IDropTarget*) { return FALSE; }  // rows take no drops of their own
BOOL SItemPanel::RevokeDragDrop(SWND) { return FALSE; }

SMessageLoop* SItemPanel::GetMsgLoop()
{
    ISwndContainer* c = m_pFrmHost->GetContainer();
    return c ? c->GetMsgLoop() : nullptr;
}

void SItemPanel::OnWindowDestroyed(SWND swnd)
{
    if (m_focus == swnd) m_focus = 0;
    if (m_hover == swnd) m_hover = 0;
    if (m_swndFocusSaved == swnd) m_swndFocusSaved = 0;
    // Goes through the release call rather than clearing the field, so the container also learns
    // that the capture is over.
    if (m_capture == swnd) OnReleaseSwndCapture();
}

LRESULT SItemPanel::DoFrameEvent(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Hit testing below relies on the children's rectangles, so pending layout is done first.
    UpdateLayout();
    if (uMsg == WM_MOUSELEAVE) {
        if (SWindow* w = Wnd(m_hover)) w->SendSwndMessage(WM_MOUSELEAVE);
        m_hover = 0;
        m_pressed = false;  // a release on another row is no click of this one
        return 0;
    }
    if (uMsg >= WM_MOUSEFIRST && uMsg <= WM_MOUSELAST) {
        const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (uMsg == WM_MOUSEMOVE) {
            SWND hover = 0;
            // While a window holds the capture, no other window can become hovered; it loses the
            // hover itself when the pointer leaves its rectangle.
            if (SWindow* cap = Wnd(m_capture)) hover = cap->GetWindowRect().PtInRect(pt) ? m_capture : 0;
            else if (SWindow* hit = SwndFromPoint(pt)) hover = hit->GetSwnd();
            if (hover != m_hover) {
                const SWND old = m_hover;
                m_hover = hover;
                if (SWindow* w = Wnd(old)) w->SendSwndMessage(WM_MOUSELEAVE);
                if (SWindow* w = Wnd(hover)) w->SendSwndMessage(WM_MOUSEHOVER, wParam, PointParam(pt));
            }
        }
        SWindow* target = Wnd(m_capture);
        if (!target) target = SwndFromPoint(pt);
        // A disabled window receives moves only. For a button message the target becomes null and
        // the spot 0, so a press and release on a disabled text match and still click the row.
        if (target && target->IsDisabled(TRUE) && uMsg != WM_MOUSEMOVE) target = nullptr;
        // The row's click is a left press on the row and its release on the same spot.
        // The row's children usually cover all of it, so a press counts for the row
        // unless the child under it takes the press itself (a button): a plain window, a
        // text or a disabled control leave it to the row.
        BOOL handled = FALSE;
        const LRESULT result = target ? target->SendSwndMessage(uMsg, wParam, lParam, &handled) : 0;
        const SWND spot = target ? target->GetSwnd() : 0;
        if (uMsg == WM_LBUTTONDOWN) {
            m_pressed = !handled;
            m_pressSpot = spot;
        } else if (uMsg == WM_LBUTTONUP && m_pressed) {
            m_pressed = false;
            if (spot == m_pressSpot) {
                EventItemPanelClick evt(this, wParam, lParam);
                FireEvent(evt);
            }
        }
        return result;
    }
    // Keys go to the focused child, else to the panel.
    SWindow* focus = Wnd(m_focus);
    return (focus ? focus : this)->SendSwndMessage(uMsg, wParam, lParam);
}

void SItemPanel::Draw(IRenderTarget* rt, const CRect& rcItem)
{
    // Only the size matters: a row drawn at (0,80)-(200,120) is laid out as (0,0)-(200,40), and
    // drawing the same size elsewhere needs no new layout.
    if (rcItem.Size() != m_rcWindow.Size()) OnRelayout(CRect(0, 0, rcItem.Width(), rcItem.Height()));
    UpdateLayout();
    POINT old{};
    rt->OffsetViewportOrg(rcItem.left, rcItem.top, &old);
    CRect clip;
    // Read after the origin has moved, so the clip box is in the row's coordinates and can be
    // intersected with m_rcWindow.
    rt->GetClipBox(&clip);
    PaintTree(rt, clip & m_rcWindow);
    rt->SetViewportOrg(old);
}

BOOL SItemPanel::OnEraseBkgnd(IRenderTarget* rt)
{
    COLORREF cr = m_crBk;
    // Selection goes before hover, and hover before the plain colour. A selected row without a
    // selection colour can still show the hover colour, and the skin is drawn over whichever was
    // filled.
    if ((m_dwState & WndState_Check) && m_crSelBk != CR_INVALID) cr = m_crSelBk;
    else if ((m_dwState & WndState_Hover) && m_crHover != CR_INVALID) cr = m_crHover;
    const CRect rc = GetClientRect();
    if (cr != CR_INVALID) rt->FillSolidRect(&rc, cr);
    if (m_pBgSkin) m_pBgSkin->DrawByState(rt, &rc, m_dwState);
    return TRUE;
}

}  // namespace SOUI
