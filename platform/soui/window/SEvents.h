#pragma once
// Events that windows fire. Every event has a numeric id, a sender, the sender's ID and
// name, a bubble-up flag (set: an event nobody handled goes on to the sender's owner and
// at last to the host's event handler) and a handled count.
#include "core/SString.h"
#include "win32/Types.h"

namespace SOUI {

class SWindow;

enum SouiEventId : int {
    EVT_INIT = 8000,
    EVT_EXIT = 8001,
    EVT_SETFOCUS = 8100,
    EVT_KILLFOCUS = 8101,
    EVT_CREATE = 8102,
    EVT_INIT_FINISH = 8103,
    EVT_DESTROY = 8104,
    EVT_SIZE = 8105,
    EVT_VISIBLECHANGED = 8106,
    EVT_STATECHANGED = 8107,
    EVT_MOUSE_HOVER = 8108,
    EVT_MOUSE_LEAVE = 8109,
    EVT_CMD = 10000,
    EVT_CTXMENU = 10001,
    EVT_ITEMPANEL_CLICK = 10007,
    EVT_LB_SELCHANGED = 12001,
    EVT_LV_SELCHANGING = 15100,
    EVT_LV_SELCHANGED = 15101,
    EVT_RE_NOTIFY = 16000,
    EVT_SLIDER_POS = 17000,
    EVT_HEADER_CLICK = 18000,
    EVT_HEADER_ITEMCHANGING = 18001,
    EVT_HEADER_ITEMCHANGED = 18002,
    EVT_HEADER_ITEMSWAP = 18003,
    EVT_CB_SELCHANGE = 19000,
};

class EventArgs {
public:
    explicit EventArgs(SWindow* pSender, int id);
    virtual ~EventArgs() = default;
    int GetID() const { return m_id; }
    SWindow* Sender() const { return sender; }

    SWindow* sender;      // the window that fired it
    int idFrom;           // the sender's ID at the time it fired
    SStringW nameFrom;    // the sender's name
    bool bubbleUp = true;
    int handled = 0;      // how many subscribers took it

protected:
    int m_id;
};

template <int Id>
class TplEventArgs : public EventArgs {
public:
    enum { EventID = Id };
    explicit TplEventArgs(SWindow* pSender) : EventArgs(pSender, Id) {}
};

using EventCmd = TplEventArgs<EVT_CMD>;
using EventSetFocus = TplEventArgs<EVT_SETFOCUS>;
using EventKillFocus = TplEventArgs<EVT_KILLFOCUS>;
using EventSwndCreate = TplEventArgs<EVT_CREATE>;
using EventSwndInitFinish = TplEventArgs<EVT_INIT_FINISH>;
using EventSwndDestroy = TplEventArgs<EVT_DESTROY>;
using EventSwndMouseHover = TplEventArgs<EVT_MOUSE_HOVER>;
using EventSwndMouseLeave = TplEventArgs<EVT_MOUSE_LEAVE>;

class EventSwndSize : public TplEventArgs<EVT_SIZE> {
public:
    explicit EventSwndSize(SWindow* s, SIZE sz) : TplEventArgs(s), szWnd(sz) {}
    SIZE szWnd;
};
class EventSwndVisibleChanged : public TplEventArgs<EVT_VISIBLECHANGED> {
public:
    using TplEventArgs::TplEventArgs;
};
class EventSwndStateChanged : public TplEventArgs<EVT_STATECHANGED> {
public:
    explicit EventSwndStateChanged(SWindow* s, DWORD oldState, DWORD newState)
        : TplEventArgs(s), dwOldState(oldState), dwNewState(newState) {}
    bool CheckState(DWORD bits) const { return ((dwOldState ^ dwNewState) & bits) != 0; }
    DWORD dwOldState, dwNewState;
};
// The context menu of a window is about to open; a handler sets bCancel to keep it shut.
class EventCtxMenu : public TplEventArgs<EVT_CTXMENU> {
public:
    explicit EventCtxMenu(SWindow* s, POINT p) : TplEventArgs(s), pt(p) {}
    POINT pt;
    BOOL bCancel = FALSE;
};
class EventSliderPos : public TplEventArgs<EVT_SLIDER_POS> {
public:
    explicit EventSliderPos(SWindow* s, int pos) : TplEventArgs(s), nPos(pos) {}
    int nPos;
};
// Edit notifications (EN_CHANGE 0x300 and friends).
class EventRENotify : public TplEventArgs<EVT_RE_NOTIFY> {
public:
    explicit EventRENotify(SWindow* s, int notify) : TplEventArgs(s), iNotify(notify) {}
    int iNotify;
    void* pv = nullptr;
};
class EventLBSelChanged : public TplEventArgs<EVT_LB_SELCHANGED> {
public:
    explicit EventLBSelChanged(SWindow* s, int newSel, int oldSel) : TplEventArgs(s), nNewSel(newSel), nOldSel(oldSel) {}
    int nNewSel, nOldSel;
    UINT uHoverID = 0;
};
class EventCBSelChange : public TplEventArgs<EVT_CB_SELCHANGE> {
public:
    explicit EventCBSelChange(SWindow* s, int curSel) : TplEventArgs(s), nCurSel(curSel) {}
    int nCurSel;
};
class EventHeaderClick : public TplEventArgs<EVT_HEADER_CLICK> {
public:
    explicit EventHeaderClick(SWindow* s, int item) : TplEventArgs(s), iItem(item) {}
    int iItem;
};
class EventHeaderItemChanging : public TplEventArgs<EVT_HEADER_ITEMCHANGING> {
public:
    explicit EventHeaderItemChanging(SWindow* s, int item, int width) : TplEventArgs(s), iItem(item), nWidth(width) {}
    int iItem, nWidth;
};
class EventHeaderItemChanged : public TplEventArgs<EVT_HEADER_ITEMCHANGED> {
public:
    explicit EventHeaderItemChanged(SWindow* s, int item, int width) : TplEventArgs(s), iItem(item), nWidth(width) {}
    int iItem, nWidth;
};
class EventHeaderItemSwap : public TplEventArgs<EVT_HEADER_ITEMSWAP> {
public:
    explicit EventHeaderItemSwap(SWindow* s, int oldIndex, int newIndex) : TplEventArgs(s), iOldIndex(oldIndex), iNewIndex(newIndex) {}
    int iOldIndex, iNewIndex;
};
class EventLVSelChanging : public TplEventArgs<EVT_LV_SELCHANGING> {
public:
    explicit EventLVSelChanging(SWindow* s, int oldSel, int newSel) : TplEventArgs(s), iOldSel(oldSel), iNewSel(newSel) {}
    int iOldSel, iNewSel;
    BOOL bCancel = FALSE;
};
class EventLVSelChanged : public TplEventArgs<EVT_LV_SELCHANGED> {
public:
    explicit EventLVSelChanged(SWindow* s, int oldSel, int newSel) : TplEventArgs(s), iOldSel(oldSel), iNewSel(newSel) {}
    int iOldSel, iNewSel;
};
// A click in an item panel; pOrgEvt is the panel's event that caused it.
class EventItemPanelClick : public TplEventArgs<EVT_ITEMPANEL_CLICK> {
public:
    explicit EventItemPanelClick(SWindow* s, WPARAM wp, LPARAM lp) : TplEventArgs(s), wParam(wp), lParam(lp) {}
    WPARAM wParam;
    LPARAM lParam;
};

}  // namespace SOUI
