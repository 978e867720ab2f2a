/*
 * Keeps a row of column items and turns mouse input on it into clicks, width changes and
 * reordering. Items stay in m_items at their index, while iOrder holds the place where they are
 * shown; insertion, deletion and SetItemOrder keep these orders a gapless 0 to n-1, which painting
 * and hit testing walk from left to right. A press runs HitTest and starts either a resize
 * (m_iResizing) or a press (m_iPressed); moves update it, and the release ends it and fires the
 * matching event. Changes to the items end in Changed, which repaints unless updates are held.
 */
#include "controls/SHeaderCtrl.h"

#include <algorithm>

#include "core/SApplication.h"
#include "win32/Input.h"

namespace SOUI {

namespace {
// Measured on both sides: an edge at x = 100 is grabbed from 96 to 104, so the first pixels of the
// next item belong to it too.
constexpr int kEdgeSlop = 4;   // pixels either side of an edge that grab it
// The comparison is strict: 4 pixels of sideways travel still leave a click, 5 start a drag.
constexpr int kDragSlop = 4;   // a press that moves further is a drag
}  // namespace

SHeaderCtrl::SHeaderCtrl()
{
    m_style.textAlign = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    (void)m_style.padding.Parse(L"8,0,8,0");
    for (int id : {EVT_HEADER_CLICK, EVT_HEADER_ITEMCHANGING, EVT_HEADER_ITEMCHANGED, EVT_HEADER_ITEMSWAP}) m_evtSet.addEvent(id);
}

// Only the skins need work here, because DrawItem converts the padding with m_nScale each time it
// draws.
void SHeaderCtrl::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    ApplyScaleToSkin(m_pSkinItem, m_strSkinItem);
    ApplyScaleToSkin(m_pSkinSort, m_strSkinSort);
}

void SHeaderCtrl::Changed()
{
    if (m_nHold == 0) Invalidate();
}

// Holds nest: after two HoldUpdates calls the first release only lowers the count to 1 and the
// second repaints. A release without a hold does nothing, so the count can't go below zero. The
// last release repaints even when nothing changed in between.
void SHeaderCtrl::ReleaseUpdates()
{
    if (m_nHold > 0 && --m_nHold == 0) Invalidate();
}

int SHeaderCtrl::InsertItem(int iItem, LPCWSTR text, int width, UINT sortFlag, LPARAM lParam)
{
    // Any index outside 0 to the count appends, so the value returned can differ from the one
    // passed in.
    if (iItem < 0 || iItem > GetItemCount()) iItem = GetItemCount();
    SHDITEM item;
    item.strText = text ? text : L"";
    item.cx = std::max(0, width);
    item.sortFlag = sortFlag;
    item.lParam = lParam;
    // A new item is shown where it is inserted; later items move one place right.
    item.iOrder = iItem;
    // This must run before the new item is in the list, or the new item would be moved as well.
    // With orders 0, 1, 2 and an insertion at 1, the old items become 0, 2, 3 and the new one
    // takes 1.
    for (auto& it : m_items)
        if (it.iOrder >= iItem) ++it.iOrder;
    m_items.insert(m_items.begin() + iItem, item);
    Changed();
    return iItem;
}

// Hands out a copy; changes to it reach the header only through SetItem.
BOOL SHeaderCtrl::GetItem(int iItem, SHDITEM* item) const
{
    if (iItem < 0 || iItem >= GetItemCount() || !item) return FALSE;
    *item = m_items[static_cast<size_t>(iItem)];
    return TRUE;
}

BOOL SHeaderCtrl::SetItem(int iItem, const SHDITEM& item)
{
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    // The caller's iOrder is ignored, since a duplicate or missing order would make
    // GetIndexByOrder lose an item. All other fields, state included, are taken from the caller.
    const int order = m_items[static_cast<size_t>(iItem)].iOrder;
    m_items[static_cast<size_t>(iItem)] = item;
    m_items[static_cast<size_t>(iItem)].iOrder = order;  // orders change only through SetItemOrder
    Changed();
    return TRUE;
}

