// Sections: fonts; bitmaps; regions.
#include "CairoObjects.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>
#include <numbers>

namespace SOUI::detail {

// Builds the toolkit's fonts, bitmaps and regions on pango and cairo. A font translates its
// description into pango's terms once, at construction. A bitmap owns one cairo image surface;
// loading builds a complete new surface first and then swaps it in through Adopt, so a failed load
// leaves the old picture in place. A region stores shapes rather than pixels: m_terms is a list
// whose members are intersected, and an empty list is the empty area. Hit testing and clipping
// both turn the terms into cairo paths through AddTermPath, so they agree on what is inside.
constexpr double kPi = std::numbers::pi;

// ---- fonts --------------------------------------------------------------------------

namespace {

// Lengths are compared first, so the loop can index both strings up to n. Characters without case,
// such as Chinese ones, compare as they stand.
bool SameNoCase(const std::wstring& a, const wchar_t* b)
{
    size_t n = std::wcslen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// Windows' Chinese UI fonts are not installed here; the Noto CJK families cover the
// same characters with the same look (sans for the Hei faces, serif for Song).
const struct {
    const wchar_t* windowsName;
    const char* family;
} kFontAliases[] = {
    {L"微软雅黑", "Noto Sans CJK SC"},      {L"Microsoft YaHei", "Noto Sans CJK SC"},
    {L"Microsoft YaHei UI", "Noto Sans CJK SC"}, {L"黑体", "Noto Sans CJK SC"},
    {L"SimHei", "Noto Sans CJK SC"},          {L"宋体", "Noto Serif CJK SC"},
    {L"SimSun", "Noto Serif CJK SC"},         {L"新宋体", "Noto Serif CJK SC"},
    {L"NSimSun", "Noto Serif CJK SC"},        {L"微軟正黑體", "Noto Sans CJK TC"},
};

}  // namespace

// The alias table is tried first, then a default for an empty name, then the name itself with
// fallbacks behind it: "simsun" gives "Noto Serif CJK SC,sans-serif", while "Arial" gives
// "Arial,Noto Sans CJK SC,sans-serif", so Chinese text still finds glyphs when the named face has
// none.
std::string PangoFamilyFor(const std::wstring& family)
{
    for (const auto& a : kFontAliases)
        if (SameNoCase(family, a.windowsName))
            return std::string(a.family) + ",sans-serif";
    if (family.empty())
        return "Noto Sans CJK SC,sans-serif";
    // Pango reads ',' as a list separator; a family name never contains one.
    std::string name = WideToUtf8(family.c_str());
    std::replace(name.begin(), name.end(), ',', ' ');
    return name + ",Noto Sans CJK SC,sans-serif";
}

CairoFont::CairoFont(IRenderFactory* f, const FontDesc& desc, bool holdFactory)
    : RenderObjBase(f, holdFactory), m_desc(desc)
{
    // Sizes of zero or less become 1 in the stored description too, so m_desc and the pango font
    // agree.
    if (m_desc.size < 1)
        m_desc.size = 1;
    m_pango = pango_font_description_new();
    pango_font_description_set_family(m_pango, PangoFamilyFor(m_desc.family).c_str());
    // An absolute size is in device units, not points, so the screen's DPI does not scale it.
    // Pango counts in 1/PANGO_SCALE (1024) steps: size 14 is passed as 14336.
    pango_font_description_set_absolute_size(m_pango, static_cast<double>(m_desc.size) * PANGO_SCALE);
    pango_font_description_set_weight(m_pango, m_desc.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(m_pango, m_desc.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Pango allocates this string for the caller, so it is copied into m_pangoName and released
    // with g_free.
    char* name = pango_font_description_to_string(m_pango);
    m_pangoName = name;
    g_free(name);
    // A pango font description has no underline or strikeout, so they travel as text attributes. A
    // new attribute spans the whole text by default, and the list takes ownership of what is
    // inserted.
    if (m_desc.underline || m_desc.strikeout) {
        m_attrs = pango_attr_list_new();
        if (m_desc.underline)
            pango_attr_list_insert(m_attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (m_desc.strikeout)
            pango_attr_list_insert(m_attrs, pango_attr_strikethrough_new(TRUE));
    }
}

CairoFont::~CairoFont()
{
    pango_font_description_free(m_pango);
    if (m_attrs)
        pango_attr_list_unref(m_attrs);
}

// ---- bitmaps ------------------------------------------------------------------------

CairoBitmap::~CairoBitmap()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

// Takes over the caller's reference to s and drops the old surface. Call it only with a finished
// surface, since the previous picture is gone afterwards.
void CairoBitmap::Adopt(cairo_surface_t* s)
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
    m_surface = s;
}

// The source rows are tightly packed at w * 4 bytes, while cairo chooses its own stride, so the
// copy goes row by row. The old surface is released only after the copy, so pBits may even point
// into this bitmap's present pixels.
BOOL CairoBitmap::Init(int w, int h, const void* pBits)
{
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return FALSE;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // cairo reports a failed creation through an error surface rather than null, hence the status
    // check.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return FALSE;
    }
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        if (pBits)
            std::memcpy(dst + static_cast<size_t>(y) * stride, static_cast<const unsigned char*>(pBits) + y * row, row);
        else
            std::memset(dst + static_cast<size_t>(y) * stride, 0, row);
    }
    // Pixels written behind cairo's back must be announced, or it may go on using stale cached
    // content.
    cairo_surface_mark_dirty(s);
    Adopt(s);
    return TRUE;
}

BOOL CairoBitmap::Init2(IImgFrame* pFrame)
{
    UINT w = 0, h = 0;
    if (!pFrame || !pFrame->GetSize(&w, &h) || !pFrame->GetPixels())
        return FALSE;
    // A width or height beyond the int range turns negative in the cast and is refused by Init.
    return Init(static_cast<int>(w), static_cast<int>(h), pFrame->GetPixels());
}

// The frame belongs to img, so the caller must keep img alive during this call; Init copies the
// pixels, and img may go afterwards.
BOOL CairoBitmap::LoadWithDecoder(IImgX* img, int frames)
{
    return frames > 0 && Init2(img->GetFrame(0));
}

namespace {

// Read position in a PNG held in memory: p is the next byte, left the number of bytes still
// available.
struct PngReadState {
    const unsigned char* p;
    size_t left;
};

// cairo expects exactly length bytes for a successful read, so a request beyond the end, as with a
// truncated picture, is an error rather than a short read.
cairo_status_t ReadPngBytes(void* closure, unsigned char* data, unsigned int length)
{
    auto* st = static_cast<PngReadState*>(closure);
    if (length > st->left)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, st->p, length);
    st->p += length;
    st->left -= length;
    return CAIRO_STATUS_SUCCESS;
}

// cairo's PNG reader gives opaque pictures in RGB24; bitmaps are always premultiplied
// ARGB32, so that their pixel bits read alike and a target over them keeps alpha.
// Consumes s; answers an ARGB32 surface, or null when s is in error.
cairo_surface_t* AsArgb32(cairo_surface_t* s)
{
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32)
        return s;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
                                                      cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(out);
    // SOURCE replaces the target's pixels instead of blending over them; an RGB24 source arrives
    // with alpha 255.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    cairo_surface_flush(out);
    // A cairo object in an error state ignores further calls, so one check at the end covers the
    // creation of out as well as the painting.
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    return out;
}

}  // namespace

