// The multi-column list view: adapter binding, row panels and their recycling,
// scrolling, header following and painting. Input is in SMCListViewInput.cpp.
#include "controls/SMCListViewEx.h"

#include <algorithm>

#include "win32/Paint.h"

namespace SOUI {

// ---- observer ----------------------------------------------------------------------------

void SMCListViewDataSetObserverEx::onChanged() { m_owner->OnDataSetChanged(); }

// Only marks the rows as stale; the next OnPaint rebuilds them through UpdateVisibleItems. Several
// calls before one paint therefore cost one rebuild. Unlike onChanged, this does not tell the
// locator, check the selection or recompute the scroll bars first.
void SMCListViewDataSetObserverEx::onInvalidated()
{
    m_owner->m_bPendingUpdate = 1;
    m_owner->Invalidate();
}

// A single row's change rebuilds like a whole change.
void SMCListViewDataSetObserverEx::OnItemChanged(int) { m_owner->OnDataSetChanged(); }

// ---- construction and attributes ------------------------------------------------------------

SMCListViewEx::SMCListViewEx()
{
    m_bFocusable = TRUE;
    m_bClipClient = TRUE;
    // Milliseconds that must pass between the forced repaints OnScroll makes during a thumb drag.
    m_nUpdateInterval = 40;
    m_evtSet.addEvent(EVT_LV_SELCHANGING);
    m_evtSet.addEvent(EVT_LV_SELCHANGED);
    m_evtSet.addEvent(EVT_ITEMPANEL_CLICK);
    m_observer.Attach(new SMCListViewDataSetObserverEx(this));
}

SMCListViewEx::~SMCListViewEx()
{
    // A list deleted without its window's destruction still leaves no observer and no
    // row panel behind; its host may be gone, so nothing here touches it.
    if (m_adapter) m_adapter->unregisterDataSetObserver(m_observer);
    // After OnDestroy both containers are already empty, so this finds no row to destroy.
    RecycleAll();
}

HRESULT SMCListViewEx::OnAttrColorSwapLine(const SStringW& v, BOOL)
{
    COLORREF cr = 0;
    if (v.IsEmpty() || !AttrParse::Color(v, cr)) return E_INVALIDARG;
    m_crSwapLine = cr;
    return S_FALSE;
}

HRESULT SMCListViewEx::OnAttrColorDropBk(const SStringW& v, BOOL)
{
    COLORREF cr = 0;
    if (v.IsEmpty() || !AttrParse::Color(v, cr)) return E_INVALIDARG;
    m_crDropBk = cr;
    return S_FALSE;
}

// Keeps a private copy of the template, since rows are made from it long after the layout has been
// read. The reset means a later template replaces an earlier one, and m_xmlTemplate.first_child()
// is the template element wherever it is used.
void SMCListViewEx::OnCreateChildFromTemplate(pugi::xml_node node)
{
    m_xmlTemplate.reset();
    m_xmlTemplate.append_copy(node);
}

void SMCListViewEx::ApplyTemplateLook(SItemPanel* panel)
{
    // The template's own attributes are the rows' look (colorNormal, colorHover,
    // colorSelected...): an adapter may build only the template's children into a row,
    // and its rows would then show neither the hover nor the selection.
    pugi::xml_node tpl = m_xmlTemplate.first_child();
    for (pugi::xml_attribute a = tpl.first_attribute(); a; a = a.next_attribute()) {
        const SStringW name = XmlName(a);
        // These two describe the row height for the locator chosen in CreateChildren, so they are
        // not passed on to the panel.
        if (name.CompareNoCase(L"itemHeight") == 0 || name.CompareNoCase(L"defHeight") == 0) continue;
        (void)panel->SetAttribute(name, XmlValue(a), TRUE);
    }
}

// The order matters: the base call stores the template, the template decides the locator, and then
// the header is looked for among the children. Without a header child the creation fails.
BOOL SMCListViewEx::CreateChildren(pugi::xml_node node)
{
    // The toolkit leaves "template" elements to OnCreateChildFromTemplate.
    if (!SPanel::CreateChildren(node)) return FALSE;
    if (pugi::xml_node tpl = m_xmlTemplate.first_child()) {
        SLayoutSize height;
        CAutoRefPtr<IListViewItemLocator> locator;
        // A positive itemHeight gives all rows one fixed height. Otherwise rows are measured one
        // by one, and defHeight, or 30 dp without it, is the height handed to the flexible locator
        // as its default.
        if (height.Parse(XmlValue(XmlAttrNoCase(tpl, L"itemHeight"))) && height.toPixelSize(GetScale()) > 0) {
            locator.Attach(new SListViewItemLocatorFix(height, m_nDividerSize));
        } else {
            SLayoutSize def(30.f, SLayoutSize::dp);
            if (pugi::xml_attribute a = XmlAttrNoCase(tpl, L"defHeight")) (void)def.Parse(XmlValue(a));
            locator.Attach(new SListViewItemLocatorFlex(def, m_nDividerSize));
        }
        locator->SetScale(GetScale());
        SetItemLocator(locator);
    }
    for (SWindow* c = GetWindow(GSW_FIRSTCHILD); c; c = c->GetWindow(GSW_NEXTSIBLING)) {
        if (c->IsClass(SHeaderCtrl::GetClassName())) {
            m_pHeader = static_cast<SHeaderCtrl*>(c);
            break;
        }
    }
    if (!m_pHeader) return FALSE;
    SStringW pos;
    // Pins the header to the top strip of the list across its full width; with a header height of
    // 24 the string is "0,0,-0,24".
    pos.Format(L"0,0,-0,%d", GetHeaderHeight());
    m_pHeader->SetAttribute(L"pos", pos.c_str(), TRUE);
    // A width change and a column swap share one handler, because both only need the cells to be
    // placed anew.
    m_pHeader->SubscribeEvent(EVT_HEADER_ITEMCHANGING, &SMCListViewEx::OnHeaderSizeChanging, this);
    m_pHeader->SubscribeEvent(EVT_HEADER_ITEMSWAP, &SMCListViewEx::OnHeaderSizeChanging, this);
    m_pHeader->SubscribeEvent(EVT_HEADER_CLICK, &SMCListViewEx::OnHeaderClick, this);
    return TRUE;
}

int SMCListViewEx::GetHeaderHeight() const { return m_nHeaderHeight.toPixelSize(GetScale()); }

// ---- adapter and locator --------------------------------------------------------------------

void SMCListViewEx::RecycleAll()
{
    // Destroys the pooled rows as well as the shown ones, then clears whatever pointed at them.
    // The bins are gone afterwards; SetAdapter or UpdateVisibleItems makes them again.
    for (auto& bin : m_itemRecycle)
        for (SItemPanel* p : bin) p->Destroy();
    m_itemRecycle.clear();
    for (auto& info : m_lstItems) info.pItem->Destroy();
    m_lstItems.clear();
    // Both pointers refer to panels destroyed just above. The -1 below is the mark for "no rows"
    // that GetItemPanel, UpdateVisibleItems and OnPaint test.
    m_pHoverItem = nullptr;
    m_itemCapture = nullptr;
    m_iFirstVisible = -1;
}

// Needs a locator, and fails without one. Rows filled by the old adapter are destroyed rather than
// pooled, since the new adapter may give its view types another meaning.
BOOL SMCListViewEx::SetAdapter(IMcAdapterEx* adapter)
{
    if (!m_lvItemLocator) return FALSE;
    if (m_adapter) {
        m_adapter->unregisterDataSetObserver(m_observer);
        RecycleAll();
    }
    m_adapter = adapter;
    // The locator gets the adapter before OnDataSetChanged runs, which asks it for the height of
    // the content.
    m_lvItemLocator->SetAdapter(adapter);
    if (m_adapter) {
        m_adapter->InitByTemplate(m_xmlTemplate.first_child());
        m_adapter->registerDataSetObserver(m_observer);
        // One bin for each view type, and at least one even if the adapter reports none.
        m_itemRecycle.assign(static_cast<size_t>(std::max(1, m_adapter->getViewTypeCount())), {});
        OnDataSetChanged();
    } else {
        Invalidate();  // the rows are gone
    }
    return TRUE;
}

void SMCListViewEx::SetItemLocator(IListViewItemLocator* locator)
{
    if (locator == m_lvItemLocator.get()) return;
    m_lvItemLocator = locator;
    if (m_lvItemLocator) m_lvItemLocator->SetAdapter(m_adapter);
    // Does nothing while no adapter is set, as when CreateChildren installs the first locator.
    OnDataSetChanged();
}

// Brings everything in line with the adapter's current rows. The locator goes first because the
// scroll range is taken from its total height, and the rows come last because they depend on the
// scroll position.
void SMCListViewEx::OnDataSetChanged()
{
    if (!m_adapter) return;
    if (m_lvItemLocator) m_lvItemLocator->OnDataSetChanged();
    // A selection past the new end is dropped without an event: with 5 rows left, index 7 becomes
    // -1 and index 4 stays. The index is kept as a number, so it does not follow a row that moved.
    if (m_iSelItem >= m_adapter->getCount()) m_iSelItem = -1;
    UpdateScrollBar();
    UpdateHeaderCtrl();
    UpdateScrollBar();
    UpdateVisibleItems();
}

int SMCListViewEx::GetRecycledCount() const
{
    int n = 0;
    for (const auto& bin : m_itemRecycle) n += static_cast<int>(bin.size());
    return n;
}

// ---- geometry -----------------------------------------------------------------------------

CRect SMCListViewEx::GetListRect()
{
    CRect rc = GetClientRect();
    // A header taller than the client area gives an empty rectangle instead of one with its bottom
    // above its top.
    rc.top = std::min(rc.bottom, rc.top + GetHeaderHeight());
    return rc;
}

// Turns a row's place in the content into its place in the window. With a header of 24, a row at
// 200 and a scroll position of 150, the top is 74 below the client's top. Row panels are laid out
// at 0,0, so painting and hit testing depend on this for the real position. It works for rows
// outside the view too.
CRect SMCListViewEx::GetItemRect(int row)
{
    CRect rc = GetClientRect();
    if (!m_lvItemLocator) return CRect();
    rc.top += GetHeaderHeight() + m_lvItemLocator->Item2Position(row) - GetScrollPos(TRUE);
    rc.bottom = rc.top + m_lvItemLocator->GetItemHeight(row);
    rc.left -= GetScrollPos(FALSE);
    rc.right = rc.left + (m_pHeader ? m_pHeader->GetTotalWidth() : 0);
    return rc;
}

BOOL SMCListViewEx::OnItemGetRect(const SItemPanel* item, CRect& rcItem) const
{
    rcItem = const_cast<SMCListViewEx*>(this)->GetItemRect(static_cast<int>(item->GetItemIndex()));
    return TRUE;
}

SItemPanel* SMCListViewEx::GetItemPanel(int row)
{
    if (!m_adapter || row < 0 || row >= m_adapter->getCount()) return nullptr;
    // m_lstItems holds consecutive rows starting at m_iFirstVisible: if that is 10, row 12 is
    // element 2. A row outside the view has no panel, so null is an ordinary answer here.
    if (m_iFirstVisible < 0 || row < m_iFirstVisible || row >= m_iFirstVisible + GetVisibleCount()) return nullptr;
    return m_lstItems[static_cast<size_t>(row - m_iFirstVisible)].pItem;
}

// On a hit pt is changed to the row's own coordinates; on a miss it is left alone. The divider
// band below a row is outside its rectangle and hits nothing.
SItemPanel* SMCListViewEx::HitTest(CPoint& pt)
{
    for (auto& info : m_lstItems) {
        const CRect rc = GetItemRect(static_cast<int>(info.pItem->GetItemIndex()));
        if (rc.PtInRect(pt)) {
            pt.Offset(-rc.left, -rc.top);
            return info.pItem;
        }
    }
    return nullptr;
}

// Decides which bars are needed and sets both ranges. It must run after anything that changes the
// content height, the header's total width or the window size.
void SMCListViewEx::UpdateScrollBar()
{
    const int contentW = m_pHeader ? m_pHeader->GetTotalWidth() : 0;
    const int contentH = m_lvItemLocator ? m_lvItemLocator->GetTotalHeight() : 0;
    // SWindow's version is called by name so that the bars shown now do not shrink the area from
    // which the need for bars is worked out.
    CRect area = SWindow::GetClientRect();
    area.top += GetHeaderHeight();
    if (area.bottom < area.top) area.bottom = area.top;
    const int w = area.Width(), h = area.Height(), sb = SbWidth();

    auto info = [](int max, int page, bool resetPos) {
        // The range includes its last value, hence the "content - 1" passed in: a content of 500
        // with a page of 100 has the range 0 to 499 and a last position of 400.
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, max, static_cast<UINT>(std::max(0, page)), 0, 0};
        if (resetPos) si.fMask |= SIF_POS;
        return si;
    };
    SCROLLINFO siV, siH;
    // The second half covers the case where the horizontal bar takes the height the rows needed.
    // With h 100, contentH 95 and sb 17, the rows fit alone, but if the columns are too wide only
    // 83 remain, so a vertical bar is needed too.
    const bool needV = h < contentH || (h < contentH + sb && w < contentW);
    if (needV && m_bVScrollShow) {
        siV = info(contentH - 1, h, false);
        // The vertical bar has taken sb from the width, so the columns are compared with what
        // remains, and a horizontal bar in turn shortens the vertical page.
        if (m_bHScrollShow && w - sb < contentW) {
            siV.nPage = static_cast<UINT>(std::max(0, h - sb));
            siH = info(contentW - 1, w - sb, false);
        } else {
            siH = info(w - 1, w, true);
        }
    } else {
        // A range exactly as long as the page means there is nothing to scroll, and the position
        // goes back to 0.
        siV = info(h - 1, h, true);
        if (m_bHScrollShow && w < contentW) siH = info(contentW - 1, w, false);
        else siH = info(w - 1, w, true);
    }
    // The panel keeps a position inside the new range (content size minus page).
    SetScrollInfo(siV, TRUE);
    SetScrollInfo(siH, FALSE);
    SetScrollPos(TRUE, GetScrollPos(TRUE), TRUE);
    SetScrollPos(FALSE, GetScrollPos(FALSE), TRUE);
    Invalidate();
}

