// The absolute layout: "pos" with anchors, or the size at the top-left.
#include "layout/SLayout.h"
#include "window/SWindow.h"

namespace SOUI {

namespace {

// One coordinate along an axis: near/far are the area's edges, prevNear/prevFar the
// previous sibling's, start the coordinate that a size item counts from.
int Resolve(const SPosItem& item, int scale, int nearEdge, int farEdge, int prevNear, int prevFar, int start)
{
    const int v = item.value.toPixelSize(scale);
    switch (item.type) {
    case SPosItem::Near: return nearEdge + v;
    case SPosItem::Far: return farEdge - v;
    case SPosItem::Center: return (nearEdge + farEdge) / 2 + v;
    case SPosItem::Percent: return nearEdge + static_cast<int>((farEdge - nearEdge) * item.percent / 100.f);
    case SPosItem::PrevNear: return prevNear + v;
    case SPosItem::PrevFar: return prevFar + v;
    case SPosItem::Size: return start + v;
    }
    return nearEdge;
}

}  // namespace

CRect SouiLayout::PlaceChild(SWindow* child, const CRect& area, const CRect& prev)
{
    const SLayoutParam& p = *child->GetLayoutParam();
    const int scale = child->GetScale();
    // With no previous sibling, "[" and "{" count from the area's near edges.
    const CRect pv = prev.IsRectNull() ? CRect(area.left, area.top, area.left, area.top) : prev;
    CRect rc;
    if (p.nPosCount == 4) {
        rc.left = Resolve(p.pos[0], scale, area.left, area.right, pv.left, pv.right, 0);
        rc.top = Resolve(p.pos[1], scale, area.top, area.bottom, pv.top, pv.bottom, 0);
        rc.right = Resolve(p.pos[2], scale, area.left, area.right, pv.left, pv.right, rc.left);
        rc.bottom = Resolve(p.pos[3], scale, area.top, area.bottom, pv.top, pv.bottom, rc.top);
    } else {
        if (p.nPosCount == 2) {
            rc.left = Resolve(p.pos[0], scale, area.left, area.right, pv.left, pv.right, 0);
            rc.top = Resolve(p.pos[1], scale, area.top, area.bottom, pv.top, pv.bottom, 0);
        } else {
            rc.left = area.left;
            rc.top = area.top;
        }
        // The size: given, matching the area from the position, or wanted by the content.
        int w = -1, h = -1;
        if (p.IsSpecifiedSize(Horz)) w = p.width.toPixelSize(scale);
        else if (p.IsMatchParent(Horz)) w = area.right - rc.left;
        if (p.IsSpecifiedSize(Vert)) h = p.height.toPixelSize(scale);
        else if (p.IsMatchParent(Vert)) h = area.bottom - rc.top;
        if (w < 0 || h < 0) {
            CSize want = child->GetDesiredSize(w >= 0 ? w : area.right - rc.left, h >= 0 ? h : area.bottom - rc.top);
            if (w < 0) w = want.cx;
            if (h < 0) h = want.cy;
        }
        rc.right = rc.left + w;
        rc.bottom = rc.top + h;
    }
    if (p.offsetX != 0.f || p.offsetY != 0.f)
        rc.OffsetRect(static_cast<int>(rc.Width() * p.offsetX), static_cast<int>(rc.Height() * p.offsetY));
    rc.NormalizeRect();
    return rc;
}

void SouiLayout::LayoutChildren(SWindow* parent)
{
    const CRect area = parent->GetChildrenLayoutRect();
    CRect prev;
    for (SWindow* c = parent->GetWindow(SWindow::GSW_FIRSTCHILD); c; c = c->GetWindow(SWindow::GSW_NEXTSIBLING)) {
        if (c->IsFloat()) continue;
        if (!c->IsDisplay() && !c->IsVisible()) continue;
        CRect rc = PlaceChild(c, area, prev);
        c->OnRelayout(rc);
        prev = rc;
    }
}

CSize SouiLayout::MeasureChildren(SWindow* parent, int nWidth, int nHeight) const
{
    // The extent of the children placed in an area at the origin of the room given.
    const CRect area(0, 0, nWidth > 0 ? nWidth : 0, nHeight > 0 ? nHeight : 0);
    CRect prev;
    CSize size;
    for (SWindow* c = parent->GetWindow(SWindow::GSW_FIRSTCHILD); c; c = c->GetWindow(SWindow::GSW_NEXTSIBLING)) {
        if (c->IsFloat() || (!c->IsDisplay() && !c->IsVisible())) continue;
        const SLayoutParam& p = *c->GetLayoutParam();
        CRect rc = PlaceChild(c, area, prev);
        // Children anchored to the far edge or matching the parent need no extra room.
        bool farX = p.IsMatchParent(Horz), farY = p.IsMatchParent(Vert);
        for (int i = 0; i < p.nPosCount; ++i) {
            if (p.pos[i].type == SPosItem::Far || p.pos[i].type == SPosItem::Center || p.pos[i].type == SPosItem::Percent) {
                if (i % 2 == 0) farX = true;
                else farY = true;
            }
        }
        if (!farX) size.cx = std::max<LONG>(size.cx, rc.right);
        else size.cx = std::max<LONG>(size.cx, rc.Width());
        if (!farY) size.cy = std::max<LONG>(size.cy, rc.bottom);
        else size.cy = std::max<LONG>(size.cy, rc.Height());
        prev = rc;
    }
    return size;
}

}  // namespace SOUI
