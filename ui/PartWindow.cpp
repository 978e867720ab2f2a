/*
 * Runs a part of a window whose children come from a layout document and whose messages go to a
 * separate handler object. LoadSrc fills the part, SetHandler attaches the handler and starts it
 * with WM_INITDIALOG, and ProcessSwndMessage offers it commands, timers and user messages before
 * the caption class sees them. The message-handled flag carries the answer: left FALSE, it passes
 * the message on.
 */
#include "PartWindow.h"

#include <cstdio>

#include "core/SApplication.h"
#include "core/SResProvider.h"

using namespace SOUI;

// ---- SCaptionEx ---------------------------------------------------------------------------------
void SCaptionEx::OnCapLButtonDown(UINT flags, CPoint pt)
{
    // Mode 0 moves this window itself, mode 1 passes the mouse on; another value does neither.
    if (m_dragMode == 0) {
        m_ptAnchor = pt;
        m_bDragging = TRUE;
    } else if (m_dragMode == 1) {
        SetMsgHandled(FALSE);  // the toolkit caption drags the host
    }
}

void SCaptionEx::OnCapLButtonDblClk(UINT flags, CPoint pt)
{
    if (m_dragMode == 1) SetMsgHandled(FALSE);
}

void SCaptionEx::OnCapMouseMove(UINT flags, CPoint pt)
{
    if (m_dragMode == 0) {
        if (!m_bDragging) return;
        CRect rc = GetWindowRect();
        rc.OffsetRect(pt.x - m_ptAnchor.x, pt.y - m_ptAnchor.y);
        Move(&rc);
        // The next move is measured from here: going from (10,10) to (14,12) shifts by 4 and 2,
        // and an anchor left at (10,10) would count that shift again.
        m_ptAnchor = pt;
    } else if (m_dragMode == 1) {
        SetMsgHandled(FALSE);
    }
}

void SCaptionEx::OnCapLButtonUp(UINT flags, CPoint pt)
{
    if (m_dragMode == 0) m_bDragging = FALSE;
    else if (m_dragMode == 1) SetMsgHandled(FALSE);
}

// ---- ISCtrlPartHandler -----------------------------------------------------------------------
void ISCtrlPartHandler::OnTimer(UINT_PTR) { m_partWnd->SetMsgHandled(FALSE); }

SWindow* ISCtrlPartHandler::FindChild(LPCWSTR name) const { return m_partWnd->FindChildByName(name, -1); }

SWindow* ISCtrlPartHandler::FindChildOfClass(LPCWSTR name, LPCWSTR className) const
{
    SWindow* w = m_partWnd->FindChildByName(name, -1);
    // A window with the right name but another class counts as not found; no further match is
    // tried.
    if (w && w->IsClass(className)) return w;
    std::fprintf(stderr, "FindChildByName2 Failed, no window of class [%ls] with name of [%ls] was found within [%d] levels\n",
                 className, name, -1);
    return nullptr;
}

SWindow* ISCtrlPartHandler::FindChildById(int id, int depth) const { return m_partWnd->FindChildByID(id, depth); }

void ISCtrlPartHandler::RepaintPart() const { m_partWnd->Invalidate(); }

// ---- SCtrlPart ------------------------------------------------------------------------------------
void SCtrlPart::SetHandler(ISCtrlPartHandler* handler)
{
    // Stored before the message is sent, because the message reaches OnInit through m_handler.
    // OnInit runs inside this call, so the children it looks up must be loaded already.
    m_handler = handler;
    SendSwndMessage(WM_INITDIALOG, 0, 0);
}

HRESULT SCtrlPart::OnAttrSrc(const SStringW& value, BOOL bLoading)
{
    LoadSrc(value);
    return S_FALSE;
}

void SCtrlPart::LoadSrc(const SStringW& value)
{
    if (value.IsEmpty()) return;
    if (SWindow* first = GetWindow(GSW_FIRSTCHILD)) DestroyChild(first);
    m_src = value;
    SStringW type, name;
    SplitResId(value, type, name, L"LAYOUT");
    SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_document doc;
    if (!app || !app->LoadXmlDocment(doc, type.c_str(), name.c_str())) return;
    pugi::xml_node include = XmlChildNoCase(doc, L"include");
    if (include) CreateChildren(include);
}

BOOL SCtrlPart::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    const bool forHandler = uMsg == WM_COPYDATA || uMsg == WM_COMMAND || uMsg == WM_TIMER || uMsg == WM_INITDIALOG ||
                            uMsg >= WM_USER;
    if (forHandler) {
        // Saved and put back because messages can nest, as when a handler sends one from inside
        // another.
        const BOOL old = IsMsgHandled();
        SetMsgHandled(FALSE);
        LRESULT r = 0;
        if (m_handler) {
            if (uMsg == WM_COPYDATA) m_handler->OnCopyData(wParam, lParam);
            else if (uMsg == WM_COMMAND) m_handler->OnCommand(HIWORD(wParam), LOWORD(wParam), lParam);
            else if (uMsg == WM_TIMER) m_handler->OnTimer(wParam);
            else if (uMsg == WM_INITDIALOG) m_handler->OnInit(WM_INITDIALOG, wParam, lParam);
            else r = m_handler->OnUserMessage(uMsg, wParam, lParam);
        }
        // Read before the restore, which would overwrite the handler's answer.
        const BOOL handled = IsMsgHandled();
        SetMsgHandled(old);
        lResult = r;
        if (handled) return TRUE;
    }
    return SCaptionEx::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}