void SMCListViewEx::UpdateHeaderCtrl()
{
    if (!m_pHeader) return;
    CRect rc = GetClientRect();
    rc.bottom = rc.top + GetHeaderHeight();
    // Shifts the left edge by the horizontal scroll position so that the titles stay above their
    // cells; the right edge remains at the client's edge.
    rc.left -= GetScrollPos(FALSE);
    m_pHeader->Move(&rc);
}

void SMCListViewEx::OnRelayout(const CRect& rcWnd)
{
    SPanel::OnRelayout(rcWnd);
    UpdateHeaderCtrl();
}

// ---- rows ---------------------------------------------------------------------------------

void SMCListViewEx::PlaceColumns(SItemPanel* panel)
{
    // Puts each named cell under its column, going through the columns in display order. Only left
    // and right change; top and bottom come from the row's own layout, so this must run after that
    // layout or the cells would be moved back.
    if (!m_pHeader || !m_adapter) return;
    int x = 0;
    const int count = m_pHeader->GetItemCount();
    for (int order = 0; order < count; ++order) {
        const int col = m_pHeader->GetIndexByOrder(order);
        if (col < 0) continue;
        // A hidden column gets width 0 but its cell is still moved. Widths of 100, hidden and 60
        // give cells at 0 to 100, 100 to 100 and 100 to 160.
        const int cx = m_pHeader->IsItemVisible(col) ? m_pHeader->GetItemWidth(col) : 0;
        const SStringW name = m_adapter->GetColumnName(col);
        if (SWindow* wnd = name.IsEmpty() ? nullptr : panel->FindChildByName(name.c_str())) {
            const CRect now = wnd->GetWindowRect();
            const CRect place(x, now.top, x + cx, now.bottom);
            wnd->Move(&place);
        }
        // Advances even when the row has no child for the column, so that later cells still line
        // up with the header.
        x += cx;
    }
}

