/*
 * Keeps a vector of equally tall items and draws, hits and scrolls them by arithmetic: item i
 * starts at i times the item height, less the scroll position. Calls that add, remove or resize
 * items end in UpdateView, which sets the scrollable height anew. Mouse and key handlers turn
 * input into an index, store it with the silent SetCurSel and then report it with NotifySelChange,
 * so a selection made by code fires no event. The selected and hot indices are -1 when there is
 * none.
 */
#include "controls/SListBox.h"

#include <algorithm>

#include "win32/Input.h"

namespace SOUI {

SListBox::SListBox() : m_crItemSelBg(RGBA(0x7C, 0x5C, 0xFF, 255)), m_crItemHotBg(RGBA(0x2A, 0x2C, 0x3C, 255))
{
    m_bFocusable = TRUE;
    m_evtSet.addEvent(EVT_LB_SELCHANGED);
}

HRESULT SListBox::OnAttrItemHeight(const SStringW& v, BOOL bLoading)
{
    SLayoutSize h;
    // Text that does not parse, or is not a specified size, is refused and the old height stays.
    if (!h.Parse(v) || !h.isSpecifiedSize()) return E_INVALIDARG;
    m_itemHeight = h;
    if (!bLoading) UpdateView();
    return S_OK;
}

void SListBox::SetItemHeight(int px)
{
    m_itemHeight = SLayoutSize(static_cast<float>(px));
    UpdateView();
}

void SListBox::OnScaleChanged(int scale)
{
    SScrollView::OnScaleChanged(scale);
    // The item height needs no step here, as GetItemHeight applies the scale at each call; the
    // skins and the view height derived from it do.
    ApplyScaleToSkin(m_pItemSkin, m_strItemSkin);
    ApplyScaleToSkin(m_pIconSkin, m_strIconSkin);
    UpdateView();
}

void SListBox::UpdateView()
{
    // The view is as tall as the items; its width follows the client area.
    m_viewW = SLayoutSize(-1.f);
    // Ten items of 20 px give a view 200 px tall, an empty list one of 0.
    m_viewH = SLayoutSize(static_cast<float>(GetItemHeight() * GetCount()));
    UpdateScrollBars();
    Invalidate();
}

BOOL SListBox::SetCurSel(int index)
{
    // An index past the end is refused and the selection stays; a negative one becomes -1 and
    // clears it.
    if (index >= GetCount()) return FALSE;
    if (index < 0) index = -1;
    if (index == m_iSelItem) return TRUE;
    const int old = m_iSelItem;
    m_iSelItem = index;
    // The new index is stored before the redraws because DrawItem reads it; RedrawItem ignores a
    // -1.
    RedrawItem(old);
    RedrawItem(index);
    return TRUE;
}

int SListBox::GetTopIndex() const
{
    // At least 1, so that a height of 0 cannot divide by zero.
    const int h = std::max(1, GetItemHeight());
    return GetScrollPos(TRUE) / h;
}

BOOL SListBox::SetTopIndex(int index)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    OnScroll(TRUE, SB_THUMBPOSITION, index * GetItemHeight());
    return TRUE;
}

LPARAM SListBox::GetItemData(int index) const
{
    return (index >= 0 && index < GetCount()) ? m_items[static_cast<size_t>(index)].lParam : 0;
}

BOOL SListBox::SetItemData(int index, LPARAM data)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    m_items[static_cast<size_t>(index)].lParam = data;
    return TRUE;
}

SStringW SListBox::GetText(int index, BOOL) const
{
    return (index >= 0 && index < GetCount()) ? m_items[static_cast<size_t>(index)].strText : SStringW();
}

int SListBox::GetIcon(int index) const
{
    return (index >= 0 && index < GetCount()) ? m_items[static_cast<size_t>(index)].nImage : -1;
}

BOOL SListBox::SetIcon(int index, int image)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    m_items[static_cast<size_t>(index)].nImage = image;
    RedrawItem(index);
    return TRUE;
}

int SListBox::InsertString(int index, LPCWSTR text, int image, LPARAM data)
{
    // An index out of range appends instead of failing: -1, or 9 in a list of 3, becomes 3.
    if (index < 0 || index > GetCount()) index = GetCount();
    LBITEM item;
    item.strText = text ? text : L"";
    item.nImage = image;
    item.lParam = data;
    m_items.insert(m_items.begin() + index, item);
    // The selection follows its item: with item 2 selected, an insertion at 0, 1 or 2 makes it 3.
    // The hot index is dropped, since another item may now lie under the pointer; the next mouse
    // move finds it.
    if (m_iSelItem >= index) ++m_iSelItem;
    m_iHoverItem = -1;
    UpdateView();
    return index;
}

BOOL SListBox::DeleteString(int index)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    m_items.erase(m_items.begin() + index);
    // Deleting the selected item leaves no selection and fires no event. A selection behind the
    // deleted item moves up a place: 4 becomes 3 when item 1 goes.
    if (m_iSelItem == index) m_iSelItem = -1;
    else if (m_iSelItem > index) --m_iSelItem;
    m_iHoverItem = -1;
    UpdateView();
    return TRUE;
}