BOOL CairoBitmap::LoadFromMemory(LPCVOID pBuf, size_t szLen)
{
    if (!pBuf || szLen == 0)
        return FALSE;
    // When a decoder is set its answer is final: a picture it refuses is not tried again with
    // cairo's PNG reader.
    if (IImgDecoderFactory* dec = m_factory->GetImgDecoderFactory()) {
        CAutoRefPtr<IImgX> img;
        if (!dec->CreateImgX(&img))
            return FALSE;
        return LoadWithDecoder(img, img->LoadFromMemory(pBuf, szLen));
    }
    // Without a decoder component PNG still loads, through cairo.
    PngReadState st{static_cast<const unsigned char*>(pBuf), szLen};
    cairo_surface_t* s = AsArgb32(cairo_image_surface_create_from_png_stream(ReadPngBytes, &st));
    if (!s)
        return FALSE;
    Adopt(s);
    return TRUE;
}

// Follows the same two routes as LoadFromMemory. The path is converted to UTF-8 once, for the
// decoder's LoadFromFileA or for cairo.
BOOL CairoBitmap::LoadFromFile(LPCWSTR pszFileName)
{
    if (!pszFileName || !*pszFileName)
        return FALSE;
    const std::string path = WideToUtf8(pszFileName);
    if (IImgDecoderFactory* dec = m_factory->GetImgDecoderFactory()) {
        CAutoRefPtr<IImgX> img;
        if (!dec->CreateImgX(&img))
            return FALSE;
        return LoadWithDecoder(img, img->LoadFromFileA(path.c_str()));
    }
    cairo_surface_t* s = AsArgb32(cairo_image_surface_create_from_png(path.c_str()));
    if (!s)
        return FALSE;
    Adopt(s);
    return TRUE;
}

