// The cairo render factory: makes targets and render objects, and owns the pango
// context that every text layout of its targets shares.
#include <utility>

#include "CairoObjects.h"
#include "CairoRenderTarget.h"

namespace SOUI {

namespace detail {

// Stores only the description of the default font; the font itself, the other default objects and
// the text context are made on first use.
CairoRenderFactory::CairoRenderFactory()
{
    m_defaultFontDesc.family = L"微软雅黑";
    m_defaultFontDesc.size = 14;
}

CairoRenderFactory::~CairoRenderFactory()
{
    // The default objects point back to this factory without holding a reference, so they are let
    // go here, while the factory's members still exist.
    m_defaultFont = nullptr;
    m_defaultPen = nullptr;
    m_defaultBrush = nullptr;
    if (m_text)
        g_object_unref(m_text);
}

// Passes the reference an object was created with on to the caller, without another AddRef; the
// caller ends it with one Release.
template <class T, class U>
static BOOL HandOut(T** pp, U* obj)
{
    if (!pp)
        return FALSE;
    *pp = obj;
    return obj != nullptr;
}

BOOL CairoRenderFactory::CreateRenderTarget(IRenderTarget** pp, int cx, int cy)
{
    if (!pp)
        return FALSE;
    *pp = nullptr;
    // Zero sides and kMaxSide itself are accepted; negative or larger sides leave *pp null.
    if (cx < 0 || cy < 0 || cx > kMaxSide || cy > kMaxSide)
        return FALSE;
    // A failed creation yields an error surface rather than null, which the status check in
    // CreateRenderTargetOnSurface refuses. The local reference ends on return; the target keeps
    // its own.
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy));
    return CreateRenderTargetOnSurface(pp, s.get());
}

BOOL CairoRenderFactory::CreateRenderTargetOnSurface(IRenderTarget** pp, cairo_surface_t* surface)
{
    if (!pp)
        return FALSE;
    *pp = nullptr;
    // The target reads its size through the image-surface calls, which report 0 for other surface
    // types, so only image surfaces are accepted.
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return FALSE;
    auto* rt = new CairoRenderTarget(this, surface);
    // The cairo context is created in the constructor, which has no return value, so its failure
    // shows up here; Release then destroys the unused target.
    if (!rt->Ok()) {
        rt->Release();
        return FALSE;
    }
    return HandOut(pp, rt);
}

BOOL CairoRenderFactory::CreateFont(IFont** pp, const FontDesc& desc) { return HandOut(pp, new CairoFont(this, desc)); }

BOOL CairoRenderFactory::CreatePen(IPen** pp, int style, COLORREF cr, int width)
{
    return HandOut(pp, new CairoPen(this, style, cr, width));
}

BOOL CairoRenderFactory::CreateSolidColorBrush(IBrush** pp, COLORREF cr) { return HandOut(pp, new CairoBrush(this, cr)); }

BOOL CairoRenderFactory::CreateBitmap(IBitmap** pp) { return HandOut(pp, new CairoBitmap(this)); }

BOOL CairoRenderFactory::CreateRegion(IRegion** pp) { return HandOut(pp, new CairoRegion(this)); }

// Drops the cached font so that the next DefaultFont call builds one from the new description.
// Targets that already selected the old font keep it through their own reference.
void CairoRenderFactory::SetDefaultFont(const FontDesc& desc)
{
    m_defaultFontDesc = desc;
    m_defaultFont = nullptr;
}

// Returns a borrowed pointer: Attach takes over the creation reference, and a caller that keeps
// the font must add its own.
IFont* CairoRenderFactory::DefaultFont()
{
    if (!m_defaultFont)
        m_defaultFont.Attach(new CairoFont(this, m_defaultFontDesc, false));
    return m_defaultFont;
}

IPen* CairoRenderFactory::DefaultPen()
{
    if (!m_defaultPen)
        m_defaultPen.Attach(new CairoPen(this, PS_SOLID, RGBA(0, 0, 0, 255), 1, false));
    return m_defaultPen;
}

IBrush* CairoRenderFactory::DefaultBrush()
{
    if (!m_defaultBrush)
        m_defaultBrush.Attach(new CairoBrush(this, RGBA(0, 0, 0, 255), false));
    return m_defaultBrush;
}

PangoContext* CairoRenderFactory::TextContext()
{
    if (!m_text) {
        m_text = pango_font_map_create_context(pango_cairo_font_map_get_default());
        // Grey-scale antialiasing suits any surface (sub-pixel colours would show on
        // translucent windows), and whole-pixel metrics keep measurements stable.
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(m_text, fo);
        cairo_font_options_destroy(fo);
        // Fixes the scale of fonts sized in points: at 96 dpi, 9 points become 9 * 96 / 72 = 12
        // pixels.
        pango_cairo_context_set_resolution(m_text, 96.0);
    }
    return m_text;
}

// Ends the recording as well as returning it: RecordText then returns early, so a second call
// gives an empty list.
std::vector<TextSample> CairoRenderFactory::TakeTextRecord()
{
    m_recording = false;
    m_recorded.clear();
    return std::exchange(m_record, {});
}

void CairoRenderFactory::RecordText(const CairoFont& font, const std::string& utf8)
{
    // The limit is tested before the insert below, so a full record stops the lookup set from
    // growing too.
    if (!m_recording || utf8.empty() || m_record.size() >= kTextRecordLimit)
        return;
    if (m_recorded.insert(font.PangoName() + "\n" + utf8).second)
        m_record.push_back({font.PangoName(), utf8});
}

}  // namespace detail

// On success the caller owns the factory's first reference.
BOOL CreateRenderFactory_Cairo(IRenderFactory** ppFactory)
{
    if (!ppFactory)
        return FALSE;
    *ppFactory = new detail::CairoRenderFactory();
    return TRUE;
}

}  // namespace SOUI
