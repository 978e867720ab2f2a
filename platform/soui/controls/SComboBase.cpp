/*
 * Draws and drives a combo box: the closed box with its button, the popup's opening and closing,
 * and a list that moves between the two. Loading builds the optional edit and the list, which
 * stays outside the window tree until the popup opens. ShowDropList then puts it into the popup,
 * and TakeDropListBack takes it out again and settles the selection by the popup's exit code.
 * m_pDropDownWnd is set for as long as the popup lives, and m_iSelAtOpen remembers the selection
 * to restore on a cancel.
 */
#include "controls/SComboBase.h"

#include <algorithm>

#include "core/SApplication.h"
#include "win32/Display.h"
#include "win32/Input.h"

namespace SOUI {

SComboBase::SComboBase()
{
    m_bFocusable = TRUE;
    m_style.textAlign = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    m_evtSet.addEvent(EVT_CB_SELCHANGE);
    m_evtSet.addEvent(EVT_RE_NOTIFY);
}

SComboBase::~SComboBase()
{
    // Virtual calls no longer reach a derived class here, so a class that lends a list to the
    // popup must close it in its own destructor, as SComboBox does through DestroyDropList.
    if (m_pDropDownWnd) m_pDropDownWnd->EndDropDown(IDCANCEL);
}

BOOL SComboBase::InitFromXml(pugi::xml_node node)
{
    // Keeps a private copy of the popup's style, because DropDown needs it long after loading.
    m_dropdownStyle.reset();
    if (pugi::xml_node style = XmlChildNoCase(node, L"dropdownStyle")) m_dropdownStyle.append_copy(style);
    // The list, the items and the popup's style are children of the element, not windows.
    BOOL ok = SWindow::InitFromXml(pugi::xml_node());
    // The base class was given an empty node, so the element's own attributes are applied here.
    // This must come before the edit and the list are made, as both depend on them.
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        (void)SetAttribute(XmlName(a), XmlValue(a), TRUE);
    if (!m_bDropdown) {
        m_pEdit = new SEdit;
        m_pEdit->SetID(IDC_CB_EDIT);
        InsertChild(m_pEdit);
        // Muted while its style loads, so that setting it up does not fire events as if the user
        // had typed.
        m_pEdit->GetEventSet()->setMutedState(true);
        if (pugi::xml_node es = XmlChildNoCase(node, L"editstyle")) m_pEdit->InitFromXml(es);
        m_pEdit->GetEventSet()->setMutedState(false);
        m_pEdit->SetAttribute(L"float", L"1", TRUE);
    }
    CreateListBox(node);
    OnInitFinished(node);
    RequestRelayout();
    return ok;
}

void SComboBase::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    ApplyScaleToSkin(m_pSkinBtn, m_strSkinBtn);
}

CRect SComboBase::GetDropBtnRect() const
{
    const CRect rc = SWindow::GetClientRect();
    int w = m_pSkinBtn ? m_pSkinBtn->GetSkinSize().cx : rc.Height();
    int h = m_pSkinBtn ? m_pSkinBtn->GetSkinSize().cy : rc.Height();
    // A skin keeps its proportions when fitted: 16 by 20 in a box 30 high becomes 16 * 30 / 20 =
    // 24 wide and 30 high. Without a usable size the button is square.
    if (m_bAutoFitDropBtn || w <= 0 || h <= 0) {
        // The button is as tall as the box and square.
        if (w > 0 && h > 0) w = w * rc.Height() / h;
        else w = rc.Height();
        h = rc.Height();
    }
    const int top = rc.top + (rc.Height() - h) / 2;
    return CRect(rc.right - w, top, rc.right, top + h);
}

void SComboBase::GetTextRect(LPRECT prc)
{
    CRect rc = SWindow::GetClientRect();
    rc.DeflateRect(m_style.padding.toPixelRect(m_nScale));
    // The text ends at the button or at the right padding, whichever comes first; the two are not
    // added.
    rc.right = std::min<LONG>(rc.right, GetDropBtnRect().left);
    *prc = rc;
}

SStringW SComboBase::GetWindowText(BOOL bRawText) const
{
    if (m_pEdit) return m_pEdit->GetWindowText(bRawText);
    const int sel = GetCurSel();
    return sel >= 0 ? const_cast<SComboBase*>(this)->GetLBText(sel, bRawText) : SStringW();
}

