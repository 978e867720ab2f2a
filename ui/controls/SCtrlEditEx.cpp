/*
 * Gives a rich edit an explicit editing state that follows the focus. SetEditing is the centre: it
 * switches the check state, the message filter and the accelerator together and raises an event.
 * While editing, a left click outside the edit or the accelerator key drops the focus, which comes
 * back through OnKillFocus to end the state.
 */
#include "controls/SCtrlEditEx.h"

#include "soui/render/RenderApi.h"

namespace SOUI {

SCtrlEditEx::SCtrlEditEx() { m_evtSet.addEvent(EVT_EDIT_STATE_CHANGED); }

SCtrlEditEx::~SCtrlEditEx() { RemoveFilter(); }

void SCtrlEditEx::RemoveFilter()
{
    // The flag makes repeated calls harmless, as losing the focus, OnDestroy and the destructor
    // can each get here.
    if (!m_filterAdded) return;
    m_filterAdded = false;
    if (SMessageLoop* loop = GetContainer() ? GetContainer()->GetMsgLoop() : nullptr) loop->RemoveMessageFilter(this);
}

void SCtrlEditEx::SetEditing(bool editing)
{
    m_bEditing = editing;
    ModifyState(editing ? WndState_Check : 0, editing ? 0 : WndState_Check, TRUE);
    SMessageLoop* loop = GetContainer() ? GetContainer()->GetMsgLoop() : nullptr;
    // The flag takes the loop's answer, so a refused filter is tried again at the next focus.
    if (editing && loop && !m_filterAdded) m_filterAdded = loop->AddMessageFilter(this) != FALSE;
    else if (!editing) RemoveFilter();
    SEvtEditStateChanged evt(this, editing);
    FireEvent(evt);
    if (m_dwAccel != 0) {
        if (IAcceleratorMgr* mgr = GetContainer() ? GetContainer()->GetAcceleratorMgr() : nullptr) {
            if (editing) mgr->RegisterAccelerator(SAccelerator(m_dwAccel), this);
            else mgr->UnregisterAccelerator(SAccelerator(m_dwAccel), this);
        }
    }
}

void SCtrlEditEx::OnSetFocus(SWND old)
{
    SRichEdit::OnSetFocus(old);
    SetEditing(true);
}

void SCtrlEditEx::OnKillFocus(SWND next)
{
    SRichEdit::OnKillFocus(next);
    SetEditing(false);
}

void SCtrlEditEx::OnDestroy()
{
    RemoveFilter();
    // An edit destroyed while editing still has its accelerator registered, and the manager would
    // keep a pointer to it.
    if (m_dwAccel != 0 && m_bEditing)
        if (IAcceleratorMgr* mgr = GetContainer() ? GetContainer()->GetAcceleratorMgr() : nullptr)
            mgr->UnregisterAccelerator(SAccelerator(m_dwAccel), this);
    SetMsgHandled(FALSE);
}

BOOL SCtrlEditEx::PreTranslateMessage(MSG* pMsg)
{
    if (!m_bEditing || pMsg->message != WM_LBUTTONDOWN) return FALSE;
    // A point means something only in the window the message is addressed to: a click in
    // another window (a popup, a dialog) is outside the edit whatever its coordinates.
    const bool ownWindow = pMsg->hwnd == GetHostHwnd();
    const CPoint pt(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam));
    if (!ownWindow || !GetWindowRect().PtInRect(pt)) KillFocus();
    // The click is not consumed, so it ends the editing and still reaches its target.
    return FALSE;
}

bool SCtrlEditEx::OnAcceleratorPressed(const SAccelerator&)
{
    if (m_bEditing) KillFocus();
    return true;
}

HRESULT SCtrlEditEx::OnAttrAccel(const SStringW& v, BOOL)
{
    IAcceleratorMgr* mgr = GetContainer() ? GetContainer()->GetAcceleratorMgr() : nullptr;
    // The old key must be unregistered before m_dwAccel is overwritten, since that value
    // identifies the registration. The new key is registered at once only during editing;
    // otherwise SetEditing does it on focus.
    if (m_dwAccel != 0 && mgr) mgr->UnregisterAccelerator(SAccelerator(m_dwAccel), this);
    m_dwAccel = SAccelerator::TranslateAccelKey(v.c_str());
    if (m_dwAccel != 0 && m_bEditing && mgr) mgr->RegisterAccelerator(SAccelerator(m_dwAccel), this);
    return S_FALSE;
}

HRESULT SCtrlEditEx::OnAttrColorTextDisable(const SStringW& v, BOOL)
{
    COLORREF cr = 0;
    if (!AttrParse::Color(v, cr)) return E_INVALIDARG;
    m_style.crText[3] = cr;
    // An edit that is already disabled takes the colour now; for others OnEnable applies entry 3
    // when they are disabled.
    if (IsDisabled(TRUE)) SetDefaultTextColor(cr);
    return S_OK;
}

void SCtrlEditEx::OnEnable(BOOL enable)
{
    SetDefaultTextColor(m_style.GetTextColor(enable ? 0 : 3));
    SetMsgHandled(FALSE);
}

void SCtrlEditEx::OnPaint(IRenderTarget* rt)
{
    const COLORREF cue = m_crCue;
    if (IsDisabled(TRUE)) {
        // Fades the cue text to 70 percent opacity: alpha 255 becomes 178. The original colour is
        // restored after painting, or the next paint would start from 178 and fade to 124.
        const BYTE alpha = static_cast<BYTE>(ColorA(cue) * 0.7);
        m_crCue = (cue & 0x00FFFFFF) | (static_cast<COLORREF>(alpha) << 24);
    }
    SEdit::OnPaint(rt);
    m_crCue = cue;
}

}  // namespace SOUI
