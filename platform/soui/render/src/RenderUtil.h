#pragma once
// Small helpers shared by the cairo render and the gdk-pixbuf decoder.
#include <cairo.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>

#include "soui/render/RenderApi.h"
#include "win32/Unicode.h"

namespace SOUI::detail {

// The one codec of the platform layer, for C strings of the render interface: n < 0
// means up to the terminator.
inline std::string WideToUtf8(const wchar_t* s, int n = -1)
{
    if (!s) return std::string();
    return Utf8Encode(s, n < 0 ? std::wcslen(s) : static_cast<size_t>(n));
}

inline void SetSourceColor(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgba(cr, ColorR(c) / 255.0, ColorG(c) / 255.0, ColorB(c) / 255.0, ColorA(c) / 255.0);
}

inline int RectWidth(const RECT& r) { return r.right - r.left; }
inline int RectHeight(const RECT& r) { return r.bottom - r.top; }
inline bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Straight RGBA (gdk-pixbuf's layout) to premultiplied B, G, R, A.
inline uint32_t PremultiplyRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (static_cast<uint32_t>(a) << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

struct CairoDeleter {
    void operator()(cairo_t* cr) const noexcept { cairo_destroy(cr); }
    void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
    void operator()(cairo_pattern_t* p) const noexcept { cairo_pattern_destroy(p); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, CairoDeleter>;

// The largest side we accept for a bitmap or target (cairo's own limit).
inline constexpr int kMaxSide = 32767;

}  // namespace SOUI::detail
