#pragma once
// Part windows: regions of a layout whose content comes from a layout resource of their
// own ("part" with src="LAYOUT:part_main_caption") and whose behaviour lives in a
// handler object (ISCtrlPartHandler) that the host creates and binds with
// SCtrlPart::SetHandler. The host forwards WM_COMMAND, WM_COPYDATA, WM_TIMER and
// private messages to the parts it registered as receivers (SDlgBase(Wnd)::
// AddMessageReceiver); the part hands them to its handler.
#include "controls/SButton.h"
#include "window/SWindow.h"

class SDlgBaseWnd;
class SCtrlPart;

// A caption that either drags the host (mode 1, the toolkit caption's behaviour),
// drags itself inside its parent (mode 0), or swallows the left button (other modes).
class SCaptionEx : public SOUI::SCaption {
    SOUI_CLASS_NAME(SCaptionEx, SOUI::SCaption, L"captionex")
public:
    void SetDragMode(int mode) { m_dragMode = mode; }
    int GetDragMode() const { return m_dragMode; }

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_LBUTTONDOWN(OnCapLButtonDown)
        MSG_WM_LBUTTONDBLCLK(OnCapLButtonDblClk)
        MSG_WM_MOUSEMOVE(OnCapMouseMove)
        MSG_WM_LBUTTONUP(OnCapLButtonUp)
    SOUI_MSG_MAP_END()
    void OnCapLButtonDown(UINT flags, SOUI::CPoint pt);
    void OnCapLButtonDblClk(UINT flags, SOUI::CPoint pt);
    void OnCapMouseMove(UINT flags, SOUI::CPoint pt);
    void OnCapLButtonUp(UINT flags, SOUI::CPoint pt);

    int m_dragMode = 1;
    BOOL m_bDragging = FALSE;
    SOUI::CPoint m_ptAnchor;
};

// The behaviour of one part window.
class ISCtrlPartHandler {
public:
    ISCtrlPartHandler(SDlgBaseWnd* hostView, SCtrlPart* partWnd) : m_hostView(hostView), m_partWnd(partWnd) {}
    virtual void OnInit(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnCommand(WORD code, WORD id, LPARAM lParam) = 0;
    virtual LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnCopyData(WPARAM wParam, LPARAM lParam) = 0;
    // Default: the message stays unhandled on the part window.
    virtual void OnTimer(UINT_PTR id);
    virtual ~ISCtrlPartHandler() = default;

    // The first descendant of the part with that name, at any depth, or null.
    SOUI::SWindow* FindChild(LPCWSTR name) const;
    // The same, only when it is of class T (else logged and null).
    template <class T>
    T* FindChild2(LPCWSTR name) const
    {
        return static_cast<T*>(FindChildOfClass(name, T::GetClassName()));
    }
    SOUI::SWindow* FindChildOfClass(LPCWSTR name, LPCWSTR className) const;
    SOUI::SWindow* FindChildById(int id, int depth = -1) const;
    void RepaintPart() const;
    SDlgBaseWnd* HostView() const { return m_hostView; }
    SCtrlPart* PartWindow() const { return m_partWnd; }

protected:
    SDlgBaseWnd* m_hostView;
    SCtrlPart* m_partWnd;
};

class SCtrlPart : public SCaptionEx {
    SOUI_CLASS_NAME(SCtrlPart, SCaptionEx, L"part")
public:
    // Stores the handler (not owned) and sends WM_INITDIALOG to the part, which
    // reaches ISCtrlPartHandler::OnInit.
    void SetHandler(ISCtrlPartHandler* handler);
    ISCtrlPartHandler* GetHandler() const { return m_handler; }
    const SOUI::SStringW& GetSrc() const { return m_src; }
    // Replaces the content with the "include" element of the layout resource named by
    // value ("TYPE:name", or a name of type LAYOUT). Missing resources leave it empty.
    void LoadSrc(const SOUI::SStringW& value);

    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"src", OnAttrSrc)
    SOUI_ATTRS_END()

protected:
    HRESULT OnAttrSrc(const SOUI::SStringW& value, BOOL bLoading);

    SOUI::SStringW m_src;
    ISCtrlPartHandler* m_handler = nullptr;
};
