// The image decoder over gdk-pixbuf. Still pictures come from the loader's pixbuf;
// GIF animations are stepped frame by frame through gdk-pixbuf's animation iterator,
// while the frame count and the stored delays come from the GIF's own blocks
// (gdk-pixbuf rewrites short delays, and the toolkit wants them as stored).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <vector>

#include "GifBlocks.h"
#include "RenderUtil.h"
#include "soui/render/ImgDecoderApi.h"

namespace SOUI {

namespace detail {

namespace {

class PixbufFrame final : public IImgFrame {
public:
    PixbufFrame(UINT w, UINT h, std::vector<uint32_t>&& px, int delay)
        : m_w(w), m_h(h), m_px(std::move(px)), m_delay(delay) {}
    BOOL GetSize(UINT* pWid, UINT* pHei) const override
    {
        if (pWid) *pWid = m_w;
        if (pHei) *pHei = m_h;
        return TRUE;
    }
    const void* GetPixels() const override { return m_px.data(); }
    int GetDelay() const override { return m_delay; }

private:
    UINT m_w, m_h;
    std::vector<uint32_t> m_px;
    int m_delay;
};

// Copies a pixbuf (RGB or RGBA, 8 bits a sample) into premultiplied 32-bit pixels.
bool PixbufToPixels(GdkPixbuf* pb, std::vector<uint32_t>& out, UINT& w, UINT& h)
{
    if (!pb || gdk_pixbuf_get_colorspace(pb) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pb) != 8)
        return false;
    const int pw = gdk_pixbuf_get_width(pb), ph = gdk_pixbuf_get_height(pb);
    const int n = gdk_pixbuf_get_n_channels(pb);
    const bool alpha = gdk_pixbuf_get_has_alpha(pb);
    if (pw <= 0 || ph <= 0 || pw > kMaxSide || ph > kMaxSide || n < (alpha ? 4 : 3))
        return false;
    const int stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* src = gdk_pixbuf_read_pixels(pb);
    out.resize(static_cast<size_t>(pw) * ph);
    for (int y = 0; y < ph; ++y) {
        const guchar* row = src + static_cast<size_t>(y) * stride;
        uint32_t* dst = out.data() + static_cast<size_t>(y) * pw;
        for (int x = 0; x < pw; ++x, row += n)
            dst[x] = PremultiplyRgba(row[0], row[1], row[2], alpha ? row[3] : 255);
    }
    w = static_cast<UINT>(pw);
    h = static_cast<UINT>(ph);
    return true;
}

class PixbufImgX final : public TObjRefImpl<IImgX> {
public:
    int LoadFromMemory(LPCVOID pBuf, size_t bufLen) override;
    int LoadFromFile(LPCWSTR pszFileName) override
    {
        return pszFileName ? LoadFromFileA(WideToUtf8(pszFileName).c_str()) : 0;
    }
    int LoadFromFileA(LPCSTR pszFileName) override;
    UINT GetFrameCount() const override { return static_cast<UINT>(m_frames.size()); }
    IImgFrame* GetFrame(UINT i) override { return i < m_frames.size() ? &m_frames[i] : nullptr; }

private:
    bool Decode(const unsigned char* p, size_t n);
    std::vector<PixbufFrame> m_frames;
};

int PixbufImgX::LoadFromFileA(LPCSTR pszFileName)
{
    m_frames.clear();
    if (!pszFileName || !*pszFileName)
        return 0;
    gchar* data = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(pszFileName, &data, &len, nullptr))
        return 0;
    const int n = LoadFromMemory(data, len);
    g_free(data);
    return n;
}

int PixbufImgX::LoadFromMemory(LPCVOID pBuf, size_t bufLen)
{
    m_frames.clear();
    if (!pBuf || bufLen == 0)
        return 0;
    if (!Decode(static_cast<const unsigned char*>(pBuf), bufLen))
        m_frames.clear();
    return static_cast<int>(m_frames.size());
}

bool PixbufImgX::Decode(const unsigned char* p, size_t n)
{
    // A PNG, which nearly every picture of the skins is, goes straight to the PNG module:
    // the loader would otherwise guess the type from the bytes first, through the
    // content-type database, for every picture.
    static constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    GdkPixbufLoader* loader = nullptr;
    if (n >= sizeof kPngSignature && std::memcmp(p, kPngSignature, sizeof kPngSignature) == 0)
        loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader)
        loader = gdk_pixbuf_loader_new();
    GError* err = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, p, n, &err);
    // close must run even after a failed write, or the loader complains when freed.
    ok = gdk_pixbuf_loader_close(loader, ok ? &err : nullptr) && ok;
    if (err)
        g_error_free(err);
    GdkPixbufAnimation* anim = ok ? gdk_pixbuf_loader_get_animation(loader) : nullptr;
    if (!anim) {
        g_object_unref(loader);
        return false;
    }

    std::vector<int> delays;
    const bool gif = ParseGifFrameDelays(p, n, delays) && !delays.empty();
    if (!gif || gdk_pixbuf_animation_is_static_image(anim)) {
        std::vector<uint32_t> px;
        UINT w = 0, h = 0;
        ok = PixbufToPixels(gdk_pixbuf_animation_get_static_image(anim), px, w, h);
        if (ok)
            m_frames.emplace_back(w, h, std::move(px), gif ? delays[0] : 0);
        g_object_unref(loader);
        return ok;
    }

    // Step the animation through its frames on a clock of our own: each step moves the
    // clock by the delay the iterator itself uses for the frame it shows.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal t{0, 0};
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(anim, &t);
    for (size_t i = 0; i < delays.size() && ok; ++i) {
        std::vector<uint32_t> px;
        UINT w = 0, h = 0;
        ok = PixbufToPixels(gdk_pixbuf_animation_iter_get_pixbuf(it), px, w, h);
        if (!ok)
            break;
        m_frames.emplace_back(w, h, std::move(px), delays[i]);
        const int ms = gdk_pixbuf_animation_iter_get_delay_time(it);
        if (ms < 0)
            break;  // the animation stops here: no further frames to show
        g_time_val_add(&t, static_cast<glong>(ms) * 1000);
        gdk_pixbuf_animation_iter_advance(it, &t);
    }
    g_object_unref(it);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(loader);
    return ok && !m_frames.empty();
}

class PixbufDecoderFactory final : public TObjRefImpl<IImgDecoderFactory> {
public:
    BOOL CreateImgX(IImgX** pp) override
    {
        if (!pp)
            return FALSE;
        *pp = new PixbufImgX();
        return TRUE;
    }
    LPCWSTR GetDescription() const override { return L"gdk-pixbuf"; }
};

}  // namespace

}  // namespace detail

BOOL CreateImgDecoderFactory_Pixbuf(IImgDecoderFactory** ppFactory)
{
    if (!ppFactory)
        return FALSE;
    *ppFactory = new detail::PixbufDecoderFactory();
    return TRUE;
}

}  // namespace SOUI
