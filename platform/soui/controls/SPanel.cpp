/*
 * Draws and runs the scroll bars of a panel and builds a scrolling view on top. Each bar's state
 * is a SCROLLINFO: SetScrollInfo changes range and page and decides whether the bar shows,
 * SetScrollPos moves it. GetSbPartRect derives the part rectangles from that state for painting,
 * hit testing and dragging alike. Mouse, timer and wheel input turns into SB_ codes for the
 * virtual OnScroll, which derived classes override to follow a move. SScrollView does so by
 * shifting the rectangle its children are laid out in by the scroll origin.
 */
#include "controls/SPanel.h"

#include <algorithm>

#include "win32/Input.h"

namespace SOUI {

namespace {
constexpr char kRepeatTimer = 100;  // a held arrow or rail scrolls again
constexpr int kWheelLines = 3;
}  // namespace

SPanel::SPanel() { m_bClipClient = TRUE; }

void SPanel::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    ApplyScaleToSkin(m_pSkinSb, m_strSkinSb);
}

int SPanel::SbWidth() const { return std::max(1, m_nSbWid.toPixelSize(m_nScale)); }
int SPanel::ArrowSize() const { return m_nSbArrowSize.isSpecifiedSize() ? m_nSbArrowSize.toPixelSize(m_nScale) : 0; }

BOOL SPanel::ShowScrollBar(int wBar, BOOL bShow)
{
    // Bit 2 is the vertical bar and bit 1 the horizontal one, in m_wBarVisible and m_wBarEnable
    // alike.
    const int bit = wBar == SB_VERT ? 2 : 1;
    const int old = m_wBarVisible;
    m_wBarVisible = bShow ? (m_wBarVisible | bit) : (m_wBarVisible & ~bit);
    if (old != m_wBarVisible) {
        UpdateChildrenPosition();
        Invalidate();
    }
    return TRUE;
}

// Disabling leaves a visible bar on show: it is drawn in the disabled state and takes no clicks
// until the next SetScrollInfo hides it.
BOOL SPanel::EnableScrollBar(int wBar, BOOL bEnable)
{
    const int bit = wBar == SB_VERT ? 2 : 1;
    m_wBarEnable = bEnable ? (m_wBarEnable | bit) : (m_wBarEnable & ~bit);
    Invalidate();
    return TRUE;
}

BOOL SPanel::IsScrollBarEnable(BOOL bVertical) const { return (m_wBarEnable & (bVertical ? 2 : 1)) != 0; }

BOOL SPanel::HasScrollBar(BOOL bVertical) const { return (m_wBarVisible & (bVertical ? 2 : 1)) != 0; }

// The highest position still shows a full page: range 0 to 99 with page 20 gives 80. A page larger
// than the range gives nMin, which keeps the bounds of the std::clamp calls in order.
int SPanel::MaxPos(BOOL bVertical) const
{
    const SCROLLINFO& si = GetScrollInfo(bVertical);
    return std::max(si.nMin, si.nMax - static_cast<int>(si.nPage) + 1);
}

void SPanel::SetScrollInfo(const SCROLLINFO& si, BOOL bVertical)
{
    SCROLLINFO& cur = bVertical ? m_siVer : m_siHoz;
    if (si.fMask & SIF_RANGE) {
        cur.nMin = si.nMin;
        cur.nMax = std::max(si.nMin, si.nMax);
    }
    if (si.fMask & SIF_PAGE) cur.nPage = si.nPage;
    if (si.fMask & SIF_POS) cur.nPos = si.nPos;
    if (si.fMask & SIF_TRACKPOS) cur.nTrackPos = si.nTrackPos;
    // Runs on each call because a smaller range or larger page can strand the old position: at 80
    // in 0 to 99 with page 20, a new nMax of 49 pulls it back to 30. No OnScroll follows, so the
    // caller has to place its content itself.
    cur.nPos = std::clamp(cur.nPos, cur.nMin, MaxPos(bVertical));
    // A bar shows while there is more than a page to scroll, if it is enabled.
    const bool need = IsScrollBarEnable(bVertical) && cur.nMax - cur.nMin + 1 > static_cast<int>(cur.nPage) && cur.nPage > 0;
    if (need != (HasScrollBar(bVertical) != FALSE)) ShowScrollBar(bVertical ? SB_VERT : SB_HORZ, need);
    Invalidate();
}

