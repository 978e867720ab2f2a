// The clip stack (rectangles, rounded rectangles, ellipses, regions) and regions.
#include "RenderTestUtil.h"

using namespace SOUI;
using rt::RenderTest;

namespace {

// The rectangle starts at 0,0 and takes the target's own size, so with the viewport origin at 0,0
// it covers the whole surface and a pixel left without ink was held back by the clip. A test that
// moves the origin sets it back before calling this.
void FillAll(IRenderTarget* t, COLORREF cr)
{
    const SIZE sz = t->GetSize();
    const RECT all{0, 0, sz.cx, sz.cy};
    t->FillSolidRect(&all, cr);
}

}  // namespace

TEST_F(RenderTest, RectClipLimitsDrawingAndPopRestoresIt)
{
    auto t = Target(10, 10);
    const RECT clip{2, 2, 5, 5};
    ASSERT_TRUE(t->PushClipRect(&clip));
    EXPECT_EQ(t->ClipDepth(), 1);
    RECT box;
    t->GetClipBox(&box);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 5);
    FillAll(t, RGBA(255, 0, 0, 255));
    // Right and bottom edges are exclusive: 2..5 covers pixels 2, 3 and 4, so 3 x 3 = 9 pixels
    // take the fill.
    EXPECT_EQ(rt::CountInked(t, 0, 0, 10, 10), 9);
    EXPECT_PX(t, 2, 2, 255, 255, 0, 0);
    EXPECT_PX(t, 4, 4, 255, 255, 0, 0);
    ASSERT_TRUE(t->PopClip());
    EXPECT_EQ(t->ClipDepth(), 0);
    // Popping an empty stack reports false instead of taking the depth below 0.
    EXPECT_FALSE(t->PopClip());
    // With no clip left the same fill reaches all 10 x 10 pixels, painting over the nine red ones
    // as well.
    FillAll(t, RGBA(0, 255, 0, 255));
    EXPECT_EQ(rt::CountInked(t, 0, 0, 10, 10), 100);
}

TEST_F(RenderTest, NestedClipsIntersect)
{
    auto t = Target(10, 10);
    const RECT a{0, 0, 6, 6}, b{4, 4, 10, 10};
    t->PushClipRect(&a);
    t->PushClipRect(&b);
    FillAll(t, RGBA(255, 0, 0, 255));
    EXPECT_EQ(rt::CountInked(t, 0, 0, 10, 10), 4);  // 4..5 x 4..5
    // Popping removes only the newest clip, so a applies alone again: 6 x 6 = 36 pixels. The four
    // red pixels lie inside that area, so they do not add to the count.
    t->PopClip();
    FillAll(t, RGBA(0, 0, 255, 255));
    EXPECT_EQ(rt::CountInked(t, 0, 0, 10, 10), 36);
    EXPECT_PX(t, 5, 5, 255, 0, 0, 255);  // the outer clip's later fill covers the inner one
    t->PopClip();
    // BeginDraw drops whatever is left on the stack.
    t->PushClipRect(&a);
    t->BeginDraw();
    EXPECT_EQ(t->ClipDepth(), 0);
}

TEST_F(RenderTest, OnlyIntersectingClipsArePushed)
{
    auto t = Target(4, 4);
    const RECT a{0, 0, 2, 2};
    // A clip on the stack can only narrow the drawing area, so a union is refused. Refused pushes,
    // null arguments included, add no entry, so they must not be matched with a PopClip.
    EXPECT_FALSE(t->PushClipRect(&a, RGN_OR));
    EXPECT_FALSE(t->PushClipRect(nullptr));
    EXPECT_FALSE(t->PushClipRegion(nullptr));
    EXPECT_EQ(t->ClipDepth(), 0);
}

