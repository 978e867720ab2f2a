// The dialog bases. Sections: theme name and theme styles; receivers, tooltip swap and
// reflection shared by both bases; SDlgBase; SDlgBaseWnd; the mask window.
#include "DlgBase.h"

#include <algorithm>

#include "MainThreadDispatch.h"
#include "ModalDialogRegistry.h"
#include "NameTables.h"
#include "Tooltip.h"
#include "core/SApplication.h"
#include "win32/Input.h"

using namespace SOUI;

// ---- theme name and theme styles ----------------------------------------------------------------
std::wstring& CurrentThemeName()
{
    static std::wstring* name = new std::wstring(L"default");  // lives to process exit
    return *name;
}

std::wstring GetThemeName() { return CurrentThemeName(); }
void SetThemeName(const std::wstring& name) { CurrentThemeName() = name; }

// Loads the style element of the current theme into the given pool, or into the global pool when
// the pool is null. The result is -1 only when the node has no children; a theme that matches
// nothing still gives 0.
int LoadThemeStyles(pugi::xml_node themeStyle, SStylePool* pool)
{
    CAutoRefPtr<SStylePool> held;
    held.Attach(pool);  // the call consumes the caller's reference
    if (!themeStyle.first_child()) return -1;
    const SStringW theme(GetThemeName().c_str());
    SStylePool* target = held ? held.get() : SStylePoolMgr::Global().GetGlobalPool();
    for (pugi::xml_node c = themeStyle.first_child(); c; c = c.next_sibling()) {
        // Skips comments, text and other elements. The first style with the right theme name ends
        // the search, so a second one for the same theme has no effect.
        if (c.type() != pugi::node_element || XmlName(c) != SStringW(L"style")) continue;
        if (XmlValue(XmlAttrNoCase(c, L"theme")) != theme) continue;
        if (target) target->Init(c);
        break;
    }
    return 0;
}

namespace DlgBaseDetail {

void MessageReceivers::Remove(SWindow* wnd)
{
    auto it = std::find(m_list.begin(), m_list.end(), wnd);
    if (it != m_list.end()) m_list.erase(it);
}

BOOL MessageReceivers::Forward(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) const
{
    // A receiver may register or leave while it handles the message: walk a copy.
    const std::vector<SWindow*> list(m_list);
    for (SWindow* wnd : list) {
        BOOL handled = FALSE;
        // Receivers are asked in list order, and the first that handles the message ends the walk.
        // The ones after it do not see the message, and the caller gets TRUE with a result of 0.
        wnd->SendSwndMessage(msg, wParam, lParam, &handled);
        if (handled) {
            lResult = 0;
            return TRUE;
        }
    }
    return FALSE;
}

void LoadOwnThemeStyle(pugi::xml_node root, CAutoRefPtr<SStylePool>& pool)
{
    // A pool with content was pushed by an earlier run. It is emptied and taken out of the manager
    // first, or it would mix two sets of styles and be in there twice.
    if (pool->Count() > 0) {  // initialised again
        pool->RemoveAll();
        SStylePoolMgr::Global().RemoveStylePool(pool);
    }
    // LoadThemeStyles gives up one reference when it returns, so one is added for it here. Without
    // this the window's own reference would be spent and the pool freed while still in use.
    pool->AddRef();
    LoadThemeStyles(XmlChildNoCase(root, L"themeStyle"), pool);
    // Pushed for the window's life: lines created later from markup name its classes.
    if (pool->Count() > 0) SStylePoolMgr::Global().PushStylePool(pool);
}

void ReleaseOwnThemeStyle(CAutoRefPtr<SStylePool>& pool)
{
    if (pool) SStylePoolMgr::Global().RemoveStylePool(pool);
    pool = nullptr;
}

void SwapInOwnTooltip(SHostWnd* host)
{
    SApplication* app = SApplication::getSingletonPtr();
    if (host->m_pTipCtrl) {
        // The filter leaves the message loop before its object is destroyed; otherwise the loop
        // would go on calling it.
        host->GetMsgLoop()->RemoveMessageFilter(host->m_pTipCtrl);
        if (IToolTipFactory* factory = app ? app->GetToolTipFactory() : nullptr)
            factory->DestroyToolTip(host->m_pTipCtrl);
        host->m_pTipCtrl = nullptr;
    }
    auto* tip = new SMgrTooltip(host->m_hWnd);
    // The host's pointer is what keeps the new tooltip reachable: ReleaseOwnTooltip finds it there
    // and deletes it.
    host->m_pTipCtrl = tip;
    host->GetMsgLoop()->AddMessageFilter(tip);
}

void ReleaseOwnTooltip(SHostWnd* host)
{
    // The cast lets through only the tooltip made by SwapInOwnTooltip. A null pointer or the
    // toolkit's own tooltip is left for the base class.
    auto* tip = dynamic_cast<SMgrTooltip*>(host->m_pTipCtrl);
    if (!tip) return;
    host->GetMsgLoop()->RemoveMessageFilter(tip);
    delete tip;
    host->m_pTipCtrl = nullptr;
}

BOOL ReflectNotifications(SHostWnd* host, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    BOOL reflected = FALSE;
    const LRESULT r = host->ReflectNotifications(msg, wParam, lParam, reflected);
    if (!reflected) return FALSE;
    // A colour message is answered with a brush, and 0 means there is none. It then counts as not
    // reflected, so the normal handling goes on and supplies the colours.
    if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC && r == 0) return FALSE;
    lResult = r;
    return TRUE;
}

}  // namespace DlgBaseDetail