UINT CairoBitmap::Width() const { return m_surface ? cairo_image_surface_get_width(m_surface) : 0; }
UINT CairoBitmap::Height() const { return m_surface ? cairo_image_surface_get_height(m_surface) : 0; }

// The pointer leads into the surface itself, so it must not be used after Init or a load has
// replaced that surface. The flush completes pending drawing before the pixels are touched.
LPVOID CairoBitmap::LockPixelBits()
{
    if (!m_surface)
        return nullptr;
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

void CairoBitmap::UnlockPixelBits(LPVOID)
{
    if (m_surface)
        cairo_surface_mark_dirty(m_surface);
}

LPCVOID CairoBitmap::GetPixelBits() const
{
    if (!m_surface)
        return nullptr;
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

// ---- regions ------------------------------------------------------------------------

void AddRoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry)
{
    // A radius stops at half the side so that opposite corners meet at most: width 10 with rx 8
    // uses 5.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    // Besides giving square corners, this keeps a zero radius out of cairo_scale, which would put
    // the context into an error state.
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Quarter ellipses drawn as scaled arcs, clockwise from the top edge.
    auto corner = [cr, rx, ry](double cx, double cy, double a0) {
        // Save and restore bring back the matrix but leave the path alone, so the arc's points
        // survive. cairo_arc also draws a line from the current point to its start, which supplies
        // the straight edges.
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a0 + kPi / 2);
        cairo_restore(cr);
    };
    // Without a new sub-path the first arc would be joined by a line to the end of the shape
    // before it.
    cairo_new_sub_path(cr);
    corner(x + w - rx, y + ry, -kPi / 2);
    corner(x + w - rx, y + h - ry, 0);
    corner(x + rx, y + h - ry, kPi / 2);
    corner(x + rx, y + ry, kPi);
    cairo_close_path(cr);
}

void AddShapePath(cairo_t* cr, const CairoRegion::Shape& s)
{
    const double x = s.rc.left, y = s.rc.top, w = RectWidth(s.rc), h = RectHeight(s.rc);
    // Empty shapes add nothing. A negative side would also reverse the rectangle's direction and
    // break the union under the winding rule.
    if (w <= 0 || h <= 0)
        return;
    switch (s.kind) {
    case CairoRegion::Kind::Rect:
        cairo_rectangle(cr, x, y, w, h);
        break;
    case CairoRegion::Kind::RoundRect:
        AddRoundRectPath(cr, x, y, w, h, s.radius.x, s.radius.y);
        break;
    case CairoRegion::Kind::Ellipse:
        // With radii of half the sides the four corners meet and no straight edge remains: a 10 x
        // 6 box uses 5 and 3.
        AddRoundRectPath(cr, x, y, w, h, w / 2, h / 2);
        break;
    }
}