BOOL SHeaderCtrl::DeleteItem(int iItem)
{
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    const int order = m_items[static_cast<size_t>(iItem)].iOrder;
    m_items.erase(m_items.begin() + iItem);
    // Closes the gap the item leaves in the orders: deleting order 0 from 2, 0, 1 leaves 1, 0.
    for (auto& it : m_items)
        if (it.iOrder > order) --it.iOrder;
    // Indices after the deleted item have shifted, so a remembered one could name another item or
    // lie past the end. With both gesture indices at -1, a later button release only gives up the
    // capture.
    m_iPressed = m_iResizing = m_iHover = -1;
    Changed();
    return TRUE;
}

void SHeaderCtrl::DeleteAllItems()
{
    m_items.clear();
    m_iPressed = m_iResizing = m_iHover = -1;
    Changed();
}

// Answers the stored width even for a hidden item; -1 means a bad index.
int SHeaderCtrl::GetItemWidth(int iItem) const
{
    return (iItem >= 0 && iItem < GetItemCount()) ? m_items[static_cast<size_t>(iItem)].cx : -1;
}

BOOL SHeaderCtrl::SetItemWidth(int iItem, int width)
{
    // A negative width is refused here, whereas InsertItem turns it into 0. No resize event is
    // fired for a width set by code.
    if (iItem < 0 || iItem >= GetItemCount() || width < 0) return FALSE;
    m_items[static_cast<size_t>(iItem)].cx = width;
    Changed();
    return TRUE;
}

BOOL SHeaderCtrl::SetItemSort(int iItem, UINT sortFlag)
{
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    m_items[static_cast<size_t>(iItem)].sortFlag = sortFlag;
    Changed();
    return TRUE;
}

// A result of 0 can mean a bad index as well as an item whose data is 0.
LPARAM SHeaderCtrl::GetItemData(int iItem) const
{
    return (iItem >= 0 && iItem < GetItemCount()) ? m_items[static_cast<size_t>(iItem)].lParam : 0;
}

BOOL SHeaderCtrl::IsItemVisible(int iItem) const
{
    return iItem >= 0 && iItem < GetItemCount() && m_items[static_cast<size_t>(iItem)].bVisible;
}

// A hidden item keeps its width and order, so it comes back in the same place when shown again.
BOOL SHeaderCtrl::SetItemVisible(int iItem, BOOL visible)
{
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    m_items[static_cast<size_t>(iItem)].bVisible = visible;
    Changed();
    return TRUE;
}

// A linear search that relies on each order being used once. GetItemRect calls it for every
// earlier position, so placing an item costs more as columns are added.
int SHeaderCtrl::GetIndexByOrder(int order) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_items[static_cast<size_t>(i)].iOrder == order) return i;
    return -1;
}

BOOL SHeaderCtrl::SetItemOrder(int iItem, int order)
{
    if (iItem < 0 || iItem >= GetItemCount() || order < 0 || order >= GetItemCount()) return FALSE;
    const int old = m_items[static_cast<size_t>(iItem)].iOrder;
    if (old == order) return FALSE;
    // Shifts the items between the two places by one toward the vacated place. Moving order 0 to 2
    // turns orders 1 and 2 into 0 and 1; moving 2 to 0 turns 0 and 1 into 1 and 2. The moved item
    // matches neither test and gets its order after the loop.
    for (auto& it : m_items) {
        if (old < order && it.iOrder > old && it.iOrder <= order) --it.iOrder;
        else if (old > order && it.iOrder >= order && it.iOrder < old) ++it.iOrder;
    }
    m_items[static_cast<size_t>(iItem)].iOrder = order;
    Changed();
    return TRUE;
}

CRect SHeaderCtrl::GetItemRect(int iItem) const
{
    if (!IsItemVisible(iItem)) return CRect();
    const CRect client = GetClientRect();
    int x = client.left;
    const int order = m_items[static_cast<size_t>(iItem)].iOrder;
    // The left edge is the sum of the visible widths shown before the item. With widths 50, 80
    // (hidden) and 40 in display order, the third item spans 50 to 90 from the client's left.
    for (int o = 0; o < order; ++o) {
        const int idx = GetIndexByOrder(o);
        if (idx >= 0 && m_items[static_cast<size_t>(idx)].bVisible) x += m_items[static_cast<size_t>(idx)].cx;
    }
    return CRect(x, client.top, x + m_items[static_cast<size_t>(iItem)].cx, client.bottom);
}

