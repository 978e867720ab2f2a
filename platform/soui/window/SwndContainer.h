#pragma once
// What a window needs from the host it lives in: the native window, invalidation,
// capture, focus, hover, the event handler, the tooltip, accelerators, timers on the
// 10 ms timeline, drop targets and the scale. SHostWnd implements it.
#include "core/SGeometry.h"
#include "window/SAccelerator.h"
#include "window/SEvents.h"
#include "win32/Drop.h"

namespace SOUI {

using SWND = DWORD;
class SMessageLoop;

// Something animated on the host's 10 ms timeline.
struct ITimelineHandler {
    virtual void OnNextFrame() = 0;
protected:
    ~ITimelineHandler() = default;
};

struct ISwndContainer {
    virtual HWND GetHostHwnd() = 0;
    virtual void OnRedraw(const CRect& rc) = 0;        // invalidate that part of the host
    virtual void OnRelayoutRequest() = 0;              // a layout pass is due before the next paint
    virtual SWND OnSetSwndCapture(SWND swnd) = 0;      // answers the previous capture
    virtual BOOL OnReleaseSwndCapture() = 0;
    virtual SWND OnGetSwndCapture() = 0;
    virtual SWND GetFocus() = 0;
    virtual void OnSetSwndFocus(SWND swnd) = 0;        // 0 clears the focus
    virtual SWND GetHover() = 0;
    virtual BOOL OnFireEvent(EventArgs& evt) = 0;      // the host's event handler
    virtual void OnUpdateCursor() = 0;
    virtual int GetScale() const = 0;
    virtual IAcceleratorMgr* GetAcceleratorMgr() = 0;
    virtual BOOL RegisterTimelineHandler(ITimelineHandler* handler) = 0;
    virtual BOOL UnregisterTimelineHandler(ITimelineHandler* handler) = 0;
    // Drops over a window go to its target while the pointer is over it.
    virtual BOOL RegisterDragDrop(SWND swnd, IDropTarget* target) = 0;
    virtual BOOL RevokeDragDrop(SWND swnd) = 0;
    virtual SMessageLoop* GetMsgLoop() = 0;
    virtual void OnWindowDestroyed(SWND swnd) = 0;     // forget focus, capture, hover, tips
protected:
    ~ISwndContainer() = default;
};

}  // namespace SOUI
