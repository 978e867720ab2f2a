/*
 * Draws a list box with an image column and per-row padding, and computes how large the list wants
 * to be. Attribute handlers store the image type and the four padding sizes, and painting turns
 * stored sizes into pixels with the current scale. OnPaint sets the clip and the font, works out
 * which rows can show and hands DrawItem one padded rectangle per row. DrawItem and GetDesiredSize
 * both get the image skin from GetImageSkin, so the column that is measured is the one that is
 * drawn.
 */
#include "controls/SListBoxEx.h"

#include <algorithm>
#include <cmath>

#include "core/SApplication.h"
#include "soui/render/RenderApi.h"

namespace SOUI {

// An unknown word returns E_FAIL and leaves the current type as it was.
HRESULT SListBoxEx::OnAttrImageType(const SStringW& v, BOOL)
{
    // The words compare with case: "Check" is not a type.
    if (v == L"icon") m_nImageType = kImageIcon;
    else if (v == L"check") m_nImageType = kImageCheck;
    else if (v == L"radio") m_nImageType = kImageRadio;
    else return E_FAIL;
    return S_OK;
}

// Takes exactly four sizes in the order left, top, right, bottom, as in "4,2,4,2". They are parsed
// into a local array first, so a bad part or a wrong count leaves the old padding whole.
HRESULT SListBoxEx::OnAttrItemPadding(const SStringW& v, BOOL)
{
    SLayoutSize parts[4];
    int n = 0, start = 0;
    for (;;) {
        const int comma = v.Find(L',', start);
        const SStringW part = comma < 0 ? v.Mid(start) : v.Mid(start, comma - start);
        // The count is tested before the part is parsed: with a fifth part n is already 4, and
        // parts[4] would lie past the array.
        if (n == 4 || !parts[n].Parse(part)) return E_INVALIDARG;
        ++n;
        if (comma < 0) break;
        start = comma + 1;
    }
    if (n != 4) return E_INVALIDARG;
    std::copy(parts, parts + 4, m_itemPadding);
    return S_OK;
}

ISkinObj* SListBoxEx::GetImageSkin() const
{
    switch (m_nImageType) {
    case kImageCheck: return m_pCheckSkin;
    case kImageRadio: return m_pRadioSkin;
    default: return m_pIconSkin;
    }
}

void SListBoxEx::OnScaleChanged(int scale)
{
    ApplyScaleToSkin(m_pIconSkin, m_strIconSkin);
    ApplyScaleToSkin(m_pCheckSkin, m_strCheckSkin);
    ApplyScaleToSkin(m_pRadioSkin, m_strRadioSkin);
    SListBox::OnScaleChanged(scale);
}

// The index is not used: a change to one row invalidates the whole list.
void SListBoxEx::RedrawItem(int)
{
    if (IsVisible(TRUE)) Invalidate();
}

// Width is the sum of the image skin, the positive icon and text offsets, the longest text and the
// side margins; height covers every row, not just those that fit. The parent's size plays no part.
CSize SListBoxEx::GetDesiredSize(int, int)
{
    int width = 0;
    if (ISkinObj* skin = GetImageSkin()) width += skin->GetSkinSize().cx;
    if (const int x = m_ptIconX.toPixelSize(m_nScale); m_ptIconX.isValid() && x > 0) width += x;
    if (const int x = m_ptTextX.toPixelSize(m_nScale); m_ptTextX.isValid() && x > 0) width += x;
    // The longest text by characters (the first of equal lengths), in the window's font.
    const LBITEM* longest = nullptr;
    for (const LBITEM& it : m_items)
        if (!longest || it.strText.GetLength() > longest->strText.GetLength()) longest = &it;
    if (longest && !longest->strText.IsEmpty()) {
        CAutoRefPtr<IRenderTarget> rt;
        SApplication* app = SApplication::getSingletonPtr();
        // Text can be measured only on a render target, so a 1 by 1 one is made for the purpose.
        // If that fails, the width is returned without the text.
        if (app && app->GetRenderFactory()->CreateRenderTarget(&rt, 1, 1)) {
            rt->SelectObject(GetFont());
            SIZE sz{};
            if (rt->MeasureText(longest->strText.c_str(), longest->strText.GetLength(), &sz)) width += sz.cx;
        }
    }
    const RECT margin = m_style.margin.toPixelRect(m_nScale);
    width += margin.left + margin.right;
    const int height = margin.top + margin.bottom + GetItemHeight() * GetCount();
    return CSize(width, height);
}

// The clip is the client rectangle cut by the rounded window rectangle. If the rounded region
// can't be created, the plain client rectangle is still pushed. The caller must pop the clip only
// when this returns true.
bool SListBoxEx::PushRoundClip(IRenderTarget* rt)
{
    const POINT round = m_style.GetRoundPixels(m_nScale);
    CAutoRefPtr<IRegion> rgn;
    if (!rt->GetRenderFactory()->CreateRegion(&rgn)) return false;
    const CRect client = GetClientRect();
    rgn->CombineRect(&client, RGN_COPY);
    if (round.x > 0 || round.y > 0) {
        const CRect whole = m_rcWindow;
        CAutoRefPtr<IRegion> rounded;
        if (rt->GetRenderFactory()->CreateRegion(&rounded)) {
            rounded->CombineRoundRect(&whole, round, RGN_COPY);
            rgn->CombineRgn(rounded, RGN_AND);
        }
    }
    return rt->PushClipRegion(rgn) != FALSE;
}

void SListBoxEx::OnNcPaint(IRenderTarget* rt)
{
    // The scroll bar follows the rounded corners too.
    const POINT round = m_style.GetRoundPixels(m_nScale);
    CAutoRefPtr<IRegion> rgn;
    bool pushed = false;
    if ((round.x > 0 || round.y > 0) && rt->GetRenderFactory()->CreateRegion(&rgn)) {
        const CRect whole = m_rcWindow;
        rgn->CombineRoundRect(&whole, round, RGN_COPY);
        pushed = rt->PushClipRegion(rgn) != FALSE;
    }
    SPanel::OnNcPaint(rt);
    // Popped only after a successful push; otherwise a clip set by someone else would be removed.
    if (pushed) rt->PopClip();
}

void SListBoxEx::OnPaint(IRenderTarget* rt)
{
    const bool pushed = PushRoundClip(rt);
    IRenderObj* oldFont = nullptr;
    rt->SelectObject(GetFont(), &oldFont);
    const CRect client = GetClientRect();
    // At least 1, because the row count below divides by it.
    const int h = std::max(1, GetItemHeight());
    const int first = GetTopIndex();
    const int rows = static_cast<int>(std::ceil(static_cast<double>(client.Height()) / h));
    const int padL = m_itemPadding[0].toPixelSize(m_nScale), padT = m_itemPadding[1].toPixelSize(m_nScale);
    const int padR = m_itemPadding[2].toPixelSize(m_nScale), padB = m_itemPadding[3].toPixelSize(m_nScale);
    // Draws up to rows + 1 items, since a scrolled list can show part of a row at both ends. With
    // a client height of 100 and rows of 30, rows is 4 and at most five items are drawn.
    for (int i = first, drawn = 0; i < GetCount() && drawn <= rows; ++i, ++drawn) {
        CRect rc(client.left, client.top + i * h - GetScrollPos(TRUE), client.right, 0);
        rc.bottom = rc.top + h;
        rc.left += padL;
        rc.top += padT;
        rc.right -= padR;
        rc.bottom -= padB;
        DrawItem(rt, rc, i);
    }
    rt->SelectObject(oldFont);
    // SelectObject handed back the former font with a reference, which is released once that font
    // is selected again.
    if (oldFont) oldFont->Release();
    if (pushed) rt->PopClip();
}

// Selection wins over hover, and hover counts only with m_bHotTrack. With an item skin the state
// picks the skin's picture (0 normal, 1 hover, 2 selected) and the row colour stays; without one
// the state changes the background colour instead.
void SListBoxEx::DrawItem(IRenderTarget* rt, CRect& rc, int index)
{
    if (index < 0 || index >= GetCount()) return;
    const LBITEM& item = m_items[static_cast<size_t>(index)];
    COLORREF bg = m_crItemBg;
    // Odd indexes (1, 3, 5) take the second colour when one is set, giving alternating rows.
    if ((index & 1) && m_crItemBg2 != CR_INVALID) bg = m_crItemBg2;
    COLORREF text = m_style.GetTextColor(0);
    int state = 0;
    if (index == m_iSelItem) {
        if (m_pItemSkin) state = 2;
        else if (m_crItemSelBg != CR_INVALID) bg = m_crItemSelBg;
        if (m_crItemSelText != CR_INVALID) text = m_crItemSelText;
    } else if (index == m_iHoverItem && m_bHotTrack) {
        if (m_pItemSkin) state = 1;
        else if (m_crItemHotBg != CR_INVALID) bg = m_crItemHotBg;
        if (m_crItemSelText != CR_INVALID) text = m_crItemSelText;
    }
    if (bg != CR_INVALID) rt->FillSolidRect(&rc, bg);
    if (m_pItemSkin) m_pItemSkin->DrawByIndex(rt, &rc, state);
    const COLORREF oldText = text != CR_INVALID ? rt->SetTextColor(text) : rt->GetTextColor();

    CRect image;
    ISkinObj* skin = GetImageSkin();
    if (item.nImage != -1 && skin) {
        const SIZE sz = skin->GetSkinSize();
        const int x = rc.left + (m_ptIconX.isValid() ? m_ptIconX.toPixelSize(m_nScale) : 0);
        const int y = rc.top + (m_ptIconY.isValid() ? m_ptIconY.toPixelSize(m_nScale) : std::max(0, (GetItemHeight() - static_cast<int>(sz.cy)) / 2));
        image = CRect(x, y, x + sz.cx, y + sz.cy);
        // An icon is chosen by the item's own image number, while check and radio skins are
        // indexed by the row state, so their picture follows the selection.
        skin->DrawByIndex(rt, &image, m_nImageType == kImageIcon ? item.nImage : state);
    }
    CRect rcText = rc;
    UINT format = DT_SINGLELINE | DT_VCENTER;
    // A set text offset counts from the row's left edge even when an image is drawn. Without one
    // the text starts at the image's right edge, or at the row's left edge if there is no image.
    if (m_ptTextX.isValid()) rcText.left = rc.left + m_ptTextX.toPixelSize(m_nScale);
    else if (!image.IsRectEmpty()) rcText.left = image.right;
    if (m_ptTextY.isValid()) {
        rcText.top = rc.top + m_ptTextY.toPixelSize(m_nScale);
        // A set top offset drops DT_VCENTER, which would otherwise centre the text in what is left
        // of the row.
        format = DT_SINGLELINE;
    }
    rt->DrawText(item.strText.c_str(), -1, &rcText, format);
    rt->SetTextColor(oldText);
}

void SListBoxEx::OnLButtonDown(UINT flags, CPoint pt)
{
    if (HitTest(pt) >= 0 || GetScrollBarRect(TRUE).PtInRect(pt)) {
        SListBox::OnLButtonDown(flags, pt);
        return;
    }
    // A press on empty space keeps the selection.
    SWindow::OnLButtonDown(flags, pt);
}

void SListBoxEx::OnLButtonUp(UINT flags, CPoint pt)
{
    // The base reports a pick of the item under the pointer (the selected one too) when
    // the press was on the list itself: a release after a press elsewhere picks nothing.
    SListBox::OnLButtonUp(flags, pt);
    SWindow::OnLButtonUp(flags, pt);
}

}  // namespace SOUI
