// Sections: life and state; clip stack; shapes; bitmaps.
#include "CairoRenderTarget.h"

#include <algorithm>
#include <cmath>

namespace SOUI::detail {

// ---- life and state -----------------------------------------------------------------

CairoRenderTarget::CairoRenderTarget(CairoRenderFactory* factory, cairo_surface_t* surface)
    : m_factory(factory), m_surface(cairo_surface_reference(surface)), m_cr(cairo_create(surface))
{
    // The default objects hold no reference to the factory, so the target's own reference is what
    // keeps it alive while they are selected.
    m_factory->AddRef();
    m_pen = m_factory->DefaultPen();
    m_brush = m_factory->DefaultBrush();
    m_font = m_factory->DefaultFont();
}

CairoRenderTarget::~CairoRenderTarget()
{
    // The selected objects are let go by hand because the members' own destructors run after this
    // body, when the Release at its end may already have destroyed the factory.
    m_pen = nullptr;
    m_brush = nullptr;
    m_font = nullptr;
    m_bitmap = nullptr;
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
    m_factory->Release();
}

SIZE CairoRenderTarget::GetSize() const
{
    return SIZE{cairo_image_surface_get_width(m_surface), cairo_image_surface_get_height(m_surface)};
}

// Starts a frame from a known state: clips left over from an unbalanced push are popped, the base
// clip is reset to the whole surface, and the current viewport origin is kept.
void CairoRenderTarget::BeginDraw()
{
    while (m_clipDepth > 0)
        PopClip();
    cairo_reset_clip(m_cr);
    ApplyOrigin();
}

void CairoRenderTarget::EndDraw() { cairo_surface_flush(m_surface); }

// Puts pObj in the slot for its type. The previous object goes to ppOld with a reference the
// caller must Release; it may be null if the slot was empty. When the call is refused, ppOld is
// left untouched.
BOOL CairoRenderTarget::SelectObject(IRenderObj* pObj, IRenderObj** ppOld)
{
    if (!pObj)
        return FALSE;
    auto swap = [ppOld](auto& slot, auto* obj) {
        // The old object gets its extra reference before the slot is overwritten, since the slot
        // may hold the last one.
        if (ppOld) {
            *ppOld = slot.get();
            if (*ppOld)
                (*ppOld)->AddRef();
        }
        slot = obj;
        return TRUE;
    };
    switch (pObj->ObjectType()) {
    case OT_PEN:
        return swap(m_pen, static_cast<IPen*>(pObj));
    case OT_BRUSH:
        return swap(m_brush, static_cast<IBrush*>(pObj));
    case OT_FONT:
        // Text is laid out with the font's pango description, which only our own fonts
        // have; any other IFont is refused rather than read as one of ours.
        if (!dynamic_cast<CairoFont*>(pObj))
            return FALSE;
        return swap(m_font, static_cast<IFont*>(pObj));
    case OT_BITMAP:
        return swap(m_bitmap, static_cast<IBitmap*>(pObj));
    default:
        return FALSE;
    }
}

BOOL CairoRenderTarget::SelectDefaultObject(OBJTYPE type, IRenderObj** ppOld)
{
    IRenderObj* def = nullptr;
    switch (type) {
    case OT_PEN: def = m_factory->DefaultPen(); break;
    case OT_BRUSH: def = m_factory->DefaultBrush(); break;
    case OT_FONT: def = m_factory->DefaultFont(); break;
    // There is no default bitmap, so the slot is emptied instead. Detach moves the slot's
    // reference to the caller, which matches the AddRef that SelectObject does for the other
    // types.
    case OT_BITMAP:
        if (ppOld) {
            *ppOld = m_bitmap.Detach();
        }
        m_bitmap = nullptr;
        return TRUE;
    default: return FALSE;
    }
    return SelectObject(def, ppOld);
}

// The pointer is borrowed, unlike the one SelectObject returns through ppOld, and must not be
// released by the caller.
IRenderObj* CairoRenderTarget::GetCurrentObject(OBJTYPE type) const
{
    switch (type) {
    case OT_PEN: return m_pen;
    case OT_BRUSH: return m_brush;
    case OT_FONT: return m_font;
    case OT_BITMAP: return m_bitmap;
    default: return nullptr;
    }
}

// Returns the previous colour so that the caller can put it back.
COLORREF CairoRenderTarget::SetTextColor(COLORREF cr)
{
    return std::exchange(m_textColor, cr);
}

void CairoRenderTarget::ApplyOrigin()
{
    // The matrix is rebuilt from identity, so m_org replaces the earlier translation instead of
    // adding to it.
    cairo_identity_matrix(m_cr);
    cairo_translate(m_cr, m_org.x, m_org.y);
}

// Moves the origin for later drawing only. Clips already pushed stay where they are on the
// surface, because cairo keeps them in device space.
void CairoRenderTarget::SetViewportOrg(POINT pt, LPPOINT pOld)
{
    if (pOld)
        *pOld = m_org;
    m_org = pt;
    ApplyOrigin();
}

void CairoRenderTarget::OffsetViewportOrg(int dx, int dy, LPPOINT pOld)
{
    SetViewportOrg(POINT{m_org.x + dx, m_org.y + dy}, pOld);
}

// ---- clip stack ---------------------------------------------------------------------

BOOL CairoRenderTarget::PushClipRect(LPCRECT pRect, int mode)
{
    if (!pRect || mode != RGN_AND)
        return FALSE;
    // The save pairs with the cairo_restore in PopClip, and m_clipDepth counts these pairs.
    // Parameters are checked first, so a refused push leaves nothing to pop.
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    // An inverted rectangle is cut to zero size and so clips everything away; cairo would
    // otherwise accept the negative size and clip to the mirrored area.
    cairo_rectangle(m_cr, pRect->left, pRect->top, std::max(0, RectWidth(*pRect)), std::max(0, RectHeight(*pRect)));
    cairo_clip(m_cr);
    ++m_clipDepth;
    return TRUE;
}

BOOL CairoRenderTarget::PushClipRegion(const IRegion* pRgn, int mode)
{
    // The cast also turns a null pRgn into null, so null and foreign regions are refused by the
    // same test.
    const auto* rgn = dynamic_cast<const CairoRegion*>(pRgn);
    if (!rgn || mode != RGN_AND)
        return FALSE;
    cairo_save(m_cr);
    rgn->ApplyClip(m_cr);
    ++m_clipDepth;
    return TRUE;
}

// Returns FALSE on an empty stack, so a surplus pop cannot unbalance cairo's own save and restore.
BOOL CairoRenderTarget::PopClip()
{
    if (m_clipDepth == 0)
        return FALSE;
    cairo_restore(m_cr);
    --m_clipDepth;
    ApplyOrigin();  // the origin may have moved since the push
    return TRUE;
}

// The box is relative to the viewport origin and rounded outwards: extents of 1.2 to 7.5 become 1
// to 8. An empty clip gives an all-zero rectangle.
void CairoRenderTarget::GetClipBox(LPRECT prc) const
{
    if (!prc)
        return;
    double x1, y1, x2, y2;
    cairo_clip_extents(m_cr, &x1, &y1, &x2, &y2);
    *prc = RECT{static_cast<LONG>(std::floor(x1)), static_cast<LONG>(std::floor(y1)),
                static_cast<LONG>(std::ceil(x2)), static_cast<LONG>(std::ceil(y2))};
    if (RectEmpty(*prc))
        *prc = RECT{0, 0, 0, 0};
}

// ---- shapes -------------------------------------------------------------------------

namespace {

// The values of kind follow the order of CairoRenderTarget::Stroke, which is private and so
// arrives as an int: 0 is a rectangle, 1 a rounded one, and the rest an ellipse, drawn as a
// rounded rectangle whose radii are half its sides.
void AddKindPath(cairo_t* cr, double x, double y, double w, double h, int kind, POINT r)
{
    switch (kind) {
    case 0: cairo_rectangle(cr, x, y, w, h); break;
    case 1: AddRoundRectPath(cr, x, y, w, h, r.x, r.y); break;
    default: AddRoundRectPath(cr, x, y, w, h, w / 2, h / 2); break;
    }
}

}  // namespace

void CairoRenderTarget::FillShape(LPCRECT pRect, Stroke kind, POINT radius, COLORREF cr)
{
    if (!pRect || RectEmpty(*pRect) || ColorA(cr) == 0)
        return;
    cairo_new_path(m_cr);
    AddKindPath(m_cr, pRect->left, pRect->top, RectWidth(*pRect), RectHeight(*pRect), static_cast<int>(kind), radius);
    SetSourceColor(m_cr, cr);
    cairo_fill(m_cr);
}

// Loads the pen's colour, width and dashes into the context. A true result also guarantees that
// m_pen is set, which StrokeShape and DrawLines rely on when they read its width afterwards.
bool CairoRenderTarget::SetPenSource()
{
    if (!m_pen || m_pen->GetStyle() == PS_NULL || ColorA(m_pen->GetColor()) == 0)
        return false;
    const double w = m_pen->GetWidth();
    cairo_set_line_width(m_cr, w);
    SetSourceColor(m_cr, m_pen->GetColor());
    switch (m_pen->GetStyle()) {
    case PS_DASH: {
        // Dash lengths scale with the pen: at width 2 a dash is 6 pixels on and 2 off.
        const double d[] = {3 * w, w};
        cairo_set_dash(m_cr, d, 2, 0);
        break;
    }
    case PS_DOT: {
        const double d[] = {w, w};
        cairo_set_dash(m_cr, d, 2, 0);
        break;
    }
    case PS_DASHDOT: {
        const double d[] = {3 * w, w, w, w};
        cairo_set_dash(m_cr, d, 4, 0);
        break;
    }
    default:
        // The dash pattern stays in the context between calls, so a solid pen has to clear what an
        // earlier pen set.
        cairo_set_dash(m_cr, nullptr, 0, 0);
        break;
    }
    return true;
}

void CairoRenderTarget::StrokeShape(LPCRECT pRect, Stroke kind, POINT radius)
{
    if (!pRect || RectEmpty(*pRect) || !SetPenSource())
        return;
    // The outline lies inside the rectangle, as a GDI pen's does.
    const double w = m_pen->GetWidth();
    const double half = w / 2;
    cairo_new_path(m_cr);
    // The path is moved in by half the pen width on each side: a rectangle from 0 to 10 with a pen
    // of width 2 gives a path from 1 to 9, whose stroke covers exactly 0 to 10.
    AddKindPath(m_cr, pRect->left + half, pRect->top + half, std::max(0.0, RectWidth(*pRect) - w),
                std::max(0.0, RectHeight(*pRect) - w), static_cast<int>(kind), radius);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(m_cr);
}

void CairoRenderTarget::FillRectangle(LPCRECT pRect)
{
    if (m_brush)
        FillShape(pRect, Stroke::Rect, POINT{0, 0}, m_brush->GetColor());
}

void CairoRenderTarget::FillSolidRect(LPCRECT pRect, COLORREF cr) { FillShape(pRect, Stroke::Rect, POINT{0, 0}, cr); }

// Replaces the pixels, alpha included, instead of blending over them. A fully transparent cr is
// therefore not skipped as it is in FillShape: it makes the area transparent.
void CairoRenderTarget::ClearRect(LPCRECT pRect, COLORREF cr)
{
    if (!pRect || RectEmpty(*pRect))
        return;
    // The save and restore keep the SOURCE operator from leaking into later drawing, which expects
    // blending.
    cairo_save(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, pRect->left, pRect->top, RectWidth(*pRect), RectHeight(*pRect));
    SetSourceColor(m_cr, cr);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void CairoRenderTarget::DrawRectangle(LPCRECT pRect) { StrokeShape(pRect, Stroke::Rect, POINT{0, 0}); }

void CairoRenderTarget::FillRoundRect(LPCRECT pRect, POINT ptRadius)
{
    if (m_brush)
        FillShape(pRect, Stroke::RoundRect, ptRadius, m_brush->GetColor());
}

void CairoRenderTarget::FillSolidRoundRect(LPCRECT pRect, POINT ptRadius, COLORREF cr)
{
    FillShape(pRect, Stroke::RoundRect, ptRadius, cr);
}

void CairoRenderTarget::DrawRoundRect(LPCRECT pRect, POINT ptRadius) { StrokeShape(pRect, Stroke::RoundRect, ptRadius); }

void CairoRenderTarget::FillEllipse(LPCRECT pRect)
{
    if (m_brush)
        FillShape(pRect, Stroke::Ellipse, POINT{0, 0}, m_brush->GetColor());
}

void CairoRenderTarget::FillSolidEllipse(LPCRECT pRect, COLORREF cr) { FillShape(pRect, Stroke::Ellipse, POINT{0, 0}, cr); }

void CairoRenderTarget::DrawEllipse(LPCRECT pRect) { StrokeShape(pRect, Stroke::Ellipse, POINT{0, 0}); }

void CairoRenderTarget::DrawLines(const POINT* pPt, size_t nCount)
{
    if (!pPt || nCount < 2 || !SetPenSource())
        return;
    // Odd widths are centred on the pixel centres so that straight lines stay sharp.
    const double off = (m_pen->GetWidth() % 2) ? 0.5 : 0.0;
    cairo_new_path(m_cr);
    cairo_move_to(m_cr, pPt[0].x + off, pPt[0].y + off);
    for (size_t i = 1; i < nCount; ++i)
        cairo_line_to(m_cr, pPt[i].x + off, pPt[i].y + off);
    // Square caps add half the pen width at both ends, so the end pixels are covered: with width
    // 1, a line from x = 2 to x = 6 runs from 2.5 to 6.5 and paints 2 up to 7.
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(m_cr);
    // StrokeShape sets the line join but not the cap, so the butt cap is put back for it.
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
}

// ---- bitmaps ------------------------------------------------------------------------

namespace {

cairo_filter_t FilterFor(int level, bool enlarging)
{
    switch (level) {
    case kLow_FilterLevel: return CAIRO_FILTER_BILINEAR;
    case kMedium_FilterLevel: return CAIRO_FILTER_GOOD;
    // Enlarging, the best filter runs a convolution per pixel and looks no different
    // from the good one, which is bilinear there: the window-sized nine-patch of a
    // frame or shadow took over 100 ms that way.
    case kHigh_FilterLevel: return enlarging ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BEST;
    default: return CAIRO_FILTER_NEAREST;
    }
}

// The part of src that lies inside a w x h bitmap.
RECT ClampToBitmap(const RECT& src, int w, int h)
{
    // A source wholly outside the bitmap comes out inverted: 100 to 120 in a bitmap 64 wide gives
    // 100 to 64. Callers need no test for it, since PaintPiece ignores sizes of zero or less.
    return RECT{std::max<LONG>(src.left, 0), std::max<LONG>(src.top, 0), std::min<LONG>(src.right, w),
                std::min<LONG>(src.bottom, h)};
}

}  // namespace

// The bitmap calls and AlphaBlend all end here. EM_STRETCH scales src to dst, EM_TILE repeats it
// from the top left corner of dst, and other modes draw it once, unscaled. The source must already
// be clamped to the bitmap.
void CairoRenderTarget::PaintPiece(cairo_surface_t* bmp, const RECT& src, const RECT& dst, int mode, int filter,
                                   BYTE alpha)
{
    const int sw = RectWidth(src), sh = RectHeight(src);
    const int dw = RectWidth(dst), dh = RectHeight(dst);
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || alpha == 0)
        return;
    const int bw = cairo_image_surface_get_width(bmp), bh = cairo_image_surface_get_height(bmp);
    // A sub-surface keeps sampling inside src, so that neighbouring states of an image
    // list or neighbouring nine-patch pieces never bleed in.
    SurfacePtr sub;
    cairo_surface_t* piece = bmp;
    if (src.left != 0 || src.top != 0 || sw != bw || sh != bh) {
        sub.reset(cairo_surface_create_for_rectangle(bmp, src.left, src.top, sw, sh));
        piece = sub.get();
    }
    PatternPtr pat(cairo_pattern_create_for_surface(piece));
    cairo_matrix_t m;
    double clipW = dw, clipH = dh;
    if (mode == EM_STRETCH) {
        // A pattern matrix maps target positions back to source positions, hence source size over
        // destination size. With a source 10 wide drawn at 100 to 140, x = 120 samples (120 - 100)
        // * 10 / 40 = 5.
        cairo_matrix_init_scale(&m, static_cast<double>(sw) / dw, static_cast<double>(sh) / dh);
        cairo_matrix_translate(&m, -dst.left, -dst.top);
        // Padding repeats the border pixels, so filtering at the edge does not mix in
        // transparency. At equal size the nearest filter copies pixels unchanged.
        cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pat.get(), (sw == dw && sh == dh) ? CAIRO_FILTER_NEAREST
                                                                   : FilterFor(filter, dw >= sw && dh >= sh));
    } else {
        cairo_matrix_init_translate(&m, -dst.left, -dst.top);
        cairo_pattern_set_filter(pat.get(), CAIRO_FILTER_NEAREST);
        if (mode == EM_TILE) {
            cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_REPEAT);
        } else {
            cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_NONE);
            // Without scaling or tiling only the overlap is painted: a piece 20 wide in a
            // destination 50 wide fills the first 20 pixels.
            clipW = std::min(dw, sw);
            clipH = std::min(dh, sh);
        }
    }
    cairo_pattern_set_matrix(pat.get(), &m);
    cairo_set_source(m_cr, pat.get());
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, dst.left, dst.top, clipW, clipH);
    if (alpha == 0xFF) {
        cairo_fill(m_cr);
    } else {
        // cairo_fill takes no alpha, so the rectangle becomes a temporary clip for a paint that
        // does; the restore gives back the caller's clip.
        cairo_save(m_cr);
        cairo_clip(m_cr);
        cairo_paint_with_alpha(m_cr, alpha / 255.0);
        cairo_restore(m_cr);
    }
    cairo_set_source_rgb(m_cr, 0, 0, 0);  // drop the pattern's reference to the bitmap
}