// Rebuilds the set of row panels for the current scroll position. A row that was already shown
// keeps its panel if its view type is unchanged, other rows take one from the pool or a new one,
// and panels left over go to the pool. With measured heights the pass repeats until the total
// height settles.
void SMCListViewEx::UpdateVisibleItems()
{
    if (!m_adapter || !m_lvItemLocator) return;
    m_bPendingUpdate = 0;
    for (;;) {
        const int oldFirst = m_iFirstVisible;
        std::vector<ItemInfo> old;
        old.swap(m_lstItems);
        const int oldTotal = m_lvItemLocator->GetTotalHeight();
        // The hover is remembered by row number, since the panel under the pointer may serve
        // another row after this pass.
        const int hoverRow = m_pHoverItem ? static_cast<int>(m_pHoverItem->GetItemIndex()) : -1;
        m_pHoverItem = nullptr;

        const int count = m_adapter->getCount();
        const int scroll = GetScrollPos(TRUE);
        const int page = static_cast<int>(GetScrollInfo(TRUE).nPage);
        const int width = m_pHeader ? m_pHeader->GetTotalWidth() : 0;
        const int first = count > 0 ? m_lvItemLocator->Position2Item(scroll) : -1;
        int pos = first >= 0 ? m_lvItemLocator->Item2Position(first) : 0;
        // Starts at the row that contains the scroll position and stops at the page's end. With
        // rows of 40, a scroll position of 250 and a page of 100, rows 6, 7 and 8 (at 240, 280 and
        // 320) are filled, and the loop ends at 360.
        for (int i = first; first >= 0 && pos < scroll + page && i < count; ++i) {
            DWORD state = 0;
            if (i == hoverRow) state |= WndState_Hover;
            if (m_adapter->IsSelected(i)) state |= WndState_Check;
            const int type = m_adapter->getItemViewType(i, state);

            SItemPanel* panel = nullptr;
            if (oldFirst >= 0 && i >= oldFirst && i < oldFirst + static_cast<int>(old.size())) {
                ItemInfo& was = old[static_cast<size_t>(i - oldFirst)];
                if (was.pItem && was.nType == type) {
                    panel = was.pItem;
                    // Marks the panel as taken; the loop over the old rows below pools only those
                    // still set.
                    was.pItem = nullptr;
                }
            }
            if (!panel) {
                // The adapter may return a type beyond the count it gave at first, so the bins
                // grow to fit.
                if (type >= static_cast<int>(m_itemRecycle.size())) m_itemRecycle.resize(static_cast<size_t>(type) + 1);
                auto& bin = m_itemRecycle[static_cast<size_t>(type)];
                if (!bin.empty()) {
                    panel = bin.back();
                    bin.pop_back();
                } else {
                    panel = SItemPanel::Create(this, pugi::xml_node(), this);
                    // Look and click subscription are set up once, at creation. A panel from the
                    // pool already has both, and subscribing again would be a repeat.
                    ApplyTemplateLook(panel);
                    panel->SubscribeEvent(EVT_ITEMPANEL_CLICK, &SMCListViewEx::OnItemClick, this);
                }
            }
            panel->SetItemIndex(i);
            panel->SetVisible(TRUE, FALSE);
            // The large height gives a row of unknown height room to be laid out before it is
            // measured. With fixed heights the real one is used at once.
            CRect rc(0, 0, width, 100000);
            if (m_lvItemLocator->IsFixHeight()) rc.bottom = m_lvItemLocator->GetItemHeight(i);
            if (rc != panel->GetWindowRect()) panel->OnRelayout(rc);

            // Events are muted because this state change comes from the rebuild, not from the
            // user.
            panel->GetEventSet()->setMutedState(true);
            // The mask removes the old state bits first, so a pooled panel brings nothing over
            // from the row it served before.
            panel->ModifyState(state, 0xFFFFFFFF, FALSE);
            panel->GetEventSet()->setMutedState(false);
            if (state & WndState_Hover) m_pHoverItem = panel;

            // The state is set before the adapter fills the row, so the adapter can read it from
            // the panel.
            m_adapter->GetView(i, panel, m_xmlTemplate.first_child());
            panel->SetColorize(GetColorize());
            if (!m_lvItemLocator->IsFixHeight()) {
                const CRect container(0, 0, width, 100000);
                // The measured height is stored in the locator, which then places the following
                // rows by it, and the panel is cut down from the tall layout to that height.
                const SIZE want = m_adapter->getViewDesiredSize(i, panel, &container);
                m_lvItemLocator->SetItemHeight(i, want.cy);
                const CRect sized(0, 0, width, want.cy);
                if (sized != panel->GetWindowRect()) panel->OnRelayout(sized);
            }
            panel->UpdateLayout();
            PlaceColumns(panel);
            m_lstItems.push_back(ItemInfo{panel, type});
            // Uses the panel's real height, so a row just measured counts with its new size when
            // the loop tests for the page's end.
            pos += panel->GetWindowRect().Height() + m_lvItemLocator->GetDividerSize();
        }
        for (ItemInfo& was : old) {
            if (!was.pItem) continue;
            SItemPanel* panel = was.pItem;
            // Sent before events are muted, so the row and its children see the pointer leave
            // instead of staying hovered in the pool.
            if (panel->GetState() & WndState_Hover) panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
            // A pooled panel may soon show another row, so it must not go on receiving the
            // captured mouse.
            if (panel == m_itemCapture) m_itemCapture = nullptr;
            panel->GetEventSet()->setMutedState(true);
            // The check state and the focus belong to the row that left the view, not to the
            // panel. The adapter's IsSelected gives the check back when the row returns.
            if (panel->GetState() & WndState_Check) {
                panel->ModifyState(0, WndState_Check, FALSE);
                panel->OnSetSwndFocus(0);
            }
            panel->SetVisible(FALSE, FALSE);
            panel->GetEventSet()->setMutedState(false);
            if (was.nType >= static_cast<int>(m_itemRecycle.size())) m_itemRecycle.resize(static_cast<size_t>(was.nType) + 1);
            m_itemRecycle[static_cast<size_t>(was.nType)].push_back(panel);
        }
        m_iFirstVisible = m_lstItems.empty() ? -1 : first;
        // Three rows assumed to be 30 high and measured at 50 raise the total from 90 to 150, so
        // the bars are updated and a second pass runs. That pass finds the total unchanged and
        // ends, which relies on the adapter giving the same height for the same row again.
        if (m_lvItemLocator->IsFixHeight() || m_lvItemLocator->GetTotalHeight() == oldTotal) break;
        // Measured rows changed the content height: the bars, then the rows again.
        UpdateScrollBar();
    }
    Invalidate();
}

