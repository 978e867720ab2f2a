// Bitmaps from pixels and their drawing: natural size, stretch, tile, alpha,
// image-list parts and nine-patch.
#include "RenderTestUtil.h"

using namespace SOUI;
using rt::RenderTest;

namespace {

// All four are opaque, so premultiplying by alpha leaves them unchanged and they can be compared
// directly with stored pixels.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// The stored pixel of a target, as 0xAARRGGBB.
uint32_t Raw(IRenderTarget* t, int x, int y)
{
    // Drawing is ended before the surface memory is read. Tests call this many times on one
    // target, and sometimes draw again afterwards, so ending must be repeatable and must not close
    // the target for good.
    t->EndDraw();
    cairo_surface_t* s = t->GetSurface();
    // The stride is in bytes and may exceed four times the width, so the offset is worked out on
    // the byte pointer before the cast to 32-bit pixels. Nothing checks x and y against the
    // surface size.
    return *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) +
                                              x * 4);
}

}  // namespace

TEST_F(RenderTest, BitmapKeepsThePixelsItWasGiven)
{
    // The last pixel is premultiplied: alpha 0x80 with red 0x40, about half-strength red at half
    // alpha. No colour channel may exceed alpha in this form.
    const std::vector<uint32_t> px = {kRed, kGreen, kBlue, 0x80400000};
    auto b = Bitmap(2, 2, px);
    EXPECT_EQ(b->Width(), 2u);
    EXPECT_EQ(b->Height(), 2u);
    EXPECT_EQ(b->Size().cx, 2);
    const auto* bits = static_cast<const uint32_t*>(b->GetPixelBits());
    ASSERT_NE(bits, nullptr);
    // One running index over both rows relies on rows being packed, with no padding after the two
    // pixels of each.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bits[i], px[i]) << i;
    // Changes through the lock show in later drawing.
    auto* w = static_cast<uint32_t*>(b->LockPixelBits());
    ASSERT_NE(w, nullptr);
    w[0] = kWhite;
    b->UnlockPixelBits(w);
    auto t = Target(2, 2);
    const RECT rc{0, 0, 2, 2};
    t->DrawBitmap(&rc, b, 0, 0);
    EXPECT_EQ(Raw(t, 0, 0), kWhite);
    // Drawing over a transparent target adds nothing from below, so even the translucent pixel
    // must arrive bit for bit.
    EXPECT_EQ(Raw(t, 1, 1), 0x80400000u);
}

TEST_F(RenderTest, BitmapRefusesBadSizes)
{
    CAutoRefPtr<IBitmap> b;
    ASSERT_TRUE(factory->CreateBitmap(&b));
    EXPECT_FALSE(b->Init(0, 5, nullptr));
    EXPECT_FALSE(b->Init(5, -1, nullptr));
    // Cairo image surfaces are limited to 32767 pixels a side, so this width is refused although
    // one row would need only 400,000 bytes.
    EXPECT_FALSE(b->Init(100000, 1, nullptr));
    // A refused size must leave the bitmap empty, not half set up: no width and no pixels to lock.
    EXPECT_EQ(b->Width(), 0u);
    EXPECT_EQ(b->LockPixelBits(), nullptr);
    // An empty bitmap draws nothing.
    auto t = Target(4, 4);
    const RECT rc{0, 0, 4, 4};
    t->DrawBitmapEx(&rc, b, nullptr, EM_STRETCH, 255);
    EXPECT_EQ(rt::CountInked(t, 0, 0, 4, 4), 0);
    // Null pixels give a transparent bitmap of the size.
    ASSERT_TRUE(b->Init(3, 2, nullptr));
    // Index 5 is the last pixel of 3 x 2 (row 1, column 2: 1 * 3 + 2), so the clearing has to
    // reach the end. The same object accepts a good size after the refusals.
    EXPECT_EQ(static_cast<const uint32_t*>(b->GetPixelBits())[5], 0u);
}

