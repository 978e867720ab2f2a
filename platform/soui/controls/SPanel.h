#pragma once
// Scrolling containers.
//   SPanel ("div") a window with a vertical and a horizontal scroll bar in its non-client
//                area (sbEnable: 0 none, 1 horizontal, 2 vertical, 3 both; a bar shows only
//                while its range exceeds its page). Arrows, the rail (a page) and the
//                thumb (a drag) scroll, as do the wheel (line size x 3 per notch) and the
//                virtual OnScroll, which every scroll goes through with its SB_* code.
//                Held arrows and rails repeat every updateInterval ms.
//   SScrollView  a panel whose children lie on a view of viewSize, moved by the scroll
//                positions. With fitContentHeight the view is as tall as its children
//                need at its width, and never shorter than the client: they scroll only
//                when they do not fit, and the bar follows rows shown or hidden.
#include "core/SGeometry.h"
#include "window/SWindow.h"

#ifndef SB_HORZ
#define SB_HORZ 0
#define SB_VERT 1
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
#endif

namespace SOUI {

// The parts of a scroll bar, as hit tests and as rows of a scroll-bar skin.
enum ScrollBarPart { SBP_NONE = -1, SBP_LINEUP = 0, SBP_LINEDOWN = 1, SBP_THUMB = 2, SBP_RAIL = 3 };

class SPanel : public SWindow {
    SOUI_CLASS_NAME(SPanel, SWindow, L"div")
public:
    SPanel();
    BOOL ShowScrollBar(int wBar, BOOL bShow);
    BOOL EnableScrollBar(int wBar, BOOL bEnable);
    BOOL IsScrollBarEnable(BOOL bVertical) const;
    void SetScrollInfo(const SCROLLINFO& si, BOOL bVertical);
    BOOL SetScrollPos(BOOL bVertical, int nPos, BOOL bRedraw);
    int GetScrollPos(BOOL bVertical) const;
    BOOL SetScrollRange(BOOL bVertical, int nMinPos, int nMaxPos, BOOL bRedraw);
    BOOL GetScrollRange(BOOL bVertical, int* lpMinPos, int* lpMaxPos) const;
    BOOL HasScrollBar(BOOL bVertical) const;
    const SCROLLINFO& GetScrollInfo(BOOL bVertical) const { return bVertical ? m_siVer : m_siHoz; }
    // The bar's rectangle and the rectangle of one of its parts (host coordinates).
    CRect GetScrollBarRect(BOOL bVertical) const;
    // The width of a scroll bar in pixels at the window's scale.
    int GetSbWidth() const { return m_nSbWid.toPixelSize(m_nScale); }
    CRect GetSbPartRect(BOOL bVertical, int part) const;

    CRect GetClientRect() const override;
    // Every scroll, from the bars, the wheel, keys or code: clamps and moves the position
    // and repaints; answers FALSE when nothing moved.
    virtual BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos);
    // Pixels per line.
    virtual int GetScrollLineSize(BOOL bVertical);

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"sbSkin", OnAttrSbSkin)
        ATTR_LAYOUTSIZE(L"sbWidth", m_nSbWid, TRUE)
        ATTR_LAYOUTSIZE(L"sbArrowSize", m_nSbArrowSize, TRUE)
        ATTR_LAYOUTSIZE(L"sbTop", m_nSbTop, TRUE)
        ATTR_LAYOUTSIZE(L"sbRight", m_nSbRight, TRUE)
        ATTR_INT(L"sbEnable", m_wBarEnable, TRUE)
        ATTR_INT(L"updateInterval", m_nUpdateInterval, FALSE)
        ATTR_INT(L"scrollSpeed", m_nScrollSpeed, FALSE)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_NCPAINT_EX(OnNcPaint)
        MSG_WM_LBUTTONDOWN(OnLButtonDown)
        MSG_WM_LBUTTONDBLCLK(OnLButtonDown)
        MSG_WM_LBUTTONUP(OnLButtonUp)
        MSG_WM_MOUSEMOVE(OnMouseMove)
        MSG_WM_MOUSELEAVE(OnMouseLeave)
        MSG_WM_MOUSEWHEEL(OnMouseWheel)
        MSG_WM_TIMER_EX(OnTimer)
    SOUI_MSG_MAP_END()
    void OnNcPaint(IRenderTarget* rt);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnMouseMove(UINT flags, CPoint pt);
    void OnMouseLeave();
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
    void OnTimer(char id);
    HRESULT OnAttrSbSkin(const SStringW& v, BOOL bLoading) { return LoadSkinAttr(v, m_pSkinSb, m_strSkinSb); }
    void OnScaleChanged(int scale) override;

    int SbWidth() const;
    int ArrowSize() const;
    // The part of a bar under a point, SBP_NONE outside the bars.
    int HitTest(CPoint pt, BOOL* pbVertical) const;
    void DrawBar(IRenderTarget* rt, BOOL bVertical);
    int MaxPos(BOOL bVertical) const;

    SCROLLINFO m_siVer{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    SCROLLINFO m_siHoz{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    int m_wBarVisible = 0;  // SSB_* bits: 1 horizontal, 2 vertical
    int m_wBarEnable = 3;
    SLayoutSize m_nSbWid{8.f, SLayoutSize::dp};
    SLayoutSize m_nSbArrowSize{0.f};
    // Margins of the vertical bar: from the top (a list's header stays clear of it) and
    // from the right edge.
    SLayoutSize m_nSbTop{0.f};
    SLayoutSize m_nSbRight{0.f};
    int m_nUpdateInterval = 100;
    int m_nScrollSpeed = 20;
    CAutoRefPtr<ISkinObj> m_pSkinSb;
    SStringW m_strSkinSb;
    // Pointer state over the bars.
    BOOL m_bDragVert = FALSE;
    int m_dragPart = SBP_NONE;   // the part pressed
    int m_hotPart = SBP_NONE;
    BOOL m_hotVert = FALSE;
    CPoint m_ptDrag;
    int m_posDrag = 0;
};

class SScrollView : public SPanel {
    SOUI_CLASS_NAME(SScrollView, SPanel, L"scrollview")
public:
    CSize GetViewSize() const { return m_szView; }
    void SetViewSize(CSize sz);
    CPoint GetViewOrigin() const { return CPoint(m_siHoz.nPos, m_siVer.nPos); }
    void SetViewOrigin(CPoint pt);
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override;
    void OnRelayout(const CRect& rcWnd) override;
    // The view, moved by the scroll positions: children are laid out on it.
    CRect GetChildrenLayoutRect() const override;
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"viewSize", OnAttrViewSize)
        ATTR_BOOL(L"fitContentHeight", m_fitContentHeight, TRUE)
    SOUI_ATTRS_END()

protected:
    virtual void OnViewOriginChanged(CPoint ptOld, CPoint ptNew);
    void UpdateScrollBars();
    HRESULT OnAttrViewSize(const SStringW& v, BOOL bLoading);
    CSize m_szView;
    SLayoutSize m_viewW{-1.f}, m_viewH{-1.f};  // -1: the client size
    BOOL m_fitContentHeight = FALSE;
};

}  // namespace SOUI
