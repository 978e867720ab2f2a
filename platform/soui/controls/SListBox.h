#pragma once
// "listbox": a scrolling list of items (text, image index, data) of one height.
// Items are drawn by the virtual DrawItem: background colours (colorItemBkgnd, a
// second one for odd rows, selected and hot colours) or an item skin (states normal,
// hot, selected), an image from iconSkin at icon-x/icon-y, and the text at text-x/text-y.
// With hotTrack="1" the item under the pointer is hot and a release picks it; without,
// a press selects. Every change of the selection by the user fires EVT_LB_SELCHANGED
// (12001) with the new and the old index.
#include <vector>

#include "controls/SPanel.h"

namespace SOUI {

struct LBITEM {
    SStringW strText;
    int nImage = -1;
    LPARAM lParam = 0;
};

class SListBox : public SScrollView {
    SOUI_CLASS_NAME(SListBox, SScrollView, L"listbox")
public:
    SListBox();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    int GetCurSel() const { return m_iSelItem; }
    // Selects an item (-1 none) without an event; FALSE for an index out of range.
    BOOL SetCurSel(int index);
    int GetTopIndex() const;
    BOOL SetTopIndex(int index);
    int GetItemHeight() const { return m_itemHeight.toPixelSize(m_nScale); }
    void SetItemHeight(int px);
    LPARAM GetItemData(int index) const;
    BOOL SetItemData(int index, LPARAM data);
    SStringW GetText(int index, BOOL bRawText = FALSE) const;
    int GetIcon(int index) const;
    BOOL SetIcon(int index, int image);
    int AddString(LPCWSTR text, int image = -1, LPARAM data = 0) { return InsertString(-1, text, image, data); }
    // Inserts at index (-1: at the end); answers the index, -1 on failure.
    int InsertString(int index, LPCWSTR text, int image = -1, LPARAM data = 0);
    BOOL DeleteString(int index);
    void DeleteAll();
    int FindString(int start, LPCWSTR text) const;  // exact match after start, -1 when none
    void EnsureVisible(int index);
    int HitTest(CPoint pt) const;  // the item under a point, -1 when none
    CRect GetItemRect(int index) const;
    ISkinObj* GetIconSkin() const { return m_pIconSkin; }
    BOOL IsHotTrack() const { return m_bHotTrack; }

    virtual void DrawItem(IRenderTarget* rt, CRect& rc, int index);
    virtual void RedrawItem(int index);
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;
    void OnScaleChanged(int scale) override;
    UINT OnGetDlgCode() const override { return SC_WANTARROWS; }

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"itemHeight", OnAttrItemHeight)
        ATTR_CUSTOM(L"itemSkin", OnAttrItemSkin)
        ATTR_CUSTOM(L"iconSkin", OnAttrIconSkin)
        ATTR_COLOR(L"colorItemBkgnd", m_crItemBg, TRUE)
        ATTR_COLOR(L"colorItemBkgnd2", m_crItemBg2, TRUE)
        ATTR_COLOR(L"colorItemSelBkgnd", m_crItemSelBg, TRUE)
        ATTR_COLOR(L"colorItemHotBkgnd", m_crItemHotBg, TRUE)
        ATTR_COLOR(L"colorSelText", m_crItemSelText, TRUE)
        ATTR_LAYOUTSIZE(L"icon-x", m_ptIconX, TRUE)
        ATTR_LAYOUTSIZE(L"icon-y", m_ptIconY, TRUE)
        ATTR_LAYOUTSIZE(L"text-x", m_ptTextX, TRUE)
        ATTR_LAYOUTSIZE(L"text-y", m_ptTextY, TRUE)
        ATTR_BOOL(L"hotTrack", m_bHotTrack, FALSE)
        ATTR_INT(L"curSel", m_iSelItem, FALSE)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
        MSG_WM_LBUTTONDOWN(OnLButtonDown)
        MSG_WM_LBUTTONUP(OnLButtonUp)
        MSG_WM_LBUTTONDBLCLK(OnLButtonDown)
        MSG_WM_MOUSEMOVE(OnMouseMove)
        MSG_WM_MOUSELEAVE(OnMouseLeave)
        MSG_WM_KEYDOWN(OnKeyDown)
    SOUI_MSG_MAP_END()
    void OnPaint(IRenderTarget* rt);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnMouseMove(UINT flags, CPoint pt);
    void OnMouseLeave();
    void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    // Selects as the user did: fires EVT_LB_SELCHANGED(new, old).
    void NotifySelChange(int oldSel, int newSel);
    void UpdateView();
    HRESULT OnAttrItemHeight(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrItemSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pItemSkin, m_strItemSkin); }
    HRESULT OnAttrIconSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pIconSkin, m_strIconSkin); }

    std::vector<LBITEM> m_items;
    int m_iSelItem = -1;
    int m_iHoverItem = -1;
    SLayoutSize m_itemHeight{20.f, SLayoutSize::dp};
    CAutoRefPtr<ISkinObj> m_pItemSkin, m_pIconSkin;
    SStringW m_strItemSkin, m_strIconSkin;
    COLORREF m_crItemBg = CR_INVALID, m_crItemBg2 = CR_INVALID;
    COLORREF m_crItemSelBg, m_crItemHotBg, m_crItemSelText = CR_INVALID;
    SLayoutSize m_ptIconX{SLayoutSize::SIZE_UNDEF}, m_ptIconY{SLayoutSize::SIZE_UNDEF};
    SLayoutSize m_ptTextX{SLayoutSize::SIZE_UNDEF}, m_ptTextY{SLayoutSize::SIZE_UNDEF};
    BOOL m_bHotTrack = FALSE;
    bool m_pressed = false;
};

}  // namespace SOUI
