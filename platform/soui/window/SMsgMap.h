/*
 * Turns a class's list of message entries into one function of consecutive if tests, so a message
 * meets the entries in the order they are written. The outer function saves the handled flag, runs
 * the inner one and puts the flag back, so a handler that sends another message to the same object
 * finds its own flag unchanged afterwards. An entry unpacks wParam and lParam into typed
 * arguments, stores a result in lResult and returns TRUE if the flag is still set. A window map
 * that runs out of entries calls its base class, while a host map returns FALSE unless a chain
 * entry passes the message on.
 */
#pragma once
// Message maps. Messages keep their Windows numbers. A handler entry marks the message
// handled before it calls the handler; the handler may call SetMsgHandled(FALSE) to let
// the next entry, and at last the base class's map, see it too.
//
// In a window (SWindow and derived):
//     SOUI_MSG_MAP_BEGIN()
//         MSG_WM_LBUTTONDOWN(OnLButtonDown)
//         MESSAGE_HANDLER_EX(UM_MYMSG, OnMyMsg)
//     SOUI_MSG_MAP_END()          // unhandled messages go on to the base class's map
// In a host window (SHostWnd and derived), WTL style:
//     BEGIN_MSG_MAP_EX(CMyDlg)
//         MSG_WM_INITDIALOG(OnInitDialog)
//         CHAIN_MSG_MAP(SHostDialog)
//     END_MSG_MAP()
#include "core/SGeometry.h"
#include "win32/Messages.h"
#include "win32/Window.h"

#ifndef WM_CONTEXTMENU
// Defined only when the included headers have not done so, because MSG_WM_CONTEXTMENU below needs
// the number.
#define WM_CONTEXTMENU 0x007B
#endif

namespace SOUI {
// A forward declaration is enough, since the paint entries only cast wParam to a pointer and never
// look inside the target.
struct IRenderTarget;
using SWND = DWORD;
}  // namespace SOUI

// ---- map frames -------------------------------------------------------------------------------
#define SOUI_MSG_MAP_BEGIN()                                                                        \
public:                                                                                             \
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override     \
    {                                                                                               \
        BOOL bOldHandled_ = IsMsgHandled();                                                         \
        BOOL bRet_ = ProcessSwndMessageImpl_(uMsg, wParam, lParam, lResult);                        \
        SetMsgHandled(bOldHandled_);                                                                \
        return bRet_;                                                                               \
    }                                                                                               \
    BOOL ProcessSwndMessageImpl_(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)         \
    {                                                                                               \
        (void)wParam; (void)lParam;

// Chains to SouiBase, the base that SOUI_CLASS_NAME declares: a class with a map
// declares its class name (or ends its map with SOUI_MSG_MAP_END_BASE).
#define SOUI_MSG_MAP_END()                                                         \
    return SouiBase::ProcessSwndMessage(uMsg, wParam, lParam, lResult);            \
    }
// Takes the base by name instead of through SouiBase. The qualified call is not virtual, so it
// runs exactly that base's map, which saves and restores the handled flag for itself.
#define SOUI_MSG_MAP_END_BASE(baseClass)                                           \
    return baseClass::ProcessSwndMessage(uMsg, wParam, lParam, lResult);          \
    }

// Only map 0 exists: a call with any other dwMsgMapID returns FALSE before the first entry is
// tried. The macro leaves the class in a public section, so members declared after the map need
// their own access specifier.
#define BEGIN_MSG_MAP_EX(theClass)                                                                  \
public:                                                                                             \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                              DWORD dwMsgMapID = 0) override                                        \
    {                                                                                               \
        BOOL bOldHandled_ = IsMsgHandled();                                                         \
        BOOL bRet_ = ProcessWindowMessageImpl_(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);    \
        SetMsgHandled(bOldHandled_);                                                                \
        return bRet_;                                                                               \
    }                                                                                               \
    BOOL ProcessWindowMessageImpl_(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,              \
                                   LRESULT& lResult, DWORD dwMsgMapID)                              \
    {                                                                                               \
        (void)hWnd; (void)wParam; (void)lParam;                                                     \
        if (dwMsgMapID != 0) return FALSE;

// FALSE tells the caller that no entry took the message. Base classes are not tried here, so a
// derived host needs CHAIN_MSG_MAP before this line to keep its base's handling.
#define END_MSG_MAP() \
    return FALSE;     \
    }