// Refills one shown row in its present panel. The height is not measured again, so
// OnItemDataChanged uses this only with fixed heights.
void SMCListViewEx::UpdateVisibleItem(int row)
{
    SItemPanel* panel = GetItemPanel(row);
    if (!panel) return;
    m_adapter->GetView(row, panel, m_xmlTemplate.first_child());
    panel->UpdateLayout();
    PlaceColumns(panel);
    InvalidateRect(GetItemRect(row));
}

void SMCListViewEx::OnItemDataChanged(int row)
{
    // A row outside the view needs no work: the adapter fills it when it scrolls in.
    if (!GetItemPanel(row)) return;
    if (m_lvItemLocator->IsFixHeight()) UpdateVisibleItem(row);
    else UpdateVisibleItems();
}

// ---- columns ------------------------------------------------------------------------------

int SMCListViewEx::InsertColumn(int index, LPCWSTR text, int width, LPARAM data)
{
    if (!m_pHeader) return -1;
    const int at = m_pHeader->InsertItem(index, text, width, ST_NULL, data);
    // The total column width sets the horizontal range, so the bars follow an added or removed
    // column.
    UpdateScrollBar();
    return at;
}

BOOL SMCListViewEx::DeleteColumn(int index)
{
    if (!m_pHeader || !m_pHeader->DeleteItem(index)) return FALSE;
    UpdateScrollBar();
    return TRUE;
}