// TRUE only when the clamped position differs from the old one. OnScroll passes this on, and the
// wheel and SScrollView use it to tell whether anything moved.
BOOL SPanel::SetScrollPos(BOOL bVertical, int nPos, BOOL bRedraw)
{
    SCROLLINFO& si = bVertical ? m_siVer : m_siHoz;
    nPos = std::clamp(nPos, si.nMin, MaxPos(bVertical));
    if (nPos == si.nPos) return FALSE;
    si.nPos = nPos;
    si.nTrackPos = nPos;
    if (bRedraw) Invalidate();
    return TRUE;
}

int SPanel::GetScrollPos(BOOL bVertical) const { return GetScrollInfo(bVertical).nPos; }

BOOL SPanel::SetScrollRange(BOOL bVertical, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    SCROLLINFO si{sizeof(si), SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
    SetScrollInfo(si, bVertical);
    if (bRedraw) Invalidate();
    return TRUE;
}

BOOL SPanel::GetScrollRange(BOOL bVertical, int* lpMinPos, int* lpMaxPos) const
{
    const SCROLLINFO& si = GetScrollInfo(bVertical);
    if (lpMinPos) *lpMinPos = si.nMin;
    if (lpMaxPos) *lpMaxPos = si.nMax;
    return TRUE;
}

CRect SPanel::GetClientRect() const
{
    CRect rc = SWindow::GetClientRect();
    if (HasScrollBar(TRUE)) rc.right = std::max(rc.left, rc.right - SbWidth());
    if (HasScrollBar(FALSE)) rc.bottom = std::max(rc.top, rc.bottom - SbWidth());
    return rc;
}

CRect SPanel::GetScrollBarRect(BOOL bVertical) const
{
    if (!HasScrollBar(bVertical)) return CRect();
    const CRect client = GetClientRect();
    if (bVertical) {
        const int top = std::min<int>(client.bottom, client.top + m_nSbTop.toPixelSize(m_nScale));
        // The inset moves the vertical bar left over the client area: with the client ending at
        // 190, bar width 10 and inset 4 it covers 186 to 196.
        const int right = m_nSbRight.toPixelSize(m_nScale);
        return CRect(client.right - right, top, client.right - right + SbWidth(), client.bottom);
    }
    return CRect(client.left, client.bottom, client.right, client.bottom + SbWidth());
}

CRect SPanel::GetSbPartRect(BOOL bVertical, int part) const
{
    const CRect bar = GetScrollBarRect(bVertical);
    if (bar.IsRectEmpty()) return CRect();
    const SCROLLINFO& si = GetScrollInfo(bVertical);
    const int arrow = ArrowSize();
    const int start = bVertical ? bar.top : bar.left;
    const int end = bVertical ? bar.bottom : bar.right;
    const int railStart = start + arrow, railEnd = end - arrow;
    const int railLen = std::max(0, railEnd - railStart);
    auto make = [&](int a, int b) {
        return bVertical ? CRect(bar.left, a, bar.right, b) : CRect(a, bar.top, b, bar.bottom);
    };
    switch (part) {
    case SBP_LINEUP: return make(start, railStart);
    case SBP_LINEDOWN: return make(railEnd, end);
    case SBP_RAIL: return make(railStart, railEnd);
    case SBP_THUMB: {
        const int range = si.nMax - si.nMin + 1;
        if (range <= 0) return make(railStart, railEnd);
        // The thumb's share of the rail is page over range, at least twice the bar's width and at
        // most the rail. With rail 200, range 0 to 999, page 100 and bar width 10 it is 20 long;
        // at position 450 its offset is 180 * 450 / 900 = 90. The products are taken in 64 bits,
        // as large ranges would overflow an int.
        int len = static_cast<int>(static_cast<long long>(railLen) * si.nPage / range);
        len = std::min(railLen, std::max(len, SbWidth() * 2));
        const int span = MaxPos(bVertical) - si.nMin;
        // While it is dragged the thumb is placed from nTrackPos, which OnLButtonDown and
        // SB_THUMBTRACK keep up to date.
        const int pos = (m_dragPart == SBP_THUMB && m_bDragVert == bVertical) ? si.nTrackPos : si.nPos;
        const int off = span > 0 ? static_cast<int>(static_cast<long long>(railLen - len) * (pos - si.nMin) / span) : 0;
        return make(railStart + off, railStart + off + len);
    }
    default: return CRect();
    }
}

int SPanel::HitTest(CPoint pt, BOOL* pbVertical) const
{
    for (BOOL vert : {TRUE, FALSE}) {
        if (!GetScrollBarRect(vert).PtInRect(pt)) continue;
        *pbVertical = vert;
        // The thumb lies on the rail, so it is tested first and the rail is what remains.
        // *pbVertical is written only on a hit.
        for (int part : {SBP_LINEUP, SBP_LINEDOWN, SBP_THUMB})
            if (GetSbPartRect(vert, part).PtInRect(pt)) return part;
        return SBP_RAIL;
    }
    return SBP_NONE;
}

void SPanel::DrawBar(IRenderTarget* rt, BOOL bVertical)
{
    if (!HasScrollBar(bVertical)) return;
    const bool disabled = !IsScrollBarEnable(bVertical) || IsDisabled(TRUE);
    // 0 is normal, 1 hot, 2 pressed and 3 disabled; the number is also the column in the skin
    // bitmap and the index into thumbColors.
    auto stateOf = [&](int part) {
        if (disabled) return 3;
        if (m_dragPart == part && m_bDragVert == bVertical) return 2;
        if (m_hotPart == part && m_hotVert == bVertical) return 1;
        return 0;
    };
    const CRect rail = GetSbPartRect(bVertical, SBP_RAIL);
    const CRect thumb = GetSbPartRect(bVertical, SBP_THUMB);
    if (m_pSkinSb) {
        // The skin's rows are the parts and its columns the states (see the system skin).
        auto* list = dynamic_cast<SSkinImgList*>(static_cast<ISkinObj*>(m_pSkinSb));
        IBitmap* bmp = list ? list->GetImage() : nullptr;
        if (bmp) {
            // The bitmap has four state columns; its rows are two square cells for parts 0 and 1,
            // then two equal strips for parts 2 and 3. A bitmap of 64 by 160 gives cw = 16 and len
            // = (160 - 32) / 2 = 64, with the strips starting at 32 and 96. The numeric SBP values
            // therefore have to match the row order.
            const int cw = static_cast<int>(bmp->Width()) / 4;
            const int t = cw, len = (static_cast<int>(bmp->Height()) - 2 * t) / 2;
            auto draw = [&](const CRect& dst, int part, int state) {
                if (dst.IsRectEmpty()) return;
                const int top = part < 2 ? part * t : 2 * t + (part - 2) * len;
                const CRect src(state * cw, top, state * cw + cw, top + (part < 2 ? t : len));
                const CRect margin(0, part < 2 ? 0 : cw / 2, 0, part < 2 ? 0 : cw / 2);
                rt->DrawBitmap9Patch(&dst, bmp, &src, &margin, MAKELONG(EM_STRETCH, kHigh_FilterLevel), 255);
            };
            draw(rail, SBP_RAIL, 0);
            if (ArrowSize() > 0) {
                draw(GetSbPartRect(bVertical, SBP_LINEUP), SBP_LINEUP, stateOf(SBP_LINEUP));
                draw(GetSbPartRect(bVertical, SBP_LINEDOWN), SBP_LINEDOWN, stateOf(SBP_LINEDOWN));
            }
            draw(thumb, SBP_THUMB, stateOf(SBP_THUMB));
            return;
        }
    }
    // No skin: a thin rounded thumb in the palette's colours.
    const COLORREF thumbColors[4] = {RGBA(0x3A, 0x3C, 0x50, 255), RGBA(0x8A, 0x8C, 0xA0, 255), RGBA(0x7C, 0x5C, 0xFF, 255),
                                     RGBA(0x2A, 0x2C, 0x3C, 255)};
    CRect t = thumb;
    t.DeflateRect(bVertical ? 2 : 0, bVertical ? 0 : 2);
    const int r = std::min(t.Width(), t.Height()) / 2;
    if (!t.IsRectEmpty()) rt->FillSolidRoundRect(&t, POINT{r, r}, thumbColors[stateOf(SBP_THUMB)]);
}

void SPanel::OnNcPaint(IRenderTarget* rt)
{
    SWindow::OnNcPaint(rt);
    DrawBar(rt, TRUE);
    DrawBar(rt, FALSE);
    if (HasScrollBar(TRUE) && HasScrollBar(FALSE)) {
        const CRect corner(GetClientRect().right, GetClientRect().bottom, GetClientRect().right + SbWidth(),
                           GetClientRect().bottom + SbWidth());
        if (m_style.crBg != CR_INVALID) rt->FillSolidRect(&corner, m_style.crBg);
    }
}

int SPanel::GetScrollLineSize(BOOL) { return m_nScrollSpeed; }

// target may overshoot, as SetScrollPos clamps it. SB_ENDSCROLL moves nothing here and just tells
// overrides that the input is over.
BOOL SPanel::OnScroll(BOOL bVertical, UINT uCode, int nPos)
{
    const SCROLLINFO& si = GetScrollInfo(bVertical);
    int target = si.nPos;
    const int page = std::max(1, static_cast<int>(si.nPage));
    switch (uCode) {
    case SB_LINEUP: target -= GetScrollLineSize(bVertical); break;
    case SB_LINEDOWN: target += GetScrollLineSize(bVertical); break;
    case SB_PAGEUP: target -= page; break;
    case SB_PAGEDOWN: target += page; break;
    case SB_THUMBTRACK:
        (bVertical ? m_siVer : m_siHoz).nTrackPos = std::clamp(nPos, si.nMin, MaxPos(bVertical));
        target = nPos;
        break;
    case SB_THUMBPOSITION: target = nPos; break;
    case SB_TOP: target = si.nMin; break;
    case SB_BOTTOM: target = MaxPos(bVertical); break;
    case SB_ENDSCROLL: return FALSE;
    default: return FALSE;
    }
    return SetScrollPos(bVertical, target, TRUE);
}

void SPanel::OnLButtonDown(UINT flags, CPoint pt)
{
    BOOL vert = FALSE;
    const int part = HitTest(pt, &vert);
    if (part == SBP_NONE || !IsScrollBarEnable(vert)) {
        SWindow::OnLButtonDown(flags, pt);
        SetMsgHandled(FALSE);
        return;
    }
    if (IsFocusable()) SetFocus();
    SetCapture();
    m_dragPart = part;
    m_bDragVert = vert;
    m_ptDrag = pt;
    // The drag is measured from this position, and nTrackPos has to match it at once because the
    // thumb's rectangle now reads it.
    m_posDrag = GetScrollPos(vert);
    (vert ? m_siVer : m_siHoz).nTrackPos = m_posDrag;
    switch (part) {
    case SBP_LINEUP: OnScroll(vert, SB_LINEUP, 0); break;
    case SBP_LINEDOWN: OnScroll(vert, SB_LINEDOWN, 0); break;
    case SBP_RAIL: {
        const CRect thumb = GetSbPartRect(vert, SBP_THUMB);
        const bool before = vert ? pt.y < thumb.top : pt.x < thumb.left;
        OnScroll(vert, before ? SB_PAGEUP : SB_PAGEDOWN, 0);
        break;
    }
    default: break;
    }
    // The arrow or rail has acted once already; the timer repeats it, with at least 10 ms between
    // steps. A thumb drag is driven by mouse moves instead.
    if (part != SBP_THUMB) SetTimer(kRepeatTimer, static_cast<UINT>(std::max(10, m_nUpdateInterval)));
    Invalidate();
}

void SPanel::OnTimer(char id)
{
    if (id != kRepeatTimer) {
        SetMsgHandled(FALSE);
        return;
    }
    if (m_dragPart == SBP_LINEUP) OnScroll(m_bDragVert, SB_LINEUP, 0);
    else if (m_dragPart == SBP_LINEDOWN) OnScroll(m_bDragVert, SB_LINEDOWN, 0);
    else if (m_dragPart == SBP_RAIL) {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(GetHostHwnd(), &p);
        const CRect thumb = GetSbPartRect(m_bDragVert, SBP_THUMB);
        if (thumb.PtInRect(p)) return;  // the thumb has reached the pointer
        // Worked out anew on each tick, since the pointer may have crossed to the other side of
        // the thumb. The timer runs on while the thumb is under the pointer, so moving further
        // along the rail resumes paging.
        const bool before = m_bDragVert ? p.y < thumb.top : p.x < thumb.left;
        OnScroll(m_bDragVert, before ? SB_PAGEUP : SB_PAGEDOWN, 0);
    } else {
        KillTimer(kRepeatTimer);
    }
}

void SPanel::OnMouseMove(UINT flags, CPoint pt)
{
    if (m_dragPart == SBP_THUMB) {
        const BOOL vert = m_bDragVert;
        const CRect rail = GetSbPartRect(vert, SBP_RAIL);
        const CRect thumb = GetSbPartRect(vert, SBP_THUMB);
        const int railLen = (vert ? rail.Height() : rail.Width()) - (vert ? thumb.Height() : thumb.Width());
        const int span = MaxPos(vert) - GetScrollInfo(vert).nMin;
        const int moved = vert ? pt.y - m_ptDrag.y : pt.x - m_ptDrag.x;
        // Measured from the press, not from the last move, so rounding doesn't add up. railLen is
        // the thumb's free travel: with 180 pixels for a span of 900, a move of 10 pixels is 50
        // units.
        const int pos = railLen > 0 ? m_posDrag + static_cast<int>(static_cast<long long>(moved) * span / railLen) : m_posDrag;
        OnScroll(vert, SB_THUMBTRACK, pos);
        Invalidate();
        return;
    }
    BOOL vert = FALSE;
    const int part = HitTest(pt, &vert);
    if (part != m_hotPart || vert != m_hotVert) {
        m_hotPart = part;
        m_hotVert = vert;
        Invalidate();
    }
    SetMsgHandled(FALSE);
}

void SPanel::OnLButtonUp(UINT flags, CPoint pt)
{
    if (m_dragPart == SBP_NONE) {
        SetMsgHandled(FALSE);
        return;
    }
    const BOOL vert = m_bDragVert;
    const int part = m_dragPart;
    // Cleared before the OnScroll calls, so that the thumb is placed from nPos again.
    m_dragPart = SBP_NONE;
    KillTimer(kRepeatTimer);
    ReleaseCapture();
    // SB_THUMBTRACK has already moved nPos here, so SPanel::OnScroll finds no change; the code
    // gives overrides the final position.
    if (part == SBP_THUMB) OnScroll(vert, SB_THUMBPOSITION, GetScrollInfo(vert).nTrackPos);
    OnScroll(vert, SB_ENDSCROLL, 0);
    Invalidate();
}

void SPanel::OnMouseLeave()
{
    if (m_hotPart != SBP_NONE) {
        m_hotPart = SBP_NONE;
        Invalidate();
    }
    SetMsgHandled(FALSE);
}

BOOL SPanel::OnMouseWheel(UINT flags, short delta, CPoint)
{
    // Vertical when there is a vertical bar (shift turns the wheel sideways), else horizontal.
    BOOL vert = HasScrollBar(TRUE) && !(flags & MK_SHIFT);
    if (!vert && !HasScrollBar(FALSE)) {
        SetMsgHandled(FALSE);
        return FALSE;
    }
    // WHEEL_DELTA is 120. A delta of 240 gives 2 notches and so 6 line steps; a smaller one such
    // as 30 divides to 0 and still counts as a whole notch.
    const int notches = delta / WHEEL_DELTA != 0 ? delta / WHEEL_DELTA : (delta > 0 ? 1 : -1);
    const UINT code = notches > 0 ? SB_LINEUP : SB_LINEDOWN;
    bool moved = false;
    for (int i = 0; i < std::abs(notches) * kWheelLines; ++i) moved |= OnScroll(vert, code, 0) != FALSE;
    OnScroll(vert, SB_ENDSCROLL, 0);
    if (!moved) SetMsgHandled(FALSE);  // at an end the wheel goes on to the parent
    return moved;
}

// ---- scroll view --------------------------------------------------------------------------------
HRESULT SScrollView::OnAttrViewSize(const SStringW& v, BOOL bLoading)
{
    SStringW p[2];
    SLayoutSize w, h;
    // Both sizes are parsed into locals first, so a bad value leaves the old view size in place.
    if (AttrParse::Split(v, L',', p, 2) != 2 || !w.Parse(p[0]) || !h.Parse(p[1])) return E_INVALIDARG;
    m_viewW = w;
    m_viewH = h;
    if (!bLoading) RequestRelayout();
    return S_FALSE;
}

void SScrollView::SetViewSize(CSize sz)
{
    m_viewW = SLayoutSize(static_cast<float>(sz.cx));
    m_viewH = SLayoutSize(static_cast<float>(sz.cy));
    // The bars come first: they settle the client area and m_szView, from which the children are
    // placed.
    UpdateScrollBars();
    UpdateChildrenPosition();
    Invalidate();
}

void SScrollView::UpdateScrollBars()
{
    // Showing one bar narrows the client area, which may call for the other.
    for (int pass = 0; pass < 2; ++pass) {
        const CRect client = GetClientRect();
        // A side without a specified size follows the client area, so its range equals its page
        // and it gets no bar. With client 200 by 100, bar width 10 and view height 150, the first
        // pass shows the vertical bar and the second narrows the view to 190.
        m_szView.cx = m_viewW.isSpecifiedSize() ? m_viewW.toPixelSize(m_nScale) : client.Width();
        m_szView.cy = m_viewH.isSpecifiedSize() ? m_viewH.toPixelSize(m_nScale) : client.Height();
        // Fitting to the content overrides a specified height but doesn't go below the client
        // height; the content is measured at the width just set.
        if (m_fitContentHeight && m_pLayout)
            m_szView.cy = std::max<int>(client.Height(), m_pLayout->MeasureChildren(this, m_szView.cx, -1).cy);
        SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, m_szView.cy - 1, static_cast<UINT>(client.Height()), 0, 0};
        SetScrollInfo(si, TRUE);
        si.nMax = m_szView.cx - 1;
        si.nPage = static_cast<UINT>(client.Width());
        SetScrollInfo(si, FALSE);
    }
}

