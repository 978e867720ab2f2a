/*
 * Implements a combo box whose items and selection live in an owned SListBoxEx; count, selection,
 * text and item data are all read from that list. The list is lent to the drop-down window on
 * opening and taken back on closing. Wheel and arrow keys go through SetCurSel, while a pick in
 * the open list arrives as an event in FireEvent, which notifies and then closes the drop-down.
 * SComboBoxExSwadSb adds a panel behind the list for as long as the drop-down is open.
 */
#include "controls/SComboBoxEx.h"

#include <algorithm>

#include "core/SApplication.h"
#include "win32/Input.h"
#include "soui/render/RenderApi.h"

namespace SOUI {

// ---- SComboBoxEx --------------------------------------------------------------------------

SComboBoxEx::SComboBoxEx()
{
    m_nDropHeight = SLayoutSize(-1.f);  // tall enough for every item
    m_evtSet.addEvent(EVT_CB_SELCHANGING_EX);
    m_evtSet.addEvent(EVT_LB_SELCHANGED);
}

SComboBoxEx::~SComboBoxEx() { DestroyDropList(m_pListBox); }

BOOL SComboBoxEx::CreateListBox(pugi::xml_node node)
{
    // A "wndclass" that is not a "listboxEx" is not used: the combo box keeps its own list.
    m_pListBox = static_cast<SListBoxEx*>(
        CreateDropList(node, L"listboxEx", SListBoxEx::GetClassName(), [] { return static_cast<SListBox*>(new SListBoxEx); }));
    // The initial selection waits until the list exists, because SetCurSel refuses to work without
    // one.
    if (m_iInitSel != -1) SetCurSel(m_iInitSel);
    return TRUE;
}

int SComboBoxEx::GetListBoxHeight()
{
    const int h = m_nDropHeight.toPixelSize(GetScale());
    if (!m_pListBox || GetCount() == 0) return h;
    const RECT m = m_pListBox->GetStyle().margin.toPixelRect(GetScale());
    const int rows = m_pListBox->GetItemHeight() * GetCount() + m.top + m.bottom;
    // A height of zero or less sets no limit. Five items of 24 pixels with margins of 2 above and
    // below need 124: a limit of 100 gives 100, a limit of 200 gives 124.
    return h > 0 ? std::min(rows, h) : rows;
}

BOOL SComboBoxEx::CalcPopupRect(int nHeight, CRect& rcPopup)
{
    const BOOL below = SComboBase::CalcPopupRect(nHeight, rcPopup);
    if (m_pListBox) {
        const int scale = GetScale();
        // The widening steps only ever enlarge the rectangle, to the right, and the list's margins
        // are then added outside. A 100-pixel box with content of 140, a minimum of 120 and side
        // margins of 1 ends up 142 wide.
        if (m_bDropWrapContent) {
            const int want = m_pListBox->GetDesiredSize(-1, -1).cx;
            if (rcPopup.Width() < want) rcPopup.right = rcPopup.left + want;
        }
        const int minWidth = m_nDropMinWidth.toPixelSize(scale);
        if (minWidth > 0 && rcPopup.Width() < minWidth) rcPopup.right = rcPopup.left + minWidth;
        const RECT m = m_pListBox->GetStyle().margin.toPixelRect(scale);
        rcPopup.left -= m.left;
        rcPopup.right += m.right;
    }
    const int dx = m_nDropOffsetX.toPixelSize(GetScale()), dy = m_nDropOffsetY.toPixelSize(GetScale());
    // The vertical offset points away from the box on either side: an offset of 4 moves a popup
    // below it down by 4 and one above it up by 4.
    rcPopup.OffsetRect(dx, below ? dy : -dy);
    return below;
}

void SComboBoxEx::GetTextRect(LPRECT prc)
{
    CRect rc;
    SComboBase::GetTextRect(&rc);
    ISkinObj* icon = m_pListBox ? m_pListBox->GetIconSkin() : nullptr;
    // The gap applies even without an icon skin. With a 16-pixel icon and a gap of 4 the text
    // starts 20 pixels further right.
    rc.left += (icon ? icon->GetSkinSize().cx : 0) + m_nIconGap.toPixelSize(GetScale());
    rc.top += m_nTextDrop.toPixelSize(GetScale());
    rc.right -= m_nRightSpacing.toPixelSize(GetScale());
    *prc = rc;
}

CRect SComboBoxEx::GetIconRect() const
{
    ISkinObj* icon = m_pListBox ? m_pListBox->GetIconSkin() : nullptr;
    if (!icon) return CRect();
    const CRect client = GetClientRect();
    const SIZE sz = icon->GetSkinSize();
    // Centres the icon vertically: a client height of 30 and a 16-pixel icon leave 7 pixels above
    // it.
    const int top = client.top + (client.Height() - static_cast<int>(sz.cy)) / 2;
    return CRect(client.left, top, client.left + sz.cx, top + sz.cy);
}

void SComboBoxEx::OnPaint(IRenderTarget* rt)
{
    const int sel = GetCurSel();
    // A selection of 0 or more implies that m_pListBox exists, since GetCurSel answers -1 without
    // a list. When there is an edit, neither icon nor text is painted here.
    if (sel >= 0 && !m_pEdit) {
        const int image = m_pListBox->GetIcon(sel);
        // An item with image -1 gets no icon, but its text stays aligned with the others because
        // GetTextRect looks at the skin and not at the item.
        if (ISkinObj* icon = m_pListBox->GetIconSkin(); image != -1 && icon) {
            const CRect rc = GetIconRect();
            icon->DrawByIndex(rt, &rc, image);
        }
        const SStringW text = GetLBText(sel);
        CRect rc;
        GetTextRect(&rc);
        // The previous font and text colour are put back after drawing, and the reference received
        // in old is released.
        IRenderObj* old = nullptr;
        rt->SelectObject(GetFont(), &old);
        const COLORREF oldColor = rt->SetTextColor(m_style.GetTextColor(GetStateIndex()));
        DrawText(rt, text.c_str(), text.GetLength(), &rc, GetTextFormat());
        rt->SetTextColor(oldColor);
        rt->SelectObject(old);
        if (old) old->Release();
    }
    if (IsFocused()) DrawFocus(rt);
    const CRect btn = GetDropBtnRect();
    int index = 0;
    // The first match wins, so a disabled box shows image 3 even while hovered, and a pressed or
    // checked button shows 2 rather than the hover image 1.
    if (IsDisabled(TRUE) || (m_dwBtnState & WndState_Disable)) index = 3;
    else if (m_dwBtnState & (WndState_PushDown | WndState_Check)) index = 2;
    else if (m_dwBtnState & WndState_Hover) index = 1;
    if (m_pSkinBtn) m_pSkinBtn->DrawByIndex(rt, &btn, index);
}

BOOL SComboBoxEx::OnMouseWheel(UINT, short delta, CPoint)
{
    // Without canWheel the selection stays and the wheel goes on to the parent (see
    // WheelStepsSelection), so a scrolling column of boxes scrolls under the pointer.
    if (!m_bCanWheel) {
        SetMsgHandled(FALSE);
        return FALSE;
    }
    if (IsDropdown()) return FALSE;
    // A positive delta steps to the previous item and anything else to the next, one item per
    // message whatever the size of delta. At either end the selection stays put without wrapping,
    // yet the wheel message is still consumed.
    const int next = delta > 0 ? GetCurSel() - 1 : GetCurSel() + 1;
    if (next >= 0 && next < GetCount()) SetCurSel(next);
    return TRUE;
}

void SComboBoxEx::OnKeyDown(UINT vk, UINT, UINT)
{
    // The arrows step the selection; SetCurSel raises the change itself.
    const int sel = GetCurSel();
    // With nothing selected, sel is -1, so Down picks item 0 and Up is left unhandled. Alt+Down is
    // also passed on, as is an arrow at the end of the list.
    if (vk == VK_UP && sel > 0) SetCurSel(sel - 1);
    else if (vk == VK_DOWN && sel + 1 < GetCount() && (GetKeyState(VK_MENU) & 0x8000) == 0) SetCurSel(sel + 1);
    else SetMsgHandled(FALSE);
}

BOOL SComboBoxEx::FireEvent(EventArgs& evt)
{
    // Only events from the list in an open drop-down are taken over; the rest go to the base
    // class. That includes the EventCBSelChanging raised below, whose sender is this box.
    if (evt.idFrom != IDC_DROPDOWN_LIST || !IsDropdown()) return SComboBase::FireEvent(evt);
    if (evt.GetID() == EVT_CMD) {
        CloseUp();
    } else if (evt.GetID() == EVT_LB_SELCHANGED) {
        const auto& lb = static_cast<EventLBSelChanged&>(evt);
        // Picking the item that is already selected changes nothing: the drop-down
        // closes and no change is raised, so nothing that depends on the selection is
        // redone.
        if (lb.nNewSel != lb.nOldSel) {
            EventCBSelChanging changing(this);
            changing.nOldSel = lb.nOldSel;
            changing.nNewSel = lb.nNewSel;
            m_iSelAtOpen = lb.nNewSel;  // taken now, not again when the drop-down closes
            // OnSelChanged runs before the extra event, so handlers of EventCBSelChanging find the
            // ordinary change already announced. The drop-down is closed after both.
            OnSelChanged();
            FireEvent(changing);
        }
        if (m_pDropDownWnd) m_pDropDownWnd->EndDropDown(IDOK);
    }
    return TRUE;
}

void SComboBoxEx::OnSelChanged() { SComboBase::OnSelChanged(); }

int SComboBoxEx::GetCurSel() const { return m_pListBox ? m_pListBox->GetCurSel() : -1; }
int SComboBoxEx::GetCount() const { return m_pListBox ? m_pListBox->GetCount() : 0; }

BOOL SComboBoxEx::SetCurSel(int index)
{
    if (!m_pListBox) return FALSE;
    // Every negative index means "no selection". With three items, -5 becomes -1 and clears the
    // selection, while 3 is refused. FALSE also answers an index that is already selected, and
    // then no change is raised.
    if (index < 0) index = -1;
    if (index >= GetCount() || index == GetCurSel()) return FALSE;
    m_pListBox->SetCurSel(index);
    OnSelChanged();
    return TRUE;
}

SStringW SComboBoxEx::GetLBText(int index, BOOL bRawText)
{
    return m_pListBox ? m_pListBox->GetText(index, bRawText) : SStringW();
}

LPARAM SComboBoxEx::GetItemData(int index) const { return m_pListBox ? m_pListBox->GetItemData(index) : 0; }

BOOL SComboBoxEx::SetItemData(int index, LPARAM data)
{
    if (!m_pListBox || index < 0 || index >= GetCount()) return FALSE;
    return m_pListBox->SetItemData(index, data);
}

int SComboBoxEx::InsertItem(int position, LPCWSTR text, int icon, LPARAM data)
{
    return m_pListBox ? m_pListBox->InsertString(position, text, icon, data) : -1;
}

BOOL SComboBoxEx::DeleteString(int index) { return DeleteDropListItem(m_pListBox, index); }

void SComboBoxEx::ResetContent() { ClearDropList(m_pListBox); }

void SComboBoxEx::OnCreateDropDown(SDropDownWnd* dropDown)
{
    SComboBase::OnCreateDropDown(dropDown);
    if (m_pListBox) ShowDropList(dropDown, m_pListBox, nullptr);
}

void SComboBoxEx::OnDestroyDropDown(SDropDownWnd* dropDown)
{
    // The list belongs to the box and serves the next opening too, so it is taken back from the
    // window that is going away.
    if (m_pListBox) TakeDropListBack(dropDown, m_pListBox);
    else SComboBase::OnDestroyDropDown(dropDown);
}

void SComboBoxEx::OnScaleChanged(int scale)
{
    SComboBase::OnScaleChanged(scale);
    // The list is told separately, with the box's own scale as it stands after the base class has
    // handled the change.
    if (m_pListBox) m_pListBox->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(GetScale()));
}