int SMCListViewEx::GetColumnCount() const { return m_pHeader ? m_pHeader->GetItemCount() : 0; }

BOOL SMCListViewEx::SetColumnVisible(int index, BOOL visible)
{
    if (!m_pHeader || index < 0 || index >= m_pHeader->GetItemCount()) return FALSE;
    return m_pHeader->SetItemVisible(index, visible);
}

void SMCListViewEx::ScrollToItem(int row, BOOL bVertical)
{
    if (!m_adapter || row < 0 || row >= m_adapter->getCount()) return;
    // Goes through OnScroll, so the rows are rebuilt as for a scroll by the user. The row lands at
    // the top of the list unless it is too near the end for the range to allow that.
    if (bVertical) OnScroll(TRUE, SB_THUMBPOSITION, m_lvItemLocator->Item2Position(row));
}

// ---- size, scale, scroll -------------------------------------------------------------------

void SMCListViewEx::OnSize(UINT, CSize)
{
    // The bars come first, because they settle the scroll position the header is moved by. The
    // rows are rebuilt at the end, since a different height can show more or fewer of them.
    UpdateScrollBar();
    UpdateHeaderCtrl();
    if (m_lvItemLocator) {
        const int width = m_pHeader ? m_pHeader->GetTotalWidth() : 0;
        for (auto& info : m_lstItems) {
            const CRect rc(0, 0, width, m_lvItemLocator->GetItemHeight(static_cast<int>(info.pItem->GetItemIndex())));
            if (rc != info.pItem->GetWindowRect()) info.pItem->OnRelayout(rc);
        }
    }
    UpdateVisibleItems();
}

