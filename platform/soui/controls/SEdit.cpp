/*
 * Holds one line of text with a caret and an anchor, both character indexes, and the selection
 * lies between them. Typing, pasting and deleting pass through InsertText, which filters the
 * input, hands the result to SetTextInternal and then raises the change event; SetWindowText skips
 * the filter. Painting, hit testing and scrolling share cached pixel widths, so ForgetOffsets has
 * to run before anything measures a changed text or font. With the multiLines style, painting and
 * the cursor go to the base class, and keys and characters are left unhandled. SEdit adds a cue
 * text shown while the box is empty and unfocused.
 */
#include "controls/SEdit.h"

#include <algorithm>
#include <cwchar>

#include "controls/SMenuEx.h"
#include "core/SApplication.h"
#include "win32/Clipboard.h"
#include "win32/Input.h"

namespace SOUI {

namespace {
constexpr char kCaretTimer = 101;
constexpr UINT kCaretBlinkMs = 530;
// The high bit of GetKeyState tells that the key is down; the low bit is only its toggle state, so
// it is masked out.
bool Ctrl() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
bool Shift() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }
}  // namespace

SRichEdit::SRichEdit() : m_crSelBg(RGBA(0x7C, 0x5C, 0xFF, 0x80)), m_crCaret(RGBA(0xE6, 0xE7, 0xEE, 255))
{
    m_bFocusable = TRUE;
    m_style.cursor = L"ibeam";
    m_evtSet.addEvent(EVT_RE_NOTIFY);
}

HRESULT SRichEdit::OnAttrInset(const SStringW& v, BOOL bLoading)
{
    if (!m_inset.Parse(v)) return E_INVALIDARG;
    ForgetOffsets();
    return S_OK;
}

// Widths measured at the old scale no longer hold. The scroll position is left alone here, because
// TextOrigin clamps it to the new widths when it is next asked.
void SRichEdit::OnScaleChanged(int scale)
{
    SPanel::OnScaleChanged(scale);
    ForgetOffsets();
}

CRect SRichEdit::TextRect() const
{
    CRect rc = GetClientRect();
    rc.DeflateRect(m_style.padding.toPixelRect(m_nScale));
    rc.DeflateRect(m_inset.toPixelRect(m_nScale));
    return rc;
}

// Drops both caches, the offsets per character and the total width. The width uses -1 for
// "unknown" because 0 is the real width of an empty text.
void SRichEdit::ForgetOffsets()
{
    m_offsetsDirty = true;
    m_textWidth = -1;
}

// Gives the x of each boundary between characters, relative to the text's start: one entry more
// than there are characters. Two characters 7 and 8 pixels wide give {0, 7, 15}. Each prefix is
// measured as a whole, not summed from single characters, so the positions follow how the run is
// laid out. That costs one measurement per character, hence the cache. The reference shows new
// contents after the next rebuild, so don't hold it across a text change.
const std::vector<int>& SRichEdit::Offsets()
{
    // The size test notices a text of another length, but a change that keeps the length is seen
    // only through ForgetOffsets.
    if (!m_offsetsDirty && m_offsets.size() == m_strText.size() + 1) return m_offsets;
    m_offsets.assign(m_strText.size() + 1, 0);
    SApplication* app = SApplication::getSingletonPtr();
    CAutoRefPtr<IRenderTarget> rt;
    if (app && app->GetRenderFactory()->CreateRenderTarget(&rt, 1, 1)) {
        rt->SelectObject(GetFont());
        for (size_t i = 1; i <= m_strText.size(); ++i) {
            SIZE sz{0, 0};
            rt->MeasureText(m_strText.c_str(), static_cast<int>(i), &sz);
            m_offsets[i] = sz.cx;
        }
    }
    m_offsetsDirty = false;
    m_textWidth = m_offsets.back();
    m_textWidthLength = m_strText.size();
    return m_offsets;
}

