// SWindow: state, visibility, focus, capture, geometry and layout, messages, events
// and timers.
#include <algorithm>

#include "core/SApplication.h"
#include "window/SWindow.h"
#include "win32/Input.h"

namespace SOUI {

// ---- state ----------------------------------------------------------------------------------
DWORD SWindow::ModifyState(DWORD add, DWORD remove, BOOL bUpdate)
{
    const DWORD old = m_dwState;
    // Bits are removed before others are added, so a bit given in both masks ends up set.
    m_dwState = (m_dwState & ~remove) | add;
    if (old == m_dwState) return old;
    // The virtual hook runs before the subscribers, and both already see the new state through
    // GetState.
    OnStateChanged(old, m_dwState);
    EventSwndStateChanged evt(this, old, m_dwState);
    evt.bubbleUp = false;
    FireEvent(evt);
    if (bUpdate && NeedRedrawWhenStateChange()) Invalidate();
    return old;
}

void SWindow::OnStateChanged(DWORD, DWORD) {}

BOOL SWindow::NeedRedrawWhenStateChange()
{
    // Plain windows look the same in every state unless a skin or state colour says otherwise.
    if (m_pBgSkin && m_pBgSkin->GetStates() > 1) return TRUE;
    for (int i = 1; i < 4; ++i)
        if (m_style.crText[i] != CR_INVALID) return TRUE;
    for (COLORREF c : m_style.crBgStates)
        if (c != CR_INVALID) return TRUE;
    return FALSE;
}

void SWindow::SetCheck(BOOL check) { ModifyState(check ? WndState_Check : 0, check ? 0 : WndState_Check, TRUE); }

BOOL SWindow::IsDisabled(BOOL bCheckParent) const
{
    // Without bCheckParent the step yields null, so the loop ends after this window.
    for (const SWindow* w = this; w; w = bCheckParent ? w->m_pParent : nullptr)
        if (w->m_dwState & WndState_Disable) return TRUE;
    return FALSE;
}

void SWindow::EnableWindow(BOOL enable, BOOL bUpdate)
{
    // The focus goes first, while the window is still enabled, so its kill-focus handlers run
    // before the state changes.
    if (!enable && IsFocused()) KillFocus();
    // The | binds tighter than ?:, so disabling clears hover and pushed together; otherwise the
    // window could come back enabled with a stale pressed look. No repaint is asked here, since
    // the last line does it once.
    ModifyState(enable ? 0 : WndState_Disable, enable ? WndState_Disable : WndState_Hover | WndState_PushDown, FALSE);
    SendSwndMessage(WM_ENABLE, enable ? 1 : 0);
    if (bUpdate) Invalidate();
}

BOOL SWindow::IsVisible(BOOL bCheckParent) const
{
    for (const SWindow* w = this; w; w = bCheckParent ? w->m_pParent : nullptr)
        if (!w->m_bVisible) return FALSE;
    return TRUE;
}

void SWindow::SetVisible(BOOL visible, BOOL bUpdate)
{
    // Callers may pass any nonzero value; without this, 5 would differ from TRUE and a visible
    // window would be shown again.
    visible = visible ? TRUE : FALSE;
    if (m_bVisible == visible) return;
    // Hiding has to invalidate before the flag drops, because InvalidateRect ignores invisible
    // windows. Showing invalidates at the end for the same reason.
    if (bUpdate && !visible) Invalidate();
    m_bVisible = visible;
    ModifyState(visible ? 0 : WndState_Invisible, visible ? WndState_Invisible : 0, FALSE);
    if (!visible && m_pContainer) {
        // A hidden window keeps neither the focus nor the capture of a descendant.
        SWindow* focus = GetWindowFromSwnd(m_pContainer->GetFocus());
        if (focus && (focus == this || focus->IsDescendant(this))) m_pContainer->OnSetSwndFocus(0);
        SWindow* cap = GetWindowFromSwnd(m_pContainer->OnGetSwndCapture());
        if (cap && (cap == this || cap->IsDescendant(this))) m_pContainer->OnReleaseSwndCapture();
    }
    // The last parameter is 0 for the window whose own visibility changed; OnShowWindow passes 1
    // to the children, which only follow a parent.
    SendSwndMessage(WM_SHOWWINDOW, visible, 0);
    EventSwndVisibleChanged evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
    // A window that is not displayed while hidden frees its room in the parent's layout.
    if (!m_bDisplay && m_pParent) m_pParent->RequestRelayout();
    if (bUpdate && visible) Invalidate();
}

void SWindow::OnShowWindow(BOOL bShow, UINT)
{
    // A child hidden by itself is skipped, as nothing changes for it. The children's own flags
    // stay untouched, so showing the parent again brings back the same set, and each child's
    // handler carries the message further down.
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling)
        if (c->m_bVisible) c->SendSwndMessage(WM_SHOWWINDOW, bShow, 1);
}