void SMCListViewEx::OnScaleChanged(int scale)
{
    if (m_lvItemLocator) m_lvItemLocator->SetScale(scale);
    for (auto& info : m_lstItems) info.pItem->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    // Pooled rows get the new scale too; they come back into view without being created again.
    for (auto& bin : m_itemRecycle)
        for (SItemPanel* p : bin) p->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    ApplyScaleToSkin(m_pSkinDivider, m_strSkinDivider);
    SPanel::OnScaleChanged(scale);
}

int SMCListViewEx::GetScrollLineSize(BOOL bVertical)
{
    return m_lvItemLocator ? m_lvItemLocator->GetScrollLineSize() : SPanel::GetScrollLineSize(bVertical);
}

// The base moves the position, and comparing it before and after tells whether anything scrolled.
// A vertical move needs other rows, while a horizontal one only moves the header, as row positions
// are computed when painting.
BOOL SMCListViewEx::OnScroll(BOOL bVertical, UINT uCode, int nPos)
{
    const int oldPos = GetScrollPos(bVertical);
    SPanel::OnScroll(bVertical, uCode, nPos);
    const int newPos = GetScrollPos(bVertical);
    if (newPos == oldPos) {
        // The frame selection is told even when the position did not change, for instance at the
        // end of the range.
        FrameSelectionFollowScroll(bVertical, FALSE, oldPos, newPos);
        return FALSE;
    }
    if (bVertical) {
        UpdateVisibleItems();
        // Called after the rebuild, so the frame selection meets the rows of the new position.
        FrameSelectionFollowScroll(bVertical, TRUE, oldPos, newPos);
    } else {
        UpdateHeaderCtrl();
    }
    if (uCode == SB_THUMBTRACK) {
        const ULONGLONG now = NowMs();
        // Limits forced painting while the thumb is dragged. At 40 ms, a step 30 ms after the last
        // forced paint is left to the normal paint message, and one at 40 ms is painted at once. A
        // negative interval counts as 0.
        if (now - m_lastTrackPaint >= static_cast<ULONGLONG>(std::max(0, m_nUpdateInterval))) {
            m_lastTrackPaint = now;
            if (HWND host = GetHostHwnd()) ::UpdateWindow(host);
        }
    }
    return TRUE;
}

