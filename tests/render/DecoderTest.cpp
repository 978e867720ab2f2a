// The gdk-pixbuf image decoder and bitmaps loaded through it: PNG from memory and
// file, GIF frames with their delays, broken data.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "RenderTestUtil.h"

using namespace SOUI;
using rt::RenderTest;

namespace {

// Runs a program with an argument vector; true when it exits with 0.
bool RunProgram(const std::vector<std::string>& args)
{
    // The pointers refer to the strings in args, which stay alive through the call. execvp wants
    // non-const pointers and a null pointer at the end of the list.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // execvp returns only if the program could not be started. The child then leaves with
        // _exit, which skips the exit handlers and stream flushing that belong to the parent's
        // copy of the process; 127 is the shell's code for a command that was not found.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // The order of the tests matters: status is looked at only after waitpid has returned this
    // child. A failed fork gives -1 and so false, and a child ended by a signal fails WIFEXITED.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be opened gives an empty vector, because the iterator over the failed stream
// is at its end from the start.
std::vector<unsigned char> ReadFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

// cairo's write callback. closure is the vector to fill; cairo may call this several times for one
// picture, so the data is appended, and the success status lets it go on.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int len)
{
    static_cast<std::vector<unsigned char>*>(closure)->insert(static_cast<std::vector<unsigned char>*>(closure)->end(),
                                                               data, data + len);
    return CAIRO_STATUS_SUCCESS;
}

// A 5 x 4 picture: opaque red, green, blue columns, a half-transparent white column
// and a fully transparent one; written as PNG by cairo.
constexpr uint32_t kPngPixels[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80808080, 0x00000000};

// Returns the encoded bytes and, if file is given, also writes the same surface there, so both
// loading paths can be checked against kPngPixels. Those values are premultiplied, as cairo stores
// them: half-transparent white is 0x80808080, not 0x80FFFFFF.
std::vector<unsigned char> MakePng(const std::filesystem::path* file = nullptr)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 5, 4);
    // Direct access to the pixels needs a flush before it and cairo_surface_mark_dirty after it,
    // so that cairo neither holds back drawing nor overlooks the new values.
    cairo_surface_flush(s);
    for (int y = 0; y < 4; ++y) {
        // Rows are found through the stride, since cairo may make them longer than 5 x 4 = 20
        // bytes.
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        for (int x = 0; x < 5; ++x)
            row[x] = kPngPixels[x];
    }
    cairo_surface_mark_dirty(s);
    std::vector<unsigned char> bytes;
    cairo_surface_write_to_png_stream(s, AppendBytes, &bytes);
    if (file)
        cairo_surface_write_to_png(s, file->c_str());
    cairo_surface_destroy(s);
    return bytes;
}

// Expects rows packed without padding, as pixel x,y is read at y * 5 + x. The size is checked
// first because another size would make that index wrong. A failed ASSERT leaves only this helper,
// not the test that called it.
void ExpectPngPixels(const void* bits, int w, int h)
{
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 4);
    const auto* px = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint32_t got = px[y * 5 + x], want = kPngPixels[x];
            // Compares the four 8-bit channels one by one. PNG stores colours that are not
            // premultiplied, so a translucent pixel is converted on writing and again on reading,
            // and a rounding difference of 1 is accepted.
            for (int shift = 0; shift < 32; shift += 8)
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 1)
                    << x << "," << y << " got " << std::hex << got;
        }
}

}  // namespace

