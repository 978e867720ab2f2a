#pragma once
// "progress": a value between min and max shown as a filled part of a rail
// (bkgndSkin and posSkin, or the palette's colours), horizontal or vertical, with the
// percentage as text when showPercent="1".
// "sliderbar": a progress with a thumb (thumbSkin) that the user drags or clicks to;
// each change made by the user fires EVT_SLIDER_POS (17000) with the new value; changes
// made by code fire nothing.
#include "window/SWindow.h"

namespace SOUI {

class SProgress : public SWindow {
    SOUI_CLASS_NAME(SProgress, SWindow, L"progress")
public:
    SProgress();
    BOOL SetValue(int value);  // clamped to the range
    int GetValue() const { return m_nValue; }
    void SetRange(int min, int max);
    void GetRange(int* min, int* max) const;
    BOOL IsVertical() const { return m_bVertical; }
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"bkgndSkin", OnAttrBkSkin)
        ATTR_CUSTOM(L"posSkin", OnAttrPosSkin)
        ATTR_INT(L"min", m_nMinValue, FALSE)
        ATTR_INT(L"max", m_nMaxValue, FALSE)
        ATTR_INT(L"value", m_nValue, FALSE)
        ATTR_BOOL(L"vertical", m_bVertical, TRUE)
        ATTR_BOOL(L"showPercent", m_bShowPercent, TRUE)
        ATTR_COLOR(L"colorRail", m_crRail, TRUE)
        ATTR_COLOR(L"colorPos", m_crPos, TRUE)
    SOUI_ATTRS_END()
    void OnInitFinished(pugi::xml_node node) override;
    void OnScaleChanged(int scale) override;

protected:
    CSize MeasureContent(int nWidth, int nHeight) override;
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
    SOUI_MSG_MAP_END()
    void OnPaint(IRenderTarget* rt);
    // The rail's rectangle and the part of it that the value fills.
    virtual CRect RailRect() const;
    CRect FilledRect(const CRect& rail) const;
    HRESULT OnAttrBkSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pSkinBg, m_strSkinBg); }
    HRESULT OnAttrPosSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pSkinPos, m_strSkinPos); }

    int m_nMinValue = 0, m_nMaxValue = 100, m_nValue = 0;
    bool m_bVertical = false;
    bool m_bShowPercent = false;
    COLORREF m_crRail, m_crPos;
    CAutoRefPtr<ISkinObj> m_pSkinBg, m_pSkinPos;
    SStringW m_strSkinBg, m_strSkinPos;
};

class SSliderBar : public SProgress {
    SOUI_CLASS_NAME(SSliderBar, SProgress, L"sliderbar")
public:
    SSliderBar();
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"thumbSkin", OnAttrThumbSkin)
    SOUI_ATTRS_END()
    void OnScaleChanged(int scale) override;
    CRect GetThumbRect() const;
    UINT OnGetDlgCode() const override { return SC_WANTARROWS; }

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
        MSG_WM_LBUTTONDOWN(OnLButtonDown)
        MSG_WM_LBUTTONDBLCLK(OnLButtonDown)
        MSG_WM_LBUTTONUP(OnLButtonUp)
        MSG_WM_MOUSEMOVE(OnMouseMove)
        MSG_WM_KEYDOWN(OnKeyDown)
        MSG_WM_MOUSEWHEEL(OnMouseWheel)
    SOUI_MSG_MAP_END()
    void OnPaint(IRenderTarget* rt);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnMouseMove(UINT flags, CPoint pt);
    void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
    CRect RailRect() const override;
    CSize ThumbSize() const;
    // The value at a point along the rail.
    int ValueFromPoint(CPoint pt) const;
    // Sets the value as the user's change: an event when it changed.
    void UserSetValue(int value);
    HRESULT OnAttrThumbSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pSkinThumb, m_strSkinThumb); }

    CAutoRefPtr<ISkinObj> m_pSkinThumb;
    SStringW m_strSkinThumb;
    bool m_bDragging = false;
    int m_dragOffset = 0;  // pointer to thumb centre while dragging
};

}  // namespace SOUI
