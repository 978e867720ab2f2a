// Picture helpers (conversion, round crop, saving) and the animated picture controls.
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AnimatedSkin.h"
#include "DlgBase.h"
#include "NameTables.h"
#include "PictureHelpers.h"
#include "core/SApplication.h"
#include "ui/UiTestEnv.h"
#include "win32/Paint.h"

namespace {

using uitest::UiTest;
using namespace SOUI;

// A GIF of w x h pixels, one frame per entry of delays (hundredths of a second), frame
// i filled with colour i % 2 (red, then blue). The LZW data clears before every pixel,
// which keeps the encoder trivial.
std::string MakeGif(int w, int h, const std::vector<int>& delays)
{
    std::string g = "GIF89a";
    // GIF stores 16-bit numbers with the low byte first, so 300 (0x012C) is written as 2C 01.
    auto u16 = [&g](int v) {
        g += static_cast<char>(v & 0xFF);
        g += static_cast<char>((v >> 8) & 0xFF);
    };
    u16(w);
    u16(h);
    // The top bit announces the global colour table, and the low three bits, here 0, give its size
    // as 2 to the power of 0 + 1, that is two entries.
    g += static_cast<char>(0x80);  // a global table of 2 colours
    g += '\0';
    g += '\0';
    // The length is passed because the bytes contain zeros, at which a plain string literal would
    // end. The same holds for the block headers below.
    g += std::string("\xFF\x00\x00\x00\x00\xFF", 6);  // red, blue
    for (size_t i = 0; i < delays.size(); ++i) {
        // The graphic control extension that precedes a frame carries its delay. The two zero
        // bytes after the delay are the transparent index and the end of the block.
        g += std::string("\x21\xF9\x04\x00", 4);
        u16(delays[i]);
        g += std::string("\x00\x00", 2);
        // Starts the image descriptor: position 0,0, the full size, and a flag byte of 0 for no
        // local colour table and no interlacing.
        g += '\x2C';
        u16(0);
        u16(0);
        u16(w);
        u16(h);
        g += '\0';
        g += '\x02';  // minimum code size: codes of 3 bits, clear 4, end 5
        std::vector<unsigned char> bytes;
        unsigned acc = 0;
        int bits = 0;
        // Packs 3-bit codes from the lowest bit upwards and emits a byte whenever eight bits are
        // ready. For the codes 4, 1, 4 the accumulator becomes 4 + 8 + 256 = 268 after nine bits;
        // the byte 0x0C goes out and one bit with value 1 is kept.
        auto put = [&](unsigned code) {
            acc |= code << bits;
            bits += 3;
            while (bits >= 8) {
                bytes.push_back(static_cast<unsigned char>(acc & 0xFF));
                acc >>= 8;
                bits -= 8;
            }
        };
        for (int p = 0; p < w * h; ++p) {
            // The clear code before each pixel stops the decoder's code table from growing, so the
            // codes stay 3 bits wide throughout.
            put(4);
            put(static_cast<unsigned>(i % 2));
        }
        put(5);
        // The bits left over after the end code still need a byte of their own. A 4 x 4 frame has
        // 16 x 2 + 1 = 33 codes, or 99 bits, which makes 12 full bytes and one partial.
        if (bits > 0) bytes.push_back(static_cast<unsigned char>(acc & 0xFF));
        // Image data is cut into sub-blocks of at most 255 bytes, each led by its length. The zero
        // byte after the loop is the empty block that ends the frame's data.
        for (size_t at = 0; at < bytes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, bytes.size() - at);
            g += static_cast<char>(n);
            g.append(reinterpret_cast<const char*>(bytes.data() + at), n);
        }
        g += '\0';
    }
    g += '\x3B';
    return g;
}

class Pictures : public UiTest {};

TEST_F(Pictures, RoundCropKeepsSizeCentreAndClearsCorners)
{
    // One solid colour, so any change at the centre would come from the crop and not from the
    // picture.
    std::vector<uint32_t> px(100 * 60, 0xFF3366CCu);  // opaque, premultiplied
    PictureBitmapPtr src = GdiplusBitmapFromPixels(px.data(), 100, 60, PixelFormat32bppPARGB);
    ASSERT_NE(src, nullptr);
    PictureBitmapPtr round = MakeRoundBitmap(src.get());
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->Width(), 100);
    EXPECT_EQ(round->Height(), 60);
    // The corners lie outside the round shape and must be fully transparent, which in
    // premultiplied form is 0 in all four channels.
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 59}, {99, 59}}) EXPECT_EQ(round->Pixel(x, y), 0u) << x << "," << y;
    EXPECT_EQ(round->Pixel(50, 30), 0xFF3366CCu);
    EXPECT_EQ(MakeRoundBitmap(nullptr), nullptr);
}