// Its place in the map matters: entries above it run before the base's, and entries below it see
// only what the base left unhandled. The chained map restores the flag on its way out, so its
// return value alone decides.
#define CHAIN_MSG_MAP(theChainClass)                                                                 \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID)) return TRUE;

// Chains the map of a member or base object that offers ProcessWindowMessage.
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                          \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID)) return TRUE;

// Hosts: WM_COMMAND and control-colour messages that name a native child window go back
// to that window (SHostWnd::ReflectNotifications).
#define REFLECT_NOTIFICATIONS_EX()                                                 \
    {                                                                              \
        BOOL bReflected_ = FALSE;                                                  \
        lResult = ReflectNotifications(uMsg, wParam, lParam, bReflected_);         \
        if (bReflected_) return TRUE;                                              \
    }

// ---- entries ----------------------------------------------------------------------------------
#define SOUI_MSG_ENTRY_(cond, call, result) \
    if (cond) {                             \
        SetMsgHandled(TRUE);                \
        call;                               \
        lResult = (result);                 \
        if (IsMsgHandled()) return TRUE;    \
    }

// The handler gets the raw parameters and its return value becomes lResult. If it clears the
// handled flag, that value stays in lResult until a later entry or the base overwrites it.
#define MESSAGE_HANDLER_EX(msg, func) \
    if (uMsg == (msg)) { SetMsgHandled(TRUE); lResult = func(uMsg, wParam, lParam); if (IsMsgHandled()) return TRUE; }
// Both ends belong to the range: with 0x400 and 0x402 the handler gets 0x400, 0x401 and 0x402. One
// handler serves them all, so it must look at uMsg to tell them apart.
#define MESSAGE_RANGE_HANDLER_EX(msgFirst, msgLast, func)                                         \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {                                                \
        SetMsgHandled(TRUE); lResult = func(uMsg, wParam, lParam); if (IsMsgHandled()) return TRUE; \
    }

// Window (SWindow) forms: the render target arrives in wParam.
#define MSG_WM_PAINT_EX(func) SOUI_MSG_ENTRY_(uMsg == WM_PAINT, func(reinterpret_cast<SOUI::IRenderTarget*>(wParam)), 0)
// Written out instead of using SOUI_MSG_ENTRY_, because the handler's return value must reach
// lResult; that macro drops it and stores a fixed result.
#define MSG_WM_ERASEBKGND_EX(func) \
    if (uMsg == WM_ERASEBKGND) { SetMsgHandled(TRUE); lResult = func(reinterpret_cast<SOUI::IRenderTarget*>(wParam)); if (IsMsgHandled()) return TRUE; }
#define MSG_WM_NCPAINT_EX(func) SOUI_MSG_ENTRY_(uMsg == 0x0085, func(reinterpret_cast<SOUI::IRenderTarget*>(wParam)), 0)
// wParam carries a window's SWND number here, not an HWND or a pointer. SWindow::GetWindowFromSwnd
// turns it into a window, or into null if that window is gone.
#define MSG_WM_SETFOCUS_EX(func) SOUI_MSG_ENTRY_(uMsg == WM_SETFOCUS, func(static_cast<SOUI::SWND>(wParam)), 0)
#define MSG_WM_KILLFOCUS_EX(func) SOUI_MSG_ENTRY_(uMsg == WM_KILLFOCUS, func(static_cast<SOUI::SWND>(wParam)), 0)
// A window's timer id is a single char, so only the low byte of wParam is kept: 300 (0x12C) would
// arrive as 44 (0x2C). Hosts use MSG_WM_TIMER, which passes the whole id.
#define MSG_WM_TIMER_EX(func) SOUI_MSG_ENTRY_(uMsg == WM_TIMER, func(static_cast<char>(wParam)), 0)
// In a window map lParam holds the mouse position, unlike the system's WM_SETCURSOR, where it
// holds a hit-test code and a message number. The handler's return value becomes the result.
#define MSG_WM_SETCURSOR_EX(func) \
    if (uMsg == WM_SETCURSOR) { SetMsgHandled(TRUE); lResult = func(SOUI::CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); if (IsMsgHandled()) return TRUE; }

