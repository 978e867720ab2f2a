/*
 * Shows an adapter's rows with panels for the visible ones only and reuses those panels as the
 * list scrolls. The locator turns scroll positions into rows and back, the adapter fills the
 * panels, and m_bins keeps idle panels by view type. Changes of data, size or scroll position lead
 * to UpdateVisibleItems, which fills m_visible; entry k there is row m_iFirstVisible + k, and
 * painting, hit testing and selection rely on that. A locator must be set before SetAdapter. Mouse
 * messages go to the panel of the row, whose click event comes back and selects it.
 */
#include "controls/SListView.h"

#include <algorithm>

#include "win32/Input.h"

namespace SOUI {

// The list's observer: a change rebuilds the rows now, an invalidation at the next paint.
class SListView::Observer : public TObjRefImpl<ILvDataSetObserver> {
public:
    // Holds a plain pointer, so the list has to unregister the observer before it dies; OnDestroy
    // and the destructor do this.
    explicit Observer(SListView* owner) : m_owner(owner) {}
    void onChanged() override { m_owner->OnDataSetChanged(); }
    void onInvalidated() override { m_owner->OnDataSetInvalidated(); }
    void OnItemChanged(int iItem) override { m_owner->OnItemDataChanged(iItem); }

private:
    SListView* m_owner;
};

SListView::SListView()
{
    m_bFocusable = TRUE;
    m_bClipClient = TRUE;
    m_observer.Attach(new Observer(this));
    m_evtSet.addEvent(EVT_LV_SELCHANGING);
    m_evtSet.addEvent(EVT_LV_SELCHANGED);
    m_evtSet.addEvent(EVT_ITEMPANEL_CLICK);
}

SListView::~SListView()
{
    // Moves the visible panels into the bins first, so that the loop below destroys them along
    // with the idle ones.
    RecycleAll();
    for (auto& bin : m_bins)
        for (SItemPanel* p : bin) p->Destroy();
    if (m_adapter) m_adapter->unregisterDataSetObserver(m_observer);
}

void SListView::OnDestroy()
{
    if (m_adapter) m_adapter->unregisterDataSetObserver(m_observer);
    // With the adapter cleared, the destructor does not unregister the observer a second time.
    m_adapter = nullptr;
    SetMsgHandled(FALSE);
}

void SListView::OnCreateChildFromTemplate(pugi::xml_node node)
{
    m_template.reset();
    // The list needs its own copy, because the template is read again for each new panel and each
    // GetView.
    m_template.append_copy(node);
    SLayoutSize height;
    CAutoRefPtr<IListViewItemLocator> locator;
    // A positive itemHeight gives the rows one fixed height. Otherwise UpdateVisibleItems measures
    // them, and defHeight, or 30 dp without it, is the locator's default.
    if (height.Parse(XmlValue(XmlAttrNoCase(node, L"itemHeight"))) && height.fSize > 0) {
        locator.Attach(new SListViewItemLocatorFix(height, m_nDividerSize));
    } else {
        SLayoutSize def(30.f, SLayoutSize::dp);
        if (pugi::xml_attribute a = XmlAttrNoCase(node, L"defHeight")) (void)def.Parse(XmlValue(a));
        locator.Attach(new SListViewItemLocatorFlex(def, m_nDividerSize));
    }
    locator->SetScale(GetScale());
    SetItemLocator(locator);
}

void SListView::SetItemLocator(IListViewItemLocator* locator)
{
    if (locator == m_locator.get()) return;
    m_locator = locator;
    if (m_locator) {
        // Scale and adapter come before the rebuild below, which asks the locator for heights and
        // positions.
        m_locator->SetScale(GetScale());
        m_locator->SetAdapter(m_adapter);
    }
    OnDataSetChanged();
}

BOOL SListView::SetAdapter(ILvAdapter* adapter)
{
    if (!m_locator) return FALSE;
    if (m_adapter) {
        m_adapter->unregisterDataSetObserver(m_observer);
        // The panels were filled by the old adapter, and a view type may mean something else in
        // the new one, so they are destroyed, not reused.
        RecycleAll();
        for (auto& bin : m_bins)
            for (SItemPanel* p : bin) p->Destroy();
        m_bins.clear();
    }
    m_adapter = adapter;
    m_locator->SetAdapter(adapter);
    m_iSelItem = -1;
    if (m_adapter) {
        // The adapter gets the template before it is asked for its number of view types, which
        // sets the number of bins (at least one).
        m_adapter->InitByTemplate(m_template.first_child());
        m_adapter->registerDataSetObserver(m_observer);
        m_bins.assign(static_cast<size_t>(std::max(1, m_adapter->getViewTypeCount())), {});
    }
    OnDataSetChanged();
    return TRUE;
}

void SListView::OnDataSetChanged()
{
    // The locator goes first, since the scroll range is taken from its total height.
    if (m_locator) m_locator->OnDataSetChanged();
    const int count = m_adapter ? m_adapter->getCount() : 0;
    // A selection behind the new end is dropped without an event. A smaller index stays, whatever
    // row now has it.
    if (m_iSelItem >= count) m_iSelItem = -1;
    UpdateScrollBar();
    // UpdateVisibleItems does not fill the panels of rows that stay visible. Emptying m_visible
    // first sends each shown row through GetView again.
    RecycleAll();
    UpdateVisibleItems();
    Invalidate();
}

void SListView::OnDataSetInvalidated()
{
    // OnPaint acts on the flag, so several invalidations before a paint cost one pass.
    m_bPendingUpdate = true;
    Invalidate();
}

void SListView::OnItemDataChanged(int iItem)
{
    // Rows out of view need nothing, as GetView fills them when they scroll in. With no visible
    // rows the range is empty and the call ends here as well.
    if (iItem < m_iFirstVisible || iItem >= m_iFirstVisible + GetVisibleCount()) return;
    // The row's panel is filled again in place.
    ItemInfo& info = m_visible[static_cast<size_t>(iItem - m_iFirstVisible)];
    m_adapter->GetView(iItem, info.panel, m_template.first_child());
    InvalidateRect(GetItemRect(iItem));
}

int SListView::GetRecycledCount() const
{
    int n = 0;
    for (const auto& bin : m_bins) n += static_cast<int>(bin.size());
    return n;
}

void SListView::UpdateScrollBar()
{
    const CRect client = GetClientRect();
    const int total = m_locator ? m_locator->GetTotalHeight() : 0;
    // The range ends at total - 1 and the page is the client height. By the Win32 rule, 500 px of
    // rows in a 200 px client scroll up to 499 - 200 + 1 = 300.
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, std::max(0, total - 1), static_cast<UINT>(std::max(0, client.Height())), 0, 0};
    SetScrollInfo(si, TRUE);
}

