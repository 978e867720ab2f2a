/*
 * Builds header columns from XML "item" elements and keeps their widths in step with the width of
 * the header. When matchParent is 1, CreateChildren also records the numbers by which
 * DistributeWidths shares the width, and OnSize runs that sharing at each new size. These numbers
 * are looked up by item index, so they must stay in the order in which the columns were inserted.
 * Painting first cuts the divider strips off the item rectangle and leaves the rest to
 * SHeaderCtrl.
 */
#include "controls/SHeaderCtrlEx.h"

#include <algorithm>

#include "core/SApplication.h"
#include "soui/render/RenderApi.h"

namespace SOUI {

namespace {

// The defaults are what a column gets when an attribute is missing or does not parse.
// SHeaderCtrlEx shares by width; weight is used only by SCtrlHeaderCtrl.
struct XmlColumn {
    SStringW text;
    int width = 50;
    int weight = 0;
    UINT sortFlag = 0;
    LPARAM userData = 0;
};

// One "item" element: its caption (blanks trimmed, resolved through the string table,
// translated) and its numbers.
XmlColumn ReadColumn(pugi::xml_node it)
{
    XmlColumn c;
    SStringW text = S_CA2W(it.text().get());
    text.Trim();
    text = AttrParse::String(text);
    if (SApplication* app = SApplication::getSingletonPtr()) text = app->tr(text, L"text");
    c.text = text;
    int v = 0;
    if (auto a = it.attribute("width"); a && AttrParse::Int(S_CA2W(a.value()), v)) c.width = v;
    if (auto a = it.attribute("weight"); a && AttrParse::Int(S_CA2W(a.value()), v)) c.weight = v;
    if (auto a = it.attribute("sortFlag"); a && AttrParse::Int(S_CA2W(a.value()), v)) c.sortFlag = static_cast<UINT>(v);
    // The step through unsigned int avoids sign extension where LPARAM has 64 bits: a parsed -1 is
    // stored as 4294967295.
    if (auto a = it.attribute("userData"); a && AttrParse::Int(S_CA2W(a.value()), v))
        c.userData = static_cast<LPARAM>(static_cast<unsigned int>(v));
    return c;
}

}  // namespace

// iOrder is the place on display, not the item index, so the lines stay right when columns are
// reordered. Each line is cut off the returned rectangle to keep the item's own painting from
// covering it: a middle item from 100 to 200 gets its line at 100 to 101 and returns 101 to 200.
CRect DrawHeaderDividers(IRenderTarget* rt, const CRect& rc, const SHDITEM* item, ISkinObj* divider,
                         BOOL dividerRight, int itemCount)
{
    CRect r = rc;
    if (!divider) return r;
    if (item->iOrder > 0) {
        const CRect line(r.left, r.top, r.left + 1, r.bottom);
        divider->DrawByState(rt, &line, item->state);
        r.left += 1;
    }
    if (dividerRight && item->iOrder == itemCount - 1) {
        const CRect line(r.right - 1, r.top, r.right, r.bottom);
        divider->DrawByState(rt, &line, item->state);
        r.right -= 1;
    }
    return r;
}

// ---- SHeaderCtrlEx -------------------------------------------------------------------------

BOOL SHeaderCtrlEx::CreateChildren(pugi::xml_node node)
{
    pugi::xml_node items = XmlChildNoCase(node, L"items");
    if (!items) return FALSE;
    HoldUpdates();
    for (pugi::xml_node it = items.child("item"); it; it = it.next_sibling("item")) {
        const XmlColumn c = ReadColumn(it);
        // matchParent must already be set when the children are created, because the weights are
        // recorded only here.
        if (IsMatchParent()) m_weights.push_back(c.width);
        InsertItem(-1, c.text, c.width, c.sortFlag, c.userData);
    }
    ReleaseUpdates();
    // A width dragged by hand would be overwritten at the next OnSize, so this mode goes with
    // fixed widths.
    if (IsMatchParent()) m_bFixWidth = TRUE;
    return TRUE;
}

// Works from the last column back and gives the first weighted one what is left, so rounding loses
// no pixel. With declared widths 100, 50, 50 and a header of 401, the last two get 401 * 50 / 200
// = 100 each and the first gets 201.
void SHeaderCtrlEx::DistributeWidths(int width)
{
    const int count = GetItemCount();
    // Columns inserted later than the XML ones have no entry; they count as weight 0 and keep
    // their width.
    auto weight = [this](int i) { return i < static_cast<int>(m_weights.size()) ? m_weights[static_cast<size_t>(i)] : 0; };
    long long sum = 0;
    for (int w : m_weights) sum += w;
    int first = 0;
    for (int i = 0; i < count; ++i)
        if (weight(i) != 0) { first = i; break; }
    // A sum of 0 (all declared widths 0) leaves nothing to divide: the first column
    // takes the whole width and the others keep theirs.
    int rest = width;
    if (sum != 0) {
        for (int i = count - 1; i > first; --i) {
            const int w = weight(i);
            if (w == 0) continue;
            const int cx = std::max(0, static_cast<int>(static_cast<long long>(width) * w / sum));
            m_items[static_cast<size_t>(i)].cx = cx;
            rest -= cx;
        }
    }
    if (first < count) m_items[static_cast<size_t>(first)].cx = std::max(0, rest);
}

void SHeaderCtrlEx::OnSize(UINT, CSize)
{
    if (!IsMatchParent()) {
        SetMsgHandled(FALSE);
        return;
    }
    DistributeWidths(GetWindowRect().Width());
}

// Calls SWindow directly, passing over SHeaderCtrl and its handling of the cursor.
BOOL SHeaderCtrlEx::OnSetCursor(const CPoint& pt) { return SWindow::OnSetCursor(pt); }

void SHeaderCtrlEx::OnScaleChanged(int scale)
{
    SHeaderCtrl::OnScaleChanged(scale);
    ApplyScaleToSkin(m_pSkinDivider, m_strSkinDivider);
}

void SHeaderCtrlEx::DrawItem(IRenderTarget* rt, const CRect& rc, const SHDITEM* item)
{
    const CRect r = DrawHeaderDividers(rt, rc, item, m_pSkinDivider, m_bDividerRight, GetItemCount());
    SHeaderCtrl::DrawItem(rt, r, item);
}

// ---- SCtrlHeaderCtrl -----------------------------------------------------------------------

BOOL SCtrlHeaderCtrl::CreateChildren(pugi::xml_node node)
{
    pugi::xml_node items = XmlChildNoCase(node, L"items");
    if (!items) return FALSE;
    HoldUpdates();
    for (pugi::xml_node it = items.child("item"); it; it = it.next_sibling("item")) {
        const XmlColumn c = ReadColumn(it);
        int px = c.width;
        // Only in this mode is the declared width converted to pixels for the current scale;
        // otherwise it is inserted as it stands.
        if (m_nMatchParent == 1) {
            m_minWidths.push_back(c.width);
            m_weights.push_back(c.weight);
            px = SLayoutSize(static_cast<float>(c.width), SLayoutSize::defUnit()).toPixelSize(GetScale());
        }
        InsertItem(-1, c.text, px, c.sortFlag, c.userData);
    }
    ReleaseUpdates();
    if (m_nMatchParent == 1) m_bFixWidth = TRUE;
    return TRUE;
}

// Each column gets its declared width plus a share of the extra space, reckoned in unscaled units
// and converted last. With declared widths 50 and 50, weights 1 and 3, a width of 400 and a scale
// of 200, there are 200 units, so 100 are extra: the second column gets 50 + 75 and the first 50 +
// 25.
void SCtrlHeaderCtrl::DistributeWidths(int width)
{
    const int count = std::min(GetItemCount(), static_cast<int>(m_weights.size()));
    long long sumWeights = 0, sumMin = 0;
    int first = -1;
    for (int i = 0; i < count; ++i) {
        sumWeights += m_weights[static_cast<size_t>(i)];
        sumMin += m_minWidths[static_cast<size_t>(i)];
        if (first < 0 && m_weights[static_cast<size_t>(i)] != 0) first = i;
    }
    // Without a weighted column there is nobody to take the extra space, and a zero sum could not
    // be divided by; the widths stay as they are.
    if (first < 0 || sumWeights == 0) return;
    const int scale = std::max(1, GetScale());
    // This is negative when the header is narrower than the declared widths together. The shares
    // then shrink the weighted columns, and toPx stops at 0.
    const long long extra = static_cast<long long>(width) * 100 / scale - sumMin;
    long long left = extra;
    auto toPx = [scale](long long units) {
        return std::max(0, SLayoutSize(static_cast<float>(units), SLayoutSize::defUnit()).toPixelSize(scale));
    };
    for (int i = count - 1; i > first; --i) {
        const int w = m_weights[static_cast<size_t>(i)];
        if (w == 0) continue;
        const long long share = w * extra / sumWeights;
        m_items[static_cast<size_t>(i)].cx = toPx(m_minWidths[static_cast<size_t>(i)] + share);
        left -= share;
    }
    m_items[static_cast<size_t>(first)].cx = toPx(m_minWidths[static_cast<size_t>(first)] + left);
}

void SCtrlHeaderCtrl::OnSize(UINT, CSize)
{
    if (m_nMatchParent != 1) {
        SetMsgHandled(FALSE);
        return;
    }
    DistributeWidths(GetWindowRect().Width());
}

void SCtrlHeaderCtrl::OnScaleChanged(int scale)
{
    SHeaderCtrl::OnScaleChanged(scale);
    ApplyScaleToSkin(m_pSkinDivider, m_strSkinDivider);
    // The same pixel width holds a different number of units at a new scale, so the sharing must
    // be redone even if the size did not change.
    if (m_nMatchParent == 1) DistributeWidths(GetWindowRect().Width());
}

BOOL SCtrlHeaderCtrl::OnSetCursor(const CPoint& pt) { return SWindow::OnSetCursor(pt); }

void SCtrlHeaderCtrl::DrawItem(IRenderTarget* rt, const CRect& rc, const SHDITEM* item)
{
    const CRect r = DrawHeaderDividers(rt, rc, item, m_pSkinDivider, m_bDividerRight, GetItemCount());
    SHeaderCtrl::DrawItem(rt, r, item);
}

}  // namespace SOUI
