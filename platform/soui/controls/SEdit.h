#pragma once
// Text editing.
//   SRichEdit ("richedit")  one line of editable text in a panel: caret, selection by
//             mouse and keys, typing (committed input-method text arrives as WM_CHAR),
//             the clipboard, read-only, digits only ("number"), a maximum length
//             ("maxBuf"), alignment, an "inset" around the text, and the change
//             notice EN_CHANGE (0x300) through event 16000 when notifyChange="1".
//             With multiLines="1" it shows its text read-only on several lines,
//             ending in an ellipsis when dotted="1" (the program's text lines).
//             A right click fires the context-menu event; a handler may cancel it.
//   SEdit ("edit")          adds the cue text shown while the edit is empty and
//             unfocused ("cueText", "cueColor").
// Messages: EM_GETSEL, EM_SETSEL, EM_EXGETSEL, EM_EXSETSEL, EM_REPLACESEL,
// EM_SETREADONLY, EM_LIMITTEXT, WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR.
#include <vector>

#include "controls/SPanel.h"

#ifndef EM_GETSEL
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
#define EM_SETREADONLY 0x00CF
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXSETSEL (WM_USER + 55)
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#endif

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;
};

namespace SOUI {

class SRichEdit : public SPanel {
    SOUI_CLASS_NAME(SRichEdit, SPanel, L"richedit")
public:
    SRichEdit();
    void SetWindowText(LPCWSTR text) override;
    // The selection [start, end); start == end is the caret alone.
    void GetSel(int* start, int* end) const;
    void SetSel(int start, int end, BOOL bNoScroll = FALSE);  // -1 end: to the end of the text
    void ReplaceSel(LPCWSTR text, BOOL bCanUndo = TRUE);
    BOOL GetReadOnly() const { return m_bReadOnly; }
    void SetReadOnly(BOOL readOnly) { m_bReadOnly = readOnly; Invalidate(); }
    int GetLimitText() const { return m_nMaxLen; }
    void SetLimitText(int n) { m_nMaxLen = n; }
    int GetCaretIndex() const { return m_caret; }
    COLORREF GetDefaultTextColor() const { return m_crDefText; }
    void SetDefaultTextColor(COLORREF cr) { m_crDefText = cr; Invalidate(); }
    // The text's inset from the client edges, in pixels at the window's scale.
    CRect GetInsetRect() const { return m_inset.toPixelRect(m_nScale); }
    // Wrap content holds the text and its inset.
    CSize MeasureContent(int nWidth, int nHeight) override;
    UINT OnGetDlgCode() const override { return SC_WANTARROWS | SC_WANTCHARS; }
    // Shows the context menu (the application's edit menu) unless a handler cancelled it.
    virtual void OnContextMenu(CPoint pt);
    void OnScaleChanged(int scale) override;

    SOUI_ATTRS_BEGIN()
        ATTR_BOOL(L"readOnly", m_bReadOnly, TRUE)
        ATTR_BOOL(L"number", m_bNumber, FALSE)
        ATTR_INT(L"maxBuf", m_nMaxLen, FALSE)
        ATTR_BOOL(L"notifyChange", m_bNotifyChange, FALSE)
        ATTR_CUSTOM(L"inset", OnAttrInset)
        ATTR_COLOR(L"colorSelBkgnd", m_crSelBg, TRUE)
        ATTR_COLOR(L"colorCaret", m_crCaret, TRUE)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
        MSG_WM_SETFOCUS_EX(OnSetFocus)
        MSG_WM_KILLFOCUS_EX(OnKillFocus)
        MSG_WM_LBUTTONDOWN(OnLButtonDown)
        MSG_WM_LBUTTONDBLCLK(OnLButtonDblClk)
        MSG_WM_LBUTTONUP(OnLButtonUp)
        MSG_WM_MOUSEMOVE(OnMouseMove)
        MSG_WM_RBUTTONUP(OnRButtonUp)
        MSG_WM_KEYDOWN(OnKeyDown)
        MSG_WM_CHAR(OnChar)
        MSG_WM_TIMER_EX(OnTimer)
        MSG_WM_SETCURSOR_EX(OnSetCursor)
        MESSAGE_HANDLER_EX(EM_GETSEL, OnEmGetSel)
        MESSAGE_HANDLER_EX(EM_SETSEL, OnEmSetSel)
        MESSAGE_HANDLER_EX(EM_EXGETSEL, OnEmExGetSel)
        MESSAGE_HANDLER_EX(EM_EXSETSEL, OnEmExSetSel)
        MESSAGE_HANDLER_EX(EM_REPLACESEL, OnEmReplaceSel)
        MESSAGE_HANDLER_EX(EM_SETREADONLY, OnEmSetReadOnly)
        MESSAGE_HANDLER_EX(EM_LIMITTEXT, OnEmLimitText)
        MESSAGE_HANDLER_EX(WM_CUT, OnClipboardMsg)
        MESSAGE_HANDLER_EX(WM_COPY, OnClipboardMsg)
        MESSAGE_HANDLER_EX(WM_PASTE, OnClipboardMsg)
        MESSAGE_HANDLER_EX(WM_CLEAR, OnClipboardMsg)
    SOUI_MSG_MAP_END()