void SComboBase::OnPaint(IRenderTarget* rt)
{
    // With an edit, the text is the edit's to show, and only the button is drawn here.
    if (!m_pEdit && GetCurSel() >= 0) {
        const SStringW text = GetLBText(GetCurSel());
        CRect rc;
        GetTextRect(&rc);
        IRenderObj* old = nullptr;
        rt->SelectObject(GetFont(), &old);
        const COLORREF oldColor = rt->SetTextColor(m_style.GetTextColor(GetStateIndex()));
        DrawText(rt, text.c_str(), text.GetLength(), &rc, GetTextFormat() | DT_END_ELLIPSIS);
        rt->SetTextColor(oldColor);
        rt->SelectObject(old);
        // SelectObject handed out the former font with a reference, which is released only after
        // the font is selected back.
        if (old) old->Release();
    }
    const CRect btn = GetDropBtnRect();
    DWORD state = m_dwBtnState;
    if (IsDisabled(TRUE)) state |= WndState_Disable;
    if (IsDropdown()) state |= WndState_PushDown;
    if (m_pSkinBtn) {
        m_pSkinBtn->DrawByState(rt, &btn, state);
    } else {
        // The palette's arrow.
        const int cx = btn.CenterPoint().x, cy = btn.CenterPoint().y, k = std::max(3, btn.Height() / 6);
        // An open chevron of two strokes: a button 30 high gives k = 5, so it spans 10 across and
        // 4 down.
        const POINT tri[3] = {{cx - k, cy - k / 2}, {cx, cy + k / 2}, {cx + k, cy - k / 2}};
        CAutoRefPtr<IPen> pen;
        rt->GetRenderFactory()->CreatePen(&pen, PS_SOLID, (state & WndState_PushDown) ? RGBA(0x7C, 0x5C, 0xFF, 255) : RGBA(0x8A, 0x8C, 0xA0, 255), 2);
        IRenderObj* oldPen = nullptr;
        rt->SelectObject(pen, &oldPen);
        rt->DrawLines(tri, 3);
        rt->SelectObject(oldPen);
        if (oldPen) oldPen->Release();
    }
}

void SComboBase::OnLButtonDown(UINT, CPoint)
{
    if (IsFocusable()) SetFocus();
    if (IsDropdown()) CloseUp();
    else DropDown();
}

void SComboBase::OnKeyDown(UINT vk, UINT, UINT)
{
    const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    // Tested before the plain arrows, otherwise Alt+Down would step the selection instead of
    // opening the list.
    if (vk == VK_F4 || (alt && vk == VK_DOWN)) {
        DropDown();
        return;
    }
    const int count = GetCount();
    int sel = GetCurSel();
    // With nothing selected (-1), Down picks row 0 and Up is passed on. At either end the key is
    // also passed on as unhandled.
    if (vk == VK_UP && sel > 0) --sel;
    else if (vk == VK_DOWN && sel + 1 < count) ++sel;
    else {
        SetMsgHandled(FALSE);
        return;
    }
    if (SetCurSel(sel)) OnSelChanged();
}

BOOL SComboBase::OnMouseWheel(UINT, short delta, CPoint)
{
    if (IsDropdown()) return FALSE;
    if (!WheelStepsSelection()) {
        SetMsgHandled(FALSE);
        return FALSE;
    }
    const int count = GetCount();
    const int sel = GetCurSel();
    const int next = delta > 0 ? sel - 1 : sel + 1;
    // Rolling up goes to the previous row. At the ends nothing changes, but the wheel still counts
    // as handled.
    if (next >= 0 && next < count && SetCurSel(next)) OnSelChanged();
    return TRUE;
}

void SComboBase::OnDestroy()
{
    if (m_pDropDownWnd) m_pDropDownWnd->EndDropDown(IDCANCEL);
    SetMsgHandled(FALSE);
}

BOOL SComboBase::CalcPopupRect(int nHeight, CRect& rcPopup)
{
    HWND host = GetHostHwnd();
    POINT tl{m_rcWindow.left, m_rcWindow.top}, br{m_rcWindow.right, m_rcWindow.bottom};
    ClientToScreen(host, &tl);
    ClientToScreen(host, &br);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromPoint(tl, MONITOR_DEFAULTTONEAREST), &mi);
    const CRect work(mi.rcWork);
    // Screen coordinates, directly under the box. The result is TRUE for below and FALSE for
    // above.
    rcPopup = CRect(tl.x, br.y, br.x, br.y + nHeight);
    if (rcPopup.bottom <= work.bottom) return TRUE;
    // Above, when there is more room there.
    if (tl.y - work.top > work.bottom - br.y) {
        // With a work area from 0 to 1000, a box from 900 to 930 and a height of 200, below would
        // end at 1130; above has 900 free against 70, so the popup takes 700 to 900.
        rcPopup = CRect(tl.x, tl.y - nHeight, br.x, tl.y);
        if (rcPopup.top < work.top) rcPopup.top = work.top;
        return FALSE;
    }
    // Below has at least as much room, so the popup stays there and is cut at the work area's
    // edge.
    rcPopup.bottom = work.bottom;
    return TRUE;
}

