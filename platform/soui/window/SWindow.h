#pragma once
// SWindow: the toolkit's window, drawn inside a host. Windows form a tree; rectangles
// are in the host's client coordinates. Sections: tree; attributes and style; state,
// visibility and focus; geometry and layout; text and painting; messages and events;
// timers; extension points.
//
// Ownership: a parent owns its children. DestroyWindow takes a window out of the tree
// and calls OnFinalMessage, which deletes it (override to keep it alive). A window
// destroyed while it is still handling a message of its own (a click whose handler closes
// the host) gets OnFinalMessage once that message returns.
#include <memory>
#include <set>

#include <pugixml.hpp>

#include "core/SGeometry.h"
#include "core/SObject.h"
#include "core/SSkin.h"
#include "window/ILayout.h"
#include "window/SEventSet.h"
#include "window/SMsgMap.h"
#include "window/SwndContainer.h"

namespace SOUI {

struct IRenderTarget;
struct IFont;

// Toolkit messages.
enum : UINT {
    UM_SETSCALE = 2024,      // wParam: the new scale (percent)
    UM_SETLANGUAGE = 2025,   // the translator's language changed
    UM_SETCOLORIZE = 2026,   // wParam: the tint colour
    UM_UPDATEFONT = 2027,
};

// OnGetDlgCode answers: which keys the window wants for itself.
enum : UINT {
    SC_WANTARROWS = 0x0001,
    SC_WANTTAB = 0x0002,
    SC_WANTRETURN = 0x0004,
    SC_WANTCHARS = 0x0008,
    SC_WANTALLKEYS = 0xFFFF,
    SC_WANTSYSKEY = 0x80000000,
};

// What a window answers to a tooltip query.
struct SwndToolTipInfo {
    SWND swnd = 0;
    DWORD dwCookie = 0;
    CRect rcTarget;
    SStringW strTip;
};

// Colours, font and text format of a window.
struct SwndStyle {
    COLORREF crBg = CR_INVALID;
    COLORREF crBgStates[3] = {CR_INVALID, CR_INVALID, CR_INVALID};  // hover, pushed, disabled
    COLORREF crBorder = CR_INVALID;
    COLORREF crText[4] = {RGBA(0xE6, 0xE7, 0xEE, 255), CR_INVALID, CR_INVALID, RGBA(0x70, 0x72, 0x80, 255)};
    SStringW strFont;                 // a font description (see SFontPool)
    UINT textAlign = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    bool dotted = false;              // end ellipsis
    bool multiLines = false;
    SLayoutRect margin;               // the border (non-client) width
    SLayoutRect padding;              // between the client edge and children/text
    SStringW cursor;                  // "arrow", "hand", "ibeam", "sizewe"...
    SLayoutSize round[2];             // corner radii (x, y) of the background colour; 0: square
    POINT GetRoundPixels(int scale) const { return POINT{round[0].toPixelSize(scale), round[1].toPixelSize(scale)}; }
    BYTE alpha = 255;
    COLORREF GetTextColor(int stateIndex) const;
};

class SWindow : public SObject, public ITimelineHandler {
    SOUI_CLASS_NAME_EX(SWindow, SObject, L"window", Window)
public:
    SWindow();
    ~SWindow() override;
    SWindow(const SWindow&) = delete;
    SWindow& operator=(const SWindow&) = delete;

    SWND GetSwnd() const { return m_swnd; }
    static SWindow* GetWindowFromSwnd(SWND swnd);  // null for a destroyed window

