#pragma once
// "listview": rows from an adapter shown as row panels built from the "template"
// child, placed by a row locator (itemHeight on the template gives fixed rows, else
// defHeight flexible ones). Only the visible rows have panels; panels that scroll
// out go to a recycle bin per view type and come back for the rows that scroll in,
// so memory follows the visible rows, not the row count. One row is selected
// (EVT_LV_SELCHANGING 15100, which a handler may cancel, then EVT_LV_SELCHANGED
// 15101). Mouse and keys go to the row under the pointer or the selected row.
#include <vector>

#include "controls/SAdapterBase.h"
#include "controls/SItemPanel.h"
#include "controls/SPanel.h"

namespace SOUI {

class SListView : public SPanel, public IItemContainer {
    SOUI_CLASS_NAME(SListView, SPanel, L"listview")
public:
    SListView();
    ~SListView() override;
    BOOL SetAdapter(ILvAdapter* adapter);
    ILvAdapter* GetAdapter() const { return m_adapter; }
    void SetItemLocator(IListViewItemLocator* locator);
    IListViewItemLocator* GetItemLocator() const { return m_locator; }
    int GetSel() const { return m_iSelItem; }
    void SetSel(int iItem, BOOL bNotify = FALSE);
    void EnsureVisible(int iItem);
    SItemPanel* HitTest(CPoint& pt);  // pt becomes the row's own coordinates
    SItemPanel* GetItemPanel(int iItem) const;
    CRect GetItemRect(int iItem);
    int GetVisibleCount() const { return static_cast<int>(m_visible.size()); }
    int GetRecycledCount() const;
    void OnDataSetChanged();
    void OnDataSetInvalidated();
    void OnItemDataChanged(int iItem);

    // IItemContainer
    void OnItemSetCapture(SItemPanel* item, BOOL bCapture) override;
    BOOL OnItemGetRect(const SItemPanel* item, CRect& rcItem) const override;
    BOOL IsItemRedrawDelay() const override { return TRUE; }
    void OnItemRequestRelayout(SItemPanel* item) override { item->UpdateLayout(); }

    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override;
    int GetScrollLineSize(BOOL bVertical) override;
    void OnRelayout(const CRect& rcWnd) override;
    void OnScaleChanged(int scale) override;
    void OnCreateChildFromTemplate(pugi::xml_node node) override;
    UINT OnGetDlgCode() const override { return SC_WANTARROWS; }
    SOUI_ATTRS_BEGIN()
        ATTR_LAYOUTSIZE(L"dividerSize", m_nDividerSize, FALSE)
        ATTR_CUSTOM(L"dividerSkin", OnAttrDividerSkin)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
        MSG_WM_DESTROY(OnDestroy)
        MSG_WM_KEYDOWN(OnKeyDown)
        MSG_WM_SETFOCUS_EX(OnListSetFocus)
        MSG_WM_KILLFOCUS_EX(OnListKillFocus)
        MSG_WM_MOUSELEAVE(OnMouseLeave)
        MESSAGE_RANGE_HANDLER_EX(WM_MOUSEFIRST, WM_MOUSELAST, OnMouseEvent)
    SOUI_MSG_MAP_END()
    void OnPaint(IRenderTarget* rt);
    void OnDestroy();
    void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    // The selected row keeps its focused child while the list is not focused.
    void OnListSetFocus(SWND old);
    void OnListKillFocus(SWND next);
    void OnMouseLeave();
    LRESULT OnMouseEvent(UINT uMsg, WPARAM wParam, LPARAM lParam);
    HRESULT OnAttrDividerSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pSkinDivider, m_strSkinDivider); }
    bool OnItemClick(EventArgs* e);

    void UpdateScrollBar();
    // Rebuilds the set of visible rows for the current scroll position.
    void UpdateVisibleItems();
    void RecycleAll();
    SItemPanel* TakePanel(int viewType);
    // A row panel's state follows the list's selection and hover.
    void SyncState(SItemPanel* panel, int iItem);

    struct ItemInfo {
        SItemPanel* panel;
        int viewType;
    };
    class Observer;
    CAutoRefPtr<ILvAdapter> m_adapter;
    CAutoRefPtr<IListViewItemLocator> m_locator;
    CAutoRefPtr<ILvDataSetObserver> m_observer;
    pugi::xml_document m_template;
    std::vector<ItemInfo> m_visible;             // top to bottom, from m_iFirstVisible
    std::vector<std::vector<SItemPanel*>> m_bins;  // recycled panels per view type
    int m_iFirstVisible = -1;
    int m_iSelItem = -1;
    SItemPanel* m_pHover = nullptr;
    SItemPanel* m_pCapture = nullptr;
    SLayoutSize m_nDividerSize;
    CAutoRefPtr<ISkinObj> m_pSkinDivider;
    SStringW m_strSkinDivider;
    bool m_bPendingUpdate = false;
};

}  // namespace SOUI
