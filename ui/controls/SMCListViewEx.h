#pragma once
// "mclistviewex": the program's multi-column list view. It shows the rows of an
// IMcAdapterEx as row panels built from the XML "template" child, lays each row's
// column windows out under the columns of its header child, scrolls both ways,
// recycles the panels of rows that scroll out (one bin per view type), and supports a
// selection of several rows kept by the adapter, dragging the selected rows to a new
// place and selecting rows with a frame drawn by the mouse.
//
// The list's own single selected row is announced by EVT_LV_SELCHANGING (15100; a
// handler may cancel) and EVT_LV_SELCHANGED (15101). Row panels fire 10007 on a click.
// SMCListViewEx.cpp holds the data, layout and painting; SMCListViewInput.cpp the
// keyboard, mouse and focus handling.
#include <vector>

#include "controls/SItemPanel.h"
#include "controls/SMcAdapterBaseEx.h"
#include "controls/SPanel.h"

namespace SOUI {

// An integer attribute of the list view (decimal, or hexadecimal after "0x"); a value
// that cannot be read counts as 0, where the toolkit's ATTR_INT keeps the old value.
#define ATTR_INT_OR_ZERO(name, var, repaint)                     \
    else if (strAttribName.CompareNoCase(name) == 0)             \
    {                                                            \
        int v_ = 0;                                              \
        if (!SOUI::AttrParse::Int(strValue, v_)) v_ = 0;         \
        var = v_;                                                \
        SOUI_ATTR_RESULT(true, repaint);                         \
    }

class SMCListViewEx;

// The list's data-set observer; holds a plain pointer to its list, which unregisters
// it before it goes.
class SMCListViewDataSetObserverEx : public TObjRefImpl<ILvDataSetObserver> {
public:
    explicit SMCListViewDataSetObserverEx(SMCListViewEx* owner) : m_owner(owner) {}
    void onChanged() override;
    void onInvalidated() override;
    void OnItemChanged(int iItem) override;

private:
    SMCListViewEx* m_owner;
};

class SMCListViewEx : public SPanel, public IItemContainer {
    SOUI_CLASS_NAME(SMCListViewEx, SPanel, L"mclistviewex")
    friend class SMCListViewDataSetObserverEx;

public:
    enum { SelectionFrameTimer = 110 };

    SMCListViewEx();
    ~SMCListViewEx() override;

    BOOL SetAdapter(IMcAdapterEx* adapter);
    IMcAdapterEx* GetAdapter() const { return m_adapter; }
    void SetItemLocator(IListViewItemLocator* locator);
    IListViewItemLocator* GetItemLocator() const { return m_lvItemLocator; }
    void SetSel(int row);
    int GetSel() const { return m_iSelItem; }
    void EnsureVisible(int row);
    // The visible row holding pt; pt becomes the row's own coordinates. Null for none.
    SItemPanel* HitTest(CPoint& pt);
    SItemPanel* GetItemPanel(int row);
    CRect GetItemRect(int row);
    CRect GetListRect();
    int GetHeaderHeight() const;
    SHeaderCtrl* GetHeaderCtrl() const { return m_pHeader; }
    int GetFirstVisible() const { return m_iFirstVisible; }
    int GetVisibleCount() const { return static_cast<int>(m_lstItems.size()); }
    int GetRecycledCount() const;
    void UpdateScrollBar();
    void UpdateHeaderCtrl();
    void UpdateVisibleItems();
    void OnDataSetChanged();
    // Column management over the header.
    int InsertColumn(int index, LPCWSTR text, int width, LPARAM data);
    BOOL DeleteColumn(int index);
    int GetColumnCount() const;
    BOOL SetColumnVisible(int index, BOOL visible);
    void UpdateVisibleItem(int row);
    void OnItemDataChanged(int row);
    // Brings a row into view along one axis.
    void ScrollToItem(int row, BOOL bVertical);

    // The state of the pointer gestures (for the owner and tests).
    BOOL IsDragging() const { return m_bDragging; }
    BOOL IsFrameSelecting() const { return m_bFrameSelecting; }
    BOOL IsTimerRunning() const { return m_bTimerRunning; }
    SItemPanel* GetHoverItem() const { return m_pHoverItem; }

    // IItemContainer
    void OnItemSetCapture(SItemPanel* item, BOOL bCapture) override;
    BOOL OnItemGetRect(const SItemPanel* item, CRect& rcItem) const override;
    BOOL IsItemRedrawDelay() const override { return TRUE; }
    void OnItemRequestRelayout(SItemPanel* item) override { item->UpdateChildrenPosition(); }

    BOOL CreateChildren(pugi::xml_node node) override;
    void OnCreateChildFromTemplate(pugi::xml_node node) override;
    void OnColorize(COLORREF cr) override;
    BOOL OnSetCursor(const CPoint& pt) override;
    BOOL OnUpdateToolTip(CPoint pt, SwndToolTipInfo& info) override;
    UINT OnGetDlgCode() const override { return m_bWantTab ? SC_WANTALLKEYS : (SC_WANTARROWS | SC_WANTSYSKEY); }
    void OnScaleChanged(int scale) override;
    int GetScrollLineSize(BOOL bVertical) override;
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override;
    void OnRelayout(const CRect& rcWnd) override;