TEST_F(Pictures, ToolkitBitmapsConvertBothWays)
{
    // Alpha is 0x80 and no colour channel exceeds it, as premultiplied pixels require, so the
    // value can pass both ways unchanged.
    std::vector<uint32_t> px(4 * 3, 0x80402010u);
    IBitmap* bmp = RenderBitmapFromPixels(4, 3, px.data());
    ASSERT_NE(bmp, nullptr);
    PictureBitmapPtr pic = RenderBitmapToGdiplus(bmp);  // consumes the reference
    ASSERT_NE(pic, nullptr);
    // The last pixel of the last row is read, so a wrong width or row step would show.
    EXPECT_EQ(pic->Pixel(3, 2), 0x80402010u);
    CAutoRefPtr<IBitmap> back;
    // Attach takes over the reference that the function returns and adds none, so the holder's
    // release at the end of the test balances it.
    back.Attach(GdiplusToRenderBitmap(pic.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width(), 4u);
    uint32_t first = 0;
    std::memcpy(&first, back->GetPixelBits(), 4);
    EXPECT_EQ(first, 0x80402010u);
    EXPECT_EQ(RenderBitmapToGdiplus(nullptr), nullptr);
    // Straight ARGB is premultiplied on the way in.
    const uint32_t straight = 0x80FF0000u;
    PictureBitmapPtr pm = GdiplusBitmapFromPixels(&straight, 1, 1, PixelFormat32bppARGB);
    ASSERT_NE(pm, nullptr);
    // Full red at alpha 0x80 becomes 0xFF * 0x80 / 0xFF = 0x80, while alpha itself is kept.
    EXPECT_EQ(pm->Pixel(0, 0), 0x80800000u);
    EXPECT_EQ(GdiplusBitmapFromPixels(&straight, 1, 1, 0x21808), nullptr) << "24-bit formats are refused";
}

TEST_F(Pictures, BytesDecodeOrGiveNull)
{
    const std::string gif = MakeGif(2, 2, {10});
    CAutoRefPtr<IBitmap> bmp;
    bmp.Attach(RenderBitmapFromBytes(gif.data(), gif.size()));
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Width(), 2u);
    const char junk[] = "not a picture";
    // Bytes that no decoder recognises give null, so callers have to test the result before using
    // it.
    EXPECT_EQ(RenderBitmapFromBytes(junk, sizeof(junk)), nullptr);
}

TEST(PictureMime, ExtensionsMapAsWritten)
{
    // Only .jpg is mapped to another name. The other extensions follow "image/" without their dot
    // and with their case kept, so ".JPG" turns into "image/JPG".
    const struct {
        const wchar_t* ext;
        const wchar_t* mime;
    } kCases[] = {{L".jpg", L"image/jpeg"}, {L".jpeg", L"image/jpeg"}, {L".png", L"image/png"},
                  {L".JPG", L"image/JPG"}, {L".bmp", L"image/bmp"}};
    for (const auto& c : kCases) {
        wchar_t mime[50];
        EXPECT_EQ(MimeTypeFromExtension(mime, c.ext), 1);
        EXPECT_STREQ(mime, c.mime);
    }
    std::string enc;
    EXPECT_EQ(GetEncoderClsid(L"image/png", &enc), 1);
    EXPECT_EQ(enc, "png");
    EXPECT_EQ(GetEncoderClsid(L"image/jpeg", &enc), 1);
    EXPECT_EQ(enc, "jpeg");
    // The encoder lookup compares case, so the type made from ".JPG" above finds no encoder and
    // the result is 0.
    EXPECT_EQ(GetEncoderClsid(L"image/JPG", &enc), 0);
}