// Takes the width from the offsets when they are current, and otherwise measures the whole text
// once. Setting a text or painting it without selection or caret therefore avoids the measurement
// per character.
int SRichEdit::TextWidth()
{
    if (!m_offsetsDirty && m_offsets.size() == m_strText.size() + 1) return m_offsets.back();
    if (m_textWidth >= 0 && m_textWidthLength == m_strText.size()) return m_textWidth;
    m_textWidth = 0;
    m_textWidthLength = m_strText.size();
    SApplication* app = SApplication::getSingletonPtr();
    CAutoRefPtr<IRenderTarget> rt;
    if (!m_strText.IsEmpty() && app && app->GetRenderFactory()->CreateRenderTarget(&rt, 1, 1)) {
        rt->SelectObject(GetFont());
        SIZE sz{0, 0};
        rt->MeasureText(m_strText.c_str(), static_cast<int>(m_strText.size()), &sz);
        m_textWidth = sz.cx;
    }
    return m_textWidth;
}

// Answers the x where character 0 is drawn, which lies left of the box once the text is scrolled;
// it also corrects m_scrollX on the way. The extra pixel in the limit leaves a column for the
// caret at the end: with a box from 10 to 110 and a text 150 wide, the scroll stops at 51, the
// origin is -41, and the end caret falls on 109, the last visible column.
int SRichEdit::TextOrigin()
{
    const CRect rc = TextRect();
    const int width = TextWidth();
    if (width <= rc.Width()) {
        // A text that fits is placed by its alignment and never scrolled.
        m_scrollX = 0;
        if (m_style.textAlign & DT_CENTER) return rc.left + (rc.Width() - width) / 2;
        if (m_style.textAlign & DT_RIGHT) return rc.right - width;
        return rc.left;
    }
    // A text set while the edit had no width yet was scrolled for that width: the box
    // never shows empty room after the text's end.
    m_scrollX = std::clamp(m_scrollX, 0, width - rc.Width() + 1);
    return rc.left - m_scrollX;
}

// With offsets {0, 7, 15}, x = 4 is nearer to 7 and gives index 1. At x = 11 the distances tie and
// the strict comparison keeps the earlier index, 1. Points beyond either end give the first or the
// last index, which lets a drag run outside the box.
int SRichEdit::IndexFromPoint(CPoint pt)
{
    const std::vector<int>& xs = Offsets();
    const int x = pt.x - TextOrigin();
    // The nearest boundary between characters.
    int best = 0;
    for (size_t i = 1; i < xs.size(); ++i) {
        if (std::abs(xs[i] - x) < std::abs(xs[static_cast<size_t>(best)] - x)) best = static_cast<int>(i);
    }
    return best;
}

// Scrolls by the least amount that shows the caret. In a box 100 wide with no scroll, a caret at
// 120 exceeds 99, so the scroll becomes 21 and the caret lands in the last column. m_caret must
// already be within the current text, since it indexes the offsets.
void SRichEdit::ScrollCaretIntoView()
{
    const CRect rc = TextRect();
    const int width = TextWidth();
    if (width <= rc.Width()) {
        m_scrollX = 0;
        return;
    }
    // At the end (where a text that is set puts the caret) it is the whole width.
    const int cx = m_caret == static_cast<int>(m_strText.size()) ? width : Offsets()[static_cast<size_t>(m_caret)];
    if (cx - m_scrollX < 0) m_scrollX = cx;
    else if (cx - m_scrollX > rc.Width() - 1) m_scrollX = cx - rc.Width() + 1;
    m_scrollX = std::clamp(m_scrollX, 0, std::max(0, width - rc.Width() + 1));
}

// The order matters: the old widths are dropped and the caret is clamped to the new text before
// ScrollCaretIntoView measures. The selection collapses to the caret. No event is raised here; the
// callers do that once the state is complete.
void SRichEdit::SetTextInternal(const std::wstring& text, int caret)
{
    m_strText = text;
    m_strTextRaw = text;
    ForgetOffsets();
    m_caret = m_anchor = std::clamp(caret, 0, static_cast<int>(text.size()));
    ScrollCaretIntoView();
    UpdateImePosition();
    Invalidate();
}

