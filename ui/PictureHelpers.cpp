/*
 * Moves images between toolkit bitmaps and cairo ARGB32 surfaces, clips them to an ellipse,
 * encodes them into new files and scrolls a list to a row. Toolkit bitmaps are read and filled as
 * tightly packed rows of 4 bytes per pixel, while cairo rows advance by a stride, so copies in
 * both directions go row by row. Surface bytes are read only after a flush. Saving a foreign
 * surface first paints it into a picture of its own and then follows the ordinary save path.
 */
#include "PictureHelpers.h"

#include <cairo.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <cwchar>

#include "controls/SMCListViewEx.h"
#include "core/SApplication.h"
#include "win32/Unicode.h"

using namespace SOUI;

namespace {

// Cairo reports a failed creation through an error surface, not a null pointer, so the status
// decides and the error object is still handed back. A new image surface starts fully transparent,
// which MakeRoundBitmap relies on for the area outside the ellipse.
PictureBitmapPtr NewPicture(int w, int h)
{
    if (w <= 0 || h <= 0) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return std::make_unique<PictureBitmap>(s);
}

// Copies tightly packed w x h premultiplied pixels into the picture's rows.
void CopyIn(PictureBitmap& pic, const void* pixels)
{
    // Pending drawing must reach the memory before it is written directly, and mark_dirty
    // afterwards tells cairo that anything it cached from the old pixels is stale.
    cairo_surface_flush(pic.Surface());
    unsigned char* dst = cairo_image_surface_get_data(pic.Surface());
    const int stride = cairo_image_surface_get_stride(pic.Surface());
    const auto* src = static_cast<const unsigned char*>(pixels);
    // The source advances by Width() * 4 and the target by its stride: at width 3 each row copies
    // 12 bytes, however far apart cairo places the rows.
    for (int y = 0; y < pic.Height(); ++y) std::memcpy(dst + y * stride, src + y * pic.Width() * 4, pic.Width() * 4);
    cairo_surface_mark_dirty(pic.Surface());
}

// Null until the application singleton exists, so the bitmap makers answer null instead of
// crashing when called too early.
IRenderFactory* Factory()
{
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetRenderFactory() : nullptr;
}

}  // namespace

PictureBitmap::~PictureBitmap() { cairo_surface_destroy(m_surface); }
int PictureBitmap::Width() const { return cairo_image_surface_get_width(m_surface); }
int PictureBitmap::Height() const { return cairo_image_surface_get_height(m_surface); }

// The coordinates are not checked: x must lie in 0..Width()-1 and y in 0..Height()-1. The result
// is one native 32-bit word, so alpha is its top byte: half-transparent pure red reads as
// 0x80800000.
unsigned PictureBitmap::Pixel(int x, int y) const
{
    cairo_surface_flush(m_surface);
    const unsigned char* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
    unsigned v = 0;
    std::memcpy(&v, row + x * 4, 4);
    return v;
}

IBitmap* RenderBitmapFromBytes(const void* bytes, size_t len)
{
    IRenderFactory* f = Factory();
    IBitmap* bmp = nullptr;
    if (!f || !bytes || len == 0 || !f->CreateBitmap(&bmp)) return nullptr;
    if (!bmp->LoadFromMemory(bytes, len)) {
        bmp->Release();
        return nullptr;
    }
    return bmp;
}

// The reference is dropped on failure as well as on success, so a caller must not release bmp
// again after a null answer. The pixels are copied before the release because they belong to the
// bitmap.
PictureBitmapPtr RenderBitmapToGdiplus(IBitmap* bmp)
{
    if (!bmp) return nullptr;
    PictureBitmapPtr pic = NewPicture(static_cast<int>(bmp->Width()), static_cast<int>(bmp->Height()));
    if (pic && bmp->GetPixelBits()) CopyIn(*pic, bmp->GetPixelBits());
    else pic.reset();
    bmp->Release();
    return pic;
}

PictureBitmapPtr MakeRoundBitmap(const PictureBitmap* src)
{
    if (!src) return nullptr;
    const int w = src->Width(), h = src->Height();
    PictureBitmapPtr out = NewPicture(w, h);
    if (!out) return nullptr;
    cairo_t* cr = cairo_create(out->Surface());
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
    cairo_save(cr);
    // The path is a unit circle in scaled coordinates: for 200 x 100 it becomes an ellipse centred
    // at (100, 50) with radii 100 and 50. Restoring drops the scaling but keeps the path, which is
    // not part of cairo's saved state, so the source is then painted at its own size.
    cairo_translate(cr, w / 2.0, h / 2.0);
    cairo_scale(cr, w / 2.0, h / 2.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_set_source_surface(cr, src->Surface(), 0, 0);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out->Surface());
    return out;
}