    // ---- tree ----------------------------------------------------------------------------
    SWindow* GetParent() const { return m_pParent; }
    SWindow* GetTopLevelParent() const;
    enum { GSW_FIRSTCHILD = 0, GSW_LASTCHILD, GSW_PREVSIBLING, GSW_NEXTSIBLING, GSW_PARENT, GSW_OWNER };
    SWindow* GetWindow(int code) const;
    int GetChildrenCount() const { return m_nChildrenCount; }
    SWindow* GetChild(int id, int depth = 1) const;                          // by ID
    SWindow* FindChildByID(int id, int depth = -1) const { return GetChild(id, depth); }
    SWindow* FindChildByName(LPCWSTR name, int depth = -1) const;           // -1: any depth
    // By name and class; logs and answers null when the window found is of another class.
    SWindow* FindChildByName2(LPCWSTR name, LPCWSTR className, int depth = -1) const;
    template <class T>
    T* FindChildByName2(LPCWSTR name, int depth = -1) const
    {
        return static_cast<T*>(FindChildByName2(name, T::GetClassName(), depth));
    }
    template <class T>
    T* FindChildByID2(int id, int depth = -1) const
    {
        SWindow* w = FindChildByID(id, depth);
        return (w && w->IsClass(T::GetClassName())) ? static_cast<T*>(w) : nullptr;
    }
    // Inserts a child after `after` (null: last; ICWND_FIRST: first). Takes ownership.
    static SWindow* const ICWND_FIRST;
    void InsertChild(SWindow* child, SWindow* after = nullptr);
    // Takes a child out of the tree without destroying it (the caller owns it then).
    BOOL RemoveChild(SWindow* child);
    BOOL DestroyChild(SWindow* child);
    void DestroyAllChildren();
    // Takes the window out of its parent and destroys it and its children.
    BOOL DestroyWindow();
    BOOL IsDescendant(const SWindow* ancestor) const;

    // Children from XML: each element is created through the factories (its tag), its
    // default attributes, style class and own attributes set, then its own children.
    // "include" elements bring in another layout's children (src="LAYOUT:name");
    // "template" elements are left to the window (see OnCreateChildFromTemplate).
    virtual BOOL CreateChildren(pugi::xml_node node);
    // The same from markup text (a fragment of elements). The last one created, or null.
    SWindow* CreateChildrenFromXml(LPCWSTR markup);
    // Creates one child from a node (null when the tag is unknown).
    SWindow* CreateChildFromNode(pugi::xml_node node);

    void SetContainer(ISwndContainer* container);
    ISwndContainer* GetContainer() const { return m_pContainer; }
    SWindow* GetOwner() const { return m_pOwner ? m_pOwner : m_pParent; }
    void SetOwner(SWindow* owner) { m_pOwner = owner; }
    HWND GetHostHwnd() const { return m_pContainer ? m_pContainer->GetHostHwnd() : nullptr; }

    // ---- attributes and style --------------------------------------------------------------
    BOOL InitFromXml(pugi::xml_node node) override;
    HRESULT AfterAttribute(const SStringW& name, const SStringW& value, BOOL bLoading, HRESULT hr) override;
    SwndStyle& GetStyle() { return m_style; }
    ULONG_PTR GetUserData() const { return m_uData; }
    ULONG_PTR SetUserData(ULONG_PTR data) { ULONG_PTR old = m_uData; m_uData = data; return old; }
    ISkinObj* GetBkgndSkin() const { return m_pBgSkin; }
    void SetBkgndSkin(ISkinObj* skin) { m_pBgSkin = skin; Invalidate(); }
    COLORREF GetColorize() const { return m_crColorize; }
    void SetColorize(COLORREF cr);

    // ---- state, visibility and focus --------------------------------------------------------
    DWORD GetState() const { return m_dwState; }
    // Changes state bits; fires EVT_STATECHANGED (unless the events are muted) and
    // repaints when bUpdate and the state matters to the window's look. Answers the old.
    DWORD ModifyState(DWORD add, DWORD remove, BOOL bUpdate = FALSE);
    BOOL IsChecked() const { return (m_dwState & WndState_Check) != 0; }
    void SetCheck(BOOL check);
    BOOL IsDisabled(BOOL bCheckParent = FALSE) const;
    void EnableWindow(BOOL enable, BOOL bUpdate = TRUE);
    BOOL IsVisible(BOOL bCheckParent = FALSE) const;
    void SetVisible(BOOL visible, BOOL bUpdate = TRUE);
    BOOL IsDisplay() const { return m_bDisplay; }
    BOOL IsFocusable() const;
    BOOL IsFocused() const;
    void SetFocus();
    void KillFocus();
    BOOL IsMsgTransparent() const { return m_bMsgTransparent; }
    SWND SetCapture();
    BOOL ReleaseCapture();

