#pragma once
// Display controls: text, link, img and icon.
#include "window/SWindow.h"

namespace SOUI {

// "text": text on one line, or several with multiLines="1"; it sizes to its text.
class SStatic : public SWindow {
    SOUI_CLASS_NAME(SStatic, SWindow, L"text")
public:
    SStatic() { m_bMsgTransparent = TRUE; }
};

// "link": text that underlines under the pointer and fires a command when clicked; with
// an "href" it also has the desktop open that address.
class SLink : public SWindow {
    SOUI_CLASS_NAME(SLink, SWindow, L"link")
public:
    SLink();
    const SStringW& GetHref() const { return m_strHref; }
    SOUI_ATTRS_BEGIN()
        ATTR_STRING(L"href", m_strHref, FALSE)
    SOUI_ATTRS_END()

protected:
    void DrawText(IRenderTarget* rt, LPCWSTR text, int len, LPRECT rc, UINT format) override;
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_LBUTTONDOWN(OnLButtonDown)
        MSG_WM_LBUTTONUP(OnLButtonUp)
    SOUI_MSG_MAP_END()
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);

    SStringW m_strHref;
};

// "img": a skin's state image (iconIndex), or a picture ("src"), drawn stretched
// (tile="0"), at natural size (1) or tiled (2), optionally keeping its aspect ratio.
class SImageWnd : public SWindow {
    SOUI_CLASS_NAME(SImageWnd, SWindow, L"img")
public:
    SImageWnd() { m_bMsgTransparent = TRUE; }
    // The skin and the image index to show; the window keeps a reference.
    BOOL SetSkin(ISkinObj* skin, int iFrame = 0);
    ISkinObj* GetSkin() const { return m_pSkin; }
    BOOL SetIcon(int iFrame);
    int GetIcon() const { return m_iIcon; }
    void SetImage(IBitmap* bmp, int tileMode = 0);
    IBitmap* GetImage() const { return m_pImg; }
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"skin", OnAttrImgSkin)
        ATTR_CUSTOM(L"src", OnAttrSrc)
        ATTR_INT(L"iconIndex", m_iIcon, TRUE)
        ATTR_INT(L"tile", m_iTile, TRUE)
        ATTR_BOOL(L"keepAspect", m_bKeepAspect, TRUE)
    SOUI_ATTRS_END()
    void OnScaleChanged(int scale) override;

protected:
    CSize MeasureContent(int nWidth, int nHeight) override;
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
    SOUI_MSG_MAP_END()
    void OnPaint(IRenderTarget* rt);
    HRESULT OnAttrImgSkin(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrSrc(const SStringW& v, BOOL bLoading);
    // The destination inside rc for a content of size sz, keeping the aspect when asked.
    CRect FitRect(const CRect& rc, CSize sz) const;

    CAutoRefPtr<ISkinObj> m_pSkin;
    SStringW m_strSkin;
    CAutoRefPtr<IBitmap> m_pImg;
    int m_iIcon = 0;
    int m_iTile = 0;
    bool m_bKeepAspect = false;
};

// "icon": an icon handle, from "src" (an ICON resource, "name" or "name:size").
class SIconWnd : public SWindow {
    SOUI_CLASS_NAME(SIconWnd, SWindow, L"icon")
public:
    SIconWnd() { m_bMsgTransparent = TRUE; }
    ~SIconWnd() override;
    // Takes the icon; the window destroys it when it gets another or goes away.
    void SetIcon(HICON icon);
    HICON GetIcon() const { return m_theIcon; }
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"src", OnAttrIconSrc)
    SOUI_ATTRS_END()

protected:
    CSize MeasureContent(int nWidth, int nHeight) override;
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
    SOUI_MSG_MAP_END()
    void OnPaint(IRenderTarget* rt);
    HRESULT OnAttrIconSrc(const SStringW& v, BOOL bLoading);
    HICON m_theIcon = nullptr;
    CAutoRefPtr<IBitmap> m_pIconBmp;  // the icon's pixels for drawing
};

}  // namespace SOUI