IBitmap* GdiplusToRenderBitmap(const PictureBitmap* src)
{
    if (!src) return nullptr;
    cairo_surface_flush(src->Surface());
    const int w = src->Width(), h = src->Height();
    // RenderBitmapFromPixels takes no stride, so any row padding has to be squeezed out first.
    std::vector<unsigned char> packed(static_cast<size_t>(w) * h * 4);
    const unsigned char* data = cairo_image_surface_get_data(src->Surface());
    const int stride = cairo_image_surface_get_stride(src->Surface());
    for (int y = 0; y < h; ++y) std::memcpy(packed.data() + y * w * 4, data + y * stride, w * 4);
    return RenderBitmapFromPixels(w, h, packed.data());
}

PictureBitmapPtr GdiplusBitmapFromPixels(const void* pixels, int width, int height, int format)
{
    // For example 0x26200A shifted right by 8 ends in 0x20, which is 32 bits per pixel.
    const int bpp = (format >> 8) & 0xFF;
    if (!pixels || bpp != 32) return nullptr;
    PictureBitmapPtr pic = NewPicture(width, height);
    if (!pic) return nullptr;
    if (format == PixelFormat32bppARGB) {
        std::vector<unsigned char> pm(static_cast<size_t>(width) * height * 4);
        const auto* s = static_cast<const unsigned char*>(pixels);
        for (size_t i = 0; i < pm.size(); i += 4) {
            const unsigned a = s[i + 3];
            // Adding 127 before the division rounds to the nearest value: a channel of 200 at
            // alpha 128 gives (25600 + 127) / 255 = 100. The buffer must hold width * height * 4
            // bytes without row padding, with alpha as the fourth byte of each pixel.
            for (int c = 0; c < 3; ++c) pm[i + c] = static_cast<unsigned char>((s[i + c] * a + 127) / 255);
            pm[i + 3] = static_cast<unsigned char>(a);
        }
        CopyIn(*pic, pm.data());
    } else if (format == PixelFormat32bppRGB) {
        std::vector<unsigned char> opaque(static_cast<const unsigned char*>(pixels),
                                          static_cast<const unsigned char*>(pixels) + static_cast<size_t>(width) * height * 4);
        // The fourth byte carries no alpha in this format; left as it came, a zero there would
        // make the pixel transparent.
        for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 0xFF;
        CopyIn(*pic, opaque.data());
    } else {
        CopyIn(*pic, pixels);
    }
    return pic;
}

IBitmap* RenderBitmapFromPixels(int width, int height, const void* pixels)
{
    IRenderFactory* f = Factory();
    IBitmap* bmp = nullptr;
    if (!f || !f->CreateBitmap(&bmp)) return nullptr;
    if (!bmp->Init(width, height, pixels)) {
        bmp->Release();
        return nullptr;
    }
    return bmp;
}

// On a match *encoder receives gdk-pixbuf's own format name, which SaveBitmapToFile passes on to
// the encoder; without one it is left untouched. The inner break still reaches g_strfreev, and
// only the list nodes are freed at the end, since the formats belong to gdk-pixbuf.
int GetEncoderClsid(const std::wstring& mime, std::string* encoder)
{
    const std::string want = Utf8Encode(mime.c_str(), mime.size());
    int found = 0;
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* it = formats; it && !found; it = it->next) {
        auto* fmt = static_cast<GdkPixbufFormat*>(it->data);
        if (!gdk_pixbuf_format_is_writable(fmt)) continue;
        gchar** mimes = gdk_pixbuf_format_get_mime_types(fmt);
        for (gchar** m = mimes; m && *m; ++m) {
            if (want == *m) {
                gchar* name = gdk_pixbuf_format_get_name(fmt);
                if (encoder) *encoder = name;
                g_free(name);
                found = 1;
                break;
            }
        }
        g_strfreev(mimes);
    }
    g_slist_free(formats);
    return found;
}

int MimeTypeFromExtension(wchar_t mime[50], const wchar_t* extension)
{
    if (!extension) extension = L"";
    if (std::wcscmp(extension, L".jpg") == 0 || std::wcscmp(extension, L".jpeg") == 0) {
        std::swprintf(mime, 50, L"image/jpeg");
    } else {
        std::swprintf(mime, 50, L"image/%ls", extension[0] == L'.' ? extension + 1 : extension);
    }
    return 1;
}