    // ---- geometry and layout -----------------------------------------------------------------
    CRect GetWindowRect() const { return m_rcWindow; }
    void GetWindowRect(LPRECT rc) const { *rc = m_rcWindow; }
    virtual CRect GetClientRect() const;
    void GetClientRect(LPRECT rc) const { *rc = GetClientRect(); }
    // The area children are laid out in (client less padding).
    virtual CRect GetChildrenLayoutRect() const;
    virtual void GetTextRect(LPRECT rc);
    int GetScale() const { return m_nScale; }
    ILayout* GetLayout() { return m_pLayout.get(); }
    SLayoutParam* GetLayoutParam() { return &m_layoutParam; }
    // Places the window: sets it floating (its parent's layout leaves it alone), sends
    // WM_SIZE at once when the size changed and lays its children out.
    void Move(LPCRECT rc);
    void Move(int x, int y, int cx = -1, int cy = -1);
    // Called by the parent's layout with the window's new rectangle.
    virtual void OnRelayout(const CRect& rcWnd);
    // The layout pass is due; the host runs it before the next paint.
    void RequestRelayout();
    // Runs pending layout passes in this subtree.
    void UpdateLayout();
    void UpdateChildrenPosition();
    // The size the window wants (wrap content) given the room the parent offers (-1 unknown).
    virtual CSize GetDesiredSize(int nParentWid, int nParentHei);
    // The size its content needs with its padding and margin, whatever size the layout
    // parameters give it (-1: unknown room).
    CSize GetContentSize(int nParentWid, int nParentHei);
    // The window under a point (host client coordinates), this or a descendant, or null.
    virtual SWindow* SwndFromPoint(CPoint pt, BOOL bIncludeMsgTransparent = FALSE);
    BOOL IsFloat() const { return m_bFloat; }
    BOOL IsClipClient() const { return m_bClipClient; }

    // ---- text and painting --------------------------------------------------------------------
    SStringW GetWindowText(BOOL bRawText = FALSE) const { return bRawText ? m_strTextRaw : m_strText; }
    virtual void SetWindowText(LPCWSTR text);
    SStringW GetToolTipText() const { return m_strToolTip; }
    void SetToolTipText(LPCWSTR text) { m_strToolTip = text ? text : L""; }
    void Invalidate();
    void InvalidateRect(const CRect& rc);
    void LockUpdate() { ++m_nUpdateLock; }
    void UnlockUpdate() { if (m_nUpdateLock > 0) --m_nUpdateLock; }
    BOOL IsUpdateLocked() const;
    IFont* GetFont() const;  // the style's font at the window's scale
    // Paints this window and its descendants that meet rcPaint (host coordinates).
    void PaintTree(IRenderTarget* rt, const CRect& rcPaint);
    virtual void DrawText(IRenderTarget* rt, LPCWSTR text, int len, LPRECT rc, UINT format);
    virtual void DrawFocus(IRenderTarget* rt);
    // The index of the current state for skins and text colours.
    int GetStateIndex() const { return StateToIndex(m_dwState, 4); }

    // ---- messages and events ------------------------------------------------------------------
    BOOL IsMsgHandled() const { return m_bMsgHandled; }
    void SetMsgHandled(BOOL handled) { m_bMsgHandled = handled; }
    // The window's message map (SOUI_MSG_MAP_BEGIN in derived classes overrides it).
    virtual BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    // Runs the message through the window's map now. pbHandled (may be null) tells
    // whether an entry handled it.
    LRESULT SendSwndMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0, BOOL* pbHandled = nullptr);
    SEventSet* GetEventSet() { return &m_evtSet; }
    bool SubscribeEvent(int id, const Subscriber& sub) { return m_evtSet.subscribeEvent(id, sub); }
    template <class T>
    bool SubscribeEvent(int id, bool (T::*fn)(EventArgs*), T* obj) { return m_evtSet.subscribeEvent(id, fn, obj); }
    bool UnsubscribeEvent(int id, const Subscriber& sub) { return m_evtSet.unsubscribeEvent(id, sub); }
    // Fires to the window's subscribers; an event nobody handled bubbles to the owner
    // and at last to the host's event handler. Nothing while the events are muted.
    virtual BOOL FireEvent(EventArgs& evt);
    BOOL FireCommand();  // EVT_CMD from this window
    BOOL FireCtxMenu(CPoint pt);  // EVT_CTXMENU; TRUE when a handler cancelled the menu

    // ---- timers -----------------------------------------------------------------------------
    // Per-window timers (id 0..127) on the host's native timer; WM_TIMER reaches the
    // window with the id in wParam.
    BOOL SetTimer(char id, UINT elapse);
    void KillTimer(char id);
    static UINT_PTR MakeTimerId(SWND swnd, char id) { return 0x80000000u | (static_cast<UINT_PTR>(id & 0x7F) << 24) | (swnd & 0xFFFFFF); }
    void OnNextFrame() override {}