BOOL SWindow::IsFocusable() const { return m_bFocusable && !IsDisabled(TRUE) && IsVisible(TRUE); }

BOOL SWindow::IsFocused() const { return m_pContainer && m_pContainer->GetFocus() == m_swnd; }

void SWindow::SetFocus()
{
    // IsFocusable is not tested here; a caller that cares does it first, as OnLButtonDown does.
    if (m_pContainer && !IsFocused()) m_pContainer->OnSetSwndFocus(m_swnd);
}

void SWindow::KillFocus()
{
    // IsFocused is true only with a container, so the pointer needs no check of its own.
    if (IsFocused()) m_pContainer->OnSetSwndFocus(0);
}

void SWindow::OnSetFocus(SWND)
{
    EventSetFocus evt(this);
    FireEvent(evt);
    // PaintTree draws the focus frame according to IsFocused, so gaining or losing the focus needs
    // a repaint.
    Invalidate();
}

void SWindow::OnKillFocus(SWND)
{
    EventKillFocus evt(this);
    FireEvent(evt);
    Invalidate();
}

SWND SWindow::SetCapture() { return m_pContainer ? m_pContainer->OnSetSwndCapture(m_swnd) : 0; }

BOOL SWindow::ReleaseCapture()
{
    // Only the holder may release, so a window cannot end a capture that another one has taken.
    if (!m_pContainer || m_pContainer->OnGetSwndCapture() != m_swnd) return FALSE;
    return m_pContainer->OnReleaseSwndCapture();
}

void SWindow::OnMouseHover(UINT, CPoint)
{
    ModifyState(WndState_Hover, 0, TRUE);
    EventSwndMouseHover evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
}

void SWindow::OnMouseLeave()
{
    ModifyState(0, WndState_Hover, TRUE);
    EventSwndMouseLeave evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
}

void SWindow::OnLButtonDown(UINT, CPoint)
{
    if (IsFocusable()) SetFocus();
    // The press is reported as not handled even when it moved the focus, so the sender can still
    // act on it.
    SetMsgHandled(FALSE);
}

void SWindow::OnRButtonDown(UINT, CPoint pt)
{
    // A right click asks for the context menu; the event lets handlers cancel it.
    SetMsgHandled(FALSE);
}

BOOL SWindow::OnSetCursor(const CPoint&)
{
    const SStringW& c = m_style.cursor;
    // An empty or unknown name leaves the arrow. Names are compared without regard to case.
    LPCWSTR shape = IDC_ARROW;
    if (c.CompareNoCase(L"hand") == 0) shape = IDC_HAND;
    else if (c.CompareNoCase(L"ibeam") == 0) shape = IDC_IBEAM;
    else if (c.CompareNoCase(L"sizewe") == 0) shape = IDC_SIZEWE;
    else if (c.CompareNoCase(L"sizens") == 0) shape = IDC_SIZENS;
    else if (c.CompareNoCase(L"sizeall") == 0) shape = IDC_SIZEALL;
    else if (c.CompareNoCase(L"wait") == 0) shape = IDC_WAIT;
    else if (c.CompareNoCase(L"no") == 0) shape = IDC_NO;
    else if (c.CompareNoCase(L"cross") == 0) shape = IDC_CROSS;
    ::SetCursor(LoadCursorW(nullptr, shape));
    return TRUE;
}