// Common forms.
#define MSG_WM_CREATE(func) \
    if (uMsg == WM_CREATE) { SetMsgHandled(TRUE); lResult = static_cast<LRESULT>(func(reinterpret_cast<CREATESTRUCTW*>(lParam))); if (IsMsgHandled()) return TRUE; }
#define MSG_WM_DESTROY(func) SOUI_MSG_ENTRY_(uMsg == WM_DESTROY, func(), 0)
#define MSG_WM_CLOSE(func) SOUI_MSG_ENTRY_(uMsg == WM_CLOSE, func(), 0)
// The low word of lParam is the width and the high word the height: 0x00C80140 gives 320 by 200.
#define MSG_WM_SIZE(func) \
    SOUI_MSG_ENTRY_(uMsg == WM_SIZE, func(static_cast<UINT>(wParam), SOUI::CSize(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))), 0)
#define MSG_WM_MOVE(func) SOUI_MSG_ENTRY_(uMsg == WM_MOVE, func(SOUI::CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))), 0)
#define MSG_WM_SHOWWINDOW(func) SOUI_MSG_ENTRY_(uMsg == WM_SHOWWINDOW, func(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)), 0)
#define MSG_WM_ENABLE(func) SOUI_MSG_ENTRY_(uMsg == WM_ENABLE, func(static_cast<BOOL>(wParam)), 0)
// Coordinates are taken as signed 16-bit values, so points left of or above the origin stay
// negative: lParam 0xFFF6000A gives x 10 and y -10. wParam holds the key and button flags.
#define SOUI_MOUSE_ENTRY_(msg, func) \
    SOUI_MSG_ENTRY_(uMsg == (msg), func(static_cast<UINT>(wParam), SOUI::CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))), 0)
#define MSG_WM_MOUSEMOVE(func) SOUI_MOUSE_ENTRY_(WM_MOUSEMOVE, func)
#define MSG_WM_LBUTTONDOWN(func) SOUI_MOUSE_ENTRY_(WM_LBUTTONDOWN, func)
#define MSG_WM_LBUTTONUP(func) SOUI_MOUSE_ENTRY_(WM_LBUTTONUP, func)
#define MSG_WM_LBUTTONDBLCLK(func) SOUI_MOUSE_ENTRY_(WM_LBUTTONDBLCLK, func)
#define MSG_WM_RBUTTONDOWN(func) SOUI_MOUSE_ENTRY_(WM_RBUTTONDOWN, func)
#define MSG_WM_RBUTTONUP(func) SOUI_MOUSE_ENTRY_(WM_RBUTTONUP, func)
#define MSG_WM_MBUTTONDOWN(func) SOUI_MOUSE_ENTRY_(WM_MBUTTONDOWN, func)
#define MSG_WM_MOUSEHOVER(func) SOUI_MOUSE_ENTRY_(WM_MOUSEHOVER, func)
#define MSG_WM_MOUSELEAVE(func) SOUI_MSG_ENTRY_(uMsg == WM_MOUSELEAVE, func(), 0)
// The high word of wParam is cast to short to keep the direction: 0xFF88 becomes -120, one notch
// towards the user. The handler's return value goes into lResult, so it must return something.
#define MSG_WM_MOUSEWHEEL(func)                                                                             \
    if (uMsg == WM_MOUSEWHEEL) {                                                                            \
        SetMsgHandled(TRUE);                                                                                \
        lResult = static_cast<LRESULT>(func(static_cast<UINT>(LOWORD(wParam)), static_cast<short>(HIWORD(wParam)), \
                                            SOUI::CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))));     \
        if (IsMsgHandled()) return TRUE;                                                                    \
    }
