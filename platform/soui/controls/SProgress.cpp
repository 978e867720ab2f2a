/*
 * Maps an integer between a minimum and a maximum onto a rail, and for the slider maps pointer
 * positions, keys and wheel turns back to that integer. Geometry starts at the virtual RailRect:
 * FilledRect scales the value onto it, the painting and the thumb's place both follow from the
 * result, and ValueFromPoint runs the same mapping backwards, so these must change together. User
 * input passes through UserSetValue, which relies on SetValue to clamp and to tell whether
 * anything changed. OnInitFinished and SetRange put the two limits in order, which std::clamp
 * requires.
 */
#include "controls/SProgress.h"

#include <algorithm>

#include "win32/Input.h"

namespace SOUI {

// ---- progress -----------------------------------------------------------------------------------
SProgress::SProgress() : m_crRail(RGBA(0x2A, 0x2C, 0x3C, 255)), m_crPos(RGBA(0x7C, 0x5C, 0xFF, 255)) {}

// The limits and the value are put in order only here, once the attributes are in, so their order
// in the layout does not matter. min=100, max=0, value=150 becomes the range 0 to 100 with value
// 100.
void SProgress::OnInitFinished(pugi::xml_node node)
{
    SWindow::OnInitFinished(node);
    if (m_nMaxValue < m_nMinValue) std::swap(m_nMaxValue, m_nMinValue);
    m_nValue = std::clamp(m_nValue, m_nMinValue, m_nMaxValue);
}

void SProgress::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    ApplyScaleToSkin(m_pSkinBg, m_strSkinBg);
    ApplyScaleToSkin(m_pSkinPos, m_strSkinPos);
}

BOOL SProgress::SetValue(int value)
{
    value = std::clamp(value, m_nMinValue, m_nMaxValue);
    // Compared after clamping: pushing past a limit the value already sits on counts as no change,
    // so there is no repaint and FALSE comes back.
    if (value == m_nValue) return FALSE;
    m_nValue = value;
    Invalidate();
    return TRUE;
}

void SProgress::SetRange(int min, int max)
{
    if (max < min) std::swap(min, max);
    m_nMinValue = min;
    m_nMaxValue = max;
    // A value outside the new range moves to its nearest limit without an event, even on a slider.
    m_nValue = std::clamp(m_nValue, min, max);
    Invalidate();
}

void SProgress::GetRange(int* min, int* max) const
{
    if (min) *min = m_nMinValue;
    if (max) *max = m_nMaxValue;
}

CSize SProgress::MeasureContent(int, int)
{
    // Thickness across the bar comes from the rail skin, or is 6 pixels at scale 100; the length
    // is 100 at that scale. Without a skin at scale 150 a horizontal bar asks for 150 x 9.
    const int thick = m_pSkinBg ? (m_bVertical ? m_pSkinBg->GetSkinSize().cx : m_pSkinBg->GetSkinSize().cy) : 6 * m_nScale / 100;
    return m_bVertical ? CSize(thick, 100 * m_nScale / 100) : CSize(100 * m_nScale / 100, thick);
}

CRect SProgress::RailRect() const { return GetClientRect(); }

CRect SProgress::FilledRect(const CRect& rail) const
{
    const int range = m_nMaxValue - m_nMinValue;
    // The cast keeps the division from being done in integers. Value 50 in 0 to 200 gives 0.25, so
    // a rail from 10 to 110 is filled up to 35. An empty range fills nothing.
    const double share = range > 0 ? static_cast<double>(m_nValue - m_nMinValue) / range : 0.0;
    CRect pos = rail;
    // A vertical bar grows upwards: its bottom stays fixed and the top edge moves.
    if (m_bVertical) pos.top = rail.bottom - static_cast<int>(rail.Height() * share + 0.5);
    else pos.right = rail.left + static_cast<int>(rail.Width() * share + 0.5);
    return pos;
}

