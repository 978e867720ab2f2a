// The multi-column list view's keyboard, mouse and focus handling: the list's own
// selected row, the adapter's selection of several rows, dragging the selected rows,
// the selection frame and its scroll timer, and forwarding to the row panels.
#include <algorithm>

#include "controls/SMCListViewEx.h"
#include "win32/Headless.h"
#include "win32/Input.h"
#include "win32/Sync.h"

namespace SOUI {

namespace {
// Each coordinate keeps its low 16 bits, so -5 travels as 0xFFFB and GET_X_LPARAM reads it back as
// -5. Points left of or above a row therefore survive the packing.
LPARAM PointParam(CPoint pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }
// A press must be older than this before a move with the button held counts as a drag, so the
// small movements of an ordinary click start none.
constexpr ULONGLONG kDragDelayMs = 100;
}  // namespace

ULONGLONG SMCListViewEx::NowMs()
{
    // Tests drive the headless back end's clock; timers and hover run on it too.
    return bv::headless::IsHeadless() ? bv::headless::Now() : ::GetTickCount64();
}

void SMCListViewEx::SetRowCheck(SItemPanel* panel, BOOL check)
{
    // Callers pass the result of GetItemPanel straight in, so null is accepted and does nothing.
    if (!panel) return;
    panel->ModifyState(check ? WndState_Check : 0, check ? 0 : WndState_Check, FALSE);
    InvalidateRect(GetItemRect(static_cast<int>(panel->GetItemIndex())));
}

// ---- the list's own selected row ----------------------------------------------------------

void SMCListViewEx::SetSel(int row)
{
    // Any negative row means no selection and is stored as -1. A row at or past the end is refused
    // without an event, while -1 still passes for an empty adapter.
    if (!m_adapter || row >= m_adapter->getCount()) return;
    if (row < 0) row = -1;
    const int old = m_iSelItem;
    m_iSelItem = row;
    // The list's row and the adapter's selection already hold the new value when the changing
    // event fires, so a handler calling GetSel sees the row being chosen. A cancel puts both back
    // to the old row.
    m_adapter->SelectOnly(row);
    EventLVSelChanging changing(this, old, row);
    FireEvent(changing);
    if (changing.bCancel) {
        m_iSelItem = old;
        m_adapter->SelectOnly(old);
        return;
    }
    // Choosing the same row again still reduces the adapter's selection to that row and fires the
    // changing event, but nothing has changed for the check marks or the changed event.
    if (old == row) return;
    if (SItemPanel* p = GetItemPanel(old)) {
        p->OnSetSwndFocus(0);
        SetRowCheck(p, FALSE);
    }
    if (SItemPanel* p = GetItemPanel(row)) SetRowCheck(p, TRUE);
    EventLVSelChanged changed(this, old, row);
    FireEvent(changed);
}

void SMCListViewEx::EnsureVisible(int row)
{
    // The first and last visible rows may be cut off by the edge, so they are scrolled fully into
    // view as well. With rows 10 to 14 visible, row 10 is aligned to the top and row 14 to the
    // bottom; 11 to 13 cause no scroll.
    if (!m_adapter || row < 0 || row >= m_adapter->getCount()) return;
    const int first = m_iFirstVisible, n = GetVisibleCount();
    if (row <= first) {
        OnScroll(TRUE, SB_THUMBPOSITION, m_lvItemLocator->Item2Position(row));
    } else if (row >= first + n - 1) {
        // A row's lower edge is the start of the next row, so that position less one page puts the
        // row at the bottom of the view. The last row has no next row and uses SB_BOTTOM.
        if (row == m_adapter->getCount() - 1) OnScroll(TRUE, SB_BOTTOM, 0);
        else OnScroll(TRUE, SB_THUMBPOSITION, m_lvItemLocator->Item2Position(row + 1) - static_cast<int>(GetScrollInfo(TRUE).nPage));
    }
}

bool SMCListViewEx::OnItemClick(EventArgs* e)
{
    const int row = static_cast<int>(static_cast<SItemPanel*>(e->sender)->GetItemIndex());
    // A click on the row that is already selected skips SetSel, which would reduce a selection of
    // several rows in the adapter to this one.
    if (row != m_iSelItem) SetSel(row);
    return true;
}

// ---- keys ---------------------------------------------------------------------------------

void SMCListViewEx::OnKeyDown(UINT vk, UINT repeat, UINT flags)
{
    if (!m_adapter) {
        SetMsgHandled(FALSE);
        return;
    }
    // With wantTab set, the selected row's panel sees the key first, and the list acts on it only
    // if the panel left it unhandled.
    if (m_iSelItem != -1 && m_bWantTab) {
        if (SItemPanel* p = GetItemPanel(m_iSelItem)) {
            BOOL handled = FALSE;
            p->SendSwndMessage(WM_KEYDOWN, vk, MAKELPARAM(repeat, flags), &handled);
            if (handled) return;
        }
    }
    // A list that has an owner window passes Escape and Enter to it and does not use them itself.
    if (SWindow* owner = GetOwner(); owner && (vk == VK_ESCAPE || vk == VK_RETURN)) {
        owner->SendSwndMessage(WM_KEYDOWN, vk, MAKELPARAM(repeat, flags));
        return;
    }
    const int count = m_adapter->getCount();
    int next = -1;
    bool haveNext = false;
    // With no selection (-1), Down goes to row 0, since -1 is below count - 1 for any list with
    // rows. In an empty list the test is -1 < -1, so nothing moves.
    if (vk == VK_DOWN && m_iSelItem < count - 1) {
        next = m_iSelItem + 1;
        haveNext = true;
    } else if (vk == VK_UP && m_iSelItem > 0) {
        next = m_iSelItem - 1;
        haveNext = true;
    } else if (vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME || vk == VK_END) {
        const UINT code = vk == VK_PRIOR ? SB_PAGEUP : vk == VK_NEXT ? SB_PAGEDOWN : vk == VK_HOME ? SB_TOP : SB_BOTTOM;
        // The scroll comes first because the new row is taken from what is visible afterwards: if
        // row 20 is then first and 8 rows show, Page Down selects row 27.
        OnScroll(TRUE, code, 0);
        if (!m_lstItems.empty()) {
            next = (vk == VK_PRIOR || vk == VK_HOME) ? m_iFirstVisible : m_iFirstVisible + GetVisibleCount() - 1;
            haveNext = true;
        }
    }
    if (!haveNext) return;
    // Scrolling before selecting gives the row the chance to have a panel, which SetSel needs to
    // set its check state.
    EnsureVisible(next);
    SetSel(next);
}

LRESULT SMCListViewEx::OnKeyEvent(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // OnKeyDown stands earlier in the message map, so a WM_KEYDOWN gets here only if it was left
    // unhandled there. Without a panel for the selected row the message is passed on as unhandled.
    SItemPanel* p = m_iSelItem != -1 ? GetItemPanel(m_iSelItem) : nullptr;
    if (!p) {
        SetMsgHandled(FALSE);
        return 0;
    }
    BOOL handled = FALSE;
    const LRESULT r = p->SendSwndMessage(uMsg, wParam, lParam, &handled);
    SetMsgHandled(handled);
    return r;
}

// ---- mouse --------------------------------------------------------------------------------

LRESULT SMCListViewEx::OnMouseEvent(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!m_adapter) {
        SetMsgHandled(FALSE);
        return 0;
    }
    const CPoint ptList(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // HitTest rewrites the point it is given into the row's own coordinates, so ptList keeps the
    // list position that the frame and edge tests below need.
    CPoint ptRow = ptList;
    SItemPanel* hit = HitTest(ptRow);
    const int hitRow = hit ? static_cast<int>(hit->GetItemIndex()) : -1;
    LRESULT ignored = 0;

    if (uMsg == WM_MOUSEMOVE && (wParam & MK_LBUTTON)) {
        // m_pressTime is 0 when no press is being timed. For a press at 1000 ms, a move at 1100
        // does not start a drag and one at 1101 does.
        if (m_pressTime != 0 && NowMs() - m_pressTime > kDragDelayMs && m_bCanSwapItem) m_bDragging = TRUE;
        if (m_bFrameSelecting) {
            // The scroll directions are worked out anew on each move, so bringing the pointer back
            // over a row stops the automatic scrolling.
            m_bScrollLeft = m_bScrollRight = m_bScrollUp = m_bScrollDown = FALSE;
            CRect frame = FrameRect();
            frame.InflateRect(1, 1);
            // The old frame is invalidated before the point changes and the new one after it;
            // otherwise the old outline would stay on screen. The extra pixel on each side covers
            // the border.
            InvalidateRect(frame);
            m_ptFramePoint = ptList;
            frame = FrameRect();
            frame.InflateRect(1, 1);
            InvalidateRect(frame);
            CRect area = GetWindowRect();
            area.top += GetHeaderHeight();
            if (hit) {
                m_adapter->ExtendSelection(hitRow);
            } else {
                // When the pointer is beside the rows, the row at its height is looked up at the x
                // where the frame began, so a frame drawn past the side still extends the
                // selection.
                CPoint probe(m_ptFrameStart.x, ptList.y);
                if (SItemPanel* under = HitTest(probe)) m_adapter->ExtendSelection(static_cast<int>(under->GetItemIndex()));
                if (ptList.x < area.left) m_bScrollLeft = TRUE;
                else if (ptList.x > area.right) m_bScrollRight = TRUE;
                if (ptList.y < area.top) m_bScrollUp = TRUE;
                else if (ptList.y > area.bottom) m_bScrollDown = TRUE;
            }
            // Mouse moves stop when the pointer rests outside the list, so a timer keeps the
            // scrolling going. The flag keeps later moves from starting it again.
            if (!m_bTimerRunning) {
                SetTimer(SelectionFrameTimer, 10);
                m_bTimerRunning = TRUE;
            }
        } else if (m_bDragging) {
            m_bDragMoved = TRUE;
            if (hit) {
                const CRect rc = GetItemRect(hitRow);
                // The pointer's half of the row decides the side of the drop: for a row from 40 to
                // 60, y 49 means above it and y 50 below it.
                m_bDropAbove = ptList.y < rc.top + rc.Height() / 2;
                Invalidate();
                const CRect client = GetClientRect();
                // Dragging over a row that touches the lower edge or the header scrolls one line,
                // so rows can be carried beyond the visible part.
                if (rc.bottom >= client.bottom) OnScroll(TRUE, SB_LINEDOWN, 0);
                else if (rc.top <= client.top + GetHeaderHeight()) OnScroll(TRUE, SB_LINEUP, 0);
                // The scroll may have moved the rows under the pointer.
                ptRow = ptList;
                hit = HitTest(ptRow);
            }
        }
    }

    if (uMsg == WM_LBUTTONDOWN) {
        const WPARAM keys = wParam & ~static_cast<WPARAM>(MK_LBUTTON);
        // Shift and Ctrl presses return before the forwarding below. The row panel never sees the
        // press, so it fires no click that would make OnItemClick replace the selection with one
        // row.
        if (keys == MK_SHIFT) {
            if (hit) {
                m_pressTime = NowMs();
                m_adapter->SelectRange(hitRow);
                m_adapter->OnSelectionEnd();
            }
            return 0;
        }
        if (keys == MK_CONTROL) {
            if (hit) {
                m_pressTime = NowMs();
                m_adapter->ToggleSelection(hitRow);
                // ToggleSelection sends no notification, so the row's check state is set here from
                // the adapter's answer.
                SetRowCheck(hit, m_adapter->IsSelected(hitRow) ? TRUE : FALSE);
                m_adapter->OnSelectionEnd();
            }
            return 0;
        }
        if (wParam == MK_LBUTTON) {
            // A plain press on a selected row may be the start of a drag, so the selection is
            // kept. Any other plain press starts a frame at this point.
            if (hit && m_adapter->IsSelected(hitRow) && m_bCanSwapItem) {
                m_bDragging = FALSE;
                m_pressTime = NowMs();
                m_bDragMoved = FALSE;
            } else {
                // SetSel(-1) makes the adapter's selection -1, so SetAnchor has to follow it to
                // leave the pressed row selected.
                if (hit) SetSel(-1);
                m_ptFrameStart = m_ptFramePoint = ptList;
                m_bFrameSelecting = TRUE;
                m_adapter->SetAnchor(hitRow);
            }
        }
    }

    // Hover and forwarding.
    if (hit != m_pHoverItem) {
        if (SItemPanel* old = m_pHoverItem) {
            old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
            old->ModifyState(0, WndState_Hover, FALSE);
            InvalidateRect(GetItemRect(static_cast<int>(old->GetItemIndex())));
        }
        m_pHoverItem = hit;
        if (hit) {
            hit->ModifyState(WndState_Hover, 0, FALSE);
            hit->DoFrameEvent(WM_MOUSEHOVER, wParam, PointParam(ptRow));
            InvalidateRect(GetItemRect(hitRow));
        }
    }
    if (m_pHoverItem) {
        // Rows get no mouse messages during a drag. Otherwise the point is taken from the row's
        // present rectangle, as a scroll or selection change above may have moved it.
        if (!m_bDragging) {
            CPoint pt = ptList;
            const CRect rc = GetItemRect(static_cast<int>(m_pHoverItem->GetItemIndex()));
            pt.Offset(-rc.left, -rc.top);
            m_pHoverItem->DoFrameEvent(uMsg, wParam, PointParam(pt));
        }
    } else if (uMsg == WM_LBUTTONDOWN || uMsg == WM_RBUTTONDOWN || uMsg == WM_MBUTTONDOWN) {
        SetSel(-1);
    }
    SPanel::ProcessSwndMessage(uMsg, wParam, lParam, ignored);

    if (uMsg == WM_LBUTTONUP) {
        if (!(wParam & (MK_SHIFT | MK_CONTROL))) m_pressTime = 0;
        if (m_bDragging) {
            int target = -1;
            // The target is the row the dragged rows go before: over the lower half of row 6 it is
            // 7. Off the rows it stays -1, which SMcAdapterBaseEx ignores.
            if (hit) target = hitRow + (m_bDropAbove ? 0 : 1);
            m_adapter->DropSelection(target);
            m_bDragging = FALSE;
            Invalidate();
        }
        if (m_bFrameSelecting) {
            m_bFrameSelecting = FALSE;
            StopFrameTimer();
            CRect frame = FrameRect();
            frame.InflateRect(1, 1);
            InvalidateRect(frame);
            m_adapter->OnSelectionEnd();
        }
        if (m_pHoverItem) {
            // The row may have had the release already; its buttons and its own click
            // act only on a release that follows their own press, so a second release
            // fires nothing.
            CPoint pt = ptList;
            const CRect rc = GetItemRect(static_cast<int>(m_pHoverItem->GetItemIndex()));
            pt.Offset(-rc.left, -rc.top);
            InvalidateRect(rc);
            m_pHoverItem->DoFrameEvent(WM_LBUTTONUP, wParam, PointParam(pt));
        }
        OnItemSetCapture(nullptr, FALSE);
        SPanel::ProcessSwndMessage(uMsg, wParam, lParam, ignored);
    } else if (uMsg == WM_RBUTTONUP || uMsg == WM_MBUTTONUP) {
        SPanel::ProcessSwndMessage(uMsg, wParam, lParam, ignored);
    }
    return 0;
}

BOOL SMCListViewEx::OnMouseWheel(UINT flags, short delta, CPoint pt)
{
    // The selected row's panel is offered the wheel first, wherever the pointer is, with the point
    // in the row's coordinates. A zero result lets the base class scroll the list.
    if (SItemPanel* p = m_iSelItem != -1 ? GetItemPanel(m_iSelItem) : nullptr) {
        const CRect rc = GetItemRect(m_iSelItem);
        const LRESULT r = p->DoFrameEvent(WM_MOUSEWHEEL, MAKEWPARAM(flags, static_cast<WORD>(delta)),
                                          PointParam(CPoint(pt.x - rc.left, pt.y - rc.top)));
        if (r) return TRUE;
    }
    return SPanel::OnMouseWheel(flags, delta, pt);
}

void SMCListViewEx::OnMouseLeave()
{
    SPanel::OnMouseLeave();
    if (m_pHoverItem) {
        m_pHoverItem->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        m_pHoverItem->ModifyState(0, WndState_Hover, FALSE);
        InvalidateRect(GetItemRect(static_cast<int>(m_pHoverItem->GetItemIndex())));
        // Forgetting the row makes the next move over it count as a new entry and send the hover
        // event again.
        m_pHoverItem = nullptr;
    }
}

void SMCListViewEx::OnItemSetCapture(SItemPanel* item, BOOL bCapture)
{
    if (bCapture) {
        SetCapture();
        m_itemCapture = item;
    } else {
        // A row giving up its capture only clears m_itemCapture. The calls with a null item, made
        // on button release and focus loss, also release the window's own capture.
        if (!item) ReleaseCapture();
        m_itemCapture = nullptr;
    }
}

// ---- focus and the frame timer ---------------------------------------------------------------

void SMCListViewEx::OnSetFocus(SWND old)
{
    SWindow::OnSetFocus(old);
    // The row restores the focus position it saved in OnKillFocus.
    if (SItemPanel* p = m_iSelItem != -1 ? GetItemPanel(m_iSelItem) : nullptr) p->RestoreFocus();
}

void SMCListViewEx::StopFrameTimer()
{
    KillTimer(SelectionFrameTimer);
    // OnMouseEvent starts the timer only while this flag is FALSE, so it must be cleared together
    // with the timer.
    m_bTimerRunning = FALSE;
}

void SMCListViewEx::OnKillFocus(SWND next)
{
    SWindow::OnKillFocus(next);
    // Losing focus abandons a drag without calling DropSelection, so the rows stay where they are.
    // A frame ends as on a release, and the rows it reached stay selected.
    m_bDragging = FALSE;
    if (m_bFrameSelecting) {
        m_bFrameSelecting = FALSE;
        CRect frame = FrameRect();
        frame.InflateRect(1, 1);
        InvalidateRect(frame);
        if (m_adapter) m_adapter->OnSelectionEnd();
    }
    StopFrameTimer();
    OnItemSetCapture(nullptr, FALSE);
    if (SItemPanel* p = m_iSelItem != -1 ? GetItemPanel(m_iSelItem) : nullptr) p->SaveFocus();
}

void SMCListViewEx::OnTimer(char id)
{
    if (id != SelectionFrameTimer) {
        SetMsgHandled(FALSE);
        return;
    }
    // One line is scrolled on each 10 ms tick while OnMouseEvent's flags say the pointer is
    // outside the rows.
    if (m_bScrollDown) OnScroll(TRUE, SB_LINEDOWN, 0);
    if (m_bScrollUp) OnScroll(TRUE, SB_LINEUP, 0);
}

void SMCListViewEx::FrameSelectionFollowScroll(BOOL bVertical, BOOL moved, int oldPos, int newPos)
{
    if (!m_bFrameSelecting || !m_adapter) return;
    // A scroll brings no mouse position, so the cursor is read from the system and converted to
    // the host window's coordinates.
    POINT cursor{};
    ::GetCursorPos(&cursor);
    if (HWND host = GetHostHwnd()) ::ScreenToClient(host, &cursor);
    CPoint pt(m_ptFrameStart.x, cursor.y);
    const int areaTop = GetWindowRect().top + GetHeaderHeight();
    const bool above = pt.y < areaTop;
    const int firstRow = m_lstItems.empty() ? -1 : m_iFirstVisible;
    const int lastRow = m_lstItems.empty() ? -1 : m_iFirstVisible + GetVisibleCount() - 1;
    CPoint probe = pt;
    SItemPanel* under = HitTest(probe);
    if (moved) {
        if (!bVertical) return;
        // With the pointer outside the rows, the frame reaches the first visible row if it is
        // above them and otherwise the last.
        const int row = under ? static_cast<int>(under->GetItemIndex()) : (above ? firstRow : lastRow);
        if (row != -1) m_adapter->ExtendSelection(row);
        // The frame start is a window position, so it must move against the scroll to stay on the
        // same content: from 100 to 120 its y drops by 20.
        m_ptFrameStart.y += oldPos - newPos;
        return;
    }
    if (above) {
        if (firstRow != -1) m_adapter->ExtendSelection(firstRow);
    } else {
        const auto& sel = m_adapter->GetSelection();
        // The view could not scroll further. A leading -1 means the frame began off the rows and
        // has reached none yet, so the last row must not be selected for it.
        if (!sel.empty() && sel.front() == -1) return;
        if (lastRow != -1) m_adapter->ExtendSelection(lastRow);
    }
}

}  // namespace SOUI
