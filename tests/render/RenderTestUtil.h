/*
 * Gives each render test its own cairo factory and reads results straight from the target's image
 * memory. A test draws on a target made by the fixture; the pixel helpers then end the drawing,
 * fetch the surface and split the stored word into channels, which are compared within a
 * tolerance. The fixture's SetUp must come before targets or bitmaps are made, because both come
 * from the factory it fills. The temporary folder helper shares no state with the fixture.
 */
#pragma once
// Helpers of the render tests: a factory with the gdk-pixbuf decoder, small targets,
// pixel reads, and pictures written by the tests themselves.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "soui/render/RenderApi.h"

namespace rt {

using namespace SOUI;

struct Px {
    int a, r, g, b;  // premultiplied, as stored
};

// The caller keeps x and y inside the surface; there is no range check before the memory is read.
inline Px PixelAt(IRenderTarget* t, int x, int y)
{
    t->EndDraw();
    cairo_surface_t* s = t->GetSurface();
    const unsigned char* d = cairo_image_surface_get_data(s);
    // Rows are stride bytes apart, which may be more than width * 4. The word 0x80800000 splits
    // into a=128, r=128, g=0, b=0.
    const uint32_t v = *reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(s) + x * 4);
    return Px{static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
              static_cast<int>(v & 0xFF)};
}

inline bool Near(const Px& p, int a, int r, int g, int b, int tol = 2)
{
    return std::abs(p.a - a) <= tol && std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

inline std::string Show(const Px& p)
{
    return "a=" + std::to_string(p.a) + " r=" + std::to_string(p.r) + " g=" + std::to_string(p.g) +
           " b=" + std::to_string(p.b);
}

// The do/while makes this a single statement, so it can be the body of a loop without braces. x
// and y are evaluated again for the failure message, so pass expressions without side effects.
#define EXPECT_PX(t, x, y, a, r, g, b)                                                     \
    do {                                                                                   \
        const rt::Px _p = rt::PixelAt((t), (x), (y));                                      \
        EXPECT_TRUE(rt::Near(_p, (a), (r), (g), (b))) << "at (" << (x) << "," << (y) << "): " \
                                                      << rt::Show(_p);                     \
    } while (0)

// Counts pixels that differ from fully transparent inside [x0,x1) x [y0,y1).
inline int CountInked(IRenderTarget* t, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (PixelAt(t, x, y).a != 0)
                ++n;
    return n;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateRenderFactory_Cairo(&factory));
        ASSERT_TRUE(CreateImgDecoderFactory_Pixbuf(&decoder));
        factory->SetImgDecoderFactory(decoder);
    }
    CAutoRefPtr<IRenderTarget> Target(int w, int h)
    {
        CAutoRefPtr<IRenderTarget> t;
        EXPECT_TRUE(factory->CreateRenderTarget(&t, w, h));
        return t;
    }
    // A bitmap from rows of premultiplied 0xAARRGGBB values.
    CAutoRefPtr<IBitmap> Bitmap(int w, int h, const std::vector<uint32_t>& px)
    {
        CAutoRefPtr<IBitmap> b;
        // px must hold at least w * h values; its size is not compared with them.
        EXPECT_TRUE(factory->CreateBitmap(&b));
        EXPECT_TRUE(b->Init(w, h, px.data()));
        return b;
    }
    CAutoRefPtr<IRenderFactory> factory;
    CAutoRefPtr<IImgDecoderFactory> decoder;
};

// A fresh folder under the system's temporary folder, removed at destruction.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "bv-render-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the string's own buffer.
        // On failure m_path stays empty, ok() is false and the destructor removes nothing.
        if (mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~TempDir()
    {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return std::filesystem::path(m_path) / name; }
    bool ok() const { return !m_path.empty(); }

private:
    std::string m_path;
};

}  // namespace rt
