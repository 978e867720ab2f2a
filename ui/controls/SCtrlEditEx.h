#pragma once
// "edit2": the program's single-line edit with an editing phase. Editing starts when
// the edit takes the focus and ends when it loses it; both ends are announced by
// SEvtEditStateChanged (10000011). While editing the edit carries the check state (so
// its style can differ), watches the loop for a left click outside itself (in its own
// window outside its rectangle, or in any other window: a popup, a dialog), which
// ends editing, and listens for its accelerator ("accel"), which ends it too.
// Disabled, its text takes colorTextDisable and its cue text 70 % of the cue alpha.
#include "controls/SEdit.h"
#include "core/SMsgLoop.h"
#include "window/SAccelerator.h"

namespace SOUI {

enum { EVT_EDIT_STATE_CHANGED = 10000011 };

class SEvtEditStateChanged : public TplEventArgs<EVT_EDIT_STATE_CHANGED> {
public:
    explicit SEvtEditStateChanged(SWindow* s, bool editing) : TplEventArgs(s), bEditing(editing) {}
    static LPCWSTR GetClassName() { return L"on_richedit_edit_end"; }
    bool bEditing;
};

class SCtrlEditEx : public SEdit, public IAcceleratorTarget, public IMessageFilter {
    SOUI_CLASS_NAME(SCtrlEditEx, SEdit, L"edit2")
public:
    SCtrlEditEx();
    ~SCtrlEditEx() override;

    bool IsEditing() const { return m_bEditing; }
    DWORD GetAccel() const { return m_dwAccel; }
    bool OnAcceleratorPressed(const SAccelerator& accel) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"accel", OnAttrAccel)
        ATTR_CUSTOM(L"colorTextDisable", OnAttrColorTextDisable)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_SETFOCUS_EX(OnSetFocus)
        MSG_WM_KILLFOCUS_EX(OnKillFocus)
        MSG_WM_DESTROY(OnDestroy)
        MSG_WM_ENABLE(OnEnable)
        MSG_WM_PAINT_EX(OnPaint)
    SOUI_MSG_MAP_END()
    void OnSetFocus(SWND old);
    void OnKillFocus(SWND next);
    void OnDestroy();
    void OnEnable(BOOL enable);
    void OnPaint(IRenderTarget* rt);
    HRESULT OnAttrAccel(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrColorTextDisable(const SStringW& v, BOOL bLoading);
    // The common steps of both ends of editing.
    void SetEditing(bool editing);
    void RemoveFilter();

    bool m_bEditing = false;
    DWORD m_dwAccel = 0;
    bool m_filterAdded = false;
};

}  // namespace SOUI