void SScrollView::OnRelayout(const CRect& rcWnd)
{
    m_rcWindow = rcWnd;  // the bars need the new size before the children are placed
    UpdateScrollBars();
    m_layoutDirty = true;
    SPanel::OnRelayout(rcWnd);
}

CRect SScrollView::GetChildrenLayoutRect() const
{
    const CRect client = GetClientRect();
    const CPoint org = GetViewOrigin();
    // The whole view rectangle moves against the scroll direction: client corner (10, 20), origin
    // (0, 50) and a view of 190 by 150 give (10, -30) to (200, 120).
    return CRect(client.left - org.x, client.top - org.y, client.left - org.x + m_szView.cx, client.top - org.y + m_szView.cy);
}

void SScrollView::SetViewOrigin(CPoint pt)
{
    const CPoint old = GetViewOrigin();
    // Both axes move before the one notification, so a diagonal move places the children once. The
    // origins are compared after clamping, which skips the work when nothing moved.
    SetScrollPos(FALSE, pt.x, FALSE);
    SetScrollPos(TRUE, pt.y, FALSE);
    if (GetViewOrigin() != old) OnViewOriginChanged(old, GetViewOrigin());
}

BOOL SScrollView::OnScroll(BOOL bVertical, UINT uCode, int nPos)
{
    const CPoint old = GetViewOrigin();
    BOOL moved = SPanel::OnScroll(bVertical, uCode, nPos);
    if (moved) OnViewOriginChanged(old, GetViewOrigin());
    return moved;
}

void SScrollView::OnViewOriginChanged(CPoint, CPoint)
{
    UpdateChildrenPosition();
    Invalidate();
}

}  // namespace SOUI