void SListView::OnRelayout(const CRect& rcWnd)
{
    // The base class goes first, as the steps below read the new client area: its height sets the
    // scroll page and its width that of the panels.
    SPanel::OnRelayout(rcWnd);
    UpdateScrollBar();
    RecycleAll();
    UpdateVisibleItems();
}

void SListView::OnScaleChanged(int scale)
{
    SPanel::OnScaleChanged(scale);
    if (m_locator) m_locator->SetScale(scale);
    for (auto& info : m_visible) info.panel->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    // Idle panels are told too, or they would come back into view at the old scale.
    for (auto& bin : m_bins)
        for (SItemPanel* p : bin) p->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    UpdateScrollBar();
}

int SListView::GetScrollLineSize(BOOL) { return m_locator ? m_locator->GetScrollLineSize() : SPanel::GetScrollLineSize(TRUE); }

BOOL SListView::OnScroll(BOOL bVertical, UINT uCode, int nPos)
{
    const BOOL moved = SPanel::OnScroll(bVertical, uCode, nPos);
    // The rows are matched to the position that the base class has just set, so this has to follow
    // its call.
    if (moved && bVertical) UpdateVisibleItems();
    return moved;
}

void SListView::RecycleAll()
{
    for (auto& info : m_visible) {
        // A panel in a bin must not get mouse messages, so the hover and capture pointers let go
        // of it.
        if (info.panel == m_pHover) m_pHover = nullptr;
        if (info.panel == m_pCapture) m_pCapture = nullptr;
        info.panel->SetVisible(FALSE, FALSE);
        if (info.viewType >= static_cast<int>(m_bins.size())) m_bins.resize(static_cast<size_t>(info.viewType) + 1);
        // Panels are kept by view type, because the children that GetView made in one suit rows of
        // that type.
        m_bins[static_cast<size_t>(info.viewType)].push_back(info.panel);
    }
    m_visible.clear();
    m_iFirstVisible = -1;
}

