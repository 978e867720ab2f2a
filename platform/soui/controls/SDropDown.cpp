#include "controls/SDropDown.h"

#include "core/SApplication.h"
#include "win32/Input.h"

namespace SOUI {

SDropDownWnd::SDropDownWnd(ISDropDownOwner* owner) : SHostWnd(nullptr), m_owner(owner) {}

SDropDownWnd::~SDropDownWnd()
{
    GetMsgLoop()->RemoveMessageFilter(this);
}

BOOL SDropDownWnd::Create(LPCRECT rc, pugi::xml_node dropdownStyle)
{
    for (pugi::xml_attribute a = dropdownStyle.first_attribute(); a; a = a.next_attribute())
        (void)m_hostAttr.SetAttribute(XmlName(a), XmlValue(a));
    m_hostAttr.toolWindow = true;
    HWND owner = m_owner->GetDropDownOwner() ? m_owner->GetDropDownOwner()->GetHostHwnd() : nullptr;
    if (!CreateEx(owner, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, rc->left, rc->top,
                  rc->right - rc->left, std::max<LONG>(1, rc->bottom - rc->top)))
        return FALSE;
    // The drop-down takes the owner's scale.
    if (SWindow* ownerWnd = m_owner->GetDropDownOwner()) GetRoot()->SendSwndMessage(UM_SETSCALE, ownerWnd->GetScale());
    m_owner->OnCreateDropDown(this);
    GetMsgLoop()->AddMessageFilter(this);
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    return TRUE;
}

void SDropDownWnd::EndDropDown(UINT code)
{
    if (m_ending || !m_hWnd) return;
    m_ending = true;
    m_exitCode = code;
    GetMsgLoop()->RemoveMessageFilter(this);
    m_owner->OnDestroyDropDown(this);
    // The popup may be ending from inside one of its own messages (a pick in its list):
    // it hides now and its window goes with the next turn of the loop.
    ::ShowWindow(m_hWnd, SW_HIDE);
    PostMessage(WM_CLOSE);
}

BOOL SDropDownWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD dwMsgMapID)
{
    if (uMsg == WM_DESTROY && !m_ending) {
        m_ending = true;
        GetMsgLoop()->RemoveMessageFilter(this);
        m_owner->OnDestroyDropDown(this);
    }
    return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

BOOL SDropDownWnd::PreTranslateMessage(MSG* pMsg)
{
    if (!m_hWnd || m_ending) return FALSE;
    switch (pMsg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (pMsg->hwnd == m_hWnd) return FALSE;
        // A click outside closes the popup. A click on the owner is used up with it, so
        // the owner's own press does not open the popup again at once.
        POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
        SWindow* owner = m_owner->GetDropDownOwner();
        const bool onOwner = owner && pMsg->hwnd == owner->GetHostHwnd() && owner->GetWindowRect().PtInRect(pt);
        EndDropDown(IDCANCEL);
        return onOwner ? TRUE : FALSE;
    }
    case WM_KEYDOWN:
        if (pMsg->wParam == VK_ESCAPE) {
            EndDropDown(IDCANCEL);
            return TRUE;
        }
        if (m_keyTarget && (pMsg->wParam == VK_UP || pMsg->wParam == VK_DOWN || pMsg->wParam == VK_PRIOR ||
                            pMsg->wParam == VK_NEXT || pMsg->wParam == VK_HOME || pMsg->wParam == VK_END)) {
            m_keyTarget->GetEventSet()->setMutedState(true);
            m_keyTarget->SendSwndMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
            m_keyTarget->GetEventSet()->setMutedState(false);
            return TRUE;
        }
        if (pMsg->wParam == VK_RETURN) {
            EndDropDown(IDOK);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace SOUI
