// Text of the cairo render target: pango layouts in the current font, placed by the
// DT_* flags.
#include <algorithm>
#include <cwchar>

#include "CairoRenderTarget.h"

namespace SOUI::detail {

namespace {

// Drops the reference pango_layout_new gave, so a layout held in a LayoutPtr is released on each
// return path.
struct LayoutDeleter {
    void operator()(PangoLayout* l) const noexcept { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// UTF-8 form of s for Pango. A negative n means up to the terminator; a null s gives an empty
// string.
std::string TextOf(LPCWSTR s, int n, bool singleLine)
{
    if (!s)
        return {};
    if (n < 0)
        n = static_cast<int>(std::wcslen(s));
    std::string t = WideToUtf8(s, n);
    // Working on bytes after the conversion is sound: in UTF-8 the bytes of a multi-byte character
    // are all 0x80 or above, so none can equal a line break. CR LF becomes two blanks.
    if (singleLine)
        // One line whatever the text holds: line breaks show as blanks.
        std::replace_if(t.begin(), t.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return t;
}

}  // namespace

// The caller owns the returned reference and wraps it in a LayoutPtr. m_font is cast and used
// without a test, so a CairoFont must be current.
PangoLayout* CairoRenderTarget::MakeLayout(const std::string& utf8)
{
    PangoLayout* layout = pango_layout_new(m_factory->TextContext());
    auto* font = static_cast<CairoFont*>(m_font.get());
    m_factory->RecordText(*font, utf8);
    pango_layout_set_font_description(layout, font->Pango());
    if (font->Attrs())
        pango_layout_set_attributes(layout, font->Attrs());
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    return layout;
}

// Returns the text height in pixels, or 0 for a null argument. With DT_CALCRECT it draws nothing
// and only moves the right and bottom of pRc.
int CairoRenderTarget::DrawText(LPCWSTR pszText, int nCount, LPRECT pRc, UINT uFormat)
{
    if (!pszText || !pRc)
        return 0;
    const bool single = uFormat & DT_SINGLELINE;
    // DT_SINGLELINE wins over DT_WORDBREAK.
    const bool wrap = (uFormat & DT_WORDBREAK) && !single;
    const bool ellipsis = uFormat & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS);
    const bool calc = uFormat & DT_CALCRECT;
    const std::string text = TextOf(pszText, nCount, single);
    // An inverted rectangle counts as empty. A negative width would mean "no limit" to Pango, and
    // a negative height a number of lines.
    const int width = std::max(0, RectWidth(*pRc));
    const int height = std::max(0, RectHeight(*pRc));

    LayoutPtr layout(MakeLayout(text));
    PangoLayout* l = layout.get();
    const bool bounded = wrap || ellipsis;
    if (bounded) {
        // Pango takes its own units, PANGO_SCALE to a pixel. The width is what makes Pango wrap,
        // cut and align, so unbounded text is placed by hand further down.
        pango_layout_set_width(l, width * PANGO_SCALE);
        // Breaks between words, and inside a word only when it is too long for a line.
        if (wrap)
            pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        if (ellipsis) {
            pango_layout_set_ellipsize(l, (uFormat & DT_PATH_ELLIPSIS) ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
            // Wrapped text is cut at the last line that fits the rectangle.
            if (wrap && !calc)
                pango_layout_set_height(l, height * PANGO_SCALE);
        }
        pango_layout_set_alignment(l, (uFormat & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                      : (uFormat & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                             : PANGO_ALIGN_LEFT);
    }
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(l, &ink, &logical);
    const int tw = logical.width, th = logical.height;

    if (calc) {
        int w = tw;
        if (bounded) {
            // The widest line's extent, not the layout's full width.
            PangoRectangle lineLogical;
            w = 0;
            // With a width of 200 and lines of 150 and 90 pixels, w becomes 150. The clamp after
            // the loop keeps a line that could not be broken from widening the rectangle.
            for (GSList* it = pango_layout_get_lines_readonly(l); it; it = it->next) {
                pango_layout_line_get_pixel_extents(static_cast<PangoLayoutLine*>(it->data), nullptr, &lineLogical);
                w = std::max(w, lineLogical.width);
            }
            w = std::min(w, width);
        }
        pRc->right = pRc->left + w;
        pRc->bottom = pRc->top + th;
        return th;
    }

    // Bounded text starts at the left edge, as Pango aligns it within the width. Unbounded text
    // moves as one block: left 10, width 100 and tw 40 centre at 10 + 30 = 40. Text wider than the
    // rectangle gets a negative offset and sticks out on both sides.
    int x = pRc->left;
    if (!bounded) {
        if (uFormat & DT_CENTER)
            x += (width - tw) / 2;
        else if (uFormat & DT_RIGHT)
            x = pRc->right - tw;
        // The logical box need not begin at the layout's origin; this puts its edge, not the
        // origin, on x.
        x -= logical.x;
    }
    int y = pRc->top;
    // Applies to text of several lines too. Text taller than the rectangle starts above its top.
    if (uFormat & DT_VCENTER)
        y += (height - th) / 2;
    else if (uFormat & DT_BOTTOM)
        y = pRc->bottom - th;

    // Invisible text still reports its height.
    if (ColorA(m_textColor) == 0 || text.empty())
        return th;
    const bool clip = !(uFormat & DT_NOCLIP);
    // Confines the clip and the colour to this call.
    cairo_save(m_cr);
    if (clip) {
        // A path left on the context would otherwise become part of the clip.
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, pRc->left, pRc->top, width, height);
        cairo_clip(m_cr);
    }
    SetSourceColor(m_cr, m_textColor);
    cairo_move_to(m_cr, x, y);
    pango_cairo_show_layout(m_cr, l);
    cairo_restore(m_cr);
    // The path is not covered by cairo_save and cairo_restore, so the current point set by
    // cairo_move_to has to be dropped here.
    cairo_new_path(m_cr);
    return th;
}

// Puts the layout's top left corner at x, y without clipping. Line breaks in the text start new
// lines, and empty or fully transparent text counts as success.
BOOL CairoRenderTarget::TextOut(int x, int y, LPCWSTR lpszString, int nCount)
{
    if (!lpszString)
        return FALSE;
    const std::string text = TextOf(lpszString, nCount, false);
    if (text.empty() || ColorA(m_textColor) == 0)
        return TRUE;
    LayoutPtr layout(MakeLayout(text));
    SetSourceColor(m_cr, m_textColor);
    cairo_move_to(m_cr, x, y);
    pango_cairo_show_layout(m_cr, layout.get());
    cairo_new_path(m_cr);
    return TRUE;
}

// Measures the text as one line, with line breaks as blanks, so the result can differ from what
// TextOut draws for such text.
BOOL CairoRenderTarget::MeasureText(LPCWSTR pszText, int nCount, SIZE* psz)
{
    if (!pszText || !psz)
        return FALSE;
    const std::string text = TextOf(pszText, nCount, true);
    LayoutPtr layout(MakeLayout(text));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    // An empty layout still has the height of one line, which psz->cy keeps.
    psz->cx = text.empty() ? 0 : logical.width;
    psz->cy = logical.height;
    return TRUE;
}

int CairoRenderTarget::CountUnknownGlyphs(LPCWSTR pszText, int nCount)
{
    LayoutPtr layout(MakeLayout(TextOf(pszText, nCount, false)));
    return pango_layout_get_unknown_glyphs_count(layout.get());
}

}  // namespace SOUI::detail

// Gives -1 when there is no answer, for a null text or a target that is not the cairo one, which
// keeps 0 free to mean that no glyph is unknown.
int SOUI::CountUnknownGlyphs(IRenderTarget* pRT, LPCWSTR pszText, int nCount)
{
    auto* rt = dynamic_cast<detail::CairoRenderTarget*>(pRT);
    return rt && pszText ? rt->CountUnknownGlyphs(pszText, nCount) : -1;
}