BOOL SWindow::OnUpdateToolTip(CPoint, SwndToolTipInfo& info)
{
    if (m_strToolTip.IsEmpty()) return FALSE;
    info.swnd = m_swnd;
    info.dwCookie = 0;
    info.rcTarget = m_rcWindow;
    info.strTip = m_strToolTip;
    return TRUE;
}

// ---- scale, language, tint ------------------------------------------------------------------
LRESULT SWindow::OnSetScaleMsg(UINT, WPARAM wParam, LPARAM)
{
    OnScaleChanged(static_cast<int>(wParam));
    return 0;
}

void SWindow::OnScaleChanged(int scale)
{
    // Zero or a negative scale would collapse or invert every pixel size, so the old scale stays.
    if (scale <= 0) return;
    m_nScale = scale;
    ApplyScaleToSkin(m_pBgSkin, m_strBgSkin);
    ApplyScaleToSkin(m_pNcSkin, m_strNcSkin);
    RequestRelayout();
    Invalidate();
}

LRESULT SWindow::OnSetLanguageMsg(UINT, WPARAM, LPARAM)
{
    OnLanguageChanged();
    return 0;
}

void SWindow::OnLanguageChanged()
{
    SApplication* app = SApplication::getSingletonPtr();
    // Translation starts from the raw text, so repeated language changes do not build on each
    // other.
    if (app) m_strText = app->tr(m_strTextRaw, L"text");
    RequestRelayout();
    Invalidate();
}

LRESULT SWindow::OnSetColorizeMsg(UINT, WPARAM wParam, LPARAM)
{
    OnColorize(static_cast<COLORREF>(wParam));
    return 0;
}

void SWindow::OnColorize(COLORREF cr)
{
    m_crColorize = cr;
    Invalidate();
}

void SWindow::SetColorize(COLORREF cr)
{
    // The tint goes through the message map, where a derived window can take it over, and then
    // down the tree, each child sending itself the same message.
    SendSwndMessage(UM_SETCOLORIZE, cr);
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling) c->SetColorize(cr);
}

// ---- geometry and layout --------------------------------------------------------------------
CRect SWindow::GetClientRect() const
{
    CRect rc = m_rcWindow;
    rc.DeflateRect(m_style.margin.toPixelRect(m_nScale));
    return rc;
}

CRect SWindow::GetChildrenLayoutRect() const
{
    CRect rc = GetClientRect();
    rc.DeflateRect(m_style.padding.toPixelRect(m_nScale));
    // Padding wider than the client area would turn the rectangle inside out, so it becomes empty
    // instead. With left 10, right 30 and 15 of padding on both sides, left is 25 and right 15;
    // right is then set to 25.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

void SWindow::GetTextRect(LPRECT rc)
{
    CRect r = GetClientRect();
    r.DeflateRect(m_style.padding.toPixelRect(m_nScale));
    *rc = r;
}

void SWindow::Move(LPCRECT rc)
{
    if (!rc) return;
    // The flag is set before placing, so a layout pass started by the size handlers already finds
    // the window floating.
    m_bFloat = TRUE;
    OnRelayout(CRect(*rc));
}

void SWindow::Move(int x, int y, int cx, int cy)
{
    // A negative size keeps the current one: Move(10, 10) on an 80 x 20 window gives (10, 10, 90,
    // 30).
    if (cx < 0) cx = m_rcWindow.Width();
    if (cy < 0) cy = m_rcWindow.Height();
    const CRect rc(x, y, x + cx, y + cy);
    Move(&rc);
}

void SWindow::OnRelayout(const CRect& rcWnd)
{
    // An unchanged, clean window may still have dirty descendants, so the pass goes on below it.
    if (rcWnd == m_rcWindow && !m_layoutDirty) {
        UpdateLayout();
        return;
    }
    const bool sizeChanged = rcWnd.Size() != m_rcWindow.Size();
    // Both the old and the new place need painting, hence one call on each side of the assignment.
    Invalidate();
    m_rcWindow = rcWnd;
    Invalidate();
    if (sizeChanged) {
        SendSwndMessage(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(rcWnd.Width()), static_cast<WORD>(rcWnd.Height())));
        EventSwndSize evt(this, rcWnd.Size());
        evt.bubbleUp = false;
        FireEvent(evt);
    }
    // Children hold host coordinates, so even a move without a size change has to place them
    // again. Size handlers have run by now and can still influence the result.
    UpdateChildrenPosition();
}