int SHeaderCtrl::GetTotalWidth() const
{
    int w = 0;
    for (const auto& it : m_items)
        if (it.bVisible) w += it.cx;
    return w;
}

// Near an edge the answer is the item that ends there, even if the point is already inside its
// right neighbour; callers that need the item under the point must look at onEdge. A point outside
// the client area gives -1.
int SHeaderCtrl::HitTest(CPoint pt, bool* onEdge) const
{
    if (onEdge) *onEdge = false;
    if (!GetClientRect().PtInRect(pt)) return -1;
    // Edges first: the right edge of an item, grabbed from a few pixels either side.
    for (int o = GetItemCount() - 1; o >= 0; --o) {
        // Going from the last position to the first lets a column of width 0 be pulled open again:
        // if it follows a column ending at x = 100, both edges are at 100 and the later, collapsed
        // one is found first.
        const int idx = GetIndexByOrder(o);
        const CRect rc = GetItemRect(idx);
        // Hidden items have a null rectangle, whose right side of 0 would otherwise pass as an
        // edge near x = 0.
        if (rc.IsRectNull()) continue;
        if (std::abs(pt.x - rc.right) <= kEdgeSlop) {
            if (onEdge) *onEdge = true;
            return idx;
        }
    }
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItemRect(i).PtInRect(pt)) return i;
    return -1;
}


// FALSE means the node has no items element. Attributes that are absent leave the defaults: width
// 50, no sort flag, data 0, visible.
BOOL SHeaderCtrl::CreateChildren(pugi::xml_node node)
{
    pugi::xml_node items = XmlChildNoCase(node, L"items");
    if (!items) return FALSE;
    // Keeps the header from asking for a repaint after each inserted item; the matching release
    // below must be reached.
    HoldUpdates();
    SApplication* app = SApplication::getSingletonPtr();
    for (pugi::xml_node it = items.child("item"); it; it = it.next_sibling("item")) {
        SStringW text = S_CA2W(it.text().get());
        text.Trim();
        text = AttrParse::String(text);
        if (app) text = app->tr(text, L"text");
        int width = 50, sort = 0, data = 0;
        if (auto a = it.attribute("width")) (void)AttrParse::Int(S_CA2W(a.value()), width);
        if (auto a = it.attribute("sortFlag")) (void)AttrParse::Int(S_CA2W(a.value()), sort);
        if (auto a = it.attribute("userData")) (void)AttrParse::Int(S_CA2W(a.value()), data);
        // The data passes through unsigned so that a negative value isn't sign-extended: where
        // LPARAM has 64 bits, -1 is stored as 4294967295.
        const int idx = InsertItem(-1, text.c_str(), width, static_cast<UINT>(sort), static_cast<LPARAM>(static_cast<unsigned>(data)));
        if (auto a = it.attribute("visible")) SetItemVisible(idx, AttrParse::Bool(S_CA2W(a.value())));
    }
    ReleaseUpdates();
    return TRUE;
}

