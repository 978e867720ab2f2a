#pragma once
// Moving pictures between the toolkit's bitmaps (IBitmap of the render factory) and
// free-standing image bitmaps (PictureBitmap: a cairo image surface of premultiplied
// ARGB32 pixels, the stand-in for a GDI+ bitmap), cropping a picture to an ellipse and
// saving one as an image file (through gdk-pixbuf's encoders), and scrolling a list
// view to a row. Every function answers
// null, 0 or false instead of failing loudly.
#include <memory>
#include <string>

#include "soui/render/RenderApi.h"

typedef struct _cairo_surface cairo_surface_t;
namespace SOUI {
class SMCListViewEx;
}

class PictureBitmap {
public:
    // Takes the surface's reference.
    explicit PictureBitmap(cairo_surface_t* surface) : m_surface(surface) {}
    ~PictureBitmap();
    PictureBitmap(const PictureBitmap&) = delete;
    PictureBitmap& operator=(const PictureBitmap&) = delete;
    cairo_surface_t* Surface() const { return m_surface; }
    int Width() const;
    int Height() const;
    // The pixel at (x, y) as 0xAARRGGBB, premultiplied.
    unsigned Pixel(int x, int y) const;

private:
    cairo_surface_t* m_surface;
};
using PictureBitmapPtr = std::unique_ptr<PictureBitmap>;

// The pixel formats the pixel conversion takes (bits per pixel in bits 8 to 15).
inline constexpr int PixelFormat32bppRGB = 0x22009;
inline constexpr int PixelFormat32bppARGB = 0x26200A;
inline constexpr int PixelFormat32bppPARGB = 0xE200B;

// A decoded picture (one reference to the caller), null for bytes no decoder reads.
SOUI::IBitmap* RenderBitmapFromBytes(const void* bytes, size_t len);
// Consumes one reference of bmp; a copy of its pixels, null for null.
PictureBitmapPtr RenderBitmapToGdiplus(SOUI::IBitmap* bmp);
// The same size, the source inside the inscribed ellipse and transparent outside it.
PictureBitmapPtr MakeRoundBitmap(const PictureBitmap* src);
// A toolkit bitmap of the picture (one reference to the caller), null for null.
SOUI::IBitmap* GdiplusToRenderBitmap(const PictureBitmap* src);
// From a pixel buffer of a 32-bit format (straight ARGB is premultiplied on the way).
PictureBitmapPtr GdiplusBitmapFromPixels(const void* pixels, int width, int height, int format);
// A toolkit bitmap from premultiplied pixels (one reference to the caller).
SOUI::IBitmap* RenderBitmapFromPixels(int width, int height, const void* pixels);
// 1 when an encoder writes exactly that MIME type (its name in *encoder), else 0.
int GetEncoderClsid(const std::wstring& mime, std::string* encoder);
// ".jpg"/".jpeg" give "image/jpeg", any other ".x" gives "image/x"; answers 1.
int MimeTypeFromExtension(wchar_t mime[50], const wchar_t* extension);
// Writes the picture to a new file in the format of its extension (quality 0..100 for
// JPEG). False for a null picture, a path without '.', an extension no encoder
// writes, or a path that exists already (nothing is overwritten).
bool SaveBitmapToFile(const PictureBitmap* bmp, const std::wstring& path, int quality);
// The same for one of the platform's bitmaps: a cairo image surface (ARGB32 or RGB24,
// such as a window's pixels from GetWindowSurface), which stays the caller's. The
// pixels are copied into a picture first; false for a null or non-image surface.
bool SaveHBitmapToFile(cairo_surface_t* bitmap, const std::wstring& path, int quality);

// Scrolls the list along one axis (non-zero: vertical) so that the row is wholly in
// view, aligned to the top (or, without alignTop, to the bottom); a row already in view
// does not move. Answers 0 for no list or a negative index, else 1.
int EnsureListItemVisible(SOUI::SMCListViewEx* list, int index, int axis, bool alignTop);
