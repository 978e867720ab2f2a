#pragma once
// The render target over a cairo image surface. Shapes and bitmaps are in
// CairoRenderTarget.cpp, text in CairoText.cpp.
#include <cairo.h>
#include <pango/pangocairo.h>

#include "CairoObjects.h"

namespace SOUI::detail {

class CairoRenderTarget final : public TObjRefImpl<IRenderTarget> {
public:
    // Adds its own reference to surface.
    CairoRenderTarget(CairoRenderFactory* factory, cairo_surface_t* surface);
    ~CairoRenderTarget() override;
    bool Ok() const { return cairo_status(m_cr) == CAIRO_STATUS_SUCCESS; }

    IRenderFactory* GetRenderFactory() const override { return m_factory; }
    cairo_surface_t* GetSurface() const override { return m_surface; }
    SIZE GetSize() const override;
    void BeginDraw() override;
    void EndDraw() override;

    BOOL SelectObject(IRenderObj* pObj, IRenderObj** ppOld) override;
    BOOL SelectDefaultObject(OBJTYPE type, IRenderObj** ppOld) override;
    IRenderObj* GetCurrentObject(OBJTYPE type) const override;
    COLORREF SetTextColor(COLORREF cr) override;
    COLORREF GetTextColor() const override { return m_textColor; }

    void SetViewportOrg(POINT pt, LPPOINT pOld) override;
    void OffsetViewportOrg(int dx, int dy, LPPOINT pOld) override;
    POINT GetViewportOrg() const override { return m_org; }

    BOOL PushClipRect(LPCRECT pRect, int mode) override;
    BOOL PushClipRegion(const IRegion* pRgn, int mode) override;
    BOOL PopClip() override;
    int ClipDepth() const override { return m_clipDepth; }
    void GetClipBox(LPRECT prc) const override;

    void FillRectangle(LPCRECT pRect) override;
    void FillSolidRect(LPCRECT pRect, COLORREF cr) override;
    void ClearRect(LPCRECT pRect, COLORREF cr) override;
    void DrawRectangle(LPCRECT pRect) override;
    void FillRoundRect(LPCRECT pRect, POINT ptRadius) override;
    void FillSolidRoundRect(LPCRECT pRect, POINT ptRadius, COLORREF cr) override;
    void DrawRoundRect(LPCRECT pRect, POINT ptRadius) override;
    void FillEllipse(LPCRECT pRect) override;
    void FillSolidEllipse(LPCRECT pRect, COLORREF cr) override;
    void DrawEllipse(LPCRECT pRect) override;
    void DrawLines(const POINT* pPt, size_t nCount) override;

    void DrawBitmap(LPCRECT pRcDest, IBitmap* pBitmap, int xSrc, int ySrc, BYTE byAlpha) override;
    void DrawBitmapEx(LPCRECT pRcDest, IBitmap* pBitmap, LPCRECT pRcSrc, UINT expendMode, BYTE byAlpha) override;
    void DrawBitmap9Patch(LPCRECT pRcDest, IBitmap* pBitmap, LPCRECT pRcSrc, LPCRECT pRcSourMargin, UINT expendMode,
                          BYTE byAlpha) override;
    void AlphaBlend(LPCRECT pRcDest, IRenderTarget* pSrc, LPCRECT pRcSrc, BYTE byAlpha) override;

    int DrawText(LPCWSTR pszText, int nCount, LPRECT pRc, UINT uFormat) override;
    BOOL TextOut(int x, int y, LPCWSTR lpszString, int nCount) override;
    BOOL MeasureText(LPCWSTR pszText, int nCount, SIZE* psz) override;

    // The number of characters of text that the current font draws as "unknown glyph"
    // boxes (0 when fontconfig found a face for every character).
    int CountUnknownGlyphs(LPCWSTR pszText, int nCount);

private:
    enum class Stroke { Rect, RoundRect, Ellipse };
    void ApplyOrigin();
    void FillShape(LPCRECT pRect, Stroke kind, POINT radius, COLORREF cr);
    void StrokeShape(LPCRECT pRect, Stroke kind, POINT radius);
    bool SetPenSource();  // false for a null or invisible pen
    // One piece of a bitmap: src (in bitmap pixels) into dst by mode, with alpha.
    void PaintPiece(cairo_surface_t* bmp, const RECT& src, const RECT& dst, int mode, int filter, BYTE alpha);
    // Text layout of the current font; the caller unrefs it.
    PangoLayout* MakeLayout(const std::string& utf8);

    CairoRenderFactory* m_factory;  // one reference held
    cairo_surface_t* m_surface;     // one reference held
    cairo_t* m_cr;
    POINT m_org{0, 0};
    int m_clipDepth = 0;
    COLORREF m_textColor = RGBA(0, 0, 0, 255);
    CAutoRefPtr<IPen> m_pen;
    CAutoRefPtr<IBrush> m_brush;
    CAutoRefPtr<IFont> m_font;
    CAutoRefPtr<IBitmap> m_bitmap;
};

}  // namespace SOUI::detail
