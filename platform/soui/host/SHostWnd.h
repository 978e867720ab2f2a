#pragma once
// SHostWnd: a native top-level window that hosts a tree of SWindows built from a
// layout resource, paints it with the render target and routes input to it.
//
// The layout's root element ("SOUI") carries the host's attributes: title (text or
// "@string/x"), bigIcon/smallIcon (icon resources), width/height or size ("-1": fit the
// content), minsize, resize, margin (the resize border), translucent, shadowSkin,
// wndType ("appMain": PostQuitMessage when destroyed), appWnd (task-bar entry),
// toolWindow, sendWheel2Hover (the wheel goes to the window under the pointer rather
// than the focused one), name. Its <root> child is the root window's element. Before
// anything is built, InitFromXml receives the root element (the hook for per-window
// style pools); WM_INITDIALOG is sent once the controls exist.
//
// Message map: derived hosts use BEGIN_MSG_MAP_EX and chain SHostWnd; the event map
// (SEventMap.h) receives the controls' events that bubbled up.
#include <map>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "core/SGeometry.h"
#include "host/SEventMap.h"
#include "host/SToolTip.h"
#include "window/SWindow.h"

namespace SOUI {

struct IRenderTarget;

struct SHostWndAttr {
    SStringW title;
    SStringW name;
    SStringW bigIcon, smallIcon;
    SLayoutSize width{-1.f}, height{-1.f};  // -1: fit content
    SLayoutSize minWidth{0.f}, minHeight{0.f};
    SLayoutRect margin;                     // resize border
    bool resizable = false;
    bool translucent = false;
    bool appMain = false;
    bool appWnd = true;
    bool toolWindow = false;
    bool sendWheel2Hover = false;
    SStringW shadowSkin;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value);
};

// The root of a host's tree: it fills the host's client area.
class SRootWindow : public SWindow {
    SOUI_CLASS_NAME(SRootWindow, SWindow, L"root")
};

class SHostWnd : public ISwndContainer, public IAcceleratorMgr {
public:
    explicit SHostWnd(LPCWSTR layoutName = nullptr);
    virtual ~SHostWnd();
    SHostWnd(const SHostWnd&) = delete;
    SHostWnd& operator=(const SHostWnd&) = delete;

    // ---- native window ------------------------------------------------------------------------
    HWND Create(HWND parent, int x = 0, int y = 0, int cx = 0, int cy = 0);
    // dwStyle 0 means WS_POPUP | WS_CLIPCHILDREN; tool windows and top-most no-activate
    // popups pass WS_EX_TOOLWINDOW / WS_EX_TOPMOST | WS_EX_NOACTIVATE.
    HWND CreateEx(HWND parent, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy);
    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL DestroyWindow() { return ::DestroyWindow(m_hWnd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    // Centres over hCenter (the owner when null, else the work area of the monitor).
    BOOL CenterWindow(HWND hCenter = nullptr);
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) { return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags); }
    CRect GetWindowRect() const;
    CRect GetClientRect() const;
    LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return ::SendMessageW(m_hWnd, msg, wp, lp); }
    BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return ::PostMessageW(m_hWnd, msg, wp, lp); }
    UINT_PTR SetTimer(UINT_PTR id, UINT ms) { return ::SetTimer(m_hWnd, id, ms, nullptr); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }
    // Called after WM_NCDESTROY; the object may delete itself here.
    virtual void OnFinalMessage(HWND hWnd) {}

    // ---- tree -------------------------------------------------------------------------------------
    SWindow* GetRoot() { return m_root.get(); }
    SWindow* FindChildByName(LPCWSTR name, int depth = -1) { return m_root->FindChildByName(name, depth); }
    SWindow* FindChildByID(int id, int depth = -1) { return m_root->FindChildByID(id, depth); }
    template <class T>
    T* FindChildByName2(LPCWSTR name, int depth = -1) { return m_root->FindChildByName2<T>(name, depth); }
    template <class T>
    T* FindChildByID2(int id, int depth = -1) { return m_root->FindChildByID2<T>(id, depth); }
    const SHostWndAttr& GetHostAttr() const { return m_hostAttr; }
    // Loads another layout into the created host (the old controls are destroyed).
    BOOL SetLayout(LPCWSTR layoutName);
    // The hook: the layout's root element before anything is built from it. Overrides
    // call the base to build the host.
    virtual BOOL InitFromXml(pugi::xml_node xmlNode);
    // Lays out and paints the whole tree into rt (for tests and the gallery).
    void RenderTo(IRenderTarget* rt, const CRect& rc);
    // Runs the pending layout pass now.
    void UpdateLayout();

    // ---- maps ------------------------------------------------------------------------------------
    BOOL IsMsgHandled() const { return m_bMsgHandled; }
    void SetMsgHandled(BOOL handled) { m_bMsgHandled = handled; }
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID = 0);
    // Sends WM_COMMAND, WM_NOTIFY-style and control-colour messages that name a native
    // child window to that window as OCM_BASE + msg; FALSE leaves them unhandled.
    LRESULT ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual BOOL _HandleEvent(EventArgs* pEvt) { return FALSE; }

    // ---- ISwndContainer -----------------------------------------------------------------------
    HWND GetHostHwnd() override { return m_hWnd; }
    void OnRedraw(const CRect& rc) override;
    void OnRelayoutRequest() override;
    SWND OnSetSwndCapture(SWND swnd) override;
    BOOL OnReleaseSwndCapture() override;
    SWND OnGetSwndCapture() override { return m_capture; }
    SWND GetFocus() override { return m_focus; }
    void OnSetSwndFocus(SWND swnd) override;
    SWND GetHover() override { return m_hover; }
    BOOL OnFireEvent(EventArgs& evt) override;
    void OnUpdateCursor() override;
    int GetScale() const override { return m_root->GetScale(); }
    IAcceleratorMgr* GetAcceleratorMgr() override { return this; }
    BOOL RegisterTimelineHandler(ITimelineHandler* handler) override;
    BOOL UnregisterTimelineHandler(ITimelineHandler* handler) override;
    BOOL RegisterDragDrop(SWND swnd, IDropTarget* target) override;
    BOOL RevokeDragDrop(SWND swnd) override;
    SMessageLoop* GetMsgLoop() override;
    void OnWindowDestroyed(SWND swnd) override;

    // ---- IAcceleratorMgr ----------------------------------------------------------------------
    void RegisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target) override;
    void UnregisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target) override;
    void UnregisterAccelerators(IAcceleratorTarget* target) override;

    // The host's tooltip (replaceable; see SToolTip.h).
    IToolTip* m_pTipCtrl = nullptr;

