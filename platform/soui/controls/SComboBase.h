#pragma once
// Combo boxes.
//   SComboBase ("combobase")  a box showing the current item, with a drop button; a
//       click (or F4, alt+down) opens the drop-down below the box, or above it when the
//       screen has no room below (CalcPopupRect). Attributes: dropDown (1: a drop list
//       without an edit part), dropHeight, curSel, btnSkin, autoFitDropBtn,
//       animateTime; child elements "liststyle", "items" and "dropdownStyle". Every
//       change of the selection through OnSelChanged fires EVT_CB_SELCHANGE (19000).
//   SComboBox ("combobox")    the combo of a list box.
// The virtual operations are the ones derived combos override: CreateListBox,
// GetListBoxHeight, GetTextRect, CalcPopupRect, OnSelChanged, GetCurSel, GetCount,
// SetCurSel, GetLBText, and the ISDropDownOwner calls.
#include "controls/SDropDown.h"
#include "controls/SEdit.h"
#include "controls/SListBox.h"

namespace SOUI {

inline constexpr int IDC_CB_EDIT = -100;
inline constexpr int IDC_DROPDOWN_LIST = -200;

class SComboBase : public SWindow, public ISDropDownOwner {
    SOUI_CLASS_NAME(SComboBase, SWindow, L"combobase")
public:
    SComboBase();
    ~SComboBase() override;

    virtual int GetCurSel() const = 0;
    virtual int GetCount() const = 0;
    virtual BOOL SetCurSel(int index) = 0;
    virtual SStringW GetLBText(int index, BOOL bRawText = FALSE) = 0;
    // Opens and closes the drop-down.
    void DropDown();
    void CloseUp();
    BOOL IsDropdown() const { return m_pDropDownWnd != nullptr; }
    SDropDownWnd* GetDropDownWnd() const { return m_pDropDownWnd; }
    SEdit* GetEditCtrl() const { return m_pEdit; }
    BOOL IsDropList() const { return m_bDropdown; }
    CRect GetDropBtnRect() const;
    void GetTextRect(LPRECT rc) override;
    SStringW GetWindowText(BOOL bRawText = FALSE) const;

    // ISDropDownOwner
    SWindow* GetDropDownOwner() override { return this; }
    void OnCreateDropDown(SDropDownWnd* dropDown) override;
    void OnDestroyDropDown(SDropDownWnd* dropDown) override;