void SWindow::RequestRelayout()
{
    // The parent places this window, and its size may follow from its content.
    for (SWindow* w = this; w; w = w->m_pParent) {
        // A dirty ancestor ends the walk, since those above it were marked with it. This window is
        // excepted: new windows start out dirty, and their ancestors may still be clean.
        if (w->m_layoutDirty && w != this) break;
        w->m_layoutDirty = true;
    }
    if (m_pContainer) m_pContainer->OnRelayoutRequest();
}

void SWindow::UpdateLayout()
{
    // A dirty window places its children anew; a clean one only passes the call down to find dirty
    // ones.
    if (m_layoutDirty) {
        UpdateChildrenPosition();
        return;
    }
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling) c->UpdateLayout();
}

void SWindow::UpdateChildrenPosition()
{
    // The flag is cleared before the pass, so a relayout requested by a handler during it stays
    // marked for the next one.
    m_layoutDirty = false;
    if (m_pLayout) m_pLayout->LayoutChildren(this);
    // Floating children keep the place Move gave them; their own children still need theirs.
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling)
        if (c->m_bFloat) c->UpdateLayout();
}

CSize SWindow::MeasureContent(int nWidth, int nHeight)
{
    // Children count only when a layout can measure them; otherwise the text decides, then the
    // skin's size, then zero.
    if (m_pFirstChild && m_pLayout) return m_pLayout->MeasureChildren(this, nWidth, nHeight);
    if (m_strText.IsEmpty()) {
        if (m_pBgSkin) return m_pBgSkin->GetSkinSize();
        return CSize();
    }
    SApplication* app = SApplication::getSingletonPtr();
    // The application's small target serves as the measuring context; DT_CALCRECT
    // draws nothing.
    IRenderTarget* measure = app ? app->GetMeasureTarget() : nullptr;
    if (!measure) return CSize();
    IRenderObj* old = nullptr;
    measure->SelectObject(GetFont(), &old);
    // With an unknown width the text gets a very wide rectangle, and word breaking is turned off
    // below, so it breaks only at its own line ends.
    CRect rc(0, 0, nWidth > 0 ? nWidth : 10000, 10000);
    UINT fmt = GetTextFormat() | DT_CALCRECT;
    if (nWidth <= 0) fmt &= ~static_cast<UINT>(DT_WORDBREAK);
    measure->DrawText(m_strText.c_str(), m_strText.GetLength(), &rc, fmt);
    measure->SelectObject(old);
    if (old) old->Release();
    return rc.Size();
}

namespace {
// Margin and padding of a window, left + right and top + bottom.
CSize Extras(const SLayoutRect& margin, const SLayoutRect& padding, int scale)
{
    // With a margin of 1 and padding of 4 pixels on all sides, both axes get 10.
    const RECT m = margin.toPixelRect(scale), p = padding.toPixelRect(scale);
    return CSize(m.left + m.right + p.left + p.right, m.top + m.bottom + p.top + p.bottom);
}
}  // namespace

CSize SWindow::GetDesiredSize(int nParentWid, int nParentHei)
{
    // -1 marks an axis that still has to be measured. A specified size is the whole window, margin
    // and padding included.
    CSize size(-1, -1);
    if (m_layoutParam.IsSpecifiedSize(Horz)) size.cx = m_layoutParam.width.toPixelSize(m_nScale);
    if (m_layoutParam.IsSpecifiedSize(Vert)) size.cy = m_layoutParam.height.toPixelSize(m_nScale);
    if (size.cx >= 0 && size.cy >= 0) return size;
    // A fixed axis limits the other one: with a width of 100 and 10 of padding left and right, the
    // text is wrapped at 80 and the height follows from that.
    const CSize content = GetContentSize(size.cx >= 0 ? size.cx : nParentWid, size.cy >= 0 ? size.cy : nParentHei);
    if (size.cx < 0) size.cx = content.cx;
    if (size.cy < 0) size.cy = content.cy;
    return size;
}