void SListBox::DeleteAll()
{
    m_items.clear();
    m_iSelItem = m_iHoverItem = -1;
    SetScrollPos(TRUE, 0, FALSE);
    UpdateView();
}

int SListBox::FindString(int start, LPCWSTR text) const
{
    // The search begins behind start, so -1 covers the whole list and the last hit passed back
    // finds the next one; it does not wrap.
    for (int i = std::max(0, start + 1); i < GetCount(); ++i)
        if (m_items[static_cast<size_t>(i)].strText == text) return i;
    return -1;
}

CRect SListBox::GetItemRect(int index) const
{
    const CRect client = GetClientRect();
    const int h = GetItemHeight();
    // The result is not clipped to the client area. With 20 px rows and a scroll position of 30,
    // item 2 starts 10 px below the client's top.
    const int top = client.top + index * h - GetScrollPos(TRUE);
    return CRect(client.left, top, client.right, top + h);
}

int SListBox::HitTest(CPoint pt) const
{
    const CRect client = GetClientRect();
    const int h = GetItemHeight();
    if (!client.PtInRect(pt) || h <= 0) return -1;
    // The scroll position turns the point into a place in the whole view: 15 px below the client's
    // top at position 30 is 45, which is item 2 with 20 px rows.
    const int index = (pt.y - client.top + GetScrollPos(TRUE)) / h;
    return index < GetCount() ? index : -1;
}

void SListBox::EnsureVisible(int index)
{
    if (index < 0 || index >= GetCount()) return;
    const CRect client = GetClientRect();
    const int h = GetItemHeight();
    const int top = index * h, pos = GetScrollPos(TRUE);
    // Scrolls no further than needed. Item 7 of 20 px in a 100 px client at position 0 ends at
    // 160, so the position becomes 60 and the item sits at the bottom edge.
    if (top < pos) OnScroll(TRUE, SB_THUMBPOSITION, top);
    else if (top + h > pos + client.Height()) OnScroll(TRUE, SB_THUMBPOSITION, top + h - client.Height());
}

void SListBox::RedrawItem(int index)
{
    if (index < 0 || index >= GetCount() || !IsVisible(TRUE)) return;
    InvalidateRect(GetItemRect(index) & GetClientRect());
}

CSize SListBox::GetDesiredSize(int nParentWid, int nParentHei)
{
    CSize sz = SScrollView::GetDesiredSize(nParentWid, nParentHei);
    if (!m_layoutParam.IsSpecifiedSize(Vert)) {
        const RECT m = m_style.margin.toPixelRect(m_nScale);
        sz.cy = GetItemHeight() * GetCount() + m.top + m.bottom;
    }
    return sz;
}

void SListBox::DrawItem(IRenderTarget* rt, CRect& rc, int index)
{
    if (index < 0 || index >= GetCount()) return;
    const LBITEM& item = m_items[static_cast<size_t>(index)];
    COLORREF bg = (index % 2 && m_crItemBg2 != CR_INVALID) ? m_crItemBg2 : m_crItemBg;
    COLORREF text = m_style.GetTextColor(IsDisabled(TRUE) ? 3 : 0);
    int state = 0;
    // The selection wins over the hot state, so the selected row looks the same under the pointer.
    if (index == m_iSelItem) {
        state = 2;
        // An item skin shows the state itself, so the state colours stay out and the row's normal
        // background lies under the skin.
        if (!m_pItemSkin && m_crItemSelBg != CR_INVALID) bg = m_crItemSelBg;
        if (m_crItemSelText != CR_INVALID) text = m_crItemSelText;
    } else if (index == m_iHoverItem && m_bHotTrack) {
        state = 1;
        if (!m_pItemSkin && m_crItemHotBg != CR_INVALID) bg = m_crItemHotBg;
        if (m_crItemSelText != CR_INVALID) text = m_crItemSelText;
    }
    if (bg != CR_INVALID) rt->FillSolidRect(&rc, bg);
    if (m_pItemSkin) m_pItemSkin->DrawByIndex(rt, &rc, state);
    const COLORREF oldColor = rt->SetTextColor(text);
    int textLeft = rc.left;
    if (item.nImage != -1 && m_pIconSkin) {
        const CSize sz = m_pIconSkin->GetSkinSize();
        const int x = rc.left + (m_ptIconX.isValid() ? m_ptIconX.toPixelSize(m_nScale) : 0);
        // Without icon-y the image is centred: 16 px in a 20 px row starts 2 px down. One taller
        // than the row starts at its top, not above it.
        const int y = rc.top + (m_ptIconY.isValid() ? m_ptIconY.toPixelSize(m_nScale) : std::max<int>(0, (rc.Height() - sz.cy) / 2));
        const CRect icon(x, y, x + sz.cx, y + sz.cy);
        m_pIconSkin->DrawByIndex(rt, &icon, item.nImage);
        textLeft = icon.right;
    }
    CRect rcText = rc;
    // text-x counts from the row's left edge, not from the image.
    rcText.left = m_ptTextX.isValid() ? rc.left + m_ptTextX.toPixelSize(m_nScale) : textLeft;
    UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    if (m_ptTextY.isValid()) {
        rcText.top = rc.top + m_ptTextY.toPixelSize(m_nScale);
        fmt = DT_SINGLELINE | DT_END_ELLIPSIS;
    }
    rt->DrawText(item.strText.c_str(), -1, &rcText, fmt);
    rt->SetTextColor(oldColor);
}

