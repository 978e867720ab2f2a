#include "controls/SButton.h"

#include "win32/Input.h"

namespace SOUI {

SButton::SButton()
{
    m_bFocusable = TRUE;
    m_style.textAlign = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    m_style.cursor = L"hand";
    // Without a skin a button shows the palette's plain panel colours.
    m_style.crBg = RGBA(0x2A, 0x2C, 0x3C, 255);
    m_style.crBgStates[0] = RGBA(0x34, 0x36, 0x4A, 255);
    m_style.crBgStates[1] = RGBA(0x7C, 0x5C, 0xFF, 255);
    m_style.crBgStates[2] = RGBA(0x24, 0x25, 0x2F, 255);
}

HRESULT SButton::OnAttrAccel(const SStringW& v, BOOL bLoading)
{
    const DWORD accel = SAccelerator::TranslateAccelKey(v.c_str());
    if (!accel) return E_INVALIDARG;
    if (m_accelRegistered && m_pContainer) m_pContainer->GetAcceleratorMgr()->UnregisterAccelerator(SAccelerator(m_accel), this);
    m_accelRegistered = false;
    m_accel = accel;
    if (!bLoading) RegisterAccel();
    return S_FALSE;
}

void SButton::RegisterAccel()
{
    if (!m_accel || m_accelRegistered || !m_pContainer) return;
    m_pContainer->GetAcceleratorMgr()->RegisterAccelerator(SAccelerator(m_accel), this);
    m_accelRegistered = true;
}

void SButton::OnInitFinished(pugi::xml_node node)
{
    SWindow::OnInitFinished(node);
    RegisterAccel();
}

bool SButton::OnAcceleratorPressed(const SAccelerator&)
{
    // Only a button that could be clicked takes its key.
    if (IsDisabled(TRUE) || !IsVisible(TRUE)) return false;
    OnClick();
    return true;
}

void SButton::OnLButtonDown(UINT, CPoint)
{
    if (IsFocusable()) SetFocus();
    m_bPressed = true;
    SetCapture();
    ModifyState(WndState_PushDown, 0, TRUE);
}

void SButton::OnLButtonUp(UINT, CPoint pt)
{
    // A release counts only after this button's own press; a second release, or one
    // after a press elsewhere, fires nothing.
    const bool pressed = m_bPressed;
    m_bPressed = false;
    ReleaseCapture();
    ModifyState(0, WndState_PushDown, TRUE);
    if (pressed && m_rcWindow.PtInRect(pt)) OnClick();
}

void SButton::OnButtonMouseLeave()
{
    // While the button holds the capture the press stays; it shows as released.
    ModifyState(0, WndState_Hover | (m_bPressed ? static_cast<DWORD>(WndState_PushDown) : 0u), TRUE);
    SetMsgHandled(FALSE);
}

void SButton::OnKeyDown(UINT vk, UINT, UINT)
{
    if (vk == VK_SPACE) {
        m_bKeyPressed = true;
        ModifyState(WndState_PushDown, 0, TRUE);
    } else if (vk == VK_RETURN) {
        OnClick();
    } else {
        SetMsgHandled(FALSE);
    }
}

void SButton::OnKeyUp(UINT vk, UINT, UINT)
{
    if (vk != VK_SPACE) {
        SetMsgHandled(FALSE);
        return;
    }
    const bool pressed = m_bKeyPressed;
    m_bKeyPressed = false;
    ModifyState(0, WndState_PushDown, TRUE);
    if (pressed) OnClick();
}

void SButton::OnClick()
{
    if (m_bCheckable) {
        const DWORD check = WndState_Check;
        ModifyState(IsChecked() ? 0u : check, IsChecked() ? check : 0u, TRUE);
    }
    FireCommand();
}

SImageButton::SImageButton()
{
    m_bFocusable = FALSE;
    // The picture is the whole look.
    m_style.crBg = CR_INVALID;
    for (COLORREF& c : m_style.crBgStates) c = CR_INVALID;
}

void SCaption::OnLButtonDown(UINT, CPoint)
{
    // The window manager moves the window while the button is held.
    if (HWND host = GetHostHwnd()) ::SendMessageW(host, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void SCaption::OnLButtonDblClk(UINT, CPoint)
{
    HWND host = GetHostHwnd();
    if (!host) return;
    ::SendMessageW(host, WM_SYSCOMMAND, ::IsZoomed(host) ? SC_RESTORE : SC_MAXIMIZE, 0);
}

}  // namespace SOUI