// Hands out an idle panel of the type or makes a new one. The caller puts it in m_visible, from
// where it returns to the bins; panels are destroyed only in SetAdapter and the destructor.
SItemPanel* SListView::TakePanel(int viewType)
{
    if (viewType >= static_cast<int>(m_bins.size())) m_bins.resize(static_cast<size_t>(viewType) + 1);
    auto& bin = m_bins[static_cast<size_t>(viewType)];
    if (!bin.empty()) {
        SItemPanel* p = bin.back();
        bin.pop_back();
        p->SetVisible(TRUE, FALSE);
        return p;
    }
    // The template's attributes are the panel's (colours, skin); its children are made
    // by the adapter's GetView.
    SItemPanel* p = SItemPanel::Create(this, pugi::xml_node(), this);
    for (pugi::xml_attribute a = m_template.first_child().first_attribute(); a; a = a.next_attribute())
        (void)p->SetAttribute(XmlName(a), XmlValue(a), TRUE);
    // Subscribed once, when the panel is made; a reused panel keeps the subscription, so the
    // branch above must not add another.
    p->SubscribeEvent(EVT_ITEMPANEL_CLICK, &SListView::OnItemClick, this);
    return p;
}

void SListView::SyncState(SItemPanel* panel, int iItem)
{
    // A reused panel still carries the index and check state of its last row, so both are set each
    // time.
    panel->SetItemIndex(iItem);
    // Events are muted while the check state changes, so that scrolling a row in does not fire the
    // panel's state events.
    panel->GetEventSet()->setMutedState(true);
    panel->ModifyState(iItem == m_iSelItem ? WndState_Check : 0, iItem == m_iSelItem ? 0 : WndState_Check);
    panel->GetEventSet()->setMutedState(false);
}

void SListView::UpdateVisibleItems()
{
    m_bPendingUpdate = false;
    if (!m_adapter || !m_locator) {
        RecycleAll();
        return;
    }
    const CRect client = GetClientRect();
    const int count = m_adapter->getCount();
    const int pos = GetScrollPos(TRUE);
    const int first = m_locator->Position2Item(pos);
    int last = first;  // one past the last visible row
    // With 40 px rows, a 100 px client and position 50, the first row is 1. Rows 2 and 3 start at
    // 80 and 120, before 150, and row 4 at 160 does not, so last is 4.
    if (first >= 0)
        while (last < count && m_locator->Item2Position(last) < pos + client.Height()) ++last;
    // Panels of rows that stay visible are kept; the others go to the bins first, so
    // the rows that scroll in reuse them.
    std::vector<ItemInfo> old;
    old.swap(m_visible);
    const int oldFirst = m_iFirstVisible;
    m_iFirstVisible = first;
    for (size_t k = 0; k < old.size(); ++k) {
        const int i = oldFirst + static_cast<int>(k);
        // A row keeps its panel only if its view type is unchanged. If rows 1 to 3 give way to 3
        // to 5, row 3 keeps its panel and those of 1 and 2 go to the bins, ready for 4 and 5.
        if (first >= 0 && i >= first && i < last && old[k].viewType == m_adapter->getItemViewType(i, 0)) continue;
        ItemInfo& info = old[k];
        if (info.panel == m_pHover) m_pHover = nullptr;
        if (info.panel == m_pCapture) m_pCapture = nullptr;
        info.panel->SetVisible(FALSE, FALSE);
        if (info.viewType >= static_cast<int>(m_bins.size())) m_bins.resize(static_cast<size_t>(info.viewType) + 1);
        m_bins[static_cast<size_t>(info.viewType)].push_back(info.panel);
        // Null tells the next loop that this row, even if still visible, needs another panel.
        info.panel = nullptr;
    }
    for (int i = first; first >= 0 && i < last; ++i) {
        const int type = m_adapter->getItemViewType(i, 0);
        SItemPanel* panel = nullptr;
        if (oldFirst >= 0 && i >= oldFirst && i < oldFirst + static_cast<int>(old.size())) {
            panel = old[static_cast<size_t>(i - oldFirst)].panel;
            old[static_cast<size_t>(i - oldFirst)].panel = nullptr;
        }
        const bool reused = panel != nullptr;
        if (!panel) panel = TakePanel(type);
        SyncState(panel, i);
        // Kept panels are not filled again, which spares their children's state and the work;
        // whoever needs fresh content calls RecycleAll first.
        if (!reused) m_adapter->GetView(i, panel, m_template.first_child());
        if (!m_locator->IsFixHeight()) {
            const CRect container(0, 0, client.Width(), 10000);
            // Measured after GetView, as the size depends on the content, and stored before
            // GetItemHeight is read below.
            const SIZE want = m_adapter->getViewDesiredSize(i, panel, &container);
            m_locator->SetItemHeight(i, want.cy);
        }
        // The panel gets its size now, so that it can be hit before it is painted.
        const CRect rc(0, 0, client.Width(), m_locator->GetItemHeight(i));
        // A kept panel of the same size is not laid out again. The rectangle starts at 0,0 because
        // a panel works in its own coordinates.
        if (rc != panel->GetWindowRect()) panel->OnRelayout(rc);
        m_visible.push_back(ItemInfo{panel, type});
    }
    // The heights measured above can change the total, and with it the scroll range.
    if (!m_locator->IsFixHeight()) UpdateScrollBar();
    Invalidate();
}