TEST_F(RenderTest, ClipFollowsTheOriginAtPushTime)
{
    auto t = Target(10, 10);
    // The clip is fixed on the surface when it is pushed: 0..2 plus the origin 4 gives pixels 4
    // and 5 on both axes. Moving the origin back afterwards must not drag the clip along, so the
    // four inked pixels start at 4,4.
    t->SetViewportOrg(POINT{4, 4});
    const RECT clip{0, 0, 2, 2};
    t->PushClipRect(&clip);
    t->SetViewportOrg(POINT{0, 0});
    FillAll(t, RGBA(255, 0, 0, 255));
    EXPECT_EQ(rt::CountInked(t, 0, 0, 10, 10), 4);
    EXPECT_PX(t, 4, 4, 255, 255, 0, 0);
    t->PopClip();
}

TEST_F(RenderTest, RegionClipsByShape)
{
    // Each shape clips a full-surface fill; pixels are checked well inside and well
    // outside the shape's edge (the edge itself is antialiased).
    const struct {
        const char* name;
        int kind;  // 0 rounded rectangle, 1 ellipse, 2 rectangle and ellipse intersected
        // Points in in must be both painted and hit by PtInRegion, points in out neither.
        std::vector<POINT> in, out;
    } kCases[] = {
        {"roundrect", 0, {{20, 2}, {2, 15}, {20, 15}, {5, 5}}, {{0, 0}, {39, 0}, {0, 29}, {39, 29}, {45, 15}}},
        {"ellipse", 1, {{20, 15}, {2, 15}, {20, 2}}, {{2, 2}, {37, 27}, {37, 2}, {2, 27}}},
        {"rect-and-ellipse", 2, {{10, 15}, {19, 15}}, {{25, 15}, {2, 2}, {37, 15}}},
    };
    for (const auto& c : kCases) {
        // The target is 10 columns wider than the shape, so a point such as 45,15 can show that
        // nothing is painted beside it.
        auto t = Target(50, 30);
        CAutoRefPtr<IRegion> rgn;
        ASSERT_TRUE(factory->CreateRegion(&rgn));
        const RECT shape{0, 0, 40, 30};
        if (c.kind == 0) {
            ASSERT_TRUE(rgn->CombineRoundRect(&shape, POINT{10, 10}, RGN_COPY));
        } else {
            // The ellipse has its centre at 20,15 and half-axes 20 and 15. For 2,15 the sum is
            // (18/20)² = 0.81, inside; for 2,2 it is 0.81 + (13/15)² = 1.56, outside.
            ASSERT_TRUE(rgn->CombineEllipse(&shape, RGN_COPY));
            if (c.kind == 2) {
                const RECT half{0, 0, 20, 30};
                // Keeps the left half of the ellipse: 19,15 stays, while 25,15 lies in the ellipse
                // but beyond the rectangle's edge at x = 20.
                ASSERT_TRUE(rgn->CombineRect(&half, RGN_AND));
            }
        }
        ASSERT_TRUE(t->PushClipRegion(rgn));
        FillAll(t, RGBA(255, 0, 0, 255));
        t->PopClip();
        for (const auto& p : c.in)
            EXPECT_EQ(rt::PixelAt(t, p.x, p.y).a, 255) << c.name << " in " << p.x << "," << p.y;
        for (const auto& p : c.out)
            EXPECT_EQ(rt::PixelAt(t, p.x, p.y).a, 0) << c.name << " out " << p.x << "," << p.y;
        // The same points are tested on the region itself, so hit testing and clipping have to
        // agree on the shape.
        for (const auto& p : c.in)
            EXPECT_TRUE(rgn->PtInRegion(p)) << c.name << " in " << p.x << "," << p.y;
        for (const auto& p : c.out)
            EXPECT_FALSE(rgn->PtInRegion(p)) << c.name << " out " << p.x << "," << p.y;
    }
}