    SOUI_ATTRS_BEGIN()
        ATTR_LAYOUTSIZE(L"headerHeight", m_nHeaderHeight, FALSE)
        ATTR_INT_OR_ZERO(L"hotTrack", m_bHotTrack, FALSE)
        ATTR_CUSTOM(L"dividerSkin", OnAttrDividerSkin)
        ATTR_LAYOUTSIZE(L"dividerSize", m_nDividerSize, FALSE)
        ATTR_INT_OR_ZERO(L"wantTab", m_bWantTab, FALSE)
        ATTR_INT_OR_ZERO(L"canSwapItem", m_bCanSwapItem, FALSE)
        ATTR_CUSTOM(L"colorSwapLine", OnAttrColorSwapLine)
        ATTR_CUSTOM(L"colorDropBk", OnAttrColorDropBk)
        ATTR_INT_OR_ZERO(L"dropBkAlpha", m_nDropBkAlpha, FALSE)
        ATTR_BOOL(L"hscrollshow", m_bHScrollShow, FALSE)
        ATTR_BOOL(L"vscrollshow", m_bVScrollShow, FALSE)
        ATTR_INT_OR_ZERO(L"droplineheight", m_nDropLineHeight, TRUE)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
        MSG_WM_SIZE(OnSize)
        MSG_WM_DESTROY(OnDestroy)
        MSG_WM_MOUSEWHEEL(OnMouseWheel)
        MSG_WM_MOUSELEAVE(OnMouseLeave)
        MSG_WM_KEYDOWN(OnKeyDown)
        MSG_WM_SETFOCUS_EX(OnSetFocus)
        MSG_WM_TIMER_EX(OnTimer)
        MSG_WM_KILLFOCUS_EX(OnKillFocus)
        MESSAGE_RANGE_HANDLER_EX(WM_MOUSEFIRST, WM_MOUSELAST, OnMouseEvent)
        MESSAGE_RANGE_HANDLER_EX(WM_KEYFIRST, WM_KEYLAST, OnKeyEvent)
        MESSAGE_RANGE_HANDLER_EX(WM_IME_STARTCOMPOSITION, WM_IME_KEYLAST, OnKeyEvent)
        MESSAGE_HANDLER_EX(WM_IME_CHAR, OnKeyEvent)
        MESSAGE_HANDLER_EX(WM_IME_REQUEST, OnKeyEvent)
    SOUI_MSG_MAP_END()

    // ---- SMCListViewEx.cpp ----
    void OnPaint(IRenderTarget* rt);
    void OnSize(UINT type, CSize size);
    void OnDestroy();
    bool OnHeaderSizeChanging(EventArgs* e);
    bool OnHeaderClick(EventArgs* e);
    HRESULT OnAttrDividerSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pSkinDivider, m_strSkinDivider); }
    HRESULT OnAttrColorSwapLine(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrColorDropBk(const SStringW& v, BOOL bLoading);
    // Places the row's column windows under the header's columns.
    void PlaceColumns(SItemPanel* panel);
    // Gives a new row panel the template's own attributes (its colours).
    void ApplyTemplateLook(SItemPanel* panel);
    void RecycleAll();
    void DrawFrame(IRenderTarget* rt);
    void DrawDropLine(IRenderTarget* rt);

    // ---- SMCListViewInput.cpp ----
    bool OnItemClick(EventArgs* e);
    void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    LRESULT OnKeyEvent(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseEvent(UINT uMsg, WPARAM wParam, LPARAM lParam);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
    void OnMouseLeave();
    void OnSetFocus(SWND old);
    void OnKillFocus(SWND next);
    void OnTimer(char id);
    // The frame selection's answer to a scroll (see OnScroll).
    void FrameSelectionFollowScroll(BOOL bVertical, BOOL moved, int oldPos, int newPos);
    CRect FrameRect() const;  // spanned by frame start and frame point
    void StopFrameTimer();
    void SetRowCheck(SItemPanel* panel, BOOL check);
    static ULONGLONG NowMs();

    struct ItemInfo {
        SItemPanel* pItem;
        int nType;
    };

    CAutoRefPtr<IMcAdapterEx> m_adapter;
    CAutoRefPtr<SMCListViewDataSetObserverEx> m_observer;
    CAutoRefPtr<IListViewItemLocator> m_lvItemLocator;
    int m_iFirstVisible = -1;
    std::vector<ItemInfo> m_lstItems;
    SItemPanel* m_itemCapture = nullptr;
    CPoint m_ptFrameStart;
    CPoint m_ptFramePoint;
    BOOL m_bFrameSelecting = FALSE;
    BOOL m_bDragging = FALSE;
    BOOL m_bDragMoved = FALSE;
    BOOL m_bDropAbove = FALSE;
    int m_iSelItem = -1;
    SItemPanel* m_pHoverItem = nullptr;
    COLORREF m_crSwapLine = 0xFF000000;
    COLORREF m_crDropBk = 0x00FF0000;
    BOOL m_bScrollLeft = FALSE, m_bScrollRight = FALSE, m_bScrollUp = FALSE, m_bScrollDown = FALSE;
    std::vector<std::vector<SItemPanel*>> m_itemRecycle;
    pugi::xml_document m_xmlTemplate;
    CAutoRefPtr<ISkinObj> m_pSkinDivider;
    SStringW m_strSkinDivider;
    SLayoutSize m_nDividerSize;
    int m_bWantTab = 0;
    int m_bPendingUpdate = 1;
    int m_bCanSwapItem = 1;
    int m_nDropBkAlpha = 88;
    BOOL m_bHScrollShow = TRUE;
    BOOL m_bVScrollShow = TRUE;
    ULONGLONG m_pressTime = 0;
    SHeaderCtrl* m_pHeader = nullptr;
    SLayoutSize m_nHeaderHeight;
    int m_bHotTrack = 0;
    BOOL m_bTimerRunning = FALSE;
    int m_nDropLineHeight = 1;
    ULONGLONG m_lastTrackPaint = 0;
};

}  // namespace SOUI