    void OnPaint(IRenderTarget* rt);
    void OnSetFocus(SWND old);
    void OnKillFocus(SWND next);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonDblClk(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnMouseMove(UINT flags, CPoint pt);
    void OnRButtonUp(UINT flags, CPoint pt);
    void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnTimer(char id);
    BOOL OnSetCursor(const CPoint& pt) override;
    LRESULT OnEmGetSel(UINT, WPARAM wParam, LPARAM lParam);
    LRESULT OnEmSetSel(UINT, WPARAM wParam, LPARAM lParam);
    LRESULT OnEmExGetSel(UINT, WPARAM, LPARAM lParam);
    LRESULT OnEmExSetSel(UINT, WPARAM, LPARAM lParam);
    LRESULT OnEmReplaceSel(UINT, WPARAM wParam, LPARAM lParam);
    LRESULT OnEmSetReadOnly(UINT, WPARAM wParam, LPARAM);
    LRESULT OnEmLimitText(UINT, WPARAM wParam, LPARAM);
    LRESULT OnClipboardMsg(UINT uMsg, WPARAM, LPARAM);
    HRESULT OnAttrInset(const SStringW& v, BOOL bLoading);

    // The area the text is drawn in.
    CRect TextRect() const;
    // x offsets of every caret position from the text's start, in the current font.
    const std::vector<int>& Offsets();
    // The whole text's width, the last of the offsets; measured alone (one measurement
    // instead of one per caret position) while nothing needs the others.
    int TextWidth();
    // The offsets and the width are measured again when next asked for.
    void ForgetOffsets();
    // Where the text starts on screen (alignment and horizontal scroll applied).
    int TextOrigin();
    int IndexFromPoint(CPoint pt);
    void ScrollCaretIntoView();
    // Replaces the selection with text as the user typed it: read-only, digits and the
    // maximum length apply. FALSE when nothing changed.
    BOOL InsertText(const std::wstring& text);
    void DeleteSelection();
    void SetTextInternal(const std::wstring& text, int caret);
    void NotifyChange();
    void CopySelection();
    void Paste();
    void ResetCaretBlink();
    void UpdateImePosition();
    bool HasSelection() const { return m_caret != m_anchor; }
    int SelStart() const { return m_caret < m_anchor ? m_caret : m_anchor; }
    int SelEnd() const { return m_caret < m_anchor ? m_anchor : m_caret; }

    int m_caret = 0;
    int m_anchor = 0;
    int m_scrollX = 0;
    bool m_caretOn = false;
    bool m_dragging = false;
    bool m_offsetsDirty = true;
    std::vector<int> m_offsets;
    int m_textWidth = -1;       // the whole text's width; -1 unknown
    size_t m_textWidthLength = 0;  // the text's length when it was measured
    BOOL m_bReadOnly = FALSE;
    BOOL m_bNumber = FALSE;
    int m_nMaxLen = 0;  // 0: no limit
    BOOL m_bNotifyChange = FALSE;
    SLayoutRect m_inset;
    COLORREF m_crDefText = CR_INVALID;  // the text colour; CR_INVALID: the style's
    COLORREF m_crSelBg;
    COLORREF m_crCaret;
};

class SEdit : public SRichEdit {
    SOUI_CLASS_NAME(SEdit, SRichEdit, L"edit")
public:
    SEdit();
    SOUI_ATTRS_BEGIN()
        ATTR_STRING(L"cueText", m_strCue, TRUE)
        ATTR_COLOR(L"cueColor", m_crCue, TRUE)
    SOUI_ATTRS_END()
    SStringW GetCueText() const { return m_strCue; }
    COLORREF GetCueColor() const { return m_crCue; }
    void SetCueColor(COLORREF cr) { m_crCue = cr; Invalidate(); }

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
    SOUI_MSG_MAP_END()
    void OnPaint(IRenderTarget* rt);
    SStringW m_strCue;
    COLORREF m_crCue;
};

}  // namespace SOUI