CSize SWindow::GetContentSize(int nParentWid, int nParentHei)
{
    const CSize extra = Extras(m_style.margin, m_style.padding, m_nScale);
    const CSize content = MeasureContent(nParentWid > 0 ? nParentWid - extra.cx : -1, nParentHei > 0 ? nParentHei - extra.cy : -1);
    return CSize(content.cx + extra.cx, content.cy + extra.cy);
}

SWindow* SWindow::SwndFromPoint(CPoint pt, BOOL bIncludeMsgTransparent)
{
    // A point outside this rectangle is not looked for in the children, which matches PaintTree
    // clipping them to it.
    if (!m_bVisible || !m_rcWindow.PtInRect(pt)) return nullptr;
    if (!m_bClipClient || GetClientRect().PtInRect(pt)) {
        // The last child is painted on top, so it is asked first.
        for (SWindow* c = m_pLastChild; c; c = c->m_pPrevSibling)
            if (SWindow* hit = c->SwndFromPoint(pt, bIncludeMsgTransparent)) return hit;
    }
    // Transparency is tested after the children, so a transparent container still lets its
    // descendants be hit.
    if (m_bMsgTransparent && !bIncludeMsgTransparent) return nullptr;
    return this;
}

// ---- messages and events --------------------------------------------------------------------
BOOL SWindow::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // A handler may send this window another message; restoring the flag keeps the inner message
    // from changing the answer of the outer one.
    BOOL old = IsMsgHandled();
    BOOL ret = ProcessSwndMessageImpl_(uMsg, wParam, lParam, lResult);
    SetMsgHandled(old);
    return ret;
}

LRESULT SWindow::SendSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL* pbHandled)
{
    LRESULT result = 0;
    // The count covers nested messages, so only the outermost call may finish a destroyed window
    // while no handler of it is still on the stack.
    ++m_nDispatching;
    BOOL handled = ProcessSwndMessage(uMsg, wParam, lParam, result);
    if (pbHandled) *pbHandled = handled;
    // A handler may have destroyed this window; it is deleted only now that its message
    // map no longer runs.
    if (--m_nDispatching == 0 && m_bFinalPending) {
        m_bFinalPending = FALSE;
        // By default this deletes the window, so nothing after it may touch a member; the result
        // is a local.
        OnFinalMessage();
    }
    return result;
}

BOOL SWindow::FireEvent(EventArgs& evt)
{
    // Muting also stops events bubbling up from descendants: they end here and reach neither the
    // owner nor the host.
    if (m_evtSet.isMuted()) return FALSE;
    m_evtSet.FireEvent(evt);
    if (evt.handled != 0 || !evt.bubbleUp) return evt.handled != 0;
    // GetOwner prefers an explicit owner to the parent, so the event can leave the tree the window
    // sits in.
    if (SWindow* owner = GetOwner()) return owner->FireEvent(evt);
    return m_pContainer ? m_pContainer->OnFireEvent(evt) : FALSE;
}

BOOL SWindow::FireCommand()
{
    EventCmd evt(this);
    return FireEvent(evt);
}

BOOL SWindow::FireCtxMenu(CPoint pt)
{
    EventCtxMenu evt(this, pt);
    FireEvent(evt);
    // Only the cancel flag counts here; a handler that merely handled the event does not suppress
    // the menu.
    return evt.bCancel;
}

// ---- timers ---------------------------------------------------------------------------------
BOOL SWindow::SetTimer(char id, UINT elapse)
{
    HWND host = GetHostHwnd();
    // MakeTimerId keeps seven bits of the id, so -1 would become 127 and collide with that timer.
    if (!host || id < 0) return FALSE;
    // The native id joins window and timer: window 5 with timer 2 gives 0x82000005. Setting the
    // same timer again therefore replaces it with the new interval.
    if (!::SetTimer(host, MakeTimerId(m_swnd, id), elapse, nullptr)) return FALSE;
    m_timers.insert(id);
    return TRUE;
}

void SWindow::KillTimer(char id)
{
    if (HWND host = GetHostHwnd()) ::KillTimer(host, MakeTimerId(m_swnd, id));
    // The record goes even when there is no host left to ask.
    m_timers.erase(id);
}

}  // namespace SOUI