namespace {

// Builds a term's path on cr and sets the fill rule that makes its inside.
void AddTermPath(cairo_t* cr, const CairoRegion::Term& t)
{
    cairo_new_path(cr);
    for (const auto& s : t.shapes)
        AddShapePath(cr, s);
    if (t.inverted) {
        // Everything outside the shape: a rectangle far beyond any surface around it.
        cairo_rectangle(cr, -1e6, -1e6, 2e6, 2e6);
        // Even-odd turns the shape into a hole: a point in it lies within two outlines and counts
        // as outside. This relies on an inverted term holding a single shape, as Combine and
        // CombineRgn build them, because two overlapping shapes would flip the overlap back to
        // inside.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    } else {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
}

// Rectangles that do not meet give 0,0,0,0 instead of crossed edges.
RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (RectEmpty(r))
        r = RECT{0, 0, 0, 0};
    return r;
}

}  // namespace

// A plain term is the union of its shapes, an inverted one the outside of its shape. (A or B)
// minus C is thus stored as {A, B} and inverted {C}. The first term is always a plain one, since
// AND and DIFF leave an empty region empty. A refused mode changes nothing.
BOOL CairoRegion::Combine(const Shape& s, int mode)
{
    switch (mode) {
    case RGN_COPY:
        m_terms.assign(1, Term{{s}, false});
        return TRUE;
    case RGN_AND:
        if (!m_terms.empty())
            m_terms.push_back(Term{{s}, false});
        return TRUE;
    case RGN_OR:
        if (m_terms.empty()) {
            m_terms.assign(1, Term{{s}, false});
            return TRUE;
        }
        if (m_terms.size() == 1 && !m_terms[0].inverted) {
            m_terms[0].shapes.push_back(s);
            return TRUE;
        }
        return FALSE;  // a union with an intersection is not representable here
    case RGN_DIFF:
        if (!m_terms.empty())
            m_terms.push_back(Term{{s}, true});
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CairoRegion::CombineRect(LPCRECT lprect, int mode)
{
    if (!lprect)
        return FALSE;
    return Combine(Shape{Kind::Rect, *lprect, POINT{0, 0}}, mode);
}

BOOL CairoRegion::CombineRoundRect(LPCRECT lprect, POINT ptRadius, int mode)
{
    if (!lprect)
        return FALSE;
    return Combine(Shape{Kind::RoundRect, *lprect, ptRadius}, mode);
}

BOOL CairoRegion::CombineEllipse(LPCRECT lprect, int mode)
{
    if (!lprect)
        return FALSE;
    return Combine(Shape{Kind::Ellipse, *lprect, POINT{0, 0}}, mode);
}

BOOL CairoRegion::CombineRgn(const IRegion* pRgn, int mode)
{
    // The cast yields null for a null pointer as well as for another implementation's region, so
    // both are refused.
    const auto* other = dynamic_cast<const CairoRegion*>(pRgn);
    if (!other)
        return FALSE;
    const std::vector<Term> ot = other->m_terms;  // a copy: other may be this region
    switch (mode) {
    case RGN_COPY:
        m_terms = ot;
        return TRUE;
    case RGN_AND:
        if (ot.empty())
            m_terms.clear();
        else if (!m_terms.empty())
            m_terms.insert(m_terms.end(), ot.begin(), ot.end());
        return TRUE;
    case RGN_OR:
        if (ot.empty())
            return TRUE;
        if (m_terms.empty()) {
            m_terms = ot;
            return TRUE;
        }
        // Two plain unions merge into one term. With more terms on either side the result would be
        // a union of intersections, which the list cannot express.
        if (m_terms.size() == 1 && ot.size() == 1 && !m_terms[0].inverted && !ot[0].inverted) {
            m_terms[0].shapes.insert(m_terms[0].shapes.end(), ot[0].shapes.begin(), ot[0].shapes.end());
            return TRUE;
        }
        return FALSE;
    case RGN_DIFF:
        if (ot.empty() || m_terms.empty())
            return TRUE;
        // Subtracting an intersection would need a union of outsides, so only a region made of one
        // term can be taken away.
        if (ot.size() != 1 || ot[0].inverted)
            return FALSE;
        // A minus (B or C) is A and not B and not C.
        for (const auto& s : ot[0].shapes)
            m_terms.push_back(Term{{s}, true});
        return TRUE;
    default:
        return FALSE;
    }
}

// The point must lie inside each term. cairo_in_fill ignores the surface's size, so a 1 x 1
// surface serves for any coordinates.
BOOL CairoRegion::PtInRegion(POINT pt) const
{
    if (m_terms.empty())
        return FALSE;
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    CairoPtr cr(cairo_create(s.get()));
    for (const auto& t : m_terms) {
        AddTermPath(cr.get(), t);
        // Testing the pixel's centre matches the half-open rectangles: for [0, 10), pixel 9 tests
        // 9.5 and is inside, pixel 10 tests 10.5 and is not.
        if (!cairo_in_fill(cr.get(), pt.x + 0.5, pt.y + 0.5))
            return FALSE;
    }
    return TRUE;
}

// Takes the bounding box of each plain term's shapes and intersects these boxes. Terms covering
// 0..10 and 5..20 across give 5..10.
void CairoRegion::GetRgnBox(LPRECT lprect) const
{
    if (!lprect)
        return;
    RECT box{0, 0, 0, 0};
    bool bounded = false;
    for (const auto& t : m_terms) {
        if (t.inverted)
            continue;  // the outside of a shape narrows the box only where it cuts it off
        // Starts inside out so that the first real shape sets all four edges; if there is none,
        // the rectangle stays empty and is normalised below.
        RECT u{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const auto& s : t.shapes) {
            if (RectEmpty(s.rc))
                continue;
            u.left = std::min(u.left, s.rc.left);
            u.top = std::min(u.top, s.rc.top);
            u.right = std::max(u.right, s.rc.right);
            u.bottom = std::max(u.bottom, s.rc.bottom);
        }
        if (RectEmpty(u))
            u = RECT{0, 0, 0, 0};
        box = bounded ? Intersect(box, u) : u;
        bounded = true;
    }
    *lprect = bounded ? box : RECT{0, 0, 0, 0};
}

// Decided by the bounding box: two separate rectangles joined with RGN_AND have boxes that do not
// meet, so the region counts as empty.
BOOL CairoRegion::IsEmpty() const
{
    RECT box;
    GetRgnBox(&box);
    return RectEmpty(box);
}

// Inverted terms move along with the plain ones, so a hole keeps its place within the area.
void CairoRegion::Offset(POINT pt)
{
    for (auto& t : m_terms)
        for (auto& s : t.shapes) {
            s.rc.left += pt.x;
            s.rc.right += pt.x;
            s.rc.top += pt.y;
            s.rc.bottom += pt.y;
        }
}

// cairo_clip intersects with the clip already set and consumes the path, so clipping term by term
// yields their intersection. A clip can only shrink this way; the caller needs cairo_save before
// and cairo_restore after to widen it again.
void CairoRegion::ApplyClip(cairo_t* cr) const
{
    if (m_terms.empty()) {
        cairo_new_path(cr);
        // A rectangle without area clips everything away; returning without it would leave drawing
        // unrestricted by an empty region.
        cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
        return;
    }
    for (const auto& t : m_terms) {
        AddTermPath(cr, t);
        cairo_clip(cr);
    }
    // An inverted last term leaves the even-odd rule set, which would change how later fills on
    // this context treat overlaps.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

}  // namespace SOUI::detail