TEST_F(Pictures, SavingWritesNewFilesOnly)
{
    // A writable array, since mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/bv_ui_pictures_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::vector<uint32_t> px(8 * 8, 0xFF20A040u);
    PictureBitmapPtr pic = GdiplusBitmapFromPixels(px.data(), 8, 8, PixelFormat32bppPARGB);
    // The format is chosen by the extension. A name without one, or with one that has no encoder,
    // must be refused.
    const struct {
        std::string name;
        bool ok;
        const char* magic;
    } kCases[] = {{"a.png", true, "\x89PNG"}, {"b.jpeg", true, "\xFF\xD8"}, {"noext", false, nullptr},
                  {"c.unknownformat", false, nullptr}};
    for (const auto& c : kCases) {
        const std::string path = dir + "/" + c.name;
        // Widening byte by byte is enough here because the path holds ASCII characters only.
        const std::wstring wpath(path.begin(), path.end());
        EXPECT_EQ(SaveBitmapToFile(pic.get(), wpath, 90), c.ok) << c.name;
        std::ifstream in(path, std::ios::binary);
        // A refused save must leave no file behind, not even an empty one.
        EXPECT_EQ(static_cast<bool>(in), c.ok) << c.name;
        if (c.ok) {
            char head[4] = {};
            in.read(head, 4);
            // Only as many bytes are compared as the signature has: four for PNG and two for JPEG.
            EXPECT_EQ(std::memcmp(head, c.magic, std::strlen(c.magic)), 0) << c.name;
        }
    }
    // An existing file is never overwritten.
    const std::string kept = dir + "/a.png";
    struct stat before {};
    stat(kept.c_str(), &before);
    EXPECT_FALSE(SaveBitmapToFile(pic.get(), std::wstring(kept.begin(), kept.end()), 90));
    struct stat after {};
    stat(kept.c_str(), &after);
    // The size is compared as well as the result, so a file that was truncated before the refusal
    // would be noticed.
    EXPECT_EQ(before.st_size, after.st_size);
    EXPECT_FALSE(SaveBitmapToFile(nullptr, L"/tmp/x.png", 90));
    // The directory can be removed only when it is empty, so the saved files go first.
    for (const char* n : {"a.png", "b.jpeg"}) unlink((dir + "/" + n).c_str());
    rmdir(dir.c_str());
}

// The platform's bitmaps are cairo image surfaces: a window's pixels are saved as a PNG
// whose decoded pixels are the window's.
TEST_F(Pictures, PlatformBitmapsAreSavedAsPng)
{
    char tmpl[] = "/tmp/bv_ui_hbitmap_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    SDlgBaseWnd wnd(ResourceNameTable.LAYOUT.XML_TIP);
    ASSERT_TRUE(wnd.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
    wnd.ShowWindow(SW_SHOWNOACTIVATE);
    // The window must have been painted before its surface is read, hence the pump and the forced
    // update.
    Pump();
    ::UpdateWindow(wnd.m_hWnd);
    cairo_surface_t* pixels = GetWindowSurface(wnd.m_hWnd);
    ASSERT_NE(pixels, nullptr);
    const std::string path = dir + "/window.png";
    ASSERT_TRUE(SaveHBitmapToFile(pixels, std::wstring(path.begin(), path.end()), 100));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.compare(0, 4, "\x89PNG"), 0);
    CAutoRefPtr<IBitmap> back;
    back.Attach(RenderBitmapFromBytes(bytes.data(), bytes.size()));
    ASSERT_TRUE(back);
    const int w = cairo_image_surface_get_width(pixels), h = cairo_image_surface_get_height(pixels);
    ASSERT_EQ(static_cast<int>(back->Width()), w);
    ASSERT_EQ(static_cast<int>(back->Height()), h);
    back->AddRef();  // the conversion consumes one reference; the holder keeps its own
    PictureBitmapPtr decoded = RenderBitmapToGdiplus(back.get());
    ASSERT_TRUE(decoded);
    // Cairo asks for a flush before the pixels of a surface are read directly, so that pending
    // drawing has reached memory.
    cairo_surface_flush(pixels);
    const unsigned char* data = cairo_image_surface_get_data(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    int opaque = 0;
    // Every seventh pixel in both directions is a large enough sample and keeps the loop short.
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 7) {
            uint32_t want = 0;
            // Rows are located through the stride, which can be larger than width * 4.
            std::memcpy(&want, data + y * stride + x * 4, 4);
            if ((want >> 24) != 0xFF) continue;  // round-tripped exactly only where opaque
            ++opaque;
            ASSERT_EQ(decoded->Pixel(x, y), want) << x << "," << y;
        }
    // Skipped pixels are not compared, so without this count the loop could pass on a window that
    // is almost wholly transparent.
    EXPECT_GT(opaque, 100);
    EXPECT_FALSE(SaveHBitmapToFile(pixels, std::wstring(path.begin(), path.end()), 100)) << "never overwritten";
    EXPECT_FALSE(SaveHBitmapToFile(nullptr, L"/tmp/x.png", 100));
    // A recording surface holds drawing commands and not pixels. It is no image surface, so saving
    // it has to fail.
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    const std::string recordingPath = dir + "/r.png";
    EXPECT_FALSE(SaveHBitmapToFile(recording, std::wstring(recordingPath.begin(), recordingPath.end()), 100));
    cairo_surface_destroy(recording);
    // An RGB24 bitmap has no alpha: it is saved opaque.
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 3);
    cairo_t* cr = cairo_create(rgb);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    const std::string rgbPath = dir + "/rgb.png";
    ASSERT_TRUE(SaveHBitmapToFile(rgb, std::wstring(rgbPath.begin(), rgbPath.end()), 100));
    cairo_surface_destroy(rgb);
    std::ifstream rin(rgbPath, std::ios::binary);
    const std::string rgbBytes((std::istreambuf_iterator<char>(rin)), std::istreambuf_iterator<char>());
    CAutoRefPtr<IBitmap> rgbBack;
    rgbBack.Attach(RenderBitmapFromBytes(rgbBytes.data(), rgbBytes.size()));
    ASSERT_TRUE(rgbBack);
    rgbBack->AddRef();  // consumed by the conversion
    PictureBitmapPtr rgbPic = RenderBitmapToGdiplus(rgbBack.get());
    ASSERT_TRUE(rgbPic);
    // The top byte of an RGB24 pixel is unused, so the alpha of 0xFF read here has been supplied
    // on the way through the file.
    EXPECT_EQ(rgbPic->Pixel(3, 2), 0xFFFF0000u);
    wnd.DestroyWindow();
    // The refused recording file is not in this list, as it was never created.
    for (const char* n : {"window.png", "rgb.png"}) unlink((dir + "/" + n).c_str());
    rmdir(dir.c_str());
}

