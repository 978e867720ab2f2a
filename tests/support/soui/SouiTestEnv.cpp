/*
 * Gives each test a fresh SOUI application whose layouts and pictures come from memory. SetUp
 * makes the render factory first, because the application and the resource provider are both built
 * from it, and TearDown lets go of it last. MakeHost stores its markup as a layout in that
 * provider, then opens a host window that loads it by name.
 */
#include "SouiTestEnv.h"

#include <cairo.h>

namespace souitest {

void SouiTest::SetUp()
{
    ASSERT_TRUE(bv::headless::IsHeadless());
    ASSERT_TRUE(SOUI::CreateRenderFactory_Cairo(&factory));
    app = std::make_unique<SOUI::SApplication>(factory, nullptr, L"SouiTestHost");
    res.Attach(new MemoryProvider(factory));
    app->AddResProvider(res, nullptr);
}

void SouiTest::TearDown()
{
    Pump();
    app.reset();
    res = nullptr;
    factory = nullptr;
    // The default unit is static and outlives the fixture, so it is put back for the next test.
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::px);
}

std::string SouiTest::SolidPng(int w, int h, uint32_t argb)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          ((argb >> 24) & 0xFF) / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int len) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), len);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

std::unique_ptr<SOUI::SHostWnd> SouiTest::MakeHost(const std::string& markup, int x, int y)
{
    // The counter gives each host a layout name of its own (host1, host2), so several can live in
    // one test.
    const std::wstring name = L"host" + std::to_wstring(++layoutCount);
    AddLayout(name, markup);
    auto host = std::make_unique<SOUI::SHostWnd>((L"LAYOUT:" + name).c_str());
    if (!host->Create(nullptr, x, y, 0, 0)) return nullptr;
    host->ShowWindow(SW_SHOWNORMAL);
    Pump();
    UpdateWindow(host->m_hWnd);
    Pump();
    return host;
}

}  // namespace souitest
