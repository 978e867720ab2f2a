/*
 * Implements three display controls: a text link that underlines on hover and opens its target on
 * a click, an image drawn from a bitmap or a skin frame, and an icon converted to a bitmap for
 * drawing. The image and icon controls share a pattern: setters store the content and ask for
 * layout and repaint, MeasureContent reports its natural size, and OnPaint places it in the client
 * area. A bitmap takes precedence over a skin in both measuring and painting, and the icon control
 * owns its icon handle.
 */
#include "controls/SStatic.h"

#include "core/SApplication.h"
#include "win32/Icon.h"
#include "win32/Shell.h"

namespace SOUI {

// ---- link ---------------------------------------------------------------------------------------
SLink::SLink()
{
    m_style.cursor = L"hand";
    m_style.crText[0] = RGBA(0x9D, 0x7B, 0xFF, 255);
    m_style.crText[1] = RGBA(0xB9, 0xA2, 0xFF, 255);
}

void SLink::DrawText(IRenderTarget* rt, LPCWSTR text, int len, LPRECT rc, UINT format)
{
    if (!(m_dwState & WndState_Hover)) {
        SWindow::DrawText(rt, text, len, rc, format);
        return;
    }
    // The underline of the hover state: the same face with underline on.
    SApplication* app = SApplication::getSingletonPtr();
    // The underline is appended to the link's own font description so that its other settings
    // survive; with no description it stands alone, without a leading comma.
    SStringW desc = m_style.strFont.IsEmpty() ? SStringW(L"underline:1") : m_style.strFont + L",underline:1";
    IRenderObj* old = nullptr;
    if (app) rt->SelectObject(app->GetFont(desc, m_nScale), &old);
    SWindow::DrawText(rt, text, len, rc, format);
    // Stays null when no font was swapped in; otherwise the caller's font goes back and the
    // reference received with it is released.
    if (old) {
        rt->SelectObject(old);
        old->Release();
    }
}

void SLink::OnLButtonDown(UINT, CPoint)
{
    ModifyState(WndState_PushDown, 0, TRUE);
    // Without capture, a release outside the link would not arrive and the pushed state would stay
    // on.
    SetCapture();
}

void SLink::OnLButtonUp(UINT, CPoint pt)
{
    // Read before the state is cleared below. A click counts only if the press began on this link
    // and the release falls inside its window rectangle.
    const bool pressed = (m_dwState & WndState_PushDown) != 0;
    ReleaseCapture();
    ModifyState(0, WndState_PushDown, TRUE);
    if (!pressed || !m_rcWindow.PtInRect(pt)) return;
    // The target is optional: the command fires with or without one, and whether or not the open
    // succeeded.
    if (!m_strHref.IsEmpty()) ::ShellExecuteW(GetHostHwnd(), L"open", m_strHref.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    FireCommand();
}

// ---- img ----------------------------------------------------------------------------------------
BOOL SImageWnd::SetSkin(ISkinObj* skin, int iFrame)
{
    m_pSkin = skin;
    // The stored name belonged to the previous skin; left in place, OnScaleChanged would pass it
    // along with the new one.
    m_strSkin.Empty();
    m_iIcon = iFrame;
    RequestRelayout();
    Invalidate();
    return TRUE;
}

BOOL SImageWnd::SetIcon(int iFrame)
{
    // Valid frames run from 0 to GetStates() - 1; others leave the current frame alone. No
    // relayout follows, since measuring uses the skin's size and not the frame.
    if (!m_pSkin || iFrame < 0 || iFrame >= m_pSkin->GetStates()) return FALSE;
    m_iIcon = iFrame;
    Invalidate();
    return TRUE;
}

void SImageWnd::SetImage(IBitmap* bmp, int tileMode)
{
    // Passing null drops the bitmap, and a skin set earlier shows again.
    m_pImg = bmp;
    m_iTile = tileMode;
    RequestRelayout();
    Invalidate();
}

HRESULT SImageWnd::OnAttrImgSkin(const SStringW& v, BOOL)
{
    return LoadSkinAttr(v, m_pSkin, m_strSkin);
}

HRESULT SImageWnd::OnAttrSrc(const SStringW& v, BOOL)
{
    SApplication* app = SApplication::getSingletonPtr();
    CAutoRefPtr<IBitmap> bmp;
    // Attach takes over the reference that LoadImage returns. When loading fails, the previous
    // image stays.
    if (app) bmp.Attach(app->LoadImage(v));
    if (!bmp) return E_INVALIDARG;
    m_pImg = bmp;
    return S_OK;
}

void SImageWnd::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    ApplyScaleToSkin(m_pSkin, m_strSkin);
}

CSize SImageWnd::MeasureContent(int, int)
{
    // Bitmap pixels are scaled here, so 64 x 32 at scale 150 asks for 96 x 48, while a skin's size
    // is used as it is.
    if (m_pImg) return CSize(static_cast<int>(m_pImg->Width()) * m_nScale / 100, static_cast<int>(m_pImg->Height()) * m_nScale / 100);
    if (m_pSkin) return m_pSkin->GetSkinSize();
    return CSize();
}

CRect SImageWnd::FitRect(const CRect& rc, CSize sz) const
{
    if (!m_bKeepAspect || sz.cx <= 0 || sz.cy <= 0 || rc.IsRectEmpty()) return rc;
    // The largest rectangle of the content's shape that fits, centred.
    const double sx = static_cast<double>(rc.Width()) / sz.cx, sy = static_cast<double>(rc.Height()) / sz.cy;
    // The smaller factor lets both sides fit: 200 x 100 in a 100 x 100 area gives 0.5 and 1, so
    // the result is 100 x 50, placed 25 pixels down.
    const double s = sx < sy ? sx : sy;
    const int w = static_cast<int>(sz.cx * s + 0.5), h = static_cast<int>(sz.cy * s + 0.5);
    const int x = rc.left + (rc.Width() - w) / 2, y = rc.top + (rc.Height() - h) / 2;
    return CRect(x, y, x + w, y + h);
}

void SImageWnd::OnPaint(IRenderTarget* rt)
{
    const CRect rc = GetClientRect();
    if (m_pImg) {
        const CSize sz(static_cast<int>(m_pImg->Width()), static_cast<int>(m_pImg->Height()));
        if (m_iTile == 1) {
            rt->DrawBitmap(&rc, m_pImg, 0, 0, static_cast<BYTE>(m_nAlpha));
        } else {
            // Tiling covers the whole client area; only the stretched mode keeps the aspect ratio.
            const CRect dst = m_iTile == 2 ? rc : FitRect(rc, sz);
            const UINT mode = MAKELONG(m_iTile == 2 ? EM_TILE : EM_STRETCH, kHigh_FilterLevel);
            rt->DrawBitmapEx(&dst, m_pImg, nullptr, mode, static_cast<BYTE>(m_nAlpha));
        }
        return;
    }
    if (!m_pSkin) return;
    CRect dst = rc;
    // For a skin only mode 1 is special: its own size at the top left corner. Other modes, 2
    // included, go through FitRect.
    if (m_iTile == 1) {
        const CSize sz = m_pSkin->GetSkinSize();
        dst = CRect(rc.left, rc.top, rc.left + sz.cx, rc.top + sz.cy);
    } else {
        dst = FitRect(rc, m_pSkin->GetSkinSize());
    }
    m_pSkin->DrawByIndex(rt, &dst, m_iIcon, static_cast<BYTE>(m_nAlpha));
}

// ---- icon ---------------------------------------------------------------------------------------
SIconWnd::~SIconWnd()
{
    if (m_theIcon) DestroyIcon(m_theIcon);
}

void SIconWnd::SetIcon(HICON icon)
{
    // The control takes ownership of the handle and destroys the one it replaces; setting the same
    // handle again must not destroy it.
    if (m_theIcon && m_theIcon != icon) DestroyIcon(m_theIcon);
    m_theIcon = icon;
    // Cleared first, so an icon that cannot be converted paints nothing instead of leaving the old
    // picture.
    m_pIconBmp = nullptr;
    SIZE sz{};
    SApplication* app = SApplication::getSingletonPtr();
    if (icon && app && GetIconSize(icon, &sz)) {
        CAutoRefPtr<IBitmap> bmp;
        if (app->GetRenderFactory()->CreateBitmap(&bmp) && bmp->Init(sz.cx, sz.cy, GetIconPixels(icon))) m_pIconBmp = bmp;
    }
    RequestRelayout();
    Invalidate();
}

HRESULT SIconWnd::OnAttrIconSrc(const SStringW& v, BOOL)
{
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return E_FAIL;
    // "name" or "name:size" (a bare name is an ICON resource; "TYPE:name" names a type).
    SStringW name = v;
    int size = 0;
    int colon = v.ReverseFind(L':');
    // Only a number after the last colon is a size: "ICON:app:32" loads "ICON:app" at 32, while
    // "ICON:app" stays whole with size 0. A colon at the very start does not split.
    if (colon > 0 && AttrParse::Int(v.Mid(colon + 1), size)) name = v.Left(colon);
    else size = 0;
    HICON icon = app->LoadIcon(name, size, size);
    if (!icon) return E_INVALIDARG;
    SetIcon(icon);
    return S_OK;
}

CSize SIconWnd::MeasureContent(int, int)
{
    SIZE sz{};
    // Icons are measured in their own pixels, without applying the window's scale.
    if (m_theIcon && GetIconSize(m_theIcon, &sz)) return CSize(sz);
    return CSize();
}

void SIconWnd::OnPaint(IRenderTarget* rt)
{
    if (!m_pIconBmp) return;
    const CRect rc = GetClientRect();
    const CSize sz(static_cast<int>(m_pIconBmp->Width()), static_cast<int>(m_pIconBmp->Height()));
    // Centred at its own size.
    const int x = rc.left + (rc.Width() - sz.cx) / 2, y = rc.top + (rc.Height() - sz.cy) / 2;
    const CRect dst(x, y, x + sz.cx, y + sz.cy);
    // The target has the bitmap's own size, so the stretch mode does not resize it; an icon larger
    // than the client extends past it equally on both sides.
    rt->DrawBitmapEx(&dst, m_pIconBmp, nullptr, MAKELONG(EM_STRETCH, kHigh_FilterLevel), static_cast<BYTE>(m_nAlpha));
}

}  // namespace SOUI