// ---- SDlgBase -------------------------------------------------------------------------------------
SDlgBase::SDlgBase(LPCWSTR layoutName) : SHostDialog(layoutName) { m_stylePool.Attach(new SStylePool); }

SDlgBase::~SDlgBase()
{
    // A dialog that goes away without ending must not stay registered.
    ModalDialogRegistry::Instance().Pop(this);
    // The window is destroyed here and not in the base destructor, because by then virtual calls
    // no longer reach this class and its WM_DESTROY branch would be skipped. The styles are
    // released after it, once the window is gone.
    if (IsWindow()) DestroyWindow();
    DlgBaseDetail::ReleaseOwnThemeStyle(m_stylePool);
}

BOOL SDlgBase::InitFromXml(pugi::xml_node root) { return LoadThemeStyle(root); }

BOOL SDlgBase::LoadThemeStyle(pugi::xml_node root)
{
    // The styles come before the layout, since the controls the base class creates from the layout
    // name their classes.
    DlgBaseDetail::LoadOwnThemeStyle(root, m_stylePool);
    return SHostDialog::InitFromXml(root);
}

RECT SDlgBase::GetOwnerRect(HWND owner)
{
    RECT rc{};
    ::GetWindowRect(owner, &rc);
    // An owner without the layered style gets 7 pixels more on each side: left 100 and right 500
    // become 93 and 507. A layered owner's rectangle is used as it is.
    if (!(::GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_LAYERED)) {
        rc.left -= 7;
        rc.top -= 7;
        rc.right += 7;
        rc.bottom += 7;
    }
    return rc;
}

INT_PTR SDlgBase::DoModal(HWND hParent)
{
    ModalDialogRegistry::Instance().Push(this);
    // Noted before the mask and the dialog appear, since by the end of the run the focus will have
    // moved.
    const bool parentHadFocus = hParent && ::GetFocus() == hParent;
    HWND runParent = hParent;
    // Only a real owner window gets a mask; with no parent, or with the desktop as parent, the
    // dialog runs directly.
    if (m_bShowMask && hParent && hParent != ::GetDesktopWindow()) {
        m_hOwner = hParent;
        const RECT rc = GetOwnerRect(hParent);
        m_mask = std::make_shared<MaskWindow>();
        if (m_mask->CreateEx(hParent, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, rc.left, rc.top,
                             rc.right - rc.left, rc.bottom - rc.top)) {
            m_mask->ShowWindow(SW_SHOWNOACTIVATE);
            ::EnableWindow(hParent, FALSE);
            ::EnableWindow(m_mask->m_hWnd, FALSE);
            // The dialog is owned by the mask and the mask by the parent. Owned windows stay above
            // their owners, so the order on screen is dialog, mask, parent.
            runParent = m_mask->m_hWnd;
        } else {
            // Without a mask the parent stays the dialog's owner, and the clean-up after the run
            // is skipped because m_mask is null.
            m_mask.reset();
        }
    }
    const INT_PTR code = SHostDialog::DoModal(runParent);
    // A run that ended without EndDialog (its window destroyed) leaves the stack too.
    ModalDialogRegistry::Instance().Pop(this);
    if (m_mask) {
        m_mask->ShowWindow(SW_HIDE);
        m_mask->DestroyWindow();
        m_mask.reset();
        ::SetForegroundWindow(m_hOwner);
        ::EnableWindow(m_hOwner, TRUE);
        // Comes after the owner is enabled again, because a disabled window cannot take the focus.
        // It is given back only if the owner itself had it before the run.
        if (parentHadFocus) ::SetFocus(m_hOwner);
        m_hOwner = nullptr;
    }
    return code;
}

void SDlgBase::EndDialog(INT_PTR code)
{
    if (m_mask) KillTimer(MaskFollowTimer);
    // A dialog may be popped here, again after DoModal returns and once more in the destructor, so
    // Pop has to accept one that is no longer registered.
    ModalDialogRegistry::Instance().Pop(this);
    SHostDialog::EndDialog(code);
}

INT_PTR SDlgBase::Close()
{
    // Closing without a choice by the user ends the run with this one code, which is also what
    // DoModal's caller receives.
    EndDialog(kDlgEndRecalled);
    return kDlgEndRecalled;
}

void SDlgBase::FollowOwner()
{
    const RECT want = GetOwnerRect(m_hOwner);
    RECT now{};
    ::GetWindowRect(m_mask->m_hWnd, &now);
    // This runs on every timer tick, so the mask is moved only when its rectangle differs from the
    // owner's. SWP_NOZORDER keeps its place between the owner and the dialog.
    if (now.left != want.left || now.top != want.top || now.right != want.right || now.bottom != want.bottom)
        ::SetWindowPos(m_mask->m_hWnd, nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top,
                       SWP_NOZORDER);
}