void SProgress::OnPaint(IRenderTarget* rt)
{
    const CRect rail = RailRect();
    const CRect pos = FilledRect(rail);
    const int radius = std::min(rail.Width(), rail.Height()) / 2;
    if (m_pSkinBg) m_pSkinBg->DrawByIndex(rt, &rail, 0);
    else rt->FillSolidRoundRect(&rail, POINT{radius, radius}, m_crRail);
    if (!pos.IsRectEmpty()) {
        if (m_pSkinPos) m_pSkinPos->DrawByIndex(rt, &pos, 0);
        else rt->FillSolidRoundRect(&pos, POINT{radius, radius}, m_crPos);
    }
    if (m_bShowPercent) {
        const int range = m_nMaxValue - m_nMinValue;
        // Integer division rounds down, so 199 of 200 shows 99% and 100% appears only at the
        // maximum.
        const int pct = range > 0 ? (m_nValue - m_nMinValue) * 100 / range : 0;
        SStringW text = SStringW::Format(L"%d%%", pct);
        CRect rc = GetClientRect();
        IRenderObj* old = nullptr;
        rt->SelectObject(GetFont(), &old);
        const COLORREF oldColor = rt->SetTextColor(m_style.GetTextColor(GetStateIndex()));
        rt->DrawText(text.c_str(), text.GetLength(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        rt->SetTextColor(oldColor);
        rt->SelectObject(old);
        // SelectObject handed back the previous font with a reference, which is given up once that
        // font is selected again.
        if (old) old->Release();
    }
}

// ---- sliderbar ----------------------------------------------------------------------------------
SSliderBar::SSliderBar()
{
    m_bFocusable = TRUE;
    m_evtSet.addEvent(EVT_SLIDER_POS);
}

void SSliderBar::OnScaleChanged(int scale)
{
    SProgress::OnScaleChanged(scale);
    ApplyScaleToSkin(m_pSkinThumb, m_strSkinThumb);
}

CSize SSliderBar::ThumbSize() const
{
    if (m_pSkinThumb) {
        CSize sz = m_pSkinThumb->GetSkinSize();
        // A skin without a usable size falls through to the default circle, 14 pixels at scale 100
        // and 21 at 150.
        if (sz.cx > 0 && sz.cy > 0) return sz;
    }
    const int d = 14 * m_nScale / 100;
    return CSize(d, d);
}

CRect SSliderBar::RailRect() const
{
    // The rail runs between the thumb's centres at both ends, thin and centred across.
    const CRect rc = GetClientRect();
    // The rail is inset by half a thumb at both ends so the thumb stays inside the client area at
    // the limits: a 200 pixel wide client with a 14 pixel thumb has its rail from 7 to 193.
    const CSize thumb = ThumbSize();
    const int thick = m_pSkinBg ? (m_bVertical ? m_pSkinBg->GetSkinSize().cx : m_pSkinBg->GetSkinSize().cy)
                                : std::max(2, 4 * m_nScale / 100);
    CRect rail;
    if (m_bVertical) {
        const int cx = (rc.left + rc.right) / 2;
        // The far edge is the near edge plus the full thickness, because halving twice would lose
        // a pixel of an odd one: 5 runs from cx - 2 to cx + 3.
        rail = CRect(cx - thick / 2, rc.top + thumb.cy / 2, cx - thick / 2 + thick, rc.bottom - thumb.cy / 2);
    } else {
        const int cy = (rc.top + rc.bottom) / 2;
        rail = CRect(rc.left + thumb.cx / 2, cy - thick / 2, rc.right - thumb.cx / 2, cy - thick / 2 + thick);
    }
    return rail;
}

CRect SSliderBar::GetThumbRect() const
{
    const CRect rail = RailRect();
    const CRect pos = FilledRect(rail);
    const CSize thumb = ThumbSize();
    const CRect rc = GetClientRect();
    if (m_bVertical) {
        // The moving edge of the filled part is the thumb's centre, so thumb and fill cannot drift
        // apart.
        const int cy = pos.top, cx = (rc.left + rc.right) / 2;
        return CRect(cx - thumb.cx / 2, cy - thumb.cy / 2, cx - thumb.cx / 2 + thumb.cx, cy - thumb.cy / 2 + thumb.cy);
    }
    const int cx = pos.right, cy = (rc.top + rc.bottom) / 2;
    return CRect(cx - thumb.cx / 2, cy - thumb.cy / 2, cx - thumb.cx / 2 + thumb.cx, cy - thumb.cy / 2 + thumb.cy);
}

void SSliderBar::OnPaint(IRenderTarget* rt)
{
    // The base paints first, using this class's RailRect through the virtual call; the thumb then
    // covers the end of the fill.
    SProgress::OnPaint(rt);
    const CRect thumb = GetThumbRect();
    if (m_pSkinThumb) {
        DWORD state = m_dwState;
        if (m_bDragging) state |= WndState_PushDown;
        m_pSkinThumb->DrawByState(rt, &thumb, state);
    } else {
        const COLORREF cr = (m_bDragging || (m_dwState & WndState_Hover)) ? RGBA(0xB9, 0xA2, 0xFF, 255) : RGBA(0xE6, 0xE7, 0xEE, 255);
        rt->FillSolidEllipse(&thumb, cr);
    }
}

// Inverse of FilledRect, rounded to the nearest value. On a rail from 7 to 193 with range 0 to 10,
// x = 100 gives 93 / 186 = 0.5 and so 5. Points beyond the ends give the limits.
int SSliderBar::ValueFromPoint(CPoint pt) const
{
    const CRect rail = RailRect();
    const int range = m_nMaxValue - m_nMinValue;
    double share;
    if (m_bVertical) share = rail.Height() > 0 ? static_cast<double>(rail.bottom - pt.y) / rail.Height() : 0.0;
    else share = rail.Width() > 0 ? static_cast<double>(pt.x - rail.left) / rail.Width() : 0.0;
    share = std::clamp(share, 0.0, 1.0);
    return m_nMinValue + static_cast<int>(share * range + 0.5);
}

void SSliderBar::UserSetValue(int value)
{
    if (!SetValue(value)) return;
    // Carries the stored value, which may differ from the argument after clamping.
    EventSliderPos evt(this, m_nValue);
    FireEvent(evt);
}

void SSliderBar::OnLButtonDown(UINT, CPoint pt)
{
    if (IsFocusable()) SetFocus();
    const CRect thumb = GetThumbRect();
    m_dragOffset = 0;
    if (thumb.PtInRect(pt)) {
        const CPoint c = thumb.CenterPoint();
        // Remembers how far off centre the thumb was grabbed so it does not jump: with the centre
        // at 100, a press at 104 stores 4, and a move to 110 aims at 106.
        m_dragOffset = m_bVertical ? pt.y - c.y : pt.x - c.x;
    } else {
        // A click on the rail moves the thumb there and starts a drag from it.
        UserSetValue(ValueFromPoint(pt));
    }
    m_bDragging = true;
    // Capture keeps the moves and the release coming while the pointer is outside the control.
    SetCapture();
    Invalidate();
}

void SSliderBar::OnMouseMove(UINT, CPoint pt)
{
    if (!m_bDragging) return;
    if (m_bVertical) pt.y -= m_dragOffset;
    else pt.x -= m_dragOffset;
    UserSetValue(ValueFromPoint(pt));
}

void SSliderBar::OnLButtonUp(UINT, CPoint)
{
    if (!m_bDragging) return;
    m_bDragging = false;
    ReleaseCapture();
    Invalidate();
}

void SSliderBar::OnKeyDown(UINT vk, UINT, UINT)
{
    // One hundredth of the range, but at least 1 so that short ranges still move: 10 for 0 to
    // 1000, 1 for 0 to 50. SetValue stops a step that would overshoot.
    const int step = std::max(1, (m_nMaxValue - m_nMinValue) / 100);
    if (vk == VK_LEFT || vk == VK_DOWN) UserSetValue(m_nValue - step);
    else if (vk == VK_RIGHT || vk == VK_UP) UserSetValue(m_nValue + step);
    else if (vk == VK_HOME) UserSetValue(m_nMinValue);
    else if (vk == VK_END) UserSetValue(m_nMaxValue);
    else SetMsgHandled(FALSE);
}

BOOL SSliderBar::OnMouseWheel(UINT, short delta, CPoint)
{
    const int step = std::max(1, (m_nMaxValue - m_nMinValue) / 100);
    // Only the sign of delta counts: each wheel message moves one step, however large its delta.
    UserSetValue(m_nValue + (delta > 0 ? step : -step));
    return TRUE;
}

}  // namespace SOUI