void SHeaderCtrl::DrawItem(IRenderTarget* rt, const CRect& rc, const SHDITEM* item)
{
    if (m_pSkinItem) {
        m_pSkinItem->DrawByState(rt, &rc, item->state);
    } else {
        // The pressed colour is tested first because an item under the pointer usually carries the
        // hover bit as well.
        const COLORREF bg = (item->state & WndState_PushDown) ? RGBA(0x34, 0x36, 0x4A, 255)
                            : (item->state & WndState_Hover) ? RGBA(0x2A, 0x2C, 0x3C, 255)
                                                              : RGBA(0x22, 0x24, 0x35, 255);
        rt->FillSolidRect(&rc, bg);
        const CRect line(rc.right - 1, rc.top + rc.Height() / 4, rc.right, rc.bottom - rc.Height() / 4);
        rt->FillSolidRect(&line, RGBA(0x3A, 0x3C, 0x50, 255));
    }
    // The text area shrinks step by step: first by the padding, then by the sort mark and a 2
    // pixel gap, so a long text ends in an ellipsis before the mark.
    CRect text = rc;
    text.DeflateRect(m_style.padding.toPixelRect(m_nScale));
    if (item->sortFlag != ST_NULL) {
        // The sort mark at the right: the skin's states up, down; else a small triangle.
        const int s = m_pSkinSort ? m_pSkinSort->GetSkinSize().cx : std::max(6, rc.Height() / 4);
        const int sh = m_pSkinSort ? m_pSkinSort->GetSkinSize().cy : s / 2;
        const CRect mark(text.right - s, rc.CenterPoint().y - sh / 2, text.right, rc.CenterPoint().y - sh / 2 + sh);
        if (m_pSkinSort) {
            m_pSkinSort->DrawByIndex(rt, &mark, item->sortFlag == ST_UP ? 0 : 1);
        } else {
            const bool up = item->sortFlag == ST_UP;
            // The fourth point repeats the first to close the outline. Without a sort skin, an
            // item 32 high gets a mark 8 wide and 4 high.
            const POINT tri[4] = {{mark.left, up ? mark.bottom : mark.top}, {mark.right, up ? mark.bottom : mark.top},
                                  {mark.CenterPoint().x, up ? mark.top : mark.bottom}, {mark.left, up ? mark.bottom : mark.top}};
            rt->DrawLines(tri, 4);
        }
        text.right = mark.left - 2;
    }
    rt->DrawText(item->strText.c_str(), item->strText.GetLength(), &text, GetTextFormat() | DT_END_ELLIPSIS);
}

void SHeaderCtrl::OnPaint(IRenderTarget* rt)
{
    IRenderObj* oldFont = nullptr;
    rt->SelectObject(GetFont(), &oldFont);
    const COLORREF oldColor = rt->SetTextColor(m_style.GetTextColor(IsDisabled(TRUE) ? 3 : 0));
    for (int o = 0; o < GetItemCount(); ++o) {
        const int idx = GetIndexByOrder(o);
        if (idx < 0 || !m_items[static_cast<size_t>(idx)].bVisible) continue;
        DrawItem(rt, GetItemRect(idx), &m_items[static_cast<size_t>(idx)]);
    }
    if (m_bSwapping && m_iPressed >= 0) {
        // Where the dragged item would land: a line at that edge.
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(GetHostHwnd(), &p);
        const int target = HitTest(CPoint(p.x, GetClientRect().CenterPoint().y));
        if (target >= 0) {
            const CRect r = GetItemRect(target);
            const CRect line(r.left, r.top, r.left + 2, r.bottom);
            rt->FillSolidRect(&line, RGBA(0x7C, 0x5C, 0xFF, 255));
        }
    }
    rt->SetTextColor(oldColor);
    rt->SelectObject(oldFont);
    // The old font came back from SelectObject with a reference that has to be given up here,
    // after it is selected again.
    if (oldFont) oldFont->Release();
}

BOOL SHeaderCtrl::OnSetCursor(const CPoint& pt)
{
    bool edge = false;
    // During a resize the sizing cursor stays even when the pointer is off the edge, as happens
    // once the width has reached 0.
    if (!m_bFixWidth && (m_iResizing >= 0 || (HitTest(pt, &edge) >= 0 && edge))) {
        ::SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
        return TRUE;
    }
    return SWindow::OnSetCursor(pt);
}

