// Fills, outlines, lines, alpha blending, selection of pens and brushes, origin.
#include "RenderTestUtil.h"

using namespace SOUI;
using rt::RenderTest;

TEST_F(RenderTest, FillSolidRectCoversExactlyItsRectangle)
{
    auto t = Target(10, 10);
    const RECT rc{2, 3, 6, 8};
    t->FillSolidRect(&rc, RGBA(255, 0, 0, 255));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Right and bottom are exclusive: columns 2 to 5 and rows 3 to 7 are filled, 20 pixels
            // in all. The other 80 must stay fully transparent.
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            const rt::Px p = rt::PixelAt(t, x, y);
            if (inside)
                EXPECT_TRUE(rt::Near(p, 255, 255, 0, 0)) << x << "," << y << " " << rt::Show(p);
            else
                EXPECT_EQ(p.a, 0) << x << "," << y;
        }
}

TEST_F(RenderTest, ColourBytesFollowTheToolkitOrder)
{
    // Red in the low byte, alpha in the top byte.
    const struct {
        COLORREF cr;
        int a, r, g, b;
    } kCases[] = {
        {0xFF0000FF, 255, 255, 0, 0},  {0xFF00FF00, 255, 0, 255, 0}, {0xFFFF0000, 255, 0, 0, 255},
        {0x80FFFFFF, 128, 128, 128, 128}, {0x00FFFFFF, 0, 0, 0, 0},  {RGB(255, 255, 255), 0, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        // A new target for each case lets the colours with alpha 0 be checked against untouched
        // pixels rather than the previous fill.
        auto t = Target(2, 2);
        const RECT rc{0, 0, 2, 2};
        t->FillSolidRect(&rc, c.cr);
        // Stored channels are premultiplied, so 0x80FFFFFF reads back as 128 in all four. RGB()
        // leaves the alpha byte at 0 and therefore paints nothing.
        const rt::Px p = rt::PixelAt(t, 1, 1);
        EXPECT_TRUE(rt::Near(p, c.a, c.r, c.g, c.b)) << std::hex << c.cr << ": " << rt::Show(p);
    }
}

TEST_F(RenderTest, TranslucentFillBlendsOverWhatIsThere)
{
    auto t = Target(4, 4);
    const RECT all{0, 0, 4, 4};
    t->FillSolidRect(&all, RGBA(255, 255, 255, 255));
    const RECT left{0, 0, 2, 4};
    // Alpha 128 is about half: red and green fall to 255 * 127 / 255 = 127, while blue gets 128 +
    // 127 = 255. The surface stays opaque.
    t->FillSolidRect(&left, RGBA(0, 0, 255, 128));
    EXPECT_PX(t, 0, 0, 255, 127, 127, 255);
    EXPECT_PX(t, 3, 0, 255, 255, 255, 255);
    // Over a transparent surface the colour is stored premultiplied.
    auto u = Target(2, 2);
    // The rectangle is 4 x 4 and this target 2 x 2, so the fill also runs past the surface's
    // edges.
    u->FillSolidRect(&all, RGBA(255, 0, 0, 128));
    EXPECT_PX(u, 1, 1, 128, 128, 0, 0);
}

TEST_F(RenderTest, ClearRectReplacesPixelsWithoutBlending)
{
    auto t = Target(4, 4);
    const RECT all{0, 0, 4, 4};
    t->FillSolidRect(&all, RGBA(255, 255, 255, 255));
    const RECT part{1, 1, 3, 3};
    t->ClearRect(&part, RGBA(0, 255, 0, 64));
    // Green is 255 * 64 / 255 = 64 after premultiplying. Blending over the white would have left
    // alpha at 255 instead.
    EXPECT_PX(t, 1, 1, 64, 0, 64, 0);
    EXPECT_PX(t, 0, 0, 255, 255, 255, 255);
}

TEST_F(RenderTest, BrushAndPenComeFromTheSelection)
{
    auto t = Target(12, 12);
    CAutoRefPtr<IBrush> green;
    ASSERT_TRUE(factory->CreateSolidColorBrush(&green, RGBA(0, 255, 0, 255)));
    CAutoRefPtr<IRenderObj> old;
    // The second argument receives the brush that was selected before, which is kept here so that
    // it can be selected again below.
    ASSERT_TRUE(t->SelectObject(green, &old));
    ASSERT_NE(old.get(), nullptr);
    EXPECT_EQ(old->ObjectType(), OT_BRUSH);
    // The cast brings both sides to the same base pointer type, so this compares identity and not
    // colour.
    EXPECT_EQ(t->GetCurrentObject(OT_BRUSH), static_cast<IRenderObj*>(green.get()));
    const RECT rc{0, 0, 4, 4};
    t->FillRectangle(&rc);
    EXPECT_PX(t, 1, 1, 255, 0, 255, 0);
    // Putting the old brush back paints with the default (opaque black) again.
    ASSERT_TRUE(t->SelectObject(old));
    const RECT rc2{6, 6, 8, 8};
    t->FillRectangle(&rc2);
    EXPECT_PX(t, 7, 7, 255, 0, 0, 0);
    EXPECT_FALSE(t->SelectObject(nullptr));
}

TEST_F(RenderTest, RectangleOutlineLiesInsideTheRectangle)
{
    const struct {
        int width;
        // Equals the left edge plus the pen width: 2 + 1 = 3 and 2 + 2 = 4.
        int inner;  // first column that stays empty inside
    } kCases[] = {{1, 3}, {2, 4}};
    for (const auto& c : kCases) {
        auto t = Target(12, 12);
        CAutoRefPtr<IPen> pen;
        ASSERT_TRUE(factory->CreatePen(&pen, PS_SOLID, RGBA(255, 0, 0, 255), c.width));
        t->SelectObject(pen);
        const RECT rc{2, 2, 10, 10};
        t->DrawRectangle(&rc);
        // k steps from the outer edge inwards. With width 2 it checks columns 2 and 3 on the left,
        // and 9 and 8 on the right.
        for (int k = 0; k < c.width; ++k) {
            EXPECT_PX(t, 2 + k, 6, 255, 255, 0, 0);  // left edge
            EXPECT_PX(t, 9 - k, 6, 255, 255, 0, 0);  // right edge: right - 1
            EXPECT_PX(t, 6, 2 + k, 255, 255, 0, 0);  // top
            EXPECT_PX(t, 6, 9 - k, 255, 255, 0, 0);  // bottom
        }
        // Columns 1 and 10 touch the rectangle from outside; a pen centred on the edge would spill
        // into them.
        EXPECT_EQ(rt::PixelAt(t, 1, 6).a, 0) << c.width;
        EXPECT_EQ(rt::PixelAt(t, 10, 6).a, 0) << c.width;
        EXPECT_EQ(rt::PixelAt(t, c.inner, 6).a, 0) << c.width;
        EXPECT_EQ(rt::PixelAt(t, 6, 6).a, 0) << c.width;
    }
}

TEST_F(RenderTest, NullPenDrawsNothing)
{
    auto t = Target(8, 8);
    CAutoRefPtr<IPen> pen;
    ASSERT_TRUE(factory->CreatePen(&pen, PS_NULL, RGBA(255, 0, 0, 255), 1));
    t->SelectObject(pen);
    const RECT rc{0, 0, 8, 8};
    // Both an outline and a polyline are tried, since they reach the pen through different calls.
    t->DrawRectangle(&rc);
    const POINT line[] = {{0, 4}, {7, 4}};
    t->DrawLines(line, 2);
    EXPECT_EQ(rt::CountInked(t, 0, 0, 8, 8), 0);
}

TEST_F(RenderTest, LinesRunThroughPixelCentresWithBothEnds)
{
    auto t = Target(12, 12);
    CAutoRefPtr<IPen> pen;
    ASSERT_TRUE(factory->CreatePen(&pen, PS_SOLID, RGBA(0, 0, 255, 255), 1));
    t->SelectObject(pen);
    // Two segments share the corner (9,5), which both loops below check. The last point (9,10)
    // must be inked too.
    const POINT pts[] = {{1, 5}, {9, 5}, {9, 10}};
    t->DrawLines(pts, 3);
    for (int x = 1; x <= 9; ++x)
        EXPECT_PX(t, x, 5, 255, 0, 0, 255);
    for (int y = 5; y <= 10; ++y)
        EXPECT_PX(t, 9, y, 255, 0, 0, 255);
    // A line one pixel wide laid along the pixel boundary would spread over two rows at half
    // strength. Full colour in row 5 and nothing in rows 4 and 6 rules that out.
    EXPECT_EQ(rt::PixelAt(t, 5, 4).a, 0);
    EXPECT_EQ(rt::PixelAt(t, 5, 6).a, 0);
    // The pixels just before the first point and just after the last stay empty, so the ends do
    // not overshoot.
    EXPECT_EQ(rt::PixelAt(t, 0, 5).a, 0);
    EXPECT_EQ(rt::PixelAt(t, 9, 11).a, 0);
}

TEST_F(RenderTest, RoundRectLeavesItsCornersOpen)
{
    auto t = Target(40, 30);
    const RECT rc{0, 0, 40, 30};
    // With radius 10 the corner's arc is centred on (10,10). The middle of pixel (0,0) is about
    // 13.4 away and lies outside; that of (4,4) is about 7.8 away and lies inside.
    t->FillSolidRoundRect(&rc, POINT{10, 10}, RGBA(255, 0, 0, 255));
    EXPECT_EQ(rt::PixelAt(t, 0, 0).a, 0);
    EXPECT_EQ(rt::PixelAt(t, 39, 0).a, 0);
    EXPECT_EQ(rt::PixelAt(t, 0, 29).a, 0);
    EXPECT_EQ(rt::PixelAt(t, 39, 29).a, 0);
    EXPECT_PX(t, 20, 0, 255, 255, 0, 0);   // straight top edge
    EXPECT_PX(t, 0, 15, 255, 255, 0, 0);   // straight left edge
    EXPECT_PX(t, 20, 15, 255, 255, 0, 0);  // centre
    EXPECT_PX(t, 4, 4, 255, 255, 0, 0);    // inside the corner's arc
    // Radius 0 is a plain rectangle.
    auto u = Target(10, 10);
    const RECT r2{0, 0, 10, 10};
    u->FillSolidRoundRect(&r2, POINT{0, 0}, RGBA(255, 0, 0, 255));
    EXPECT_PX(u, 0, 0, 255, 255, 0, 0);
}

TEST_F(RenderTest, EllipseFillsTheInscribedEllipse)
{
    auto t = Target(40, 20);
    const RECT rc{0, 0, 40, 20};
    // The half axes are 20 and 10 around (20,10). For the middle of pixel (2,2) the sum is
    // (17.5/20)² + (7.5/10)² = 1.33, above 1 and so outside.
    t->FillSolidEllipse(&rc, RGBA(0, 255, 0, 255));
    EXPECT_PX(t, 20, 10, 255, 0, 255, 0);
    EXPECT_PX(t, 1, 10, 255, 0, 255, 0);
    EXPECT_PX(t, 20, 1, 255, 0, 255, 0);
    EXPECT_EQ(rt::PixelAt(t, 2, 2).a, 0);
    EXPECT_EQ(rt::PixelAt(t, 37, 17).a, 0);
}

TEST_F(RenderTest, EllipseOutlineLeavesTheInsideEmpty)
{
    auto t = Target(30, 30);
    CAutoRefPtr<IPen> pen;
    ASSERT_TRUE(factory->CreatePen(&pen, PS_SOLID, RGBA(255, 255, 255, 255), 2));
    t->SelectObject(pen);
    const RECT rc{0, 0, 30, 30};
    t->DrawEllipse(&rc);
    EXPECT_EQ(rt::PixelAt(t, 15, 15).a, 0);
    // The curve cuts slightly into the edge pixels and antialiasing lowers their alpha, so a high
    // value is asked for rather than 255.
    EXPECT_GT(rt::PixelAt(t, 15, 0).a, 200);
    EXPECT_GT(rt::PixelAt(t, 0, 15).a, 200);
    EXPECT_EQ(rt::PixelAt(t, 1, 1).a, 0);
}

TEST_F(RenderTest, ViewportOriginShiftsDrawing)
{
    auto t = Target(10, 10);
    // Starts at values the call must overwrite; a zero here would hide an output that was not
    // written.
    POINT old{-1, -1};
    t->SetViewportOrg(POINT{5, 5}, &old);
    EXPECT_EQ(old.x, 0);
    EXPECT_EQ(old.y, 0);
    const RECT rc{0, 0, 2, 2};
    t->FillSolidRect(&rc, RGBA(255, 0, 0, 255));
    EXPECT_PX(t, 5, 5, 255, 255, 0, 0);
    EXPECT_EQ(rt::PixelAt(t, 0, 0).a, 0);
    // The offset adds to the current origin: (5,5) + (-5,-3) = (0,2). The same rectangle then
    // lands in row 2.
    t->OffsetViewportOrg(-5, -3);
    EXPECT_EQ(t->GetViewportOrg().x, 0);
    EXPECT_EQ(t->GetViewportOrg().y, 2);
    t->FillSolidRect(&rc, RGBA(0, 255, 0, 255));
    EXPECT_PX(t, 0, 2, 255, 0, 255, 0);
}

TEST_F(RenderTest, TargetOverAForeignSurfaceDrawsIntoIt)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 6, 6);
    CAutoRefPtr<IRenderTarget> t;
    ASSERT_TRUE(factory->CreateRenderTargetOnSurface(&t, s));
    const RECT rc{0, 0, 3, 3};
    t->FillSolidRect(&rc, RGBA(0, 0, 255, 255));
    // Drawing has to be ended before the surface's memory is read directly.
    t->EndDraw();
    const auto* d = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    // The stored word is 0xAARRGGBB, unlike the colour argument, which has red in its low byte.
    // Index 5 is the last pixel of the first row, outside the fill.
    EXPECT_EQ(d[0], 0xFF0000FFu);
    EXPECT_EQ(d[5], 0u);
    t = nullptr;  // the surface outlives the target
    cairo_surface_destroy(s);

    CAutoRefPtr<IRenderTarget> none;
    EXPECT_FALSE(factory->CreateRenderTargetOnSurface(&none, nullptr));
    // A negative width is refused, and after both failed calls the output pointer is still null.
    EXPECT_FALSE(factory->CreateRenderTarget(&none, -1, 5));
    EXPECT_EQ(none.get(), nullptr);
}