void SComboBoxEx::OnLanguageChanged()
{
    if (m_pListBox) m_pListBox->SendSwndMessage(UM_SETLANGUAGE);
    SComboBase::OnLanguageChanged();
}

// ---- SComboBoxExSwadSb --------------------------------------------------------------------

void SComboBoxExSwadSb::OnCreateDropDown(SDropDownWnd* dropDown)
{
    // Calls SComboBase directly: SComboBoxEx's version would place the list before the panel
    // exists.
    SComboBase::OnCreateDropDown(dropDown);
    m_pPanel = dropDown->GetRoot()->CreateChildrenFromXml(L"<window />");
    if (m_pPanel) {
        m_pPanel->SetAttribute(L"colorbkgnd", AttrParse::String(m_strPanelColor).c_str(), FALSE);
        m_pPanel->SetAttribute(L"round", AttrParse::String(m_strPanelRound).c_str(), FALSE);
        m_pPanel->SetVisible(m_bPanelVisible, FALSE);
        // This position stretches the panel over the whole drop-down, from the top left corner to
        // the right and bottom edges.
        m_pPanel->SetAttribute(L"pos", L"0,0,-0,-0", FALSE);
    }
    if (m_pListBox) {
        // After the panel, so that the list is drawn over it.
        ShowDropList(dropDown, m_pListBox, m_pPanel);
    }
}

void SComboBoxExSwadSb::OnDestroyDropDown(SDropDownWnd* dropDown)
{
    if (m_pPanel) {
        // The panel lives for one opening. A new one is built next time from the current attribute
        // values, so the pointer must not outlast it.
        dropDown->GetRoot()->DestroyChild(m_pPanel);
        m_pPanel = nullptr;
    }
    SComboBoxEx::OnDestroyDropDown(dropDown);
}

}  // namespace SOUI