    // ---- extension points -------------------------------------------------------------------
    virtual UINT OnGetDlgCode() const { return 0; }
    virtual BOOL OnUpdateToolTip(CPoint pt, SwndToolTipInfo& info);
    virtual void OnScaleChanged(int scale);
    virtual void OnLanguageChanged();
    virtual void OnColorize(COLORREF cr);
    virtual void OnStateChanged(DWORD oldState, DWORD newState);
    virtual BOOL NeedRedrawWhenStateChange();
    virtual BOOL OnSetCursor(const CPoint& pt);
    // A "template" child element; the default ignores it (list views keep theirs).
    virtual void OnCreateChildFromTemplate(pugi::xml_node node) {}
    // The last call a window gets once it is out of the tree and destroyed; deletes it.
    virtual void OnFinalMessage();
    // Accepts a layout attribute for the window's own layout parameters.
    HRESULT OnAttrLayoutParam(const SStringW& name, const SStringW& value);

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"name", OnAttrName)
        ATTR_CUSTOM(L"id", OnAttrID)
        ATTR_CUSTOM(L"text", OnAttrText)
        ATTR_STRING(L"tip", m_strToolTip, FALSE)
        ATTR_CUSTOM(L"skin", OnAttrSkin)
        ATTR_CUSTOM(L"ncskin", OnAttrNcSkin)
        ATTR_CUSTOM(L"class", OnAttrClass)
        ATTR_CUSTOM(L"layout", OnAttrLayout)
        ATTR_CUSTOM(L"visible", OnAttrVisible)
        ATTR_CUSTOM(L"show", OnAttrVisible)
        ATTR_CUSTOM(L"display", OnAttrDisplay)
        ATTR_CUSTOM(L"enable", OnAttrEnable)
        ATTR_CUSTOM(L"checked", OnAttrChecked)
        ATTR_BOOL(L"focusable", m_bFocusable, FALSE)
        ATTR_BOOL(L"clipClient", m_bClipClient, TRUE)
        ATTR_BOOL(L"msgTransparent", m_bMsgTransparent, FALSE)
        ATTR_BOOL(L"float", m_bFloat, FALSE)
        ATTR_CUSTOM(L"data", OnAttrData)
        ATTR_COLOR(L"colorBkgnd", m_style.crBg, TRUE)
        ATTR_COLOR(L"colorBkgndHover", m_style.crBgStates[0], TRUE)
        ATTR_COLOR(L"colorBkgndPush", m_style.crBgStates[1], TRUE)
        ATTR_COLOR(L"colorBkgndDisable", m_style.crBgStates[2], TRUE)
        ATTR_COLOR(L"colorBorder", m_style.crBorder, TRUE)
        ATTR_COLOR(L"colorText", m_style.crText[0], TRUE)
        ATTR_COLOR(L"colorTextHover", m_style.crText[1], TRUE)
        ATTR_COLOR(L"colorTextPush", m_style.crText[2], TRUE)
        ATTR_COLOR(L"colorTextDisable", m_style.crText[3], TRUE)
        ATTR_CUSTOM(L"colorize", OnAttrColorize)
        ATTR_CUSTOM(L"font", OnAttrFont)
        ATTR_CUSTOM(L"align", OnAttrAlign)
        ATTR_CUSTOM(L"valign", OnAttrVAlign)
        ATTR_CUSTOM(L"dotted", OnAttrDotted)
        ATTR_CUSTOM(L"multiLines", OnAttrMultiLines)
        ATTR_CUSTOM(L"margin", OnAttrMargin)
        ATTR_CUSTOM(L"padding", OnAttrPadding)
        ATTR_CUSTOM(L"round", OnAttrRound)
        ATTR_STRING(L"cursor", m_style.cursor, FALSE)
        ATTR_INT(L"alpha", m_nAlpha, TRUE)
        else if ((hRet = OnAttrLayoutParam(strAttribName, strValue)) != E_FAIL) {}
    SOUI_ATTRS_END()