void SHeaderCtrl::OnLButtonDown(UINT, CPoint pt)
{
    bool edge = false;
    const int idx = HitTest(pt, &edge);
    if (idx < 0) return;
    m_ptPress = pt;
    // With the capture, moves and the release still arrive when the pointer leaves the header.
    SetCapture();
    if (edge && !m_bFixWidth) {
        m_iResizing = idx;
        m_widthAtPress = m_items[static_cast<size_t>(idx)].cx;
        return;
    }
    if (edge) {
        // A fixed header has no edges to drag: the press is on the item under the point.
        for (int i = 0; i < GetItemCount(); ++i)
            if (GetItemRect(i).PtInRect(pt)) m_iPressed = i;
        if (m_iPressed < 0) m_iPressed = idx;
    } else {
        m_iPressed = idx;
    }
    m_items[static_cast<size_t>(m_iPressed)].state |= WndState_PushDown;
    Changed();
}

void SHeaderCtrl::OnMouseMove(UINT, CPoint pt)
{
    if (m_iResizing >= 0) {
        // Computed from the width and point at the press, not from the last move, so rounding or
        // clamping can't build up: width 100 pressed at x = 98 and moved to 118 gives 120.
        const int width = std::max(0, m_widthAtPress + pt.x - m_ptPress.x);
        if (width != m_items[static_cast<size_t>(m_iResizing)].cx) {
            m_items[static_cast<size_t>(m_iResizing)].cx = width;
            EventHeaderItemChanging evt(this, m_iResizing, width);
            FireEvent(evt);
            Changed();
        }
        return;
    }
    if (m_iPressed >= 0) {
        if (m_bItemSwapEnable && !m_bSwapping && std::abs(pt.x - m_ptPress.x) > kDragSlop) m_bSwapping = true;
        // OnPaint reads the cursor position for the landing line, so each move needs a repaint.
        if (m_bSwapping) Changed();
        return;
    }
    const int hover = HitTest(pt);
    if (hover != m_iHover) {
        if (m_iHover >= 0 && m_iHover < GetItemCount()) m_items[static_cast<size_t>(m_iHover)].state &= ~WndState_Hover;
        m_iHover = hover;
        if (m_iHover >= 0) m_items[static_cast<size_t>(m_iHover)].state |= WndState_Hover;
        Changed();
    }
}

void SHeaderCtrl::OnLButtonUp(UINT, CPoint pt)
{
    ReleaseCapture();
    if (m_iResizing >= 0) {
        const int idx = m_iResizing;
        // The gesture is ended before the event goes out, so a handler that calls back finds no
        // resize in progress.
        m_iResizing = -1;
        EventHeaderItemChanged evt(this, idx, m_items[static_cast<size_t>(idx)].cx);
        FireEvent(evt);
        return;
    }
    if (m_iPressed < 0) return;
    const int idx = m_iPressed;
    m_iPressed = -1;
    m_items[static_cast<size_t>(idx)].state &= ~WndState_PushDown;
    if (m_bSwapping) {
        m_bSwapping = false;
        // Only the horizontal position counts, since the y is replaced by the header's middle. A
        // release beyond the left or right end hits nothing and leaves the order as it was.
        const int target = HitTest(CPoint(pt.x, GetClientRect().CenterPoint().y));
        const int oldOrder = m_items[static_cast<size_t>(idx)].iOrder;
        if (target >= 0 && target != idx) {
            const int newOrder = m_items[static_cast<size_t>(target)].iOrder;
            SetItemOrder(idx, newOrder);
            EventHeaderItemSwap evt(this, oldOrder, newOrder);
            FireEvent(evt);
        }
        Changed();
        return;
    }
    Changed();
    // A click counts only over the item that was pressed.
    if (!GetItemRect(idx).PtInRect(pt)) return;
    // The flag turns before the event, so handlers read the new direction. An unsorted item goes
    // to ST_UP first, then alternates.
    if (m_bSortHeader) {
        SHDITEM& it = m_items[static_cast<size_t>(idx)];
        it.sortFlag = it.sortFlag == ST_UP ? ST_DOWN : ST_UP;
    }
    EventHeaderClick evt(this, idx);
    FireEvent(evt);
}

void SHeaderCtrl::OnMouseLeave()
{
    if (m_iHover >= 0 && m_iHover < GetItemCount()) m_items[static_cast<size_t>(m_iHover)].state &= ~WndState_Hover;
    m_iHover = -1;
    Changed();
}

}  // namespace SOUI