void SRichEdit::NotifyChange()
{
    if (!m_bNotifyChange) return;
    EventRENotify evt(this, EN_CHANGE);
    FireEvent(evt);
}

// Null counts as empty text. Setting the text already there returns early, so no event fires and
// the caret and selection stay. The digit filter, the length limit and the read-only state are not
// consulted.
void SRichEdit::SetWindowText(LPCWSTR text)
{
    const std::wstring t = text ? text : L"";
    if (t == m_strText.c_str()) return;
    SetTextInternal(t, static_cast<int>(t.size()));
    NotifyChange();
}

void SRichEdit::GetSel(int* start, int* end) const
{
    if (start) *start = SelStart();
    if (end) *end = SelEnd();
}

// A negative end means the end of the text, so SetSel(0, -1) selects everything. The caret goes to
// the second position even when it is the smaller one: SetSel(5, 2) leaves the anchor at 5 and the
// caret at 2.
void SRichEdit::SetSel(int start, int end, BOOL bNoScroll)
{
    const int n = static_cast<int>(m_strText.size());
    if (start < 0) {
        // A negative start takes the selection away, leaving the caret where it is.
        m_anchor = m_caret;
    } else {
        m_anchor = std::clamp(start, 0, n);
        m_caret = (end < 0) ? n : std::clamp(end, 0, n);
    }
    if (!bNoScroll) ScrollCaretIntoView();
    Invalidate();
}

// Replaces the selection, or inserts at the caret when there is none. An empty text still removes
// a selection, which DeleteSelection relies on. The answer is FALSE, with no event, when the edit
// is read-only or nothing would change.
BOOL SRichEdit::InsertText(const std::wstring& textIn)
{
    if (m_bReadOnly) return FALSE;
    std::wstring text;
    for (wchar_t c : textIn) {
        if (c == L'\r' || c == L'\n') continue;  // one line
        if (m_bNumber && (c < L'0' || c > L'9')) continue;
        text.push_back(c);
    }
    const int selLen = SelEnd() - SelStart();
    if (m_nMaxLen > 0) {
        // The selected characters are about to go, so they count as free room: with a limit of 10,
        // 9 characters present and 3 of them selected, room is 10 - (9 - 3) = 4, and a longer
        // insertion is cut to 4.
        const int room = m_nMaxLen - (static_cast<int>(m_strText.size()) - selLen);
        if (room <= 0) text.clear();
        else if (static_cast<int>(text.size()) > room) text.resize(static_cast<size_t>(room));
    }
    if (text.empty() && selLen == 0) return FALSE;
    std::wstring next = m_strText;
    next.replace(static_cast<size_t>(SelStart()), static_cast<size_t>(selLen), text);
    SetTextInternal(next, SelStart() + static_cast<int>(text.size()));
    NotifyChange();
    return TRUE;
}

// Going through InsertText makes deletion respect the read-only state and raise the change event.
void SRichEdit::DeleteSelection()
{
    if (HasSelection()) InsertText(std::wstring());
}

// Lifts the read-only and digits-only rules for this one call and then restores them. Line breaks
// are still dropped and the length limit still holds. The second argument is ignored.
void SRichEdit::ReplaceSel(LPCWSTR text, BOOL)
{
    const bool ro = m_bReadOnly;
    m_bReadOnly = FALSE;  // code may change a read-only edit
    const BOOL number = m_bNumber;
    m_bNumber = FALSE;
    InsertText(text ? text : L"");
    m_bNumber = number;
    m_bReadOnly = ro;
}