protected:
    BOOL ProcessWindowMessageImpl_(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                   DWORD dwMsgMapID)
    {
        if (dwMsgMapID != 0) return FALSE;
        MSG_WM_CREATE(OnCreate)
        MSG_WM_DESTROY(OnDestroy)
        MSG_WM_SIZE(OnSize)
        MESSAGE_HANDLER_EX(WM_SHOWWINDOW, OnShowWindowMsg)
        MESSAGE_HANDLER_EX(WM_PAINT, OnPaintMsg)
        MESSAGE_HANDLER_EX(WM_ERASEBKGND, OnEraseBkgndMsg)
        MESSAGE_RANGE_HANDLER_EX(WM_MOUSEFIRST, WM_MOUSELAST, OnMouseEvent)
        MESSAGE_HANDLER_EX(WM_MOUSELEAVE, OnMouseLeaveMsg)
        MESSAGE_HANDLER_EX(WM_KEYDOWN, OnKeyEvent)
        MESSAGE_HANDLER_EX(WM_KEYUP, OnKeyEvent)
        MESSAGE_HANDLER_EX(WM_CHAR, OnKeyEvent)
        MESSAGE_HANDLER_EX(WM_SYSKEYDOWN, OnKeyEvent)
        MESSAGE_HANDLER_EX(WM_SYSKEYUP, OnKeyEvent)
        MESSAGE_HANDLER_EX(WM_SETFOCUS, OnNativeFocus)
        MESSAGE_HANDLER_EX(WM_KILLFOCUS, OnNativeFocus)
        MESSAGE_HANDLER_EX(WM_TIMER, OnTimerMsg)
        MESSAGE_HANDLER_EX(WM_CAPTURECHANGED, OnCaptureChanged)
        MESSAGE_HANDLER_EX(WM_NCHITTEST, OnNcHitTest)
        MESSAGE_HANDLER_EX(WM_SETCURSOR, OnSetCursorMsg)
        MSG_WM_GETMINMAXINFO(OnGetMinMaxInfo)
        MESSAGE_HANDLER_EX(UM_SETSCALE, OnSetScaleMsg)
        MESSAGE_HANDLER_EX(UM_SETLANGUAGE, OnSetLanguageMsg)
        return FALSE;
    }

    int OnCreate(CREATESTRUCTW* cs);
    void OnDestroy();
    void OnSize(UINT type, CSize size);
    LRESULT OnShowWindowMsg(UINT, WPARAM wParam, LPARAM);
    LRESULT OnPaintMsg(UINT, WPARAM, LPARAM);
    LRESULT OnEraseBkgndMsg(UINT, WPARAM, LPARAM) { return 1; }
    LRESULT OnMouseEvent(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeaveMsg(UINT, WPARAM, LPARAM);
    LRESULT OnKeyEvent(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnNativeFocus(UINT uMsg, WPARAM, LPARAM);
    LRESULT OnTimerMsg(UINT, WPARAM wParam, LPARAM);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM lParam);
    LRESULT OnNcHitTest(UINT, WPARAM, LPARAM lParam);
    LRESULT OnSetCursorMsg(UINT, WPARAM, LPARAM);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    LRESULT OnSetScaleMsg(UINT, WPARAM wParam, LPARAM);
    LRESULT OnSetLanguageMsg(UINT, WPARAM, LPARAM);

    // Moves the focus to the next (or previous) focusable window, wrapping around.
    void FocusNext(bool backwards);
    // The window that gets mouse input at a point: the capture, else the one under it.
    SWindow* MouseTarget(CPoint pt);
    void UpdateHover(CPoint pt, WPARAM keys);
    void UpdateToolTip(CPoint pt);
    CSize FitContentSize();
    // Fits a window larger than the work area of the monitor it is on into that area:
    // it shrinks to it and moves inside. A window that fits, or is on no monitor, stays.
    void FitIntoWorkArea();

    static LRESULT HostWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    SStringW m_layoutName;
    pugi::xml_document m_layoutDoc;  // held from CreateEx until WM_CREATE has built the tree
    SHostWndAttr m_hostAttr;
    std::unique_ptr<SRootWindow> m_root;
    BOOL m_bMsgHandled = FALSE;
    SWND m_focus = 0, m_capture = 0, m_hover = 0;
    SWND m_lastFocus = 0;  // restored when the native window gets the focus back
    bool m_trackingLeave = false;
    bool m_relayoutPending = true;
    bool m_placed = false;  // shown once: the first placement is done
    std::map<SAccelerator, std::vector<IAcceleratorTarget*>> m_accels;
    std::vector<ITimelineHandler*> m_timeline;
    struct DropDispatcher;
    std::unique_ptr<DropDispatcher> m_drop;
    class RootEvents;
    friend class RootEvents;
};

}  // namespace SOUI
