#pragma once
// "header": the column header of list views. Items have a text, a width (pixels), a
// sort flag, user data, a visibility and a display order. A press and release on an
// item is a click (EVT_HEADER_CLICK, 18000; with sortHeader="1" the item's sort flag
// turns up or down first); dragging an item's right edge resizes it (EVT_HEADER_
// ITEMCHANGING, 18001, while it moves; EVT_HEADER_ITEMCHANGED, 18002, at the end)
// unless fixWidth="1"; dragging an item sideways with itemSwapEnable="1" moves it to
// another place (EVT_HEADER_ITEMSWAP, 18003). HoldUpdates/ReleaseUpdates group many
// changes into one repaint. DrawItem and OnSetCursor are the virtual operations that
// derived headers replace.
#include <vector>

#include "window/SWindow.h"

namespace SOUI {

enum SHDSORTFLAG { ST_NULL = 0, ST_UP = 1, ST_DOWN = 2 };

struct SHDITEM {
    SStringW strText;
    int cx = 0;          // width in pixels
    UINT sortFlag = ST_NULL;
    LPARAM lParam = 0;
    BOOL bVisible = TRUE;
    int iOrder = 0;      // display position
    DWORD state = WndState_Normal;
};

class SHeaderCtrl : public SWindow {
    SOUI_CLASS_NAME(SHeaderCtrl, SWindow, L"header")
public:
    SHeaderCtrl();
    // Inserts an item at iItem (-1: at the end); answers its index.
    int InsertItem(int iItem, LPCWSTR text, int width, UINT sortFlag = ST_NULL, LPARAM lParam = 0);
    BOOL GetItem(int iItem, SHDITEM* item) const;
    BOOL SetItem(int iItem, const SHDITEM& item);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    BOOL DeleteItem(int iItem);
    void DeleteAllItems();
    int GetItemWidth(int iItem) const;
    BOOL SetItemWidth(int iItem, int width);
    BOOL SetItemSort(int iItem, UINT sortFlag);
    LPARAM GetItemData(int iItem) const;
    BOOL IsItemVisible(int iItem) const;
    BOOL SetItemVisible(int iItem, BOOL visible);
    // The item at a display position, -1 when none.
    int GetIndexByOrder(int order) const;
    // Moves an item to another display position.
    BOOL SetItemOrder(int iItem, int order);
    // An item's rectangle in host coordinates (empty when hidden).
    CRect GetItemRect(int iItem) const;
    int GetTotalWidth() const;
    void HoldUpdates() { ++m_nHold; }
    void ReleaseUpdates();
    BOOL IsFixWidth() const { return m_bFixWidth; }
    // The item under a point and whether the point is on its right edge.
    int HitTest(CPoint pt, bool* onEdge = nullptr) const;

    virtual void DrawItem(IRenderTarget* rt, const CRect& rc, const SHDITEM* item);
    BOOL OnSetCursor(const CPoint& pt) override;
    BOOL CreateChildren(pugi::xml_node node) override;
    void OnScaleChanged(int scale) override;

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"itemSkin", OnAttrItemSkin)
        ATTR_CUSTOM(L"sortSkin", OnAttrSortSkin)
        ATTR_BOOL(L"fixWidth", m_bFixWidth, FALSE)
        ATTR_BOOL(L"itemSwapEnable", m_bItemSwapEnable, FALSE)
        ATTR_BOOL(L"sortHeader", m_bSortHeader, FALSE)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
        MSG_WM_LBUTTONDOWN(OnLButtonDown)
        MSG_WM_LBUTTONDBLCLK(OnLButtonDown)
        MSG_WM_LBUTTONUP(OnLButtonUp)
        MSG_WM_MOUSEMOVE(OnMouseMove)
        MSG_WM_MOUSELEAVE(OnMouseLeave)
    SOUI_MSG_MAP_END()
    void OnPaint(IRenderTarget* rt);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnMouseMove(UINT flags, CPoint pt);
    void OnMouseLeave();
    void Changed();  // repaint unless updates are held
    HRESULT OnAttrItemSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pSkinItem, m_strSkinItem); }
    HRESULT OnAttrSortSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pSkinSort, m_strSkinSort); }

    std::vector<SHDITEM> m_items;
    CAutoRefPtr<ISkinObj> m_pSkinItem, m_pSkinSort;
    SStringW m_strSkinItem, m_strSkinSort;
    BOOL m_bFixWidth = FALSE;
    BOOL m_bItemSwapEnable = FALSE;
    BOOL m_bSortHeader = FALSE;
    int m_nHold = 0;
    // The pointer's gesture.
    int m_iPressed = -1;      // the item pressed
    int m_iResizing = -1;     // the item whose edge is dragged
    int m_iHover = -1;
    bool m_bSwapping = false;
    CPoint m_ptPress;
    int m_widthAtPress = 0;
};

}  // namespace SOUI