// ---- header events -------------------------------------------------------------------------

bool SMCListViewEx::OnHeaderSizeChanging(EventArgs*)
{
    // Widens or narrows the shown rows and places their cells again without asking the adapter for
    // content, which keeps a column drag cheap. Rows in the pool are skipped; they get the width
    // when they are next used.
    UpdateScrollBar();
    UpdateHeaderCtrl();
    const int width = m_pHeader ? m_pHeader->GetTotalWidth() : 0;
    for (auto& info : m_lstItems) {
        const CRect now = info.pItem->GetWindowRect();
        info.pItem->OnRelayout(CRect(now.left, now.top, now.left + width, now.bottom));
        PlaceColumns(info.pItem);
    }
    InvalidateRect(GetListRect());
    return true;
}

bool SMCListViewEx::OnHeaderClick(EventArgs* e)
{
    if (!m_pHeader || !m_adapter) return true;
    const int count = m_pHeader->GetItemCount();
    // Holds one flag per column, by column index. A column whose item can't be read stays ST_NULL.
    std::vector<SHDSORTFLAG> flags(static_cast<size_t>(count), ST_NULL);
    for (int i = 0; i < count; ++i) {
        SHDITEM item;
        if (m_pHeader->GetItem(i, &item)) flags[static_cast<size_t>(i)] = static_cast<SHDSORTFLAG>(item.sortFlag);
    }
    const int col = static_cast<EventHeaderClick*>(e)->iItem;
    // The adapter gets the current flags and may change them. Only if it reports a sort are they
    // written back to the header and the rows rebuilt; otherwise the header keeps its marks.
    if (m_adapter->OnSort(col, flags.data(), count)) {
        for (int i = 0; i < count; ++i) m_pHeader->SetItemSort(i, flags[static_cast<size_t>(i)]);
        OnDataSetChanged();
    }
    return true;
}

// ---- painting -----------------------------------------------------------------------------

CRect SMCListViewEx::FrameRect() const
{
    // The drag may go in any direction, so the corners are put in order: a start of (80, 60) and a
    // point of (20, 90) give (20, 60, 80, 90).
    return CRect(std::min(m_ptFrameStart.x, m_ptFramePoint.x), std::min(m_ptFrameStart.y, m_ptFramePoint.y),
                 std::max(m_ptFrameStart.x, m_ptFramePoint.x), std::max(m_ptFrameStart.y, m_ptFramePoint.y));
}

// Fills the part of the frame inside the list, then draws its edges. An edge that has been
// scrolled or dragged out of the list is left out, so the cut side does not look like the frame's
// end.
void SMCListViewEx::DrawFrame(IRenderTarget* rt)
{
    const CRect area = GetListRect();
    const CRect whole = FrameRect();
    const CRect rc = whole & area;
    if (rc.IsRectEmpty()) return;
    COLORREF fill = m_crDropBk;
    if (m_nDropBkAlpha != 255) {
        // Scales the colour's own alpha: 255 with m_nDropBkAlpha 128 gives 255 * 128 / 256 = 127.
        // The value 255 skips this step and keeps the colour exactly.
        const int alpha = ColorA(m_crDropBk) * std::clamp(m_nDropBkAlpha, 0, 255) / 256;
        fill = (m_crDropBk & 0x00FFFFFF) | (static_cast<COLORREF>(alpha) << 24);
    }
    rt->FillSolidRect(&rc, fill);
    if (whole.top >= area.top) {
        const CRect e(rc.left, rc.top, rc.right, rc.top + 1);
        rt->FillSolidRect(&e, m_crDropBk);
    }
    if (whole.bottom <= area.bottom) {
        const CRect e(rc.left + 1, rc.bottom - 1, rc.right - 1, rc.bottom);
        rt->FillSolidRect(&e, m_crDropBk);
    }
    if (whole.left >= area.left) {
        const CRect e(rc.left, rc.top, rc.left + 1, rc.bottom);
        rt->FillSolidRect(&e, m_crDropBk);
    }
    if (whole.right <= area.right) {
        const CRect e(rc.right - 1, rc.top + 1, rc.right, rc.bottom - 1);
        rt->FillSolidRect(&e, m_crDropBk);
    }
}

