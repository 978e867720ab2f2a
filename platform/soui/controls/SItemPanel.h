#pragma once
// Row panels of list views. A panel is a window outside the host's tree: its list
// (the IItemContainer) places it, paints it at the row's place and hands it mouse and
// key messages at the panel's own coordinates (DoFrameEvent). The panel is the
// container of its children: their hover, capture and focus stay inside it, their
// repaints go to the row's place in the host, and their events go on to the list.
// A click on the row (a left press and its release on the same spot of the panel: the
// panel itself or a child that leaves presses to it, as a plain window, a text or a
// disabled control does) fires EVT_ITEMPANEL_CLICK (10007).
#include "window/SWindow.h"

namespace SOUI {

class SItemPanel;

struct IItemContainer {
    virtual void OnItemSetCapture(SItemPanel* item, BOOL bCapture) = 0;
    // The row's rectangle in host coordinates; FALSE when it is not shown.
    virtual BOOL OnItemGetRect(const SItemPanel* item, CRect& rcItem) const = 0;
    virtual BOOL IsItemRedrawDelay() const = 0;
    virtual void OnItemRequestRelayout(SItemPanel* item) = 0;
protected:
    ~IItemContainer() = default;
};

class SItemPanel : public SWindow, public ISwndContainer {
    SOUI_CLASS_NAME(SItemPanel, SWindow, L"itempanel")
public:
    // A panel for frameHost (the list) built from a template element (may be empty).
    static SItemPanel* Create(SWindow* frameHost, pugi::xml_node xmlNode, IItemContainer* itemContainer);
    void Destroy() { DestroyWindow(); }

    // Mouse messages (lParam at the panel's coordinates), keys and WM_MOUSELEAVE.
    LRESULT DoFrameEvent(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // Paints the panel at rcItem (host coordinates).
    void Draw(IRenderTarget* rt, const CRect& rcItem);
    void SetItemIndex(LPARAM index) { m_lpItemIndex = index; }
    LPARAM GetItemIndex() const { return m_lpItemIndex; }
    SWindow* GetFrameHost() const { return m_pFrmHost; }
    // The panel's rectangle in host coordinates (empty when its row is not shown).
    CRect GetItemRect() const;
    // Keeps the focused child while the list loses the focus, and gives it back.
    void SaveFocus() { m_swndFocusSaved = m_focus; }
    void SaveFocus(SWND swnd) { m_swndFocusSaved = swnd; }
    void RestoreFocus();
    SWindow* FindChildByPoint(CPoint pt) { return SwndFromPoint(pt); }
    // A panel is outside the host's tree, so it passes a new scale on to its children.
    void OnScaleChanged(int scale) override;

    SOUI_ATTRS_BEGIN()
        ATTR_COLOR(L"colorNormal", m_crBk, TRUE)
        ATTR_COLOR(L"colorHover", m_crHover, TRUE)
        ATTR_COLOR(L"colorSelected", m_crSelBk, TRUE)
    SOUI_ATTRS_END()

    // ISwndContainer: the panel hosts its children.
    HWND GetHostHwnd() override { return m_pFrmHost->GetHostHwnd(); }
    void OnRedraw(const CRect& rc) override;
    void OnRelayoutRequest() override;
    SWND OnSetSwndCapture(SWND swnd) override;
    BOOL OnReleaseSwndCapture() override;
    SWND OnGetSwndCapture() override { return m_capture; }
    SWND GetFocus() override { return m_focus; }
    void OnSetSwndFocus(SWND swnd) override;
    SWND GetHover() override { return m_hover; }
    BOOL OnFireEvent(EventArgs& evt) override;
    void OnUpdateCursor() override {}
    int GetScale() const override { return m_pFrmHost->GetScale(); }
    IAcceleratorMgr* GetAcceleratorMgr() override;
    BOOL RegisterTimelineHandler(ITimelineHandler* handler) override;
    BOOL UnregisterTimelineHandler(ITimelineHandler* handler) override;
    BOOL RegisterDragDrop(SWND swnd, IDropTarget* target) override;
    BOOL RevokeDragDrop(SWND swnd) override;
    SMessageLoop* GetMsgLoop() override;
    void OnWindowDestroyed(SWND swnd) override;

protected:
    SItemPanel(SWindow* frameHost, IItemContainer* itemContainer);
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_ERASEBKGND_EX(OnEraseBkgnd)
    SOUI_MSG_MAP_END()
    BOOL OnEraseBkgnd(IRenderTarget* rt);

    SWindow* m_pFrmHost;
    IItemContainer* m_pItemContainer;
    LPARAM m_lpItemIndex = -1;
    COLORREF m_crBk = CR_INVALID, m_crHover = CR_INVALID, m_crSelBk = CR_INVALID;
    SWND m_focus = 0, m_capture = 0, m_hover = 0, m_swndFocusSaved = 0;
    bool m_pressed = false;  // a left press on the row waits for its release
    SWND m_pressSpot = 0;    // the child that the press fell on (0: the panel itself)
};

}  // namespace SOUI