// ---- animated pictures ----------------------------------------------------------------------------
class GifPlayer : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        host = std::make_unique<SDlgBaseWnd>(ResourceNameTable.LAYOUT.dlg_tip_initialize);
        ASSERT_TRUE(host->CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
        // The players are children of this window, so it is shown before the tests look at
        // painting or the timeline.
        host->ShowWindow(SW_SHOWNOACTIVATE);
    }
    void TearDown() override
    {
        // The window, with the players in it, goes before the application is torn down by the
        // base.
        host.reset();
        UiTest::TearDown();
    }
    // A "gif" skin named name made from the frames, added to the global skins.
    void AddGifSkin(const std::wstring& name, const std::vector<int>& delays)
    {
        const std::string gif = MakeGif(4, 4, delays);
        CAutoRefPtr<ISkinObj> skin;
        skin.Attach(app->CreateSkinByName(L"gif"));
        ASSERT_NE(skin, nullptr);
        auto* ani = static_cast<SSkinGif*>(skin.get());
        // The loader returns the number of frames, which must match the number of delays given to
        // MakeGif.
        ASSERT_EQ(ani->LoadFromMemory(gif.data(), gif.size()), static_cast<int>(delays.size()));
        ani->SetName(name.c_str());
        SSkinPoolMgr::Global().GetUserSkinPool()->AddSkin(name.c_str(), ani);
    }
    SGifPlayer* NewPlayer(const std::wstring& skin)
    {
        // A size of -1,-1 leaves the extent to the skin, so a 4 x 4 picture gives a player 4
        // pixels wide.
        const std::wstring markup = L"<gifplayer size=\"-1,-1\" skin=\"" + skin + L"\"/>";
        auto* p = static_cast<SGifPlayer*>(host->GetRoot()->CreateChildrenFromXml(markup.c_str()));
        // Painting and pumping here let the player settle on the timeline before a test reads its
        // state.
        UpdateWindow(host->m_hWnd);
        Pump();
        return p;
    }
    std::unique_ptr<SDlgBaseWnd> host;
};