TEST_F(RenderTest, PngDecodesFromMemoryAndFile)
{
    rt::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const auto file = dir / "five.png";
    const auto bytes = MakePng(&file);
    // More than the 8 bytes of the PNG signature, so there is something to decode.
    ASSERT_GT(bytes.size(), 8u);

    CAutoRefPtr<IImgX> img;
    ASSERT_TRUE(decoder->CreateImgX(&img));
    // Loading returns the number of frames: 1 for a still picture, 0 for failure. An index past
    // the last frame gives null, and a still picture has delay 0.
    ASSERT_EQ(img->LoadFromMemory(bytes.data(), bytes.size()), 1);
    IImgFrame* f = img->GetFrame(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(img->GetFrame(1), nullptr);
    UINT w = 0, h = 0;
    ASSERT_TRUE(f->GetSize(&w, &h));
    ExpectPngPixels(f->GetPixels(), w, h);
    EXPECT_EQ(f->GetDelay(), 0);

    // The same object is loaded a second time, so the frame is fetched anew and f from the first
    // load is no longer used.
    ASSERT_EQ(img->LoadFromFile(file.wstring().c_str()), 1);
    ASSERT_TRUE(img->GetFrame(0)->GetSize(&w, &h));
    ExpectPngPixels(img->GetFrame(0)->GetPixels(), w, h);

    // The same through bitmaps.
    CAutoRefPtr<IBitmap> b;
    ASSERT_TRUE(factory->CreateBitmap(&b));
    ASSERT_TRUE(b->LoadFromMemory(bytes.data(), bytes.size()));
    ExpectPngPixels(b->GetPixelBits(), b->Width(), b->Height());
    CAutoRefPtr<IBitmap> b2;
    ASSERT_TRUE(factory->CreateBitmap(&b2));
    ASSERT_TRUE(b2->LoadFromFile(file.wstring().c_str()));
    ExpectPngPixels(b2->GetPixelBits(), b2->Width(), b2->Height());
}

TEST_F(RenderTest, PngLoadsThroughCairoWhenNoDecoderIsSet)
{
    const auto bytes = MakePng();
    // This factory is never given a decoder, unlike the use of SetImgDecoderFactory at start-up,
    // so the PNG has to be read by cairo itself.
    CAutoRefPtr<IRenderFactory> bare;
    ASSERT_TRUE(CreateRenderFactory_Cairo(&bare));
    CAutoRefPtr<IBitmap> b;
    ASSERT_TRUE(bare->CreateBitmap(&b));
    ASSERT_TRUE(b->LoadFromMemory(bytes.data(), bytes.size()));
    ExpectPngPixels(b->GetPixelBits(), b->Width(), b->Height());
    // The 9 bytes are the text without its terminating zero. The failed load must leave the
    // earlier picture, 5 pixels wide, in place.
    EXPECT_FALSE(b->LoadFromMemory("not a png", 9));
    EXPECT_EQ(b->Width(), 5u);  // kept
}

TEST_F(RenderTest, OpaquePngWithoutADecoderStillMakesAnArgbBitmap)
{
    // cairo writes and reads an opaque picture as RGB24, which has no alpha to keep.
    rt::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const auto file = dir / "opaque.png";
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 6, 3);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<unsigned char> bytes;
    cairo_surface_write_to_png_stream(s, AppendBytes, &bytes);
    ASSERT_EQ(cairo_surface_write_to_png(s, file.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);

    CAutoRefPtr<IRenderFactory> bare;
    ASSERT_TRUE(CreateRenderFactory_Cairo(&bare));
    CAutoRefPtr<IBitmap> fromMemory, fromFile;
    ASSERT_TRUE(bare->CreateBitmap(&fromMemory));
    ASSERT_TRUE(bare->CreateBitmap(&fromFile));
    ASSERT_TRUE(fromMemory->LoadFromMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(fromFile->LoadFromFile(file.wstring().c_str()));
    // Both loading paths have to end in ARGB32. Index 6 * 3 - 1 = 17 is the last pixel; its top
    // byte must be 0xFF, since that byte is unused in RGB24 and would otherwise have no defined
    // alpha.
    for (IBitmap* b : {fromMemory.get(), fromFile.get()}) {
        ASSERT_EQ(cairo_image_surface_get_format(b->GetSurface()), CAIRO_FORMAT_ARGB32);
        ASSERT_EQ(b->Width(), 6u);
        ASSERT_EQ(b->Height(), 3u);
        EXPECT_EQ(static_cast<const uint32_t*>(b->GetPixelBits())[6 * 3 - 1], 0xFF0000FFu);
        // A target over the bitmap can make part of it transparent.
        CAutoRefPtr<IRenderTarget> t;
        // The target draws on the bitmap's own surface, so the cleared corner shows up in
        // GetPixelBits. Pixel 0 lies in the 2 x 2 corner and becomes 0, while pixel 5, the end of
        // the first row, keeps its opaque blue. The target is ended before the pixels are read.
        ASSERT_TRUE(bare->CreateRenderTargetOnSurface(&t, b->GetSurface()));
        const RECT corner{0, 0, 2, 2};
        t->ClearRect(&corner, 0);
        t->EndDraw();
        EXPECT_EQ(static_cast<const uint32_t*>(b->GetPixelBits())[0], 0u);
        EXPECT_EQ(static_cast<const uint32_t*>(b->GetPixelBits())[5], 0xFF0000FFu);
    }
}

TEST_F(RenderTest, GifFramesKeepTheirColoursAndStoredDelays)
{
    rt::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const auto gif = dir / "three.gif", still = dir / "one.gif";
    // Delays in hundredths of a second, as GIF stores them; 0 must stay 0 (the player
    // gives such frames its own default), although gdk-pixbuf itself plays them slower.
    ASSERT_TRUE(RunProgram({"convert", "-size", "4x3", "-delay", "7", "xc:red", "-delay", "25", "xc:lime", "-delay", "0",
                     "xc:blue", "-loop", "0", gif.string()}))
        << "ImageMagick's convert is needed to write the GIF";
    ASSERT_TRUE(RunProgram({"convert", "-size", "6x2", "xc:blue", still.string()}));

    const struct {
        // Pure red, lime and blue fit a GIF palette exactly, so the frames are compared without
        // tolerance.
        uint32_t colour;
        int delay;
    } kFrames[] = {{0xFFFF0000, 7}, {0xFF00FF00, 25}, {0xFF0000FF, 0}};
    const auto bytes = ReadFile(gif);
    CAutoRefPtr<IImgX> img;
    ASSERT_TRUE(decoder->CreateImgX(&img));
    ASSERT_EQ(img->LoadFromMemory(bytes.data(), bytes.size()), 3);
    ASSERT_EQ(img->GetFrameCount(), 3u);
    for (UINT i = 0; i < 3; ++i) {
        IImgFrame* f = img->GetFrame(i);
        ASSERT_NE(f, nullptr);
        UINT w = 0, h = 0;
        f->GetSize(&w, &h);
        EXPECT_EQ(w, 4u);
        EXPECT_EQ(h, 3u);
        // Delays come back in the file's own unit: 7 stays 7 and is not turned into 70
        // milliseconds.
        EXPECT_EQ(f->GetDelay(), kFrames[i].delay) << "frame " << i;
        const auto* px = static_cast<const uint32_t*>(f->GetPixels());
        // Checks all 4 x 3 = 12 pixels; ASSERT stops at the first wrong one instead of reporting
        // each.
        for (UINT k = 0; k < w * h; ++k)
            ASSERT_EQ(px[k], kFrames[i].colour) << "frame " << i << " pixel " << k;
    }
    ASSERT_EQ(img->LoadFromFile(gif.wstring().c_str()), 3);

    // The object still holds three frames from the load before. The result 1 and the 6 x 2 size
    // show that a new load replaces them.
    ASSERT_EQ(img->LoadFromFileA(still.c_str()), 1);
    UINT w = 0, h = 0;
    img->GetFrame(0)->GetSize(&w, &h);
    EXPECT_EQ(w, 6u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(static_cast<const uint32_t*>(img->GetFrame(0)->GetPixels())[0], 0xFF0000FFu);

    // A bitmap takes the first frame.
    CAutoRefPtr<IBitmap> b;
    ASSERT_TRUE(factory->CreateBitmap(&b));
    ASSERT_TRUE(b->LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(static_cast<const uint32_t*>(b->GetPixelBits())[0], 0xFFFF0000u);
}

TEST_F(RenderTest, BrokenPictureDataFailsCleanly)
{
    rt::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const auto png = MakePng();
    const auto gifFile = dir / "anim.gif";
    // The delay applies to all the pictures after it, so the file has three frames of 16 x 16.
    ASSERT_TRUE(RunProgram({"convert", "-size", "16x16", "-delay", "5", "xc:red", "xc:lime", "xc:blue", gifFile.string()}));
    const auto gif = ReadFile(gifFile);

    std::vector<unsigned char> corrupt = png;
    // The signature and the header chunk take the first 33 bytes and stay intact, so the decoder
    // gets past them before it meets the damage. The last 12 bytes, the closing IEND chunk, are
    // kept as well.
    for (size_t i = 40; i < corrupt.size() - 12; ++i)
        corrupt[i] ^= 0x5A;  // the image data, CRCs and all
    // The noise is computed, not random, so each run feeds the decoder the same bytes.
    std::vector<unsigned char> noise(512);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<unsigned char>((i * 7919u) >> 3);
    // The signature holds no zero byte, so the string made from the literal has all 8 bytes.
    const std::string pngSignature = "\x89PNG\r\n\x1a\n";

    // The cases stop the decoder at different depths. The 13 bytes of the header-only GIF are its
    // 6-byte header and 7-byte screen descriptor, so the picture size is known but no frame
    // follows.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } kBroken[] = {
        {"half a png", std::vector<unsigned char>(png.begin(), png.begin() + png.size() / 2)},
        {"png signature only", std::vector<unsigned char>(pngSignature.begin(), pngSignature.end())},
        {"corrupt png", corrupt},
        {"noise", noise},
        {"gif header only", std::vector<unsigned char>(gif.begin(), gif.begin() + 13)},
        {"gif cut in its first frame", std::vector<unsigned char>(gif.begin(), gif.begin() + 40)},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& c : kBroken) {
        CAutoRefPtr<IImgX> img;
        ASSERT_TRUE(decoder->CreateImgX(&img));
        // Failure has to look the same everywhere: 0 returned, no frames counted, and null for
        // frame 0, so a caller may test whichever is handy.
        EXPECT_EQ(img->LoadFromMemory(c.bytes.data(), c.bytes.size()), 0) << c.name;
        EXPECT_EQ(img->GetFrameCount(), 0u) << c.name;
        EXPECT_EQ(img->GetFrame(0), nullptr) << c.name;
        // A bitmap that fails to load keeps its old picture.
        auto b = Bitmap(1, 1, {0xFF123456});
        EXPECT_FALSE(b->LoadFromMemory(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_EQ(b->Width(), 1u) << c.name;
        EXPECT_EQ(static_cast<const uint32_t*>(b->GetPixelBits())[0], 0xFF123456u) << c.name;
    }
    // A GIF cut inside a later frame may keep its complete frames, but never more
    // than it holds, and every frame it gives is whole.
    {
        CAutoRefPtr<IImgX> img;
        ASSERT_TRUE(decoder->CreateImgX(&img));
        // How many frames survive the missing 20 bytes is left to the decoder. With 0 the loop
        // does not run; otherwise each frame must have the full 16 x 16 size.
        const int n = img->LoadFromMemory(gif.data(), gif.size() - 20);
        EXPECT_LE(n, 3);
        for (int i = 0; i < n; ++i) {
            UINT w = 0, h = 0;
            img->GetFrame(i)->GetSize(&w, &h);
            EXPECT_EQ(w, 16u);
            EXPECT_EQ(h, 16u);
        }
    }

    CAutoRefPtr<IImgX> img;
    ASSERT_TRUE(decoder->CreateImgX(&img));
    // A null pointer with a length and a valid pointer with length 0 both count as failure, as do
    // a missing file and a null path.
    EXPECT_EQ(img->LoadFromMemory(nullptr, 10), 0);
    EXPECT_EQ(img->LoadFromMemory(png.data(), 0), 0);
    EXPECT_EQ(img->LoadFromFileA((dir / "missing.png").c_str()), 0);
    EXPECT_EQ(img->LoadFromFile(nullptr), 0);
    CAutoRefPtr<IBitmap> b;
    ASSERT_TRUE(factory->CreateBitmap(&b));
    EXPECT_FALSE(b->LoadFromFile((dir / "missing.png").wstring().c_str()));
    // An empty path fails like a missing file.
    EXPECT_FALSE(b->LoadFromFile(L""));
}

TEST_F(RenderTest, PicturesDecodeOnWorkerThreads)
{
    // Pictures are decoded by worker threads while the UI thread draws.
    const auto bytes = MakePng();
    // Shared by the workers, so it is atomic. They only count their successes; the test judges the
    // total once they have finished.
    std::atomic<int> good{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                CAutoRefPtr<IBitmap> b;
                // Each worker makes its own bitmap and shares only the factory and the read-only
                // bytes. The conditions run left to right, so the pixel is read only after a load
                // that gave the right width.
                if (factory->CreateBitmap(&b) && b->LoadFromMemory(bytes.data(), bytes.size()) && b->Width() == 5 &&
                    static_cast<const uint32_t*>(b->GetPixelBits())[0] == kPngPixels[0])
                    ++good;
            }
        });
    // Text is drawn on the test's thread while the workers decode, so both kinds of work overlap.
    auto t = Target(40, 20);
    t->SetTextColor(RGBA(0, 0, 0, 255));
    for (int i = 0; i < 25; ++i) {
        RECT rc{0, 0, 40, 20};
        t->DrawText(L"UI", -1, &rc, DT_SINGLELINE);
    }
    // Joining comes before good is read, so the count is final: 4 workers x 25 loads = 100. It
    // also has to happen before the vector goes away, as destroying a thread that was not joined
    // ends the program.
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(good.load(), 100);
}