void SComboBase::DropDown()
{
    if (IsDropdown() || !GetHostHwnd()) return;
    // An empty list still opens to a row's height, never to a negative one.
    const int height = std::max(GetListBoxHeight(), 1);
    CRect rc;
    m_lastOpenedBelow = CalcPopupRect(height, rc) != FALSE;
    // Stored before Create, so that callbacks during creation already find the popup. The local
    // copy stays valid for the failure path even if OnDestroyDropDown has cleared the member.
    m_pDropDownWnd = new SDropDownWnd(this);
    SDropDownWnd* popup = m_pDropDownWnd;
    if (!popup->Create(&rc, m_dropdownStyle.first_child())) {
        m_pDropDownWnd = nullptr;
        delete popup;
        return;
    }
    popup->SetKeyTarget(GetDropDownKeyTarget());
    Invalidate();
}

void SComboBase::CloseUp()
{
    // Cancelling makes TakeDropListBack restore the selection held at opening.
    if (m_pDropDownWnd) m_pDropDownWnd->EndDropDown(IDCANCEL);
}

void SComboBase::OnCreateDropDown(SDropDownWnd*) { m_dwBtnState = WndState_PushDown; }

void SComboBase::OnDestroyDropDown(SDropDownWnd*)
{
    m_pDropDownWnd = nullptr;
    m_dwBtnState = WndState_Normal;
    Invalidate();
}

void SComboBase::OnSelChanged()
{
    if (m_pEdit && !m_pEdit->GetEventSet()->isMuted()) {
        // The edit is muted while it takes the chosen text, so the change is not reported as
        // typing. If it is already muted, its text is left alone.
        m_pEdit->GetEventSet()->setMutedState(true);
        m_pEdit->SetWindowText(GetCurSel() >= 0 ? GetLBText(GetCurSel()).c_str() : L"");
        m_pEdit->GetEventSet()->setMutedState(false);
    }
    Invalidate();
    EventCBSelChange evt(this, GetCurSel());
    FireEvent(evt);
}

// ---- combobox -------------------------------------------------------------------------------
SComboBox::SComboBox() { m_evtSet.addEvent(EVT_LB_SELCHANGED); }

SComboBox::~SComboBox() { DestroyDropList(m_pListBox); }

void SComboBase::DestroyDropList(SListBox* list)
{
    // The popup goes first: closing it moves the list out of the popup's tree, so the list is not
    // deleted while still a child there.
    if (m_pDropDownWnd) m_pDropDownWnd->EndDropDown(IDCANCEL);
    if (list) {
        list->SendSwndMessage(WM_DESTROY);
        delete list;
    }
}

void SComboBase::ShowDropList(SDropDownWnd* dropDown, SListBox* list, SWindow* after)
{
    m_iSelAtOpen = GetCurSel();
    dropDown->GetRoot()->InsertChild(list, after ? after : SWindow::ICWND_FIRST);
    // The list needs its size before EnsureVisible can scroll to the selected row.
    dropDown->GetRoot()->UpdateChildrenPosition();
    list->SetVisible(TRUE);
    list->SetFocus();
    list->EnsureVisible(GetCurSel());
}

void SComboBase::TakeDropListBack(SDropDownWnd* dropDown, SListBox* list)
{
    // Read before the rollback below. Opened at row 2 and moved to row 5, OK keeps 5 and reports
    // it, while any other exit code restores 2 and reports nothing.
    const int chosen = list->GetCurSel();
    if (dropDown->GetExitCode() != IDOK) list->SetCurSel(m_iSelAtOpen);
    dropDown->GetRoot()->RemoveChild(list);
    list->SetVisible(FALSE, FALSE);
    list->SetContainer(GetContainer());
    // Named explicitly, since the virtual call would come back here through SComboBox. It runs
    // before OnSelChanged, so handlers of the event see the popup already gone.
    SComboBase::OnDestroyDropDown(dropDown);
    if (dropDown->GetExitCode() == IDOK && chosen != m_iSelAtOpen) OnSelChanged();
}

BOOL SComboBase::DeleteDropListItem(SListBox* list, int index)
{
    if (!list || !list->DeleteString(index)) return FALSE;
    Invalidate();
    return TRUE;
}

void SComboBase::ClearDropList(SListBox* list)
{
    // Clears the selection without calling OnSelChanged, so no EVT_CB_SELCHANGE is fired from
    // here.
    SetCurSel(-1);
    if (list) list->DeleteAll();
    Invalidate();
}