CRect SListView::GetItemRect(int iItem)
{
    const CRect client = GetClientRect();
    if (!m_locator) return CRect();
    // In host coordinates and not clipped: a row at 120 with the scroll position at 50 starts 70
    // px below the client's top.
    const int top = client.top + m_locator->Item2Position(iItem) - GetScrollPos(TRUE);
    return CRect(client.left, top, client.right, top + m_locator->GetItemHeight(iItem));
}

BOOL SListView::OnItemGetRect(const SItemPanel* item, CRect& rcItem) const
{
    const int iItem = static_cast<int>(item->GetItemIndex());
    if (iItem < m_iFirstVisible || iItem >= m_iFirstVisible + static_cast<int>(m_visible.size())) return FALSE;
    rcItem = const_cast<SListView*>(this)->GetItemRect(iItem);
    return TRUE;
}

SItemPanel* SListView::GetItemPanel(int iItem) const
{
    // Index -1 gives null too: it lies before the first visible row or, when none is visible,
    // meets an empty range. SetSel and the focus handlers count on this.
    if (iItem < m_iFirstVisible || iItem >= m_iFirstVisible + static_cast<int>(m_visible.size())) return nullptr;
    return m_visible[static_cast<size_t>(iItem - m_iFirstVisible)].panel;
}

SItemPanel* SListView::HitTest(CPoint& pt)
{
    if (!GetClientRect().PtInRect(pt)) return nullptr;
    for (auto& info : m_visible) {
        const CRect rc = GetItemRect(static_cast<int>(info.panel->GetItemIndex()));
        if (rc.PtInRect(pt)) {
            // On a hit the point is changed to the panel's coordinates: y 95 on a row that starts
            // at 80 becomes 15. On a miss it stays as it was.
            pt.Offset(-rc.left, -rc.top);
            return info.panel;
        }
    }
    return nullptr;
}

void SListView::OnPaint(IRenderTarget* rt)
{
    // Must come before the loop, since it replaces the entries of m_visible.
    if (m_bPendingUpdate) UpdateVisibleItems();
    const CRect client = GetClientRect();
    for (auto& info : m_visible) {
        const int iItem = static_cast<int>(info.panel->GetItemIndex());
        const CRect rc = GetItemRect(iItem);
        if ((rc & client).IsRectEmpty()) continue;
        info.panel->Draw(rt, rc);
        if (m_pSkinDivider && m_locator->GetDividerSize() > 0) {
            // The divider lies below the row's rectangle, not inside it.
            const CRect div(rc.left, rc.bottom, rc.right, rc.bottom + m_locator->GetDividerSize());
            m_pSkinDivider->DrawByIndex(rt, &div, 0);
        }
    }
}

void SListView::SetSel(int iItem, BOOL bNotify)
{
    const int count = m_adapter ? m_adapter->getCount() : 0;
    if (iItem >= count) return;
    if (iItem < 0) iItem = -1;
    if (iItem == m_iSelItem) return;
    if (bNotify) {
        EventLVSelChanging changing(this, m_iSelItem, iItem);
        FireEvent(changing);
        // A handler of the first event can refuse the change; nothing has been altered yet.
        if (changing.bCancel) return;
    }
    const int old = m_iSelItem;
    // Stored before the SyncState calls, which compare with it. Rows out of view are skipped here
    // and get their state when they scroll in.
    m_iSelItem = iItem;
    if (SItemPanel* p = GetItemPanel(old)) SyncState(p, old);
    if (SItemPanel* p = GetItemPanel(iItem)) SyncState(p, iItem);
    if (bNotify) {
        EventLVSelChanged changed(this, old, iItem);
        FireEvent(changed);
    }
    Invalidate();
}

void SListView::EnsureVisible(int iItem)
{
    if (!m_adapter || !m_locator || iItem < 0 || iItem >= m_adapter->getCount()) return;
    const int top = m_locator->Item2Position(iItem), h = m_locator->GetItemHeight(iItem);
    const int pos = GetScrollPos(TRUE), page = GetClientRect().Height();
    // Scrolls no further than needed: a 40 px row at 120 in a 100 px client at position 0 moves
    // the position to 60.
    if (top < pos) OnScroll(TRUE, SB_THUMBPOSITION, top);
    else if (top + h > pos + page) OnScroll(TRUE, SB_THUMBPOSITION, top + h - page);
}