bool SaveBitmapToFile(const PictureBitmap* bmp, const std::wstring& path, int quality)
{
    const size_t dot = path.rfind(L'.');
    if (!bmp || dot == std::wstring::npos) return false;
    wchar_t mime[50];
    MimeTypeFromExtension(mime, path.c_str() + dot);
    std::string encoder;
    // Looked up before any pixel work, so an unsupported extension ends here and no file is
    // created.
    if (!GetEncoderClsid(mime, &encoder)) return false;
    // gdk-pixbuf takes straight (not premultiplied) RGBA.
    const int w = bmp->Width(), h = bmp->Height();
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    if (!pb) return false;
    guchar* dst = gdk_pixbuf_get_pixels(pb);
    const int dstStride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned v = bmp->Pixel(x, y);
            const unsigned a = v >> 24;
            guchar* p = dst + y * dstStride + x * 4;
            for (int c = 0; c < 3; ++c) {
                const unsigned pm = (v >> (16 - 8 * c)) & 0xFF;
                // Undoes the premultiplication with rounding: 100 at alpha 128 gives (25500 + 64)
                // / 128 = 199. Alpha 0 is caught to avoid dividing by zero, and the cap keeps a
                // channel larger than its alpha from wrapping around in a byte.
                p[c] = static_cast<guchar>(a ? std::min(255u, (pm * 255 + a / 2) / a) : 0);
            }
            p[3] = static_cast<guchar>(a);
        }
    gchar* buf = nullptr;
    gsize size = 0;
    gboolean ok;
    if (encoder == "jpeg") {
        // JPEG has no alpha channel.
        GdkPixbuf* flat = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
        // Compositing over white makes transparent areas white in the JPEG.
        gdk_pixbuf_fill(flat, 0xFFFFFFFF);
        gdk_pixbuf_composite(pb, flat, 0, 0, w, h, 0, 0, 1, 1, GDK_INTERP_NEAREST, 255);
        const std::string q = std::to_string(std::max(0, std::min(100, quality)));
        ok = gdk_pixbuf_save_to_buffer(flat, &buf, &size, "jpeg", nullptr, "quality", q.c_str(), nullptr);
        g_object_unref(flat);
    } else {
        ok = gdk_pixbuf_save_to_buffer(pb, &buf, &size, encoder.c_str(), nullptr, nullptr);
    }
    g_object_unref(pb);
    if (!ok) return false;
    const std::string file = Utf8Encode(path.c_str(), path.size());
    // Opened only once the whole image is encoded in memory, so an encoder failure leaves no file
    // behind. O_EXCL joins the existence test and the creation in one step.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    for (gsize done = 0; written && done < size;) {
        // write may take fewer bytes than offered, so the loop carries on from done until
        // everything is out.
        const ssize_t n = ::write(fd, buf + done, size - done);
        if (n <= 0) written = false;
        else done += static_cast<gsize>(n);
    }
    if (fd >= 0) ::close(fd);
    // A valid fd proves that this call created the file, so only its own partial output is removed
    // and not a file that was there before.
    if (fd >= 0 && !written) ::unlink(file.c_str());
    g_free(buf);
    return written;
}

bool SaveHBitmapToFile(cairo_surface_t* bitmap, const std::wstring& path, int quality)
{
    if (!bitmap || cairo_surface_status(bitmap) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(bitmap) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(bitmap);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    PictureBitmapPtr copy = NewPicture(cairo_image_surface_get_width(bitmap), cairo_image_surface_get_height(bitmap));
    if (!copy) return false;
    // Painting converts an RGB24 surface to opaque ARGB32 on the way.
    cairo_t* cr = cairo_create(copy->Surface());
    // SOURCE replaces the target pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, bitmap, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy->Surface());
    return SaveBitmapToFile(copy.get(), path, quality);
}

int EnsureListItemVisible(SMCListViewEx* list, int index, int axis, bool alignTop)
{
    if (!list || index < 0) return 0;
    IListViewItemLocator* locator = list->GetItemLocator();
    if (!locator) return 0;
    const BOOL vertical = axis != 0;
    const CRect view = list->GetListRect();
    const int viewLength = vertical ? view.Height() : view.Width();
    const int scroll = list->GetScrollPos(vertical);
    const int start = locator->Item2Position(index);
    const int end = start + locator->GetItemHeight(index);
    if (start >= scroll && end <= scroll + viewLength) return 1;
    // Bottom alignment puts the row's end plus the divider at the lower edge: a row at 500..550
    // with divider 1 in a view of 300 scrolls to 251. Near the start of the list the result would
    // be negative and is held at 0.
    const int pos = alignTop ? start : std::max(0, end + locator->GetDividerSize() - viewLength);
    list->OnScroll(vertical, SB_THUMBPOSITION, pos);
    list->Invalidate();
    return 1;
}
