#pragma once
// Buttons and the caption.
//   button   text over a state skin (or state colours); "accel" gives it a key ("esc",
//            "enter", "ctrl+s"...); checkable="1" toggles its checked state on a click
//   imgbtn   a button drawn by a four-state picture skin
//   caption  drags the host window; a double click maximises or restores it
// A button fires one command per click: only a release that follows its own press,
// over the button, counts.
#include "window/SWindow.h"
#include "win32/Window.h"

namespace SOUI {

class SButton : public SWindow, public IAcceleratorTarget {
    SOUI_CLASS_NAME(SButton, SWindow, L"button")
public:
    SButton();
    bool OnAcceleratorPressed(const SAccelerator& accel) override;
    SAccelerator GetAccel() const { return SAccelerator(m_accel); }
    BOOL IsCheckable() const { return m_bCheckable; }
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"accel", OnAttrAccel)
        ATTR_BOOL(L"checkable", m_bCheckable, FALSE)
    SOUI_ATTRS_END()
    void OnInitFinished(pugi::xml_node node) override;
    UINT OnGetDlgCode() const override { return SC_WANTRETURN; }

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_LBUTTONDOWN(OnLButtonDown)
        MSG_WM_LBUTTONUP(OnLButtonUp)
        MSG_WM_LBUTTONDBLCLK(OnLButtonDown)
        MSG_WM_KEYDOWN(OnKeyDown)
        MSG_WM_KEYUP(OnKeyUp)
        MSG_WM_MOUSELEAVE(OnButtonMouseLeave)
    SOUI_MSG_MAP_END()
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    void OnKeyUp(UINT vk, UINT repeat, UINT flags);
    void OnButtonMouseLeave();
    // The click: toggles a checkable button, then fires the command.
    virtual void OnClick();
    HRESULT OnAttrAccel(const SStringW& v, BOOL bLoading);
    void RegisterAccel();

    DWORD m_accel = 0;
    bool m_accelRegistered = false;
    bool m_bCheckable = false;
    bool m_bPressed = false;   // the left button went down on this button
    bool m_bKeyPressed = false;
};

class SImageButton : public SButton {
    SOUI_CLASS_NAME(SImageButton, SButton, L"imgbtn")
public:
    SImageButton();
};

class SCaption : public SWindow {
    SOUI_CLASS_NAME(SCaption, SWindow, L"caption")
protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_LBUTTONDOWN(OnLButtonDown)
        MSG_WM_LBUTTONDBLCLK(OnLButtonDblClk)
    SOUI_MSG_MAP_END()
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonDblClk(UINT flags, CPoint pt);
};

}  // namespace SOUI