bool SListView::OnItemClick(EventArgs* e)
{
    auto* panel = static_cast<SItemPanel*>(e->sender);
    // The index is read from the panel at the click, as a reused panel stands for different rows
    // over time.
    SetSel(static_cast<int>(panel->GetItemIndex()), TRUE);
    return false;  // the click goes on to the list's subscribers and the host
}

void SListView::OnItemSetCapture(SItemPanel* item, BOOL bCapture)
{
    if (bCapture) {
        // The list takes the host's capture on the panel's behalf, and this pointer lets
        // OnMouseEvent send the messages on to that panel, wherever the pointer is.
        m_pCapture = item;
        SetCapture();
    } else {
        m_pCapture = nullptr;
        ReleaseCapture();
    }
}

LRESULT SListView::OnMouseEvent(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // The scroll bars are the panel's.
    if (!m_pCapture && !GetClientRect().PtInRect(pt)) {
        if (uMsg == WM_MOUSEMOVE && m_pHover) {
            // The panel is told first, so that its children lose their hover, and then the row's
            // own hover state goes.
            m_pHover->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
            m_pHover->ModifyState(0, WndState_Hover, TRUE);
            m_pHover = nullptr;
        }
        SetMsgHandled(FALSE);
        return 0;
    }
    if (uMsg == WM_LBUTTONDOWN || uMsg == WM_RBUTTONDOWN) {
        if (IsFocusable()) SetFocus();
    }
    if (uMsg == WM_MOUSEWHEEL) {
        SetMsgHandled(FALSE);
        return 0;
    }
    SItemPanel* target = m_pCapture;
    if (target) {
        // Under capture the point is not tested against the row, so its panel coordinates may be
        // negative or beyond its size.
        const CRect rc = GetItemRect(static_cast<int>(target->GetItemIndex()));
        pt.Offset(-rc.left, -rc.top);
    } else {
        target = HitTest(pt);
    }
    // Hover changes rows only without a capture. The old row is left before the new one is
    // entered, and target may be null when no row is hit.
    if (uMsg == WM_MOUSEMOVE && !m_pCapture && target != m_pHover) {
        if (m_pHover) {
            m_pHover->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
            m_pHover->ModifyState(0, WndState_Hover, TRUE);
        }
        m_pHover = target;
        if (m_pHover) m_pHover->ModifyState(WndState_Hover, 0, TRUE);
    }
    if (!target) return 0;
    // The WORD casts keep negative coordinates intact: -5 becomes 0xFFFB, which GET_X_LPARAM reads
    // as -5 again.
    return target->DoFrameEvent(uMsg, wParam, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

void SListView::OnMouseLeave()
{
    // During a capture the hover stays, since the panel still receives the mouse.
    if (m_pHover && !m_pCapture) {
        m_pHover->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        m_pHover->ModifyState(0, WndState_Hover, TRUE);
        m_pHover = nullptr;
    }
    SPanel::OnMouseLeave();
}

void SListView::OnListSetFocus(SWND old)
{
    SWindow::OnSetFocus(old);
    if (SItemPanel* p = GetItemPanel(m_iSelItem)) p->RestoreFocus();
}

void SListView::OnListKillFocus(SWND next)
{
    if (SItemPanel* p = GetItemPanel(m_iSelItem)) {
        // Read before the focus is cleared, and saved only if there was one, so that an earlier
        // saved child is not overwritten with 0. OnListSetFocus gives it back if the row is still
        // selected and visible.
        const SWND focused = p->GetFocus();
        p->OnSetSwndFocus(0);
        if (focused) p->SaveFocus(focused);
    }
    SWindow::OnKillFocus(next);
}

void SListView::OnKeyDown(UINT vk, UINT, UINT)
{
    const int count = m_adapter ? m_adapter->getCount() : 0;
    if (count == 0) {
        SetMsgHandled(FALSE);
        return;
    }
    int next = m_iSelItem;
    // With no selection (-1), up and down both lead to row 0.
    if (vk == VK_UP) next = std::max(0, m_iSelItem - 1);
    else if (vk == VK_DOWN) next = std::min(count - 1, m_iSelItem + 1);
    else if (vk == VK_HOME) next = 0;
    else if (vk == VK_END) next = count - 1;
    else {
        SetMsgHandled(FALSE);
        return;
    }
    SetSel(next, TRUE);
    // Called even if the selection did not move, so a key at the end of the list brings a row
    // scrolled out of view back.
    EnsureVisible(next);
}

}  // namespace SOUI
