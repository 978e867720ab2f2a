// The render and image-decoder components loaded by name, as start-up loads them.
#include <vector>

#include "RenderTestUtil.h"
#include "soui/render/SComLoader.h"

using namespace SOUI;

// The two Windows component names are matched without regard to case, and the decoder's also
// without its .dll. Other names lose .dll and gain lib and .so, as other.dll becomes libother.so.
// A name that already ends in .so is kept as it is, with its folder if it has one.
TEST(ComponentNames, WindowsNamesMapToOurLibraries)
{
    const struct {
        const wchar_t* name;
        const char* file;
    } kCases[] = {
        {L"render-skia.dll", "libsoui-render-cairo.so"},
        {L"RENDER-SKIA.DLL", "libsoui-render-cairo.so"},
        {L"imgdecoder-gdip.dll", "libsoui-imgdecoder-gdkpixbuf.so"},
        {L"imgdecoder-gdip", "libsoui-imgdecoder-gdkpixbuf.so"},
        {L"soui-render-cairo", "libsoui-render-cairo.so"},
        {L"other.dll", "libother.so"},
        {L"libplain.so", "libplain.so"},
        {L"/opt/x/libthing.so", "/opt/x/libthing.so"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ComponentFileName(c.name), c.file) << c.name;
}

TEST(ComponentLoader, LoadsRenderAndDecoderByTheirStartUpNames)
{
    // Declared outside the inner block so that it is destroyed last. The code of the objects lives
    // in the loaded libraries, and releasing one after its library is closed would call into
    // unmapped memory.
    SComLoader loader;
    {
        CAutoRefPtr<IRenderFactory> render;
        CAutoRefPtr<IImgDecoderFactory> decoder;
        IObjRef* obj = nullptr;
        ASSERT_TRUE(loader.CreateInstance(L"render-skia.dll", &obj)) << loader.LastError();
        // CreateInstance returns a plain IObjRef, so the caller has to know which interface the
        // name stands for. obj is not released here: the smart pointer owns that reference from
        // now on, which leaves obj free for the second load.
        render.Attach(static_cast<IRenderFactory*>(obj));
        const std::wstring decoderName = std::wstring(L"imgdecoder-gdip") + L".dll";
        ASSERT_TRUE(loader.CreateInstance(decoderName.c_str(), &obj)) << loader.LastError();
        decoder.Attach(static_cast<IImgDecoderFactory*>(obj));
        EXPECT_STREQ(decoder->GetDescription(), L"gdk-pixbuf");
        // Set before the bitmap is loaded, so that LoadFromMemory below goes through this decoder.
        render->SetImgDecoderFactory(decoder);
        EXPECT_EQ(render->GetImgDecoderFactory(), decoder.get());

        // The loaded factory draws shapes, bitmaps through the loaded decoder, and text.
        CAutoRefPtr<IRenderTarget> t;
        ASSERT_TRUE(render->CreateRenderTarget(&t, 60, 30));
        const RECT left{0, 0, 10, 10};
        t->FillSolidRect(&left, RGBA(0, 0, 255, 255));
        EXPECT_PX(t, 5, 5, 255, 0, 0, 255);

        // The 2 x 2 red picture is encoded in memory, so the test needs no image file.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        std::vector<unsigned char> png;
        cairo_surface_write_to_png_stream(
            s,
            [](void* c, const unsigned char* d, unsigned int n) {
                // cairo may deliver the PNG in several pieces, so each is appended. The lambda
                // captures nothing, as it must to convert to cairo's C callback, and gets the
                // vector through the closure pointer.
                static_cast<std::vector<unsigned char>*>(c)->insert(static_cast<std::vector<unsigned char>*>(c)->end(),
                                                                    d, d + n);
                return CAIRO_STATUS_SUCCESS;
            },
            &png);
        cairo_surface_destroy(s);
        CAutoRefPtr<IBitmap> b;
        ASSERT_TRUE(render->CreateBitmap(&b));
        ASSERT_TRUE(b->LoadFromMemory(png.data(), png.size()));
        // The destination is 2 x 2 like the picture, so nothing is scaled, and it lies clear of
        // the blue square.
        const RECT at{20, 0, 22, 2};
        t->DrawBitmapEx(&at, b, nullptr, EM_STRETCH, 255);
        EXPECT_PX(t, 21, 1, 255, 255, 0, 0);

        t->SetTextColor(RGBA(0, 0, 0, 255));
        RECT text{30, 0, 60, 30};
        t->DrawText(L"文字", -1, &text, DT_SINGLELINE);
        // Nothing else was drawn at x = 30..60, so the ink there comes from the text. The low
        // bound avoids depending on one font's glyph shapes.
        EXPECT_GT(rt::CountInked(t, 30, 0, 60, 30), 20);
        // The components are released before the loader closes their libraries.
    }
}

TEST(ComponentLoader, FailsWithoutTheLibraryOrItsExport)
{
    SComLoader loader;
    // A non-null marker that is never dereferenced. It shows that a failed call writes null to the
    // output, so a caller cannot go on with an old pointer.
    IObjRef* obj = reinterpret_cast<IObjRef*>(0x1);
    EXPECT_FALSE(loader.CreateInstance(L"no-such-component.dll", &obj));
    EXPECT_EQ(obj, nullptr);
    EXPECT_FALSE(loader.LastError().empty());

    obj = reinterpret_cast<IObjRef*>(0x1);
    // Here the error text has to name the entry function, which tells a missing export from a
    // missing library.
    EXPECT_FALSE(loader.CreateInstance(L"soui-test-noexport.dll", &obj));
    EXPECT_EQ(obj, nullptr);
    EXPECT_NE(loader.LastError().find("SCreateInstance"), std::string::npos) << loader.LastError();

    // The third argument asks for another entry function than the default; failure gives the same
    // false and null.
    EXPECT_FALSE(loader.CreateInstance(L"soui-test-noexport.dll", &obj, "SCreateInstanceFails"));
    EXPECT_EQ(obj, nullptr);
    // A missing name and a missing output pointer are both reported as failure.
    EXPECT_FALSE(loader.CreateInstance(nullptr, &obj));
    EXPECT_FALSE(loader.CreateInstance(L"render-skia.dll", nullptr));

    // Another folder holds nothing.
    SComLoader elsewhere;
    // The name that loads in the test above must fail here, so the loader keeps to the folder it
    // was given and does not fall back to the usual one.
    elsewhere.SetModuleFolder("/nonexistent-folder");
    EXPECT_FALSE(elsewhere.CreateInstance(L"render-skia.dll", &obj));
}