TEST_F(RenderTest, ExpandModesFillTheDestination)
{
    // A 2 x 2 bitmap: red, green / blue, white, drawn into 7 x 5 at (1, 1).
    auto b = Bitmap(2, 2, {kRed, kGreen, kBlue, kWhite});
    // Right and bottom are exclusive. Both sides are odd, so tiling a 2-pixel pattern must cut its
    // last column and row.
    const RECT dst{1, 1, 8, 6};
    const uint32_t quad[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};

    auto natural = Target(10, 8);
    // The low word carries the expand mode and the high word the filter level; a bare mode
    // elsewhere leaves the high word zero.
    natural->DrawBitmapEx(&dst, b, nullptr, MAKELONG(EM_NULL, kNone_FilterLevel), 255);
    EXPECT_EQ(rt::CountInked(natural, 0, 0, 10, 8), 4);
    EXPECT_EQ(Raw(natural, 1, 1), kRed);
    EXPECT_EQ(Raw(natural, 2, 2), kWhite);

    auto tile = Target(10, 8);
    tile->DrawBitmapEx(&dst, b, nullptr, MAKELONG(EM_TILE, kNone_FilterLevel), 255);
    // 7 * 5 = 35, so the cut tiles are drawn too and nothing spills outside the rectangle.
    EXPECT_EQ(rt::CountInked(tile, 0, 0, 10, 8), 35);
    // The pattern is counted from the destination's corner, not the target's: at (7, 5) the
    // indices are 4 % 2 and 6 % 2, both 0, which is red.
    for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 8; ++x)
            EXPECT_EQ(Raw(tile, x, y), quad[(y - 1) % 2][(x - 1) % 2]) << "tile " << x << "," << y;

    // Tiling one state of an image list repeats that state only.
    auto list = Bitmap(4, 2, {kGreen, kGreen, kRed, kGreen, kGreen, kGreen, kBlue, kWhite});
    auto tileState = Target(10, 8);
    // Columns 2 and 3 of the list hold the same four colours as the quad, while columns 0 and 1
    // are green, so a tile that wraps over the whole list shows up as misplaced green.
    const RECT state1{2, 0, 4, 2};
    tileState->DrawBitmapEx(&dst, list, &state1, MAKELONG(EM_TILE, kLow_FilterLevel), 255);
    for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 8; ++x)
            EXPECT_EQ(Raw(tileState, x, y), quad[(y - 1) % 2][(x - 1) % 2]) << "tiled state " << x << "," << y;

    // Stretched 2 x 2 to 8 x 8 with nearest sampling: four solid quadrants.
    auto stretch = Target(10, 10);
    // Eight pixels from two is exactly four per source pixel, which puts the colour change at x =
    // 5, where (5 - 1) / 4 first gives 1.
    const RECT big{1, 1, 9, 9};
    stretch->DrawBitmapEx(&big, b, nullptr, MAKELONG(EM_STRETCH, kNone_FilterLevel), 255);
    EXPECT_EQ(rt::CountInked(stretch, 0, 0, 10, 10), 64);
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 9; ++x)
            EXPECT_EQ(Raw(stretch, x, y), quad[(y - 1) / 4][(x - 1) / 4]) << "stretch " << x << "," << y;
}

TEST_F(RenderTest, NaturalSizeDrawingStartsAtTheSourceOffset)
{
    auto b = Bitmap(3, 1, {kRed, kGreen, kBlue});
    auto t = Target(5, 1);
    const RECT rc{0, 0, 5, 1};
    // The last two arguments are the offset into the source, so target column 0 shows source
    // column 1. Two pixels remain, and column 2 stays transparent instead of wrapping or
    // stretching.
    t->DrawBitmap(&rc, b, 1, 0);
    EXPECT_EQ(Raw(t, 0, 0), kGreen);
    EXPECT_EQ(Raw(t, 1, 0), kBlue);
    EXPECT_EQ(Raw(t, 2, 0), 0u);
}