protected:
    BOOL ProcessSwndMessageImpl_(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
    {
        MSG_WM_PAINT_EX(OnPaint)
        MSG_WM_ERASEBKGND_EX(OnEraseBkgnd)
        MSG_WM_NCPAINT_EX(OnNcPaint)
        MSG_WM_SIZE(OnSize)
        MSG_WM_SHOWWINDOW(OnShowWindow)
        MSG_WM_MOUSEHOVER(OnMouseHover)
        MSG_WM_MOUSELEAVE(OnMouseLeave)
        MSG_WM_LBUTTONDOWN(OnLButtonDown)
        MSG_WM_LBUTTONUP(OnLButtonUp)
        MSG_WM_RBUTTONDOWN(OnRButtonDown)
        MSG_WM_SETFOCUS_EX(OnSetFocus)
        MSG_WM_KILLFOCUS_EX(OnKillFocus)
        MSG_WM_SETCURSOR_EX(OnSetCursor)
        MESSAGE_HANDLER_EX(UM_SETSCALE, OnSetScaleMsg)
        MESSAGE_HANDLER_EX(UM_SETLANGUAGE, OnSetLanguageMsg)
        MESSAGE_HANDLER_EX(UM_SETCOLORIZE, OnSetColorizeMsg)
        return FALSE;
    }

    // Default handlers.
    void OnPaint(IRenderTarget* rt);
    BOOL OnEraseBkgnd(IRenderTarget* rt);
    void OnNcPaint(IRenderTarget* rt);
    void OnSize(UINT type, CSize size) {}
    void OnShowWindow(BOOL bShow, UINT status);
    void OnMouseHover(UINT flags, CPoint pt);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt) {}
    void OnRButtonDown(UINT flags, CPoint pt);
    void OnSetFocus(SWND old);
    void OnKillFocus(SWND newFocus);
    LRESULT OnSetScaleMsg(UINT, WPARAM wParam, LPARAM);
    LRESULT OnSetLanguageMsg(UINT, WPARAM, LPARAM);
    LRESULT OnSetColorizeMsg(UINT, WPARAM wParam, LPARAM);

    // The content size for wrap content: children, else text (override for pictures...).
    virtual CSize MeasureContent(int nWidth, int nHeight);
    // The text format flags of the style.
    UINT GetTextFormat() const;
    // A skin by name at the window's scale (null when unknown).
    ISkinObj* SkinByName(const SStringW& name) const;
    // Loads a skin attribute: records the name so that scale changes can reload it.
    HRESULT LoadSkinAttr(const SStringW& value, CAutoRefPtr<ISkinObj>& skin, SStringW& name);
    void ApplyScaleToSkin(CAutoRefPtr<ISkinObj>& skin, const SStringW& name);

    // Attribute handlers.
    HRESULT OnAttrName(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrID(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrText(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrSkin(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrNcSkin(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrClass(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrLayout(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrVisible(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrDisplay(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrEnable(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrChecked(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrColorize(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrFont(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrAlign(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrVAlign(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrDotted(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrMultiLines(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrMargin(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrPadding(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrRound(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrData(const SStringW& v, BOOL bLoading);

    SWND m_swnd;
    ISwndContainer* m_pContainer = nullptr;
    SWindow* m_pParent = nullptr;
    SWindow* m_pOwner = nullptr;
    SWindow* m_pFirstChild = nullptr;
    SWindow* m_pLastChild = nullptr;
    SWindow* m_pNextSibling = nullptr;
    SWindow* m_pPrevSibling = nullptr;
    int m_nChildrenCount = 0;

    CRect m_rcWindow;
    SStringW m_strText, m_strTextRaw;
    SStringW m_strToolTip;
    DWORD m_dwState = WndState_Normal;
    BOOL m_bVisible = TRUE;
    BOOL m_bDisplay = TRUE;
    BOOL m_bFocusable = FALSE;
    BOOL m_bClipClient = FALSE;
    BOOL m_bMsgTransparent = FALSE;
    BOOL m_bFloat = FALSE;
    BOOL m_bMsgHandled = FALSE;
    BOOL m_bLoading = FALSE;
    BOOL m_bDestroying = FALSE;
    BOOL m_bFinalPending = FALSE;  // destroyed inside its own message: final once it returns
    int m_nDispatching = 0;        // messages of this window being handled, nested
    int m_nScale = 100;
    int m_nUpdateLock = 0;
    int m_nAlpha = 255;
    ULONG_PTR m_uData = 0;
    COLORREF m_crColorize = 0;
    SwndStyle m_style;
    CAutoRefPtr<ISkinObj> m_pBgSkin, m_pNcSkin;
    SStringW m_strBgSkin, m_strNcSkin;
    std::unique_ptr<ILayout> m_pLayout;
    SLayoutParam m_layoutParam;
    bool m_layoutDirty = true;
    std::set<int> m_timers;
    SEventSet m_evtSet;
};

}  // namespace SOUI
