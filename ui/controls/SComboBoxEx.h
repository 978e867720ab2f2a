#pragma once
// The program's combo boxes.
//   SComboBoxEx ("comboboxEx")          a drop list whose list is a "listboxEx": the
//       selected item's icon is drawn in the closed box, the drop-down can be offset,
//       widened to the list's text or to a minimum width, the wheel steps the selection
//       only with canWheel, and a pick in the open list raises EventCBSelChanging
//       (10001010) right after the toolkit's EVT_CB_SELCHANGE (19000).
//   SComboBoxExSwadSb ("comboboxExSwadSb") the same with a coloured, rounded panel laid
//       behind the list each time the drop-down opens.
#include "controls/SComboBase.h"
#include "controls/SListBoxEx.h"

namespace SOUI {

enum { EVT_CB_SELCHANGING_EX = 10001010 };

// A pick in the open list; raised after the pick took effect, so it cannot be refused.
class EventCBSelChanging : public TplEventArgs<EVT_CB_SELCHANGING_EX> {
public:
    explicit EventCBSelChanging(SWindow* s) : TplEventArgs(s) {}
    static LPCWSTR GetClassName() { return L"on_combobox_sel_changing"; }
    int nOldSel = -1;
    int nNewSel = -1;
};

class SComboBoxEx : public SComboBase {
    SOUI_CLASS_NAME(SComboBoxEx, SComboBase, L"comboboxEx")
public:
    SComboBoxEx();
    ~SComboBoxEx() override;

    BOOL FireEvent(EventArgs& evt) override;
    void GetTextRect(LPRECT rc) override;
    void OnLanguageChanged() override;
    void OnScaleChanged(int scale) override;
    int GetCurSel() const override;
    int GetCount() const override;
    BOOL SetCurSel(int index) override;
    SStringW GetLBText(int index, BOOL bRawText = FALSE) override;
    void OnCreateDropDown(SDropDownWnd* dropDown) override;
    void OnDestroyDropDown(SDropDownWnd* dropDown) override;

    LPARAM GetItemData(int index) const;
    BOOL SetItemData(int index, LPARAM data);
    int InsertItem(int position, LPCWSTR text, int icon, LPARAM data);
    BOOL DeleteString(int index);
    void ResetContent();
    SListBoxEx* GetListBox() const { return m_pListBox; }
    // The icon's place in the closed box; empty without an icon skin.
    CRect GetIconRect() const;

    SOUI_ATTRS_BEGIN()
        ATTR_BOOL(L"dropDwonWrapContent", m_bDropWrapContent, TRUE)
        ATTR_BOOL(L"canWheel", m_bCanWheel, TRUE)
        ATTR_LAYOUTSIZE(L"dropDwonOffsetX", m_nDropOffsetX, TRUE)
        ATTR_LAYOUTSIZE(L"dropDwonOffsetY", m_nDropOffsetY, TRUE)
        ATTR_LAYOUTSIZE(L"dropDwonMinWidth", m_nDropMinWidth, TRUE)
        ATTR_LAYOUTSIZE(L"x-offset", m_nIconGap, FALSE)
        ATTR_LAYOUTSIZE(L"y-offset", m_nTextDrop, FALSE)
        ATTR_LAYOUTSIZE(L"spacing", m_nRightSpacing, FALSE)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
        MSG_WM_MOUSEWHEEL(OnMouseWheel)
        MSG_WM_KEYDOWN(OnKeyDown)
    SOUI_MSG_MAP_END()
    void OnPaint(IRenderTarget* rt);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
    void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    void OnSelChanged() override;
    BOOL CalcPopupRect(int nHeight, CRect& rcPopup) override;
    BOOL CreateListBox(pugi::xml_node node) override;
    int GetListBoxHeight() override;
    SWindow* GetDropDownKeyTarget() override { return m_pListBox; }
    bool WheelStepsSelection() const override { return m_bCanWheel != FALSE; }

    SListBoxEx* m_pListBox = nullptr;  // owned
    SLayoutSize m_nDropOffsetX, m_nDropOffsetY;
    SLayoutSize m_nDropMinWidth{-1.f};
    BOOL m_bDropWrapContent = FALSE;
    BOOL m_bCanWheel = FALSE;
    SLayoutSize m_nIconGap, m_nTextDrop, m_nRightSpacing;
};

class SComboBoxExSwadSb : public SComboBoxEx {
    SOUI_CLASS_NAME(SComboBoxExSwadSb, SComboBoxEx, L"comboboxExSwadSb")
public:
    SComboBoxExSwadSb() = default;
    ~SComboBoxExSwadSb() override = default;
    void OnCreateDropDown(SDropDownWnd* dropDown) override;
    void OnDestroyDropDown(SDropDownWnd* dropDown) override;
    SWindow* GetPanel() const { return m_pPanel; }

    SOUI_ATTRS_BEGIN()
        ATTR_BOOL(L"swadVisible", m_bPanelVisible, FALSE)
        ATTR_STRING(L"swadColorBkgnd", m_strPanelColor, FALSE)
        ATTR_STRING(L"swadRound", m_strPanelRound, FALSE)
    SOUI_ATTRS_END()

protected:
    SWindow* m_pPanel = nullptr;  // in the drop-down's root while it is open
    SStringW m_strPanelColor = L"#FFFFFF";
    BOOL m_bPanelVisible = FALSE;
    SStringW m_strPanelRound = L"0";
};

}  // namespace SOUI