// Splits lParam into the repeat count (low word) and the key flags (high word): 0x001E0001 gives
// count 1 and flags 0x1E. wParam is a virtual key for the key messages and a character code for
// WM_CHAR.
#define SOUI_KEY_ENTRY_(msg, func) \
    SOUI_MSG_ENTRY_(uMsg == (msg), func(static_cast<UINT>(wParam), static_cast<UINT>(lParam & 0xFFFF), static_cast<UINT>((lParam >> 16) & 0xFFFF)), 0)
#define MSG_WM_KEYDOWN(func) SOUI_KEY_ENTRY_(WM_KEYDOWN, func)
#define MSG_WM_KEYUP(func) SOUI_KEY_ENTRY_(WM_KEYUP, func)
#define MSG_WM_CHAR(func) SOUI_KEY_ENTRY_(WM_CHAR, func)
#define MSG_WM_SYSKEYDOWN(func) SOUI_KEY_ENTRY_(WM_SYSKEYDOWN, func)
#define MSG_WM_CONTEXTMENU(func) SOUI_MSG_ENTRY_(uMsg == WM_CONTEXTMENU, func(reinterpret_cast<HWND>(wParam), SOUI::CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))), 0)

// Host forms.
#define MSG_WM_INITDIALOG(func) \
    if (uMsg == WM_INITDIALOG) { SetMsgHandled(TRUE); lResult = static_cast<LRESULT>(func(reinterpret_cast<HWND>(wParam), lParam)); if (IsMsgHandled()) return TRUE; }
// Handler arguments are the notification code, the control ID and the control's window. A wParam
// of 0x030003E9 gives code 0x300 and ID 1001; lParam is null when a menu or accelerator sent the
// command.
#define MSG_WM_COMMAND(func) \
    SOUI_MSG_ENTRY_(uMsg == WM_COMMAND, func(static_cast<UINT>(HIWORD(wParam)), static_cast<int>(LOWORD(wParam)), reinterpret_cast<HWND>(lParam)), 0)
// Handles the same message as MSG_WM_TIMER_EX but passes the id at full width, as a host's own
// timers need.
#define MSG_WM_TIMER(func) SOUI_MSG_ENTRY_(uMsg == WM_TIMER, func(static_cast<UINT_PTR>(wParam)), 0)
// wParam is passed unmasked. Windows uses its low four bits internally, so a handler should
// compare the command after masking with 0xFFF0.
#define MSG_WM_SYSCOMMAND(func) \
    SOUI_MSG_ENTRY_(uMsg == WM_SYSCOMMAND, func(static_cast<UINT>(wParam), SOUI::CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))), 0)
// The structure and its data belong to the sender and are valid only during the call, so a handler
// must copy what it wants to keep. Its return value is the sender's answer.
#define MSG_WM_COPYDATA(func) \
    if (uMsg == WM_COPYDATA) { SetMsgHandled(TRUE); lResult = static_cast<LRESULT>(func(reinterpret_cast<HWND>(wParam), reinterpret_cast<PCOPYDATASTRUCT>(lParam))); if (IsMsgHandled()) return TRUE; }
#define MSG_WM_ACTIVATE(func) \
    SOUI_MSG_ENTRY_(uMsg == WM_ACTIVATE, func(static_cast<UINT>(LOWORD(wParam)), static_cast<BOOL>(HIWORD(wParam)), reinterpret_cast<HWND>(lParam)), 0)
// The handler answers by changing the structure in place; the result is 0 either way.
#define MSG_WM_GETMINMAXINFO(func) SOUI_MSG_ENTRY_(uMsg == WM_GETMINMAXINFO, func(reinterpret_cast<MINMAXINFO*>(lParam)), 0)
// The map does not release the drop handle. The handler has to call DragFinish when it has read
// the file names.
#define MSG_WM_DROPFILES(func) SOUI_MSG_ENTRY_(uMsg == WM_DROPFILES, func(reinterpret_cast<HDROP>(wParam)), 0)