TEST_F(GifPlayer, FrameIntervals)
{
    AddGifSkin(L"g_zero", {0, 0, 0});
    AddGifSkin(L"g_slow", {25, 50});
    AddGifSkin(L"g_one", {10});
    const auto* zero = static_cast<SSkinAni*>(SSkinPoolMgr::Global().GetSkin(L"g_zero", 100));
    const auto* slow = static_cast<SSkinAni*>(SSkinPoolMgr::Global().GetSkin(L"g_slow", 100));
    const auto* one = static_cast<SSkinAni*>(SSkinPoolMgr::Global().GetSkin(L"g_one", 100));
    // Delays are stored in hundredths of a second and the interval is in milliseconds, so 25 gives
    // 250. Delays of zero fall back to 90.
    EXPECT_EQ(SGifPlayer::FrameInterval(zero), 90);
    EXPECT_EQ(SGifPlayer::FrameInterval(slow), 250);
    // A single frame has the delay -1, which scaled by 10 gives -10. A missing skin gives the same
    // value, so a negative interval means that there is nothing to animate.
    EXPECT_EQ(SGifPlayer::FrameInterval(one), -10);
    EXPECT_EQ(one->GetFrameDelay(), -1);
    EXPECT_EQ(SGifPlayer::FrameInterval(nullptr), -10);
}

TEST_F(GifPlayer, OneFrameNeverJoinsTheTimeline)
{
    AddGifSkin(L"g_one", {10});
    SGifPlayer* p = NewPlayer(L"g_one");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetWindowRect().Width(), 4);
    EXPECT_FALSE(p->OnTimeline());
    // Longer than the frame's delay of 100 ms, so a player that was wrongly animated would have
    // had time to act.
    Advance(300);
    EXPECT_EQ(p->FrameIndex(), 0);
}

TEST_F(GifPlayer, ZeroDelaysAdvanceEveryNinetyMilliseconds)
{
    AddGifSkin(L"g_zero", {0, 0, 0});
    SGifPlayer* p = NewPlayer(L"g_zero");
    ASSERT_TRUE(p->OnTimeline());
    // The starting frame is read and not assumed to be 0, since the pump in NewPlayer may already
    // have run.
    const int start = p->FrameIndex();
    // Ticks of the timeline, each 10 ms.
    for (int i = 0; i < 9; ++i) p->OnNextFrame();
    EXPECT_EQ(p->FrameIndex(), (start + 1) % 3);
    // Eight more ticks make 80 ms, just short of the interval. The ninth, below, completes the 90
    // ms and moves to the next frame.
    for (int i = 0; i < 8; ++i) p->OnNextFrame();
    EXPECT_EQ(p->FrameIndex(), (start + 1) % 3);
    p->OnNextFrame();
    EXPECT_EQ(p->FrameIndex(), (start + 2) % 3);
}

TEST_F(GifPlayer, StillSkinsGiveNoAnimationAndUnknownSkinsFail)
{
    SGifPlayer* p = NewPlayer(L"img_finished");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetAniSkin(), nullptr);
    // S_FALSE stands for a skin that exists but has no animation, and E_FAIL for a name that no
    // pool knows.
    EXPECT_EQ(p->SetAttribute(L"skin", L"img_finished", FALSE), S_FALSE);
    EXPECT_EQ(p->SetAttribute(L"skin", L"no_such_skin", FALSE), E_FAIL);
}

TEST_F(GifPlayer, HidingStopsAndShowingResumesFromTheSameFrame)
{
    AddGifSkin(L"g_two", {5, 5});
    SGifPlayer* p = NewPlayer(L"g_two");
    ASSERT_TRUE(p->OnTimeline());
    // A delay of 5 is 50 ms, so five ticks of 10 ms make up one frame step before the player is
    // hidden.
    for (int i = 0; i < 5; ++i) p->OnNextFrame();
    const int frame = p->FrameIndex();
    p->SetVisible(FALSE, TRUE);
    Pump();
    EXPECT_FALSE(p->OnTimeline());
    Advance(200);
    EXPECT_EQ(p->FrameIndex(), frame);
    p->SetVisible(TRUE, TRUE);
    Pump();
    EXPECT_TRUE(p->OnTimeline());
    // Coming back onto the timeline must not rewind the animation: the index is the one noted
    // before hiding.
    EXPECT_EQ(p->FrameIndex(), frame);
}

TEST_F(GifPlayer, OneFrameSkinIgnoresStates)
{
    AddGifSkin(L"g_one", {10});
    auto* one = static_cast<SSkinAni*>(SSkinPoolMgr::Global().GetSkin(L"g_one", 100));
    CAutoRefPtr<IRenderTarget> rt;
    ASSERT_TRUE(factory->CreateRenderTarget(&rt, 4, 4));
    const RECT rc{0, 0, 4, 4};
    rt->BeginDraw();
    // The index 3 is out of range for a single frame. The draw has to keep to frame 0 and must not
    // record the index as the active one.
    one->DrawByIndex(rt, &rc, 3);
    rt->EndDraw();
    EXPECT_EQ(one->ActiveFrame(), 0);
}

}  // namespace