void SRichEdit::CopySelection()
{
    if (!HasSelection()) return;
    const std::wstring sel = m_strText.substr(static_cast<size_t>(SelStart()), static_cast<size_t>(SelEnd() - SelStart()));
    if (!OpenClipboard(GetHostHwnd())) return;
    EmptyClipboard();
    // The clipboard needs movable memory, and the extra character holds the terminating null of
    // CF_UNICODETEXT.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (sel.size() + 1) * sizeof(wchar_t));
    if (mem) {
        auto* p = static_cast<wchar_t*>(GlobalLock(mem));
        std::wmemcpy(p, sel.c_str(), sel.size() + 1);
        GlobalUnlock(mem);
        // Once SetClipboardData succeeds the system owns the memory, so it is freed here only on
        // failure.
        if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
    }
    CloseClipboard();
}

void SRichEdit::Paste()
{
    if (m_bReadOnly || !OpenClipboard(GetHostHwnd())) return;
    std::wstring text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            // The handle stays the clipboard's property, so the text is copied out before the
            // clipboard closes.
            text = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    // Inserted only after CloseClipboard, so handlers of the change event run while the clipboard
    // is free again.
    if (!text.empty()) InsertText(text);
}

// Turns the caret on at once, so that it is visible right after a key or click instead of possibly
// being in the dark half of its blink.
void SRichEdit::ResetCaretBlink()
{
    m_caretOn = true;
    if (IsFocused()) SetTimer(kCaretTimer, kCaretBlinkMs);
    Invalidate();
}

// Moves the input method's composition window to the caret. The input context belongs to the host
// window, not to this edit, so only the focused edit may place it. Each context obtained has to be
// released again.
void SRichEdit::UpdateImePosition()
{
    HWND host = GetHostHwnd();
    if (!host || !IsFocused()) return;
    const CRect rc = TextRect();
    const int x = TextOrigin() + Offsets()[static_cast<size_t>(m_caret)];
    if (HIMC imc = ImmGetContext(host)) {
        COMPOSITIONFORM cf{CFS_POINT, POINT{x, rc.top}, RECT{x, rc.top, x + 1, rc.bottom}};
        ImmSetCompositionWindow(imc, &cf);
        ImmReleaseContext(host, imc);
    }
}

