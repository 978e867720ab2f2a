// The linear layout: children in a row or a column.
#include <cmath>
#include <vector>

#include "core/SAttr.h"
#include "layout/SLayout.h"
#include "window/SWindow.h"

namespace SOUI {

// Turns the children's size settings into pixel rectangles along one axis, with the same code for
// rows and columns. SetAttribute stores orientation, gravity and interval, answering E_INVALIDARG
// for a bad value and E_FAIL for a name it does not know. LayoutChildren sizes the children,
// shares the spare room by weight, then walks them in order to place each. MeasureChildren adds up
// the size they need without placing them. Both take their list from Children, so they agree on
// which windows count.
HRESULT SLinearLayout::SetAttribute(const SStringW& name, const SStringW& value, BOOL)
{
    if (name.CompareNoCase(L"orientation") == 0) {
        if (value.CompareNoCase(L"vertical") == 0) m_orientation = Vert;
        else if (value.CompareNoCase(L"horizontal") == 0) m_orientation = Horz;
        else return E_INVALIDARG;
        return S_OK;
    }
    if (name.CompareNoCase(L"gravity") == 0) {
        // Gravity acts across the flow, so left and top both mean the near edge.
        if (value.CompareNoCase(L"left") == 0 || value.CompareNoCase(L"top") == 0) m_gravity = G_Left;
        else if (value.CompareNoCase(L"center") == 0) m_gravity = G_Center;
        else if (value.CompareNoCase(L"right") == 0 || value.CompareNoCase(L"bottom") == 0) m_gravity = G_Right;
        else return E_INVALIDARG;
        return S_OK;
    }
    if (name.CompareNoCase(L"interval") == 0) return m_interval.Parse(value) ? S_OK : E_INVALIDARG;
    return E_FAIL;
}

namespace {

// Sizes are in pixels and leave out the extends; in LayoutChildren cross is -1 while it is still
// to be measured.
struct Item {
    SWindow* wnd;
    RECT extend;
    int main;   // size along the flow
    int cross;  // size across it
};

// The children that take room, with their extends.
std::vector<Item> Children(SWindow* parent)
{
    std::vector<Item> items;
    for (SWindow* c = parent->GetWindow(SWindow::GSW_FIRSTCHILD); c; c = c->GetWindow(SWindow::GSW_NEXTSIBLING)) {
        // A child is skipped as hidden only when it is both not displayed and not visible; an
        // invisible one that is still displayed keeps its room.
        if (c->IsFloat() || (!c->IsDisplay() && !c->IsVisible())) continue;
        items.push_back(Item{c, c->GetLayoutParam()->extend.toPixelRect(c->GetScale()), 0, 0});
    }
    return items;
}

int Main(const RECT& r, Orientation o) { return o == Vert ? r.top + r.bottom : r.left + r.right; }
int Cross(const RECT& r, Orientation o) { return o == Vert ? r.left + r.right : r.top + r.bottom; }

}  // namespace

void SLinearLayout::LayoutChildren(SWindow* parent)
{
    const CRect area = parent->GetChildrenLayoutRect();
    const Orientation o = m_orientation;
    const Orientation cross = o == Vert ? Horz : Vert;
    const int areaMain = o == Vert ? area.Height() : area.Width();
    const int areaCross = o == Vert ? area.Width() : area.Height();
    const int interval = m_interval.isSpecifiedSize() ? m_interval.toPixelSize(parent->GetScale()) : 0;
    std::vector<Item> items = Children(parent);

    // First the fixed and wrapped sizes; then weights (and match-parent children
    // without weight, as weight 1) share what is left.
    int used = 0;
    float weights = 0.f;
    for (auto& it : items) {
        const SLayoutParam& p = *it.wnd->GetLayoutParam();
        const int scale = it.wnd->GetScale();
        const int crossRoom = areaCross - Cross(it.extend, o);
        // Match-parent fills what the extends leave: 200 across with extends of 10 and 10 gives
        // 180.
        it.cross = p.IsMatchParent(cross) ? crossRoom : p.IsSpecifiedSize(cross) ? p.Size(cross).toPixelSize(scale) : -1;
        float w = p.weight;
        if (w <= 0.f && p.IsMatchParent(o)) w = 1.f;
        if (w > 0.f) {
            weights += w;
            // A size given along with a weight is a starting size: the share is added to it later,
            // and nothing is taken away when room is short.
            it.main = p.IsSpecifiedSize(o) ? p.Size(o).toPixelSize(scale) : 0;
        } else if (p.IsSpecifiedSize(o)) {
            it.main = p.Size(o).toPixelSize(scale);
        } else {
            // The cross size, or the room for it, is passed in because the length along the flow
            // may depend on it, as with wrapped text.
            CSize want = o == Vert ? it.wnd->GetDesiredSize(it.cross >= 0 ? it.cross : crossRoom, -1)
                                   : it.wnd->GetDesiredSize(-1, it.cross >= 0 ? it.cross : crossRoom);
            it.main = o == Vert ? want.cy : want.cx;
            if (it.cross < 0) it.cross = o == Vert ? want.cx : want.cy;
        }
        // Weighted and fixed-size children skipped the measuring above, so their cross size may
        // still be open here.
        if (it.cross < 0) {
            CSize want = it.wnd->GetDesiredSize(o == Vert ? crossRoom : -1, o == Vert ? -1 : crossRoom);
            it.cross = o == Vert ? want.cx : want.cy;
        }
        used += it.main + Main(it.extend, o);
    }
    if (!items.empty()) used += interval * static_cast<int>(items.size() - 1);
    // Negative when the children overflow; then no weight is applied and they run past the area's
    // end.
    int left = areaMain - used;
    if (weights > 0.f && left > 0) {
        int given = 0;
        float acc = 0.f;
        for (auto& it : items) {
            const SLayoutParam& p = *it.wnd->GetLayoutParam();
            float w = p.weight > 0.f ? p.weight : (p.IsMatchParent(o) ? 1.f : 0.f);
            if (w <= 0.f) continue;
            // Running totals keep the rounding from losing or adding a pixel overall.
            acc += w;
            // With 100 pixels left and three weights of 1, the totals round to 33, 67 and 100, so
            // the shares are 33, 34 and 33.
            const int share = static_cast<int>(std::lround(left * acc / weights)) - given;
            given += share;
            it.main += share;
        }
    }

    int pos = o == Vert ? area.top : area.left;
    for (auto& it : items) {
        const SLayoutParam& p = *it.wnd->GetLayoutParam();
        const int g = p.gravity != G_Undefined ? p.gravity : m_gravity;
        const int crossNear = (o == Vert ? area.left + it.extend.left : area.top + it.extend.top);
        const int crossRoom = areaCross - Cross(it.extend, o);
        int c0 = crossNear;
        // Room 180, child 100 and near edge 10 give 10 + 80 / 2 = 50.
        if (g == G_Center) c0 = crossNear + (crossRoom - it.cross) / 2;
        else if (g == G_Right) c0 = crossNear + crossRoom - it.cross;
        CRect rc;
        if (o == Vert) {
            // The extends lie outside the rectangle: from 0, with extends 4 and 6, size 20 and
            // interval 8, the child spans 4 to 24 and pos moves on to 38.
            pos += it.extend.top;
            rc = CRect(c0, pos, c0 + it.cross, pos + it.main);
            pos += it.main + it.extend.bottom + interval;
        } else {
            pos += it.extend.left;
            rc = CRect(pos, c0, pos + it.main, c0 + it.cross);
            pos += it.main + it.extend.right + interval;
        }
        it.wnd->OnRelayout(rc);
    }
}

CSize SLinearLayout::MeasureChildren(SWindow* parent, int nWidth, int nHeight) const
{
    const Orientation o = m_orientation;
    const Orientation cross = o == Vert ? Horz : Vert;
    const int interval = m_interval.isSpecifiedSize() ? m_interval.toPixelSize(parent->GetScale()) : 0;
    std::vector<Item> items = Children(parent);
    int mainSum = 0, crossMax = 0;
    for (auto& it : items) {
        const SLayoutParam& p = *it.wnd->GetLayoutParam();
        const int scale = it.wnd->GetScale();
        // Each child is offered the full room, not what its siblings leave.
        CSize want = it.wnd->GetDesiredSize(nWidth, nHeight);
        int m = p.IsSpecifiedSize(o) ? p.Size(o).toPixelSize(scale) : (o == Vert ? want.cy : want.cx);
        // A weighted child of no size along the flow gets its share of the room when laid
        // out; measured, it needs what its content needs.
        if (m == 0 && p.weight > 0.f) {
            const CSize content = o == Vert ? it.wnd->GetContentSize(nWidth, -1) : it.wnd->GetContentSize(-1, nHeight);
            m = o == Vert ? content.cy : content.cx;
        }
        int c = p.IsSpecifiedSize(cross) ? p.Size(cross).toPixelSize(scale) : (o == Vert ? want.cx : want.cy);
        mainSum += m + Main(it.extend, o);
        // The extends count towards the largest child: a width of 50 with extends of 10 and 10
        // beats 60 with none.
        crossMax = std::max(crossMax, c + Cross(it.extend, o));
    }
    if (!items.empty()) mainSum += interval * static_cast<int>(items.size() - 1);
    return o == Vert ? CSize(crossMax, mainSum) : CSize(mainSum, crossMax);
}

}  // namespace SOUI