TEST_F(RenderTest, StretchedImageListStateTakesNothingFromItsNeighbours)
{
    // Two 4 x 4 states side by side, red then blue; state 1 drawn smoothly at 16 x 16.
    std::vector<uint32_t> px(8 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            px[y * 8 + x] = x < 4 ? kRed : kBlue;
    auto b = Bitmap(8, 4, px);
    for (int filter : {kLow_FilterLevel, kMedium_FilterLevel, kHigh_FilterLevel}) {
        auto t = Target(16, 16);
        const RECT dst{0, 0, 16, 16}, src{4, 0, 8, 4};
        // The scale is 4, so the first output column samples at 4 + 0.5 / 4 = 4.125. Plain
        // bilinear filtering would mix in 0.375 of the red column centred at 3.5; sampling has to
        // be held inside the source rectangle to give pure blue.
        t->DrawBitmapEx(&dst, b, &src, MAKELONG(EM_STRETCH, filter), 255);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(Raw(t, x, y), kBlue) << "filter " << filter << " at " << x << "," << y;
    }
}

TEST_F(RenderTest, BitmapAlphaScalesCoverage)
{
    auto b = Bitmap(1, 1, {kRed});
    auto t = Target(3, 1);
    const RECT a{0, 0, 1, 1}, c{1, 0, 2, 1};
    t->DrawBitmapEx(&a, b, nullptr, EM_STRETCH, 128);
    t->DrawBitmapEx(&c, b, nullptr, EM_STRETCH, 0);
    // The expected values run alpha, red, green, blue and are premultiplied: opaque red at 128
    // gives 128 in both alpha and red.
    EXPECT_PX(t, 0, 0, 128, 128, 0, 0);
    EXPECT_EQ(rt::PixelAt(t, 1, 0).a, 0);
    // A translucent pixel blends over what is there.
    auto half = Bitmap(1, 1, {0x80000080});  // blue at half alpha, premultiplied
    auto u = Target(1, 1);
    const RECT one{0, 0, 1, 1};
    u->FillSolidRect(&one, RGBA(255, 255, 255, 255));
    u->DrawBitmapEx(&one, half, nullptr, EM_STRETCH, 255);
    // White keeps 127/255 of itself under alpha 128, so red and green fall to 127, while blue is
    // 128 + 127 = 255.
    EXPECT_PX(u, 0, 0, 255, 127, 127, 255);
}

namespace {

// A 9 x 9 nine-patch with 3-pixel margins: every corner pixel has its own colour, each
// edge band varies across its thin side only, the centre is one colour.
uint32_t NinePatchPixel(int x, int y)
{
    // Each axis falls into three bands of three pixels: 0 to 2, 3 to 5 and 6 to 8.
    const int cx = x < 3 ? 0 : x < 6 ? 1 : 2;
    const int cy = y < 3 ? 0 : y < 6 ? 1 : 2;
    // Corner colours encode the position: (7, 1) gives red 140 and green 20, or 0xFF8C1410. At
    // most 8 * 20 = 160, so no channel overflows into its neighbour.
    if (cx != 1 && cy != 1)
        return 0xFF000000u | (static_cast<uint32_t>(x * 20) << 16) | (static_cast<uint32_t>(y * 20) << 8) | 0x10;
    if (cx == 1 && cy == 1)
        return 0xFF808080u;
    if (cy == 1)  // left and right bands: vary along x only
        return 0xFF000000u | (static_cast<uint32_t>(0x40 + x * 10) << 8) | 0x20;
    return 0xFF000000u | (static_cast<uint32_t>(0x40 + y * 10)) << 16 | 0x30;  // top and bottom: along y
}

}  // namespace

TEST_F(RenderTest, NinePatchKeepsCornersAndEdgeThicknessAndStretchesTheMiddle)
{
    // The patch is state 1 of a two-state list; state 0 is pure green and must not
    // appear anywhere in the output.
    std::vector<uint32_t> px(18 * 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 18; ++x)
            px[y * 18 + x] = x < 9 ? kGreen : NinePatchPixel(x - 9, y);
    auto b = Bitmap(18, 9, px);
    // The margins count from the edges of the source rectangle, not of the whole list, so the left
    // margin covers list columns 9 to 11.
    const RECT src{9, 0, 18, 9}, margin{3, 3, 3, 3};
    // The middle becomes 24 x 14 from a 3 x 3 centre. As 14 is no multiple of 3, tiling has to cut
    // its last row of tiles.
    const int W = 30, H = 20;
    for (int mode : {EM_STRETCH, EM_TILE}) {
        auto t = Target(W, H);
        const RECT dst{0, 0, W, H};
        t->DrawBitmap9Patch(&dst, b, &src, &margin, MAKELONG(mode, kLow_FilterLevel), 255);
        const std::string m = mode == EM_TILE ? "tile " : "stretch ";
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(Raw(t, i, j), NinePatchPixel(i, j)) << m << "top-left " << i << "," << j;
                // The far corners keep their size and move with the edge: target column W - 3 + i
                // must show patch column 6 + i.
                EXPECT_EQ(Raw(t, W - 3 + i, j), NinePatchPixel(6 + i, j)) << m << "top-right " << i << "," << j;
                EXPECT_EQ(Raw(t, i, H - 3 + j), NinePatchPixel(i, 6 + j)) << m << "bottom-left " << i << "," << j;
                EXPECT_EQ(Raw(t, W - 3 + i, H - 3 + j), NinePatchPixel(6 + i, 6 + j)) << m << "bottom-right";
            }
        for (int x = 3; x < W - 3; ++x)
            for (int j = 0; j < 3; ++j) {
                // The band is constant along x, so patch column 4 stands for all three middle
                // columns and both modes share one expectation. Exact equality also shows that
                // smoothing pulls in no corner colour.
                EXPECT_EQ(Raw(t, x, j), NinePatchPixel(4, j)) << m << "top edge " << x << "," << j;
                EXPECT_EQ(Raw(t, x, H - 3 + j), NinePatchPixel(4, 6 + j)) << m << "bottom edge " << x << "," << j;
            }
        for (int y = 3; y < H - 3; ++y)
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(Raw(t, i, y), NinePatchPixel(i, 4)) << m << "left edge " << i << "," << y;
                EXPECT_EQ(Raw(t, W - 3 + i, y), NinePatchPixel(6 + i, 4)) << m << "right edge " << i << "," << y;
            }
        for (int y = 3; y < H - 3; ++y)
            for (int x = 3; x < W - 3; ++x)
                ASSERT_EQ(Raw(t, x, y), 0xFF808080u) << m << "centre " << x << "," << y;
    }
}