// Needs a hovered row; OnPaint checks for one before calling. The line lies inside that row, along
// its top or its bottom edge depending on m_bDropAbove.
void SMCListViewEx::DrawDropLine(IRenderTarget* rt)
{
    const CRect row = GetItemRect(static_cast<int>(m_pHoverItem->GetItemIndex()));
    CRect line = row;
    if (m_bDropAbove) line.bottom = line.top + m_nDropLineHeight;
    else line.top = line.bottom - m_nDropLineHeight;
    line = line & GetClientRect();
    if (!line.IsRectEmpty()) rt->FillSolidRect(&line, m_crSwapLine);
}

void SMCListViewEx::OnPaint(IRenderTarget* rt)
{
    // Catches up on a rebuild that onInvalidated put off, before any row is drawn.
    if (m_bPendingUpdate) UpdateVisibleItems();
    const CRect list = GetListRect();
    // Keeps partly scrolled rows from painting over the header.
    rt->PushClipRect(&list);
    if (m_iFirstVisible >= 0) {
        CRect clip;
        rt->GetClipBox(&clip);
        const int divider = m_lvItemLocator->GetDividerSize();
        for (auto& info : m_lstItems) {
            const CRect rc = GetItemRect(static_cast<int>(info.pItem->GetItemIndex()));
            // A row outside the clip is skipped unless its divider reaches into it. With a row
            // bottom of 100, a divider of 2 and a clip starting at 101, the row itself misses but
            // its band has to be drawn.
            if ((rc & clip).IsRectEmpty() && !(divider > 0 && rc.bottom < clip.bottom && rc.bottom + divider > clip.top)) continue;
            info.pItem->Draw(rt, rc);
            if (m_pSkinDivider && divider > 0) {
                const CRect band(rc.left, rc.bottom, rc.right, rc.bottom + divider);
                m_pSkinDivider->DrawByIndex(rt, &band, 0);
            }
        }
    }
    // Drawn after the rows so that it lies on top of them. A running frame selection takes
    // precedence over the drop line.
    if (m_bFrameSelecting) DrawFrame(rt);
    else if (m_bDragging && m_pHoverItem) DrawDropLine(rt);
    rt->PopClip();
}

void SMCListViewEx::OnColorize(COLORREF cr)
{
    SPanel::OnColorize(cr);
    // Rows in the pool are not touched here; UpdateVisibleItems sets the colour when it uses them
    // again.
    for (auto& info : m_lstItems) info.pItem->SetColorize(cr);
}

BOOL SMCListViewEx::OnUpdateToolTip(CPoint pt, SwndToolTipInfo& info)
{
    if (!m_pHoverItem) return SPanel::OnUpdateToolTip(pt, info);
    const CRect rc = GetItemRect(static_cast<int>(m_pHoverItem->GetItemIndex()));
    // The row works in its own coordinates, so the point is shifted on the way in and the target
    // rectangle is shifted back afterwards.
    if (!m_pHoverItem->OnUpdateToolTip(CPoint(pt.x - rc.left, pt.y - rc.top), info)) return FALSE;
    info.rcTarget.OffsetRect(rc.left, rc.top);
    return TRUE;
}

BOOL SMCListViewEx::OnSetCursor(const CPoint& pt)
{
    // A row that has captured the mouse decides the cursor even when the pointer is over another
    // row. The panel's own cursor is used if the row gives no handled, nonzero answer.
    SItemPanel* row = m_itemCapture ? m_itemCapture : m_pHoverItem;
    if (row) {
        const CRect rc = GetItemRect(static_cast<int>(row->GetItemIndex()));
        BOOL handled = FALSE;
        const LRESULT r = row->SendSwndMessage(WM_SETCURSOR, 0, MAKELPARAM(static_cast<WORD>(pt.x - rc.left), static_cast<WORD>(pt.y - rc.top)), &handled);
        if (handled && r) return TRUE;
    }
    return SPanel::OnSetCursor(pt);
}

// ---- destruction --------------------------------------------------------------------------

void SMCListViewEx::OnDestroy()
{
    // The observer goes first, so that no data change can start building rows while they are being
    // destroyed.
    if (m_adapter) m_adapter->unregisterDataSetObserver(m_observer);
    StopFrameTimer();
    RecycleAll();
    // Marks the message as not handled so that the base class gets it as well.
    SetMsgHandled(FALSE);
}

}  // namespace SOUI