BOOL SDlgBase::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID)
{
    // Only the main message map, number 0, is served here.
    if (dwMsgMapID != 0) return FALSE;
    if (DlgBaseDetail::ReflectNotifications(this, uMsg, wParam, lParam, lResult)) return TRUE;
    switch (uMsg) {
    case WM_CREATE:
        // The base class goes first because it sets up the tooltip that is then replaced.
        SHostDialog::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        if (m_bUseOwnTooltip) DlgBaseDetail::SwapInOwnTooltip(this);
        return TRUE;
    case WM_DESTROY:
        // Goes before the base class handles the message, so that the base finds no tooltip left
        // to destroy.
        DlgBaseDetail::ReleaseOwnTooltip(this);
        SHostDialog::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        m_receivers.Clear();  // the part windows went with the tree
        lResult = 0;
        return TRUE;
    case WM_INITDIALOG:
        // Every half second the mask is matched to its owner. The switch is left with break, so
        // the base class still gets the message.
        SetTimer(MaskFollowTimer, 500);
        break;
    case WM_COPYDATA:
    case WM_COMMAND:
        if (m_receivers.Forward(uMsg, wParam, lParam, lResult)) return TRUE;
        break;
    case WM_TIMER:
        // The timer is used up here only while there is a mask; without one it is offered to the
        // receivers like any other.
        if (wParam == MaskFollowTimer && m_mask) {
            FollowOwner();
            lResult = 0;
            return TRUE;
        }
        if (m_receivers.Forward(uMsg, wParam, lParam, lResult)) return TRUE;
        break;
    default:
        // Apart from the cases above, only messages from WM_USER upwards are offered to the
        // receivers; system messages go straight to the base class.
        if (uMsg >= WM_USER && m_receivers.Forward(uMsg, wParam, lParam, lResult)) return TRUE;
        break;
    }
    if (SHostDialog::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;
    // Reached only when nothing else took the message, and only when layouts are measured in dp,
    // where a change of DPI alters sizes.
    if (SLayoutSize::defUnit() == SLayoutSize::dp)
        return SDpiHandler<SDlgBase>::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
    return FALSE;
}

// ---- SDlgBaseWnd ----------------------------------------------------------------------------------
SDlgBaseWnd::SDlgBaseWnd(LPCWSTR layoutName) : SHostWnd(layoutName) { m_stylePool.Attach(new SStylePool); }

SDlgBaseWnd::~SDlgBaseWnd()
{
    // Destroyed at this level for the same reason as in SDlgBase: WM_DESTROY must still reach this
    // class.
    if (IsWindow()) DestroyWindow();
    DlgBaseDetail::ReleaseOwnThemeStyle(m_stylePool);
}

BOOL SDlgBaseWnd::InitFromXml(pugi::xml_node root) { return LoadThemeStyle(root); }

BOOL SDlgBaseWnd::LoadThemeStyle(pugi::xml_node root)
{
    DlgBaseDetail::LoadOwnThemeStyle(root, m_stylePool);
    return SHostWnd::InitFromXml(root);
}

BOOL SDlgBaseWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD dwMsgMapID)
{
    if (dwMsgMapID != 0) return FALSE;
    // Work items queued before the main window was known are posted again now.
    if (uMsg == WM_INITDIALOG) CMainThreadDispatcher::Instance().FlushPending();
    if (DlgBaseDetail::ReflectNotifications(this, uMsg, wParam, lParam, lResult)) return TRUE;
    switch (uMsg) {
    case WM_CREATE:
        SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        if (m_bUseOwnTooltip) DlgBaseDetail::SwapInOwnTooltip(this);
        return TRUE;
    case WM_DESTROY:
        DlgBaseDetail::ReleaseOwnTooltip(this);
        SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        m_receivers.Clear();  // the part windows went with the tree
        lResult = 0;
        return TRUE;
    case WM_COPYDATA:
    case WM_COMMAND:
    // There is no mask to follow here, so every timer is offered to the receivers first.
    case WM_TIMER:
        if (m_receivers.Forward(uMsg, wParam, lParam, lResult)) return TRUE;
        break;
    // Has its own case so that queued work goes to the dispatcher and is not offered to the
    // receivers by the default branch.
    case MainThreadTaskMessage:
        CMainThreadDispatcher::Instance().OnMessage(hWnd, uMsg, wParam, lParam);
        lResult = 0;
        return TRUE;
    default:
        if (uMsg >= WM_USER && m_receivers.Forward(uMsg, wParam, lParam, lResult)) return TRUE;
        break;
    }
    if (SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;
    if (SLayoutSize::defUnit() == SLayoutSize::dp)
        return SDpiHandler<SDlgBaseWnd>::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
    return FALSE;
}

// ---- the mask window ----------------------------------------------------------------------------
MaskWindow::MaskWindow() : SDlgBaseWnd(ResourceNameTable.LAYOUTGLOBAL.dlg_mask) {}