// ---- painting -------------------------------------------------------------------------------
void SRichEdit::OnPaint(IRenderTarget* rt)
{
    if (m_style.multiLines) {
        // The read-only text line: wrapped, with an ellipsis when dotted.
        SWindow::OnPaint(rt);
        return;
    }
    const CRect rc = TextRect();
    // A scrolled text starts left of the box and may run past its right edge; the clip keeps it
    // off the padding and the neighbours. It must be popped on the way out.
    rt->PushClipRect(&rc);
    IRenderObj* oldFont = nullptr;
    rt->SelectObject(GetFont(), &oldFont);
    const int x0 = TextOrigin();
    if (HasSelection()) {
        const std::vector<int>& xs = Offsets();
        const CRect sel(x0 + xs[static_cast<size_t>(SelStart())], rc.top, x0 + xs[static_cast<size_t>(SelEnd())], rc.bottom);
        rt->FillSolidRect(&sel, m_crSelBg);
    }
    // An explicitly set text colour wins, even when disabled; otherwise the style's colour 3 is
    // used for a disabled edit and 0 for the rest.
    COLORREF cr = m_crDefText != CR_INVALID ? m_crDefText : m_style.GetTextColor(IsDisabled(TRUE) ? 3 : 0);
    const COLORREF oldColor = rt->SetTextColor(cr);
    CRect textRc(x0, rc.top, x0 + TextWidth() + 1, rc.bottom);
    // DT_NOPREFIX draws an ampersand as itself; otherwise it would vanish as a mnemonic mark and
    // the text would no longer match the measured offsets.
    rt->DrawText(m_strText.c_str(), m_strText.GetLength(), &textRc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    rt->SetTextColor(oldColor);
    rt->SelectObject(oldFont);
    if (oldFont) oldFont->Release();
    if (IsFocused() && m_caretOn && !m_bReadOnly) {
        const int cx = x0 + Offsets()[static_cast<size_t>(m_caret)];
        // The caret grows with the scale but is at least one pixel wide: a scale of 150 gives 1,
        // 200 gives 2.
        const CRect caret(cx, rc.top + 2, cx + std::max(1, m_nScale / 100), rc.bottom - 2);
        rt->FillSolidRect(&caret, m_crCaret);
    }
    rt->PopClip();
}

// ---- focus and mouse ------------------------------------------------------------------------
void SRichEdit::OnSetFocus(SWND old)
{
    SWindow::OnSetFocus(old);
    ResetCaretBlink();
    UpdateImePosition();
}

void SRichEdit::OnKillFocus(SWND next)
{
    SWindow::OnKillFocus(next);
    KillTimer(kCaretTimer);
    m_caretOn = false;
    m_dragging = false;
    Invalidate();
}

void SRichEdit::OnTimer(char id)
{
    // Timers of other ids are marked unhandled so that they can travel on.
    if (id != kCaretTimer) {
        SetMsgHandled(FALSE);
        return;
    }
    m_caretOn = !m_caretOn;
    Invalidate();
}

BOOL SRichEdit::OnSetCursor(const CPoint& pt)
{
    if (m_style.multiLines) return SWindow::OnSetCursor(pt);
    ::SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
    return TRUE;
}

void SRichEdit::OnLButtonDown(UINT flags, CPoint pt)
{
    if (GetScrollBarRect(TRUE).PtInRect(pt) || GetScrollBarRect(FALSE).PtInRect(pt)) {
        SPanel::OnLButtonDown(flags, pt);
        return;
    }
    if (IsFocusable()) SetFocus();
    if (m_style.multiLines) return;
    const int idx = IndexFromPoint(pt);
    m_caret = idx;
    // With Shift held the anchor stays, so the click extends the selection; a plain click
    // collapses it.
    if (!(flags & MK_SHIFT)) m_anchor = idx;
    m_dragging = true;
    // Capture keeps the moves coming when the pointer leaves the box, so a drag can go on
    // selecting and scrolling.
    SetCapture();
    ScrollCaretIntoView();
    ResetCaretBlink();
}

// Selects the whole text, not the word under the pointer.
void SRichEdit::OnLButtonDblClk(UINT, CPoint)
{
    SetSel(0, -1);
    ResetCaretBlink();
}

void SRichEdit::OnMouseMove(UINT flags, CPoint pt)
{
    if (!m_dragging) {
        SPanel::OnMouseMove(flags, pt);
        return;
    }
    // Only the caret follows the pointer; the anchor set by the press stays as the other end of
    // the selection.
    m_caret = IndexFromPoint(pt);
    ScrollCaretIntoView();
    Invalidate();
}

void SRichEdit::OnLButtonUp(UINT flags, CPoint pt)
{
    if (!m_dragging) {
        SPanel::OnLButtonUp(flags, pt);
        return;
    }
    m_dragging = false;
    ReleaseCapture();
}

void SRichEdit::OnRButtonUp(UINT, CPoint pt)
{
    if (IsFocusable()) SetFocus();
    OnContextMenu(pt);
}

void SRichEdit::OnContextMenu(CPoint pt)
{
    // The event lets the window's owner keep the menu shut (EventCtxMenu::bCancel).
    if (FireCtxMenu(pt)) return;
    SApplication* app = SApplication::getSingletonPtr();
    SMenuEx menu;
    if (!app || !menu.LoadMenu(app->GetEditMenuTemplate())) return;
    POINT screen = pt;
    ClientToScreen(GetHostHwnd(), &screen);
    // The menu's ids are the edit's own messages (cut, copy, paste, clear; EM_SETSEL
    // selects everything).
    const UINT id = menu.TrackPopupMenu(TPM_RETURNCMD, screen.x, screen.y, GetHostHwnd(), m_nScale);
    // The four clipboard messages have consecutive values from WM_CUT to WM_CLEAR, so a range test
    // covers them, and they reach OnClipboardMsg. Any other id does nothing.
    if (id == EM_SETSEL) SetSel(0, -1);
    else if (id >= WM_CUT && id <= WM_CLEAR) SendSwndMessage(id);
}

// ---- keyboard -------------------------------------------------------------------------------
void SRichEdit::OnKeyDown(UINT vk, UINT, UINT)
{
    if (m_style.multiLines) {
        SetMsgHandled(FALSE);
        return;
    }
    const int n = static_cast<int>(m_strText.size());
    // Shared by the navigation keys. Callers may step past either end, since the target is
    // clamped. Shift keeps the anchor: from caret 3 without a selection, Shift+Right gives caret 4
    // and anchor 3.
    auto move = [&](int to) {
        m_caret = std::clamp(to, 0, n);
        if (!Shift()) m_anchor = m_caret;
        ScrollCaretIntoView();
        UpdateImePosition();
        ResetCaretBlink();
    };
    switch (vk) {
    // Without Shift, an arrow first collapses a selection to its edge instead of stepping: for a
    // selection from 2 to 5, Left goes to 2 and Right to 5.
    case VK_LEFT: move(HasSelection() && !Shift() ? SelStart() : m_caret - 1); break;
    case VK_RIGHT: move(HasSelection() && !Shift() ? SelEnd() : m_caret + 1); break;
    case VK_HOME: move(0); break;
    case VK_END: move(n); break;
    case VK_BACK:
        if (m_bReadOnly) break;
        // Without a selection one is made of the character before the caret and then deleted: a
        // caret at 3 puts the anchor at 2. At position 0 nothing is selected and nothing happens.
        if (!HasSelection() && m_caret > 0) m_anchor = m_caret - 1;
        DeleteSelection();
        ResetCaretBlink();
        break;
    case VK_DELETE:
        if (m_bReadOnly) break;
        if (!HasSelection() && m_caret < n) m_anchor = m_caret + 1;
        if (Shift()) {
            CopySelection();  // shift+delete cuts
        }
        DeleteSelection();
        ResetCaretBlink();
        break;
    case 'A':
        // Without Ctrl the letter is ordinary typing; the key is passed on and its text comes in
        // through OnChar.
        if (!Ctrl()) { SetMsgHandled(FALSE); break; }
        SetSel(0, -1);
        break;
    case 'C':
        if (!Ctrl()) { SetMsgHandled(FALSE); break; }
        CopySelection();
        break;
    case 'X':
        if (!Ctrl()) { SetMsgHandled(FALSE); break; }
        if (!m_bReadOnly) {
            CopySelection();
            DeleteSelection();
        }
        break;
    case 'V':
        if (!Ctrl()) { SetMsgHandled(FALSE); break; }
        Paste();
        break;
    default: SetMsgHandled(FALSE); break;
    }
}

void SRichEdit::OnChar(UINT ch, UINT, UINT)
{
    // Control characters (and the ones ctrl+letter makes) are keys, not text.
    if (m_style.multiLines || ch < 0x20 || ch == 0x7F || Ctrl()) {
        SetMsgHandled(FALSE);
        return;
    }
    InsertText(std::wstring(1, static_cast<wchar_t>(ch)));
    ResetCaretBlink();
}

// ---- messages -------------------------------------------------------------------------------
LRESULT SRichEdit::OnEmGetSel(UINT, WPARAM wParam, LPARAM lParam)
{
    // Either pointer may be null. The packed return value holds just the low 16 bits of each
    // position, while the pointers receive the full values.
    if (auto* s = reinterpret_cast<DWORD*>(wParam)) *s = static_cast<DWORD>(SelStart());
    if (auto* e = reinterpret_cast<DWORD*>(lParam)) *e = static_cast<DWORD>(SelEnd());
    return MAKELONG(static_cast<WORD>(SelStart()), static_cast<WORD>(SelEnd()));
}

LRESULT SRichEdit::OnEmSetSel(UINT, WPARAM wParam, LPARAM lParam)
{
    SetSel(static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
}

LRESULT SRichEdit::OnEmExGetSel(UINT, WPARAM, LPARAM lParam)
{
    if (auto* cr = reinterpret_cast<CHARRANGE*>(lParam)) {
        cr->cpMin = SelStart();
        cr->cpMax = SelEnd();
    }
    return 0;
}

LRESULT SRichEdit::OnEmExSetSel(UINT, WPARAM, LPARAM lParam)
{
    if (const auto* cr = reinterpret_cast<const CHARRANGE*>(lParam)) SetSel(cr->cpMin, cr->cpMax);
    return SelEnd();
}

LRESULT SRichEdit::OnEmReplaceSel(UINT, WPARAM wParam, LPARAM lParam)
{
    ReplaceSel(reinterpret_cast<LPCWSTR>(lParam), static_cast<BOOL>(wParam));
    return 0;
}

LRESULT SRichEdit::OnEmSetReadOnly(UINT, WPARAM wParam, LPARAM)
{
    SetReadOnly(wParam != 0);
    return TRUE;
}

LRESULT SRichEdit::OnEmLimitText(UINT, WPARAM wParam, LPARAM)
{
    // InsertText applies only a limit above zero, so 0 removes it. Text already present is not
    // shortened.
    m_nMaxLen = static_cast<int>(wParam);
    return 0;
}

LRESULT SRichEdit::OnClipboardMsg(UINT uMsg, WPARAM, LPARAM)
{
    switch (uMsg) {
    case WM_COPY: CopySelection(); break;
    case WM_CUT:
        // Tested before copying, so that cutting in a read-only edit leaves the clipboard
        // untouched.
        if (!m_bReadOnly) {
            CopySelection();
            DeleteSelection();
        }
        break;
    case WM_PASTE: Paste(); break;
    case WM_CLEAR: DeleteSelection(); break;
    default: break;
    }
    return 0;
}

// ---- edit -----------------------------------------------------------------------------------
SEdit::SEdit() : m_crCue(RGBA(0x8A, 0x8C, 0xA0, 255)) {}

void SEdit::OnPaint(IRenderTarget* rt)
{
    if (!m_strText.IsEmpty() || IsFocused() || m_strCue.IsEmpty()) {
        SRichEdit::OnPaint(rt);
        return;
    }
    // The cue text is placed by the window style's alignment.
    CRect rc = TextRect();
    IRenderObj* oldFont = nullptr;
    rt->SelectObject(GetFont(), &oldFont);
    const COLORREF old = rt->SetTextColor(m_crCue);
    // Left alignment has no bit of its own (DT_LEFT is 0), so it results when neither the centre
    // nor the right bit is set.
    UINT fmt = (m_style.textAlign & (DT_CENTER | DT_RIGHT)) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    rt->DrawText(m_strCue.c_str(), m_strCue.GetLength(), &rc, fmt);
    rt->SetTextColor(old);
    rt->SelectObject(oldFont);
    if (oldFont) oldFont->Release();
}

// Measures the content in the room left by the inset and adds the inset back: with a width of 100
// and insets of 6 on both sides, the base class gets 88, and its answer of 40 becomes 52. A bound
// of zero or less is passed on unchanged, and the minimum of 1 keeps a small positive bound from
// turning into one.
CSize SRichEdit::MeasureContent(int nWidth, int nHeight)
{
    const CRect in = GetInsetRect();
    const int insetX = in.left + in.right, insetY = in.top + in.bottom;
    CSize sz = SPanel::MeasureContent(nWidth > 0 ? std::max(1, nWidth - insetX) : nWidth,
                                      nHeight > 0 ? std::max(1, nHeight - insetY) : nHeight);
    return CSize(sz.cx + insetX, sz.cy + insetY);
}

}  // namespace SOUI