void SListBox::OnPaint(IRenderTarget* rt)
{
    const CRect client = GetClientRect();
    IRenderObj* oldFont = nullptr;
    rt->SelectObject(GetFont(), &oldFont);
    const int h = std::max(1, GetItemHeight());
    const int first = GetTopIndex();
    // Two more than the whole rows that fit, for those cut at the top and bottom: a 50 px client
    // with 20 px rows at position 15 shows items 0 to 3, which is 2 + 2.
    const int rows = client.Height() / h + 2;
    for (int i = first; i < GetCount() && i < first + rows; ++i) {
        CRect rc = GetItemRect(i);
        DrawItem(rt, rc, i);
    }
    rt->SelectObject(oldFont);
    if (oldFont) oldFont->Release();
}

void SListBox::NotifySelChange(int oldSel, int newSel)
{
    EventLBSelChanged evt(this, newSel, oldSel);
    FireEvent(evt);
}

void SListBox::OnLButtonDown(UINT flags, CPoint pt)
{
    // A press on the scroll bar does not set m_pressed, so it does not arm a pick on the release.
    if (GetScrollBarRect(TRUE).PtInRect(pt)) {
        SPanel::OnLButtonDown(flags, pt);
        return;
    }
    if (IsFocusable()) SetFocus();
    m_pressed = true;
    if (m_bHotTrack) return;  // a hot-tracking list picks on the release
    const int index = HitTest(pt);
    if (index < 0) return;
    const int old = m_iSelItem;
    SetCurSel(index);
    // Pressing the selected item fires too, with both indices equal.
    NotifySelChange(old, index);
}

void SListBox::OnLButtonUp(UINT flags, CPoint pt)
{
    if (m_dragPart != SBP_NONE) {
        SPanel::OnLButtonUp(flags, pt);
        return;
    }
    // Read and cleared before the tests below, so a release off the items still ends the press. A
    // release whose press fell elsewhere picks nothing.
    const bool pressed = m_pressed;
    m_pressed = false;
    if (!m_bHotTrack || !pressed) return;
    const int index = HitTest(pt);
    if (index < 0) return;
    // A pick, even of the selected item, is reported.
    const int old = m_iSelItem;
    SetCurSel(index);
    NotifySelChange(old, index);
}

void SListBox::OnMouseMove(UINT flags, CPoint pt)
{
    SPanel::OnMouseMove(flags, pt);
    if (!m_bHotTrack) return;
    const int index = HitTest(pt);
    // Moves within one row end here; otherwise just the row left and the row entered are redrawn.
    if (index == m_iHoverItem) return;
    const int old = m_iHoverItem;
    m_iHoverItem = index;
    RedrawItem(old);
    RedrawItem(index);
}

void SListBox::OnMouseLeave()
{
    SPanel::OnMouseLeave();
    if (m_iHoverItem >= 0) {
        const int old = m_iHoverItem;
        m_iHoverItem = -1;
        RedrawItem(old);
    }
}

void SListBox::OnKeyDown(UINT vk, UINT, UINT)
{
    const int count = GetCount();
    if (count == 0) {
        SetMsgHandled(FALSE);
        return;
    }
    // Whole rows that fit, but at least one, so that the page keys move even in a very low client:
    // 100 px with 30 px rows gives 3.
    const int page = std::max(1, GetClientRect().Height() / std::max(1, GetItemHeight()));
    int next = m_iSelItem;
    switch (vk) {
    // With no selection (-1) these keys still land on a valid row: up, down and page up give 0,
    // and page down counts from 0.
    case VK_UP: next = m_iSelItem <= 0 ? 0 : m_iSelItem - 1; break;
    case VK_DOWN: next = std::min(count - 1, m_iSelItem + 1); break;
    case VK_PRIOR: next = std::max(0, m_iSelItem - page); break;
    case VK_NEXT: next = std::min(count - 1, std::max(0, m_iSelItem) + page); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    default: SetMsgHandled(FALSE); return;
    }
    // At either end of the list the key counts as handled but fires no event.
    if (next == m_iSelItem) return;
    const int old = m_iSelItem;
    SetCurSel(next);
    EnsureVisible(next);
    NotifySelChange(old, next);
}

}  // namespace SOUI