TEST_F(RenderTest, NinePatchSmallerThanItsCornersShrinksThem)
{
    std::vector<uint32_t> px(9 * 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            px[y * 9 + x] = NinePatchPixel(x, y);
    auto b = Bitmap(9, 9, px);
    auto t = Target(8, 8);
    // The margins need 3 + 3 = 6 pixels each way, but only 4 are there.
    const RECT dst{0, 0, 4, 4}, margin{3, 3, 3, 3};
    t->DrawBitmap9Patch(&dst, b, nullptr, &margin, MAKELONG(EM_STRETCH, kNone_FilterLevel), 255);
    EXPECT_EQ(rt::CountInked(t, 0, 0, 8, 8), 16);  // exactly the destination
    EXPECT_EQ(Raw(t, 0, 0), NinePatchPixel(0, 0));
    // With the corners shrunk to 2 pixels each, nearest sampling reads the last one at 6 + 1.5 *
    // 1.5 = 8.25, which is patch pixel 8, so the outermost pixel survives.
    EXPECT_EQ(Raw(t, 3, 3), NinePatchPixel(8, 8));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_NE(Raw(t, x, y), 0xFF808080u) << "centre shown at " << x << "," << y;
}

TEST_F(RenderTest, AlphaBlendCopiesAnotherTarget)
{
    auto src = Target(4, 4);
    const RECT r{0, 0, 2, 2};
    src->FillSolidRect(&r, RGBA(0, 0, 255, 255));
    auto dst = Target(4, 4);
    const RECT to{2, 2, 4, 4};
    dst->AlphaBlend(&to, src, &r, 255);
    EXPECT_EQ(Raw(dst, 2, 2), kBlue);
    // Only the destination rectangle is touched. This pixel is still transparent, which the
    // half-alpha blend below relies on for its plain 128.
    EXPECT_EQ(Raw(dst, 0, 0), 0u);
    dst->AlphaBlend(&r, src, &r, 128);
    EXPECT_PX(dst, 0, 0, 128, 0, 0, 128);
}

TEST_F(RenderTest, DrawingIntoABitmapCropsAPictureToAnEllipse)
{
    // A 100 x 60 opaque picture drawn through an elliptic clip into a bitmap of its
    // size: the size stays, the corners are transparent, the centre is unchanged.
    std::vector<uint32_t> px(100 * 60);
    // The unsigned product wraps modulo 2^32 and the shift leaves 24 bits, clear of the alpha
    // byte. Pixel 1 becomes 0xFF9E3779; neighbours differ widely, so a picture shifted by one
    // pixel would be noticed.
    for (int i = 0; i < 100 * 60; ++i)
        px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    auto pic = Bitmap(100, 60, px);
    CAutoRefPtr<IBitmap> round;
    ASSERT_TRUE(factory->CreateBitmap(&round));
    ASSERT_TRUE(round->Init(100, 60, nullptr));
    CAutoRefPtr<IRenderTarget> t;
    // The target draws straight into the bitmap's own surface, so the result needs no copying
    // back.
    ASSERT_TRUE(factory->CreateRenderTargetOnSurface(&t, round->GetSurface()));
    CAutoRefPtr<IRegion> ellipse;
    ASSERT_TRUE(factory->CreateRegion(&ellipse));
    const RECT all{0, 0, 100, 60};
    ellipse->CombineEllipse(&all, RGN_COPY);
    // The clip must be in place before the picture is drawn, and is popped afterwards to keep the
    // stack balanced.
    t->PushClipRegion(ellipse);
    t->DrawBitmap(&all, pic, 0, 0);
    t->PopClip();
    t->EndDraw();
    // Drawing is ended and the target released before the pixels are read through the bitmap.
    t = nullptr;
    EXPECT_EQ(round->Width(), 100u);
    EXPECT_EQ(round->Height(), 60u);
    const auto* out = static_cast<const uint32_t*>(round->GetPixelBits());
    // The point (5, 5) lies outside the curve: (44.5 / 50)^2 + (24.5 / 30)^2 is about 1.46, above
    // 1. It would catch a clip that trims only the extreme corners.
    for (const POINT c : {POINT{0, 0}, POINT{99, 0}, POINT{0, 59}, POINT{99, 59}, POINT{5, 5}})
        EXPECT_EQ(out[c.y * 100 + c.x], 0u) << c.x << "," << c.y;
    // These points lie well inside the ellipse, away from partly covered edge pixels, so they must
    // match the picture exactly.
    for (const POINT c : {POINT{50, 30}, POINT{20, 30}, POINT{50, 5}})
        EXPECT_EQ(out[c.y * 100 + c.x], px[c.y * 100 + c.x]) << c.x << "," << c.y;
}
