// SWindow: text, fonts, invalidation and painting.
#include "core/SApplication.h"
#include "window/SWindow.h"

namespace SOUI {

// An index outside 0 to 3 counts as 0, and a state without a colour of its own takes the normal
// one. With the default style, indexes 1 and 2 give crText[0], while 3 gives its own grey.
COLORREF SwndStyle::GetTextColor(int stateIndex) const
{
    if (stateIndex < 0 || stateIndex > 3) stateIndex = 0;
    return crText[stateIndex] != CR_INVALID ? crText[stateIndex] : crText[0];
}

void SWindow::SetWindowText(LPCWSTR text)
{
    // The untranslated text is kept beside the shown one, so OnLanguageChanged can translate again
    // from the source and not from an earlier translation.
    m_strTextRaw = text ? text : L"";
    SApplication* app = SApplication::getSingletonPtr();
    m_strText = app ? app->tr(m_strTextRaw, L"text") : m_strTextRaw;
    // A window that sizes to its text needs a new place; any other just repaints.
    if (!m_layoutParam.IsSpecifiedSize(Horz) || !m_layoutParam.IsSpecifiedSize(Vert)) RequestRelayout();
    Invalidate();
}

BOOL SWindow::IsUpdateLocked() const
{
    // A lock on an ancestor counts as well, so one LockUpdate on a parent silences its whole
    // subtree.
    for (const SWindow* w = this; w; w = w->m_pParent)
        if (w->m_nUpdateLock > 0) return TRUE;
    return FALSE;
}

void SWindow::Invalidate() { InvalidateRect(m_rcWindow); }

void SWindow::InvalidateRect(const CRect& rc)
{
    // A request dropped here is not remembered, and UnlockUpdate only lowers the counter, so
    // whoever unlocks has to invalidate afterwards.
    if (!m_pContainer || rc.IsRectEmpty() || !IsVisible(TRUE) || IsUpdateLocked()) return;
    m_pContainer->OnRedraw(rc);
}

IFont* SWindow::GetFont() const
{
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetFont(m_style.strFont, m_nScale) : nullptr;
}

UINT SWindow::GetTextFormat() const
{
    UINT fmt = m_style.textAlign;
    // DT_SINGLELINE has to go, since single-line drawing ignores word breaks.
    if (m_style.multiLines) fmt = (fmt & ~static_cast<UINT>(DT_SINGLELINE)) | DT_WORDBREAK;
    if (m_style.dotted) fmt |= DT_END_ELLIPSIS;
    return fmt;
}

void SWindow::DrawText(IRenderTarget* rt, LPCWSTR text, int len, LPRECT rc, UINT format)
{
    rt->DrawText(text, len, rc, format);
}

void SWindow::DrawFocus(IRenderTarget* rt)
{
    // A dotted frame inside the client area, in the text colour at half strength.
    CRect rc = GetClientRect();
    rc.DeflateRect(2, 2);
    const COLORREF cr = m_style.GetTextColor(0);
    CAutoRefPtr<IPen> pen;
    if (!rt->GetRenderFactory()->CreatePen(&pen, PS_DOT, (cr & 0x00FFFFFF) | 0x80000000, 1)) return;
    IRenderObj* old = nullptr;
    rt->SelectObject(pen, &old);
    rt->DrawRectangle(&rc);
    rt->SelectObject(old);
    // SelectObject handed out the previous pen with a reference; it is given back once that pen is
    // selected again.
    if (old) old->Release();
}

BOOL SWindow::OnEraseBkgnd(IRenderTarget* rt)
{
    // The whole area inside the border, scroll bars included.
    const CRect rc = SWindow::GetClientRect();
    // A skin replaces the colours altogether, state colours and rounded corners included.
    if (m_pBgSkin) {
        m_pBgSkin->DrawByState(rt, &rc, m_dwState, static_cast<BYTE>(m_nAlpha));
    } else {
        COLORREF cr = m_style.crBg;
        const int idx = GetStateIndex();
        // crBgStates has no entry for the normal state, so the index shifts by one: state index 2
        // reads crBgStates[1]. A state without a colour keeps crBg.
        if (idx > 0 && m_style.crBgStates[idx - 1] != CR_INVALID) cr = m_style.crBgStates[idx - 1];
        const POINT round = m_style.GetRoundPixels(m_nScale);
        if (cr != CR_INVALID && (round.x > 0 || round.y > 0)) rt->FillSolidRoundRect(&rc, round, cr);
        else if (cr != CR_INVALID) rt->FillSolidRect(&rc, cr);
    }
    // The tint lays the colour over the background at its own alpha.
    if (ColorA(m_crColorize) != 0) rt->FillSolidRect(&rc, m_crColorize);
    return TRUE;
}

void SWindow::OnPaint(IRenderTarget* rt)
{
    if (m_strText.IsEmpty()) return;
    CRect rc;
    GetTextRect(&rc);
    IRenderObj* oldFont = nullptr;
    rt->SelectObject(GetFont(), &oldFont);
    // The colour and font are put back at the end, because the windows painted next use the same
    // target.
    const COLORREF oldColor = rt->SetTextColor(m_style.GetTextColor(GetStateIndex()));
    DrawText(rt, m_strText.c_str(), m_strText.GetLength(), &rc, GetTextFormat());
    rt->SetTextColor(oldColor);
    rt->SelectObject(oldFont);
    if (oldFont) oldFont->Release();
}

void SWindow::OnNcPaint(IRenderTarget* rt)
{
    // The border is drawn in the margin, so without a margin neither the skin nor the border
    // colour has room.
    const RECT margin = m_style.margin.toPixelRect(m_nScale);
    if (margin.left == 0 && margin.top == 0 && margin.right == 0 && margin.bottom == 0) return;
    const CRect& w = m_rcWindow;
    if (m_pNcSkin) {
        // The skin covers the whole window; the client area was painted over it before.
        rt->PushClipRect(&w);
        m_pNcSkin->DrawByState(rt, &w, m_dwState, static_cast<BYTE>(m_nAlpha));
        rt->PopClip();
        return;
    }
    if (m_style.crBorder == CR_INVALID) return;
    // The top and bottom strips take the full width and the side strips fit between them, so a
    // translucent colour is not laid twice on the corners. For a 100 x 50 window at 0,0 with
    // margin 2, the top is (0,0,100,2) and the left (0,2,2,48).
    const CRect parts[4] = {{w.left, w.top, w.right, w.top + margin.top},
                            {w.left, w.bottom - margin.bottom, w.right, w.bottom},
                            {w.left, w.top + margin.top, w.left + margin.left, w.bottom - margin.bottom},
                            {w.right - margin.right, w.top + margin.top, w.right, w.bottom - margin.bottom}};
    for (const CRect& r : parts)
        if (!r.IsRectEmpty()) rt->FillSolidRect(&r, m_style.crBorder);
}

void SWindow::PaintTree(IRenderTarget* rt, const CRect& rcPaint)
{
    if (!m_bVisible) return;
    // Clipping to the part still to paint also prunes: a window outside it returns here, and its
    // descendants are not visited.
    const CRect rcClip = m_rcWindow & rcPaint;
    if (rcClip.IsRectEmpty()) return;
    rt->PushClipRect(&rcClip);
    SendSwndMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(rt));
    SendSwndMessage(WM_PAINT, reinterpret_cast<WPARAM>(rt));
    if (m_pFirstChild) {
        // Children draw inside the client area when clipClient is set, else over the window.
        const CRect rcChildren = m_bClipClient ? (GetClientRect() & rcClip) : rcClip;
        if (!rcChildren.IsRectEmpty()) {
            rt->PushClipRect(&rcChildren);
            // Later siblings paint over earlier ones; SwndFromPoint walks the other way so that
            // hits agree with what is seen.
            for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling) c->PaintTree(rt, rcChildren);
            rt->PopClip();
        }
    }
    // The children's clip is popped by now, so the border can be drawn outside the client area and
    // over children that reach into it.
    SendSwndMessage(0x0085 /* WM_NCPAINT */, reinterpret_cast<WPARAM>(rt));
    if (IsFocused() && m_bFocusable) DrawFocus(rt);
    rt->PopClip();
}

}  // namespace SOUI