TEST_F(RenderTest, RegionCombinations)
{
    // One region is carried through the whole test and each step builds on the result of the one
    // before, so the steps cannot be reordered.
    CAutoRefPtr<IRegion> rgn;
    ASSERT_TRUE(factory->CreateRegion(&rgn));
    EXPECT_TRUE(rgn->IsEmpty());
    const RECT a{0, 0, 10, 10}, b{20, 0, 30, 10}, c{5, 0, 25, 10}, hole{2, 2, 4, 4};
    ASSERT_TRUE(rgn->CombineRect(&a, RGN_OR));
    ASSERT_TRUE(rgn->CombineRect(&b, RGN_OR));
    EXPECT_TRUE(rgn->PtInRegion(POINT{25, 5}));
    EXPECT_FALSE(rgn->PtInRegion(POINT{15, 5}));
    RECT box;
    // The box spans both rectangles, 0..30, although the gap at x = 15 is not part of the region.
    rgn->GetRgnBox(&box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 30);

    // Cuts both parts: 0..10 becomes 5..10 and 20..30 becomes 20..25. The gap stays outside even
    // though c covers it.
    ASSERT_TRUE(rgn->CombineRect(&c, RGN_AND));
    EXPECT_TRUE(rgn->PtInRegion(POINT{7, 5}));
    EXPECT_FALSE(rgn->PtInRegion(POINT{2, 5}));
    EXPECT_FALSE(rgn->PtInRegion(POINT{15, 5}));
    rgn->GetRgnBox(&box);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 25);
    // A union with an intersection cannot be kept exactly, so it is refused.
    EXPECT_FALSE(rgn->CombineRect(&hole, RGN_OR));
    EXPECT_FALSE(rgn->CombineRect(&hole, RGN_XOR));

    // RGN_COPY drops the earlier shapes, so the steps from here on do not depend on the refused
    // calls above.
    ASSERT_TRUE(rgn->CombineRect(&a, RGN_COPY));
    ASSERT_TRUE(rgn->CombineRect(&hole, RGN_DIFF));
    EXPECT_FALSE(rgn->PtInRegion(POINT{3, 3}));
    EXPECT_TRUE(rgn->PtInRegion(POINT{6, 6}));

    // The hole moves with the outline: 6,6 becomes 106,6 and is still inside, 3,3 becomes 103,3
    // and is still cut out.
    rgn->Offset(POINT{100, 0});
    EXPECT_TRUE(rgn->PtInRegion(POINT{106, 6}));
    EXPECT_FALSE(rgn->PtInRegion(POINT{103, 3}));

    // Combining with another region.
    CAutoRefPtr<IRegion> other;
    ASSERT_TRUE(factory->CreateRegion(&other));
    ASSERT_TRUE(other->CombineRect(&b, RGN_COPY));
    ASSERT_TRUE(other->CombineRgn(other, RGN_AND));  // with itself: unchanged
    EXPECT_TRUE(other->PtInRegion(POINT{25, 5}));
    ASSERT_TRUE(rgn->CombineRgn(other, RGN_COPY));
    EXPECT_TRUE(rgn->PtInRegion(POINT{25, 5}));
    EXPECT_FALSE(rgn->PtInRegion(POINT{106, 6}));

    rgn->Clear();
    EXPECT_TRUE(rgn->IsEmpty());
    EXPECT_FALSE(rgn->PtInRegion(POINT{25, 5}));
}

TEST_F(RenderTest, EmptyRegionClipsEverything)
{
    auto t = Target(6, 6);
    CAutoRefPtr<IRegion> rgn;
    ASSERT_TRUE(factory->CreateRegion(&rgn));
    // An empty region is a valid clip that lets nothing through, unlike a null region, which is
    // refused. The clip box then has no width.
    ASSERT_TRUE(t->PushClipRegion(rgn));
    FillAll(t, RGBA(255, 0, 0, 255));
    EXPECT_EQ(rt::CountInked(t, 0, 0, 6, 6), 0);
    RECT box;
    t->GetClipBox(&box);
    EXPECT_EQ(box.right - box.left, 0);
    t->PopClip();
}