// Draws the bitmap unscaled, starting at its pixel (xSrc, ySrc), and leaves the parts of the
// destination that the bitmap does not reach untouched.
void CairoRenderTarget::DrawBitmap(LPCRECT pRcDest, IBitmap* pBitmap, int xSrc, int ySrc, BYTE byAlpha)
{
    if (!pRcDest || !pBitmap || !pBitmap->GetSurface())
        return;
    const RECT src{xSrc, ySrc, xSrc + RectWidth(*pRcDest), ySrc + RectHeight(*pRcDest)};
    const RECT in = ClampToBitmap(src, pBitmap->Width(), pBitmap->Height());
    // The destination is trimmed by as much as the clamp cut from the source. With xSrc = -5 and a
    // destination of 100 to 140, the source -5 to 35 becomes 0 to 35 and is drawn at 105 to 140.
    const RECT dst{pRcDest->left + (in.left - src.left), pRcDest->top + (in.top - src.top),
                   pRcDest->left + (in.right - src.left), pRcDest->top + (in.bottom - src.top)};
    PaintPiece(pBitmap->GetSurface(), in, dst, EM_NULL, kNone_FilterLevel, byAlpha);
}

// The low word of expendMode is the expand mode and the high word the filter level. A null pRcSrc
// means the whole bitmap. The destination is not trimmed when the source is clamped, so in stretch
// mode the remaining part fills all of it.
void CairoRenderTarget::DrawBitmapEx(LPCRECT pRcDest, IBitmap* pBitmap, LPCRECT pRcSrc, UINT expendMode, BYTE byAlpha)
{
    if (!pRcDest || !pBitmap || !pBitmap->GetSurface())
        return;
    const int bw = pBitmap->Width(), bh = pBitmap->Height();
    const RECT src = ClampToBitmap(pRcSrc ? *pRcSrc : RECT{0, 0, bw, bh}, bw, bh);
    PaintPiece(pBitmap->GetSurface(), src, *pRcDest, LOWORD(expendMode), HIWORD(expendMode), byAlpha);
}