    SOUI_ATTRS_BEGIN()
        ATTR_BOOL(L"dropDown", m_bDropdown, FALSE)
        ATTR_LAYOUTSIZE(L"dropHeight", m_nDropHeight, FALSE)
        ATTR_INT(L"curSel", m_iInitSel, FALSE)
        ATTR_CUSTOM(L"btnSkin", OnAttrBtnSkin)
        ATTR_BOOL(L"autoFitDropBtn", m_bAutoFitDropBtn, TRUE)
        ATTR_INT(L"animateTime", m_nAnimTime, FALSE)
    SOUI_ATTRS_END()
    BOOL InitFromXml(pugi::xml_node node) override;
    void OnScaleChanged(int scale) override;
    UINT OnGetDlgCode() const override { return SC_WANTARROWS; }

protected:
    // The list (or whatever the drop-down shows) from the "liststyle" and "items" children.
    virtual BOOL CreateListBox(pugi::xml_node node) = 0;
    // The drop-down's height in pixels for the current items.
    virtual int GetListBoxHeight() = 0;
    // rcPopup arrives under the box, nHeight tall; answers TRUE when it stays below and
    // FALSE when it moved above the box for want of room.
    virtual BOOL CalcPopupRect(int nHeight, CRect& rcPopup);
    // The selection changed: the edit part shows it, the box repaints, EVT_CB_SELCHANGE fires.
    virtual void OnSelChanged();
    // What the drop-down's keys go to.
    virtual SWindow* GetDropDownKeyTarget() { return nullptr; }
    // Whether the wheel over the closed box steps the selection; when it does not, the
    // wheel goes on to the parent (a scrolling column scrolls).
    virtual bool WheelStepsSelection() const { return true; }
    // The drop-down list of a combo box from its XML: a window of the class that the
    // "liststyle" child's "wndclass" names (defaultClass without one) when that class is
    // requiredClass or derived from it, else makeDefault(); set up from "liststyle" as the
    // combo's list (id IDC_DROPDOWN_LIST, hot tracking, the combo's scale) and filled
    // from the "items" child. The caller owns it.
    SListBox* CreateDropList(pugi::xml_node node, LPCWSTR defaultClass, LPCWSTR requiredClass, SListBox* (*makeDefault)());
    // The list plumbing of the combos that show a list box (SComboBox, and the program's
    // own combos): they differ in their list's class only.
    // Ends an open drop-down and deletes the list.
    void DestroyDropList(SListBox* list);
    // Puts the list into the opening drop-down's root after `after` (null: first) and
    // remembers the selection it opened with.
    void ShowDropList(SDropDownWnd* dropDown, SListBox* list, SWindow* after);
    // Takes the list back from the closing drop-down. Keys move the open list quietly:
    // Enter (IDOK) keeps their choice, anything else puts the selection back; a kept
    // choice that differs from the one at opening raises the change.
    void TakeDropListBack(SDropDownWnd* dropDown, SListBox* list);
    // Item removal that repaints the box.
    BOOL DeleteDropListItem(SListBox* list, int index);
    void ClearDropList(SListBox* list);

    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
        MSG_WM_LBUTTONDOWN(OnLButtonDown)
        MSG_WM_LBUTTONDBLCLK(OnLButtonDown)
        MSG_WM_KEYDOWN(OnKeyDown)
        MSG_WM_MOUSEWHEEL(OnMouseWheel)
        MSG_WM_DESTROY(OnDestroy)
    SOUI_MSG_MAP_END()
    void OnPaint(IRenderTarget* rt);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
    void OnDestroy();
    HRESULT OnAttrBtnSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pSkinBtn, m_strSkinBtn); }

    SDropDownWnd* m_pDropDownWnd = nullptr;  // owns itself
    SEdit* m_pEdit = nullptr;
    BOOL m_bDropdown = TRUE;
    SLayoutSize m_nDropHeight{200.f, SLayoutSize::dp};
    int m_iInitSel = -1;
    BOOL m_bAutoFitDropBtn = TRUE;
    int m_nAnimTime = 200;
    CAutoRefPtr<ISkinObj> m_pSkinBtn;
    SStringW m_strSkinBtn;
    DWORD m_dwBtnState = WndState_Normal;
    pugi::xml_document m_dropdownStyle;  // the "dropdownStyle" child, for the popup host
    bool m_lastOpenedBelow = true;
    int m_iSelAtOpen = -1;  // the selection when the drop-down opened
};

class SComboBox : public SComboBase {
    SOUI_CLASS_NAME(SComboBox, SComboBase, L"combobox")
public:
    SComboBox();
    ~SComboBox() override;
    int GetCurSel() const override { return m_pListBox ? m_pListBox->GetCurSel() : -1; }
    int GetCount() const override { return m_pListBox ? m_pListBox->GetCount() : 0; }
    BOOL SetCurSel(int index) override;
    SStringW GetLBText(int index, BOOL bRawText = FALSE) override;
    int InsertItem(int index, LPCWSTR text, int image = -1, LPARAM data = 0);
    BOOL DeleteString(int index);
    void ResetContent();
    LPARAM GetItemData(int index) const { return m_pListBox ? m_pListBox->GetItemData(index) : 0; }
    BOOL SetItemData(int index, LPARAM data) { return m_pListBox && m_pListBox->SetItemData(index, data); }
    SListBox* GetListBox() const { return m_pListBox; }
    BOOL FireEvent(EventArgs& evt) override;
    void OnCreateDropDown(SDropDownWnd* dropDown) override;
    void OnDestroyDropDown(SDropDownWnd* dropDown) override;
    void OnScaleChanged(int scale) override;

protected:
    BOOL CreateListBox(pugi::xml_node node) override;
    int GetListBoxHeight() override;
    SWindow* GetDropDownKeyTarget() override { return m_pListBox; }
    SListBox* m_pListBox = nullptr;  // owned; lives in the popup's root while it is open
};

}  // namespace SOUI