SListBox* SComboBase::CreateDropList(pugi::xml_node node, LPCWSTR defaultClass, LPCWSTR requiredClass,
                                     SListBox* (*makeDefault)())
{
    SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_node style = XmlChildNoCase(node, L"liststyle");
    SStringW cls = defaultClass;
    if (pugi::xml_attribute a = XmlAttrNoCase(style, L"wndclass")) cls = XmlValue(a);
    SWindow* wnd = app ? app->CreateWindowByName(cls.c_str()) : nullptr;
    SListBox* list = nullptr;
    // The cast below holds only for the required class. A window of another class, or none at all,
    // is replaced by the default list.
    if (wnd && wnd->IsClass(requiredClass)) {
        list = static_cast<SListBox*>(wnd);
    } else {
        delete wnd;
        list = makeDefault();
    }
    list->SetContainer(GetContainer());
    list->InitFromXml(style);
    // Set after the style has loaded, so liststyle cannot override the position or the hot
    // tracking.
    list->SetAttribute(L"pos", L"0,0,-0,-0", TRUE);
    list->SetAttribute(L"hotTrack", L"1", TRUE);
    list->SetOwner(this);
    // SComboBox::FireEvent recognises the list's events by this ID.
    list->SetID(IDC_DROPDOWN_LIST);
    list->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(GetScale()));
    for (pugi::xml_node item = XmlChildNoCase(node, L"items").child("item"); item; item = item.next_sibling("item")) {
        int icon = -1, data = 0;
        (void)AttrParse::Int(S_CA2W(item.attribute("icon").value()), icon);
        (void)AttrParse::Int(S_CA2W(item.attribute("data").value()), data);
        list->AddString(AttrParse::String(S_CA2W(item.attribute("text").value())).c_str(), icon, data);
    }
    return list;
}

BOOL SComboBox::CreateListBox(pugi::xml_node node)
{
    m_pListBox = CreateDropList(node, L"listbox", SListBox::GetClassName(), [] { return new SListBox; });
    // Only now do the items exist; before that SetCurSel would reject the index as out of range.
    if (m_iInitSel != -1) SetCurSel(m_iInitSel);
    return TRUE;
}

int SComboBox::GetListBoxHeight()
{
    const int dropHeight = m_nDropHeight.toPixelSize(GetScale());
    if (!m_pListBox) return dropHeight;
    const RECT m = m_pListBox->GetStyle().margin.toPixelRect(GetScale());
    // An empty list counts as one row. Five rows of 20 with margins of 2 and 2 make 104; a drop
    // height of 80 limits that to 80, and a drop height of 0 sets no limit.
    const int rows = m_pListBox->GetItemHeight() * std::max(1, GetCount()) + m.top + m.bottom;
    return dropHeight > 0 ? std::min(rows, dropHeight) : rows;
}

BOOL SComboBox::SetCurSel(int index)
{
    // FALSE means that nothing changed, which the key and wheel handlers rely on to decide whether
    // to call OnSelChanged.
    if (!m_pListBox || index >= GetCount() || index == GetCurSel()) return FALSE;
    m_pListBox->SetCurSel(index < 0 ? -1 : index);
    Invalidate();
    return TRUE;
}

SStringW SComboBox::GetLBText(int index, BOOL bRawText)
{
    return m_pListBox ? m_pListBox->GetText(index, bRawText) : SStringW();
}

int SComboBox::InsertItem(int index, LPCWSTR text, int image, LPARAM data)
{
    return m_pListBox ? m_pListBox->InsertString(index, text, image, data) : -1;
}

BOOL SComboBox::DeleteString(int index) { return DeleteDropListItem(m_pListBox, index); }

void SComboBox::ResetContent() { ClearDropList(m_pListBox); }

BOOL SComboBox::FireEvent(EventArgs& evt)
{
    // The list's events while the popup is open are the combo's business: a pick closes
    // the popup and changes the selection; picking the selected item changes nothing.
    if (evt.idFrom == IDC_DROPDOWN_LIST && IsDropdown()) {
        if (evt.GetID() == EVT_LB_SELCHANGED) {
            m_pDropDownWnd->EndDropDown(IDOK);  // OnDestroyDropDown takes the pick
        } else if (evt.GetID() == EVT_CMD) {
            // Closes as a cancel, which is harmless here because the selection is still the one
            // held at opening.
            CloseUp();
        }
        return TRUE;
    }
    return SComboBase::FireEvent(evt);
}

void SComboBox::OnCreateDropDown(SDropDownWnd* dropDown)
{
    SComboBase::OnCreateDropDown(dropDown);
    if (m_pListBox) ShowDropList(dropDown, m_pListBox, nullptr);
}

void SComboBox::OnDestroyDropDown(SDropDownWnd* dropDown)
{
    // TakeDropListBack calls the base handler itself, so only the case without a list calls it
    // directly.
    if (m_pListBox) TakeDropListBack(dropDown, m_pListBox);
    else SComboBase::OnDestroyDropDown(dropDown);
}

void SComboBox::OnScaleChanged(int scale)
{
    SComboBase::OnScaleChanged(scale);
    // The list is never a child of the combo, so a new scale has to be passed on by hand.
    if (m_pListBox) m_pListBox->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
}

}  // namespace SOUI