// Cuts source and destination into three by three pieces along the margins and paints each on its
// own, so that corners keep their size while edges and centre stretch or tile.
void CairoRenderTarget::DrawBitmap9Patch(LPCRECT pRcDest, IBitmap* pBitmap, LPCRECT pRcSrc, LPCRECT pRcSourMargin,
                                         UINT expendMode, BYTE byAlpha)
{
    if (!pRcDest || !pBitmap || !pBitmap->GetSurface() || RectEmpty(*pRcDest))
        return;
    const int bw = pBitmap->Width(), bh = pBitmap->Height();
    const RECT s = ClampToBitmap(pRcSrc ? *pRcSrc : RECT{0, 0, bw, bh}, bw, bh);
    if (RectEmpty(s))
        return;
    const RECT mg = pRcSourMargin ? *pRcSourMargin : RECT{0, 0, 0, 0};
    // Source margins, cut to the source; destination margins, shrunk in proportion
    // when the destination is smaller than the two corners together.
    auto fit = [](LONG a, LONG b, LONG total, LONG& oa, LONG& ob) {
        a = std::max<LONG>(a, 0);
        b = std::max<LONG>(b, 0);
        if (a + b > total) {
            // Margins that do not fit share the space in proportion, and the second takes the
            // rounding remainder so that both add up exactly: 10 and 10 in a total of 15 give 7
            // and 8.
            const double k = static_cast<double>(total) / (a + b);
            oa = static_cast<LONG>(a * k);
            ob = total - oa;
        } else {
            oa = a;
            ob = b;
        }
    };
    LONG sl, sr, st, sb, dl, dr, dt, db;
    // The source margins must be fitted first, because the destination margins start from the
    // fitted values; corners are thus drawn at their original size whenever there is room.
    fit(mg.left, mg.right, RectWidth(s), sl, sr);
    fit(mg.top, mg.bottom, RectHeight(s), st, sb);
    fit(sl, sr, RectWidth(*pRcDest), dl, dr);
    fit(st, sb, RectHeight(*pRcDest), dt, db);

    // Neighbouring pieces share these cut positions, so they neither overlap nor leave a seam. A
    // source of 0 to 30 with margins of 10 is cut at 0, 10, 20, 30, and a destination of 100 to
    // 200 at 100, 110, 190, 200.
    const LONG sx[4] = {s.left, s.left + sl, s.right - sr, s.right};
    const LONG sy[4] = {s.top, s.top + st, s.bottom - sb, s.bottom};
    const LONG dx[4] = {pRcDest->left, pRcDest->left + dl, pRcDest->right - dr, pRcDest->right};
    const LONG dy[4] = {pRcDest->top, pRcDest->top + dt, pRcDest->bottom - db, pRcDest->bottom};
    const int filter = HIWORD(expendMode);
    // Modes other than tiling become stretching, since an unscaled piece would leave part of a
    // larger edge or centre unpainted.
    const int fillMode = LOWORD(expendMode) == EM_TILE ? EM_TILE : EM_STRETCH;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const bool corner = row != 1 && col != 1;
            // A zero margin gives pieces without width or height, which PaintPiece skips. Corners
            // never tile; they are scaled only when the destination margins had to shrink.
            PaintPiece(pBitmap->GetSurface(), RECT{sx[col], sy[row], sx[col + 1], sy[row + 1]},
                       RECT{dx[col], dy[row], dx[col + 1], dy[row + 1]}, corner ? EM_STRETCH : fillMode, filter,
                       byAlpha);
        }
}

// Stretches a part of another target onto this one. pRcSrc is in pixels of the source's surface,
// whatever its viewport origin, and null means all of it.
void CairoRenderTarget::AlphaBlend(LPCRECT pRcDest, IRenderTarget* pSrc, LPCRECT pRcSrc, BYTE byAlpha)
{
    if (!pRcDest || !pSrc || !pSrc->GetSurface() || byAlpha == 0)
        return;
    const RECT src = pRcSrc ? *pRcSrc : RECT{0, 0, pSrc->GetSize().cx, pSrc->GetSize().cy};
    // Completes any pending drawing on the source surface before its pixels are read.
    cairo_surface_flush(pSrc->GetSurface());
    PaintPiece(pSrc->GetSurface(), ClampToBitmap(src, pSrc->GetSize().cx, pSrc->GetSize().cy), *pRcDest, EM_STRETCH,
               kLow_FilterLevel, byAlpha);
}

}  // namespace SOUI::detail
