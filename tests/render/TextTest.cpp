// Text: drawing inside its measured box, measuring, alignment, ellipsis, several
// lines, fonts and the CJK fallback.
#include <algorithm>

#include "RenderTestUtil.h"

using namespace SOUI;
using rt::RenderTest;

namespace {

// The starting values are the opposite extremes, so the first inked pixel sets all four edges.
// With no ink, right stays below left; check count before using the edges.
struct Ink {
    int count = 0;
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // right/bottom inclusive
};

// Scans the whole target by alpha, so black text counts as well, and so does the faintest
// antialiased edge. The target must have started transparent.
Ink InkOf(IRenderTarget* t)
{
    Ink k;
    const SIZE sz = t->GetSize();
    for (int y = 0; y < sz.cy; ++y)
        for (int x = 0; x < sz.cx; ++x)
            if (rt::PixelAt(t, x, y).a > 0) {
                ++k.count;
                k.left = std::min(k.left, x);
                k.right = std::max(k.right, x);
                k.top = std::min(k.top, y);
                k.bottom = std::max(k.bottom, y);
            }
    return k;
}

SIZE Measure(IRenderTarget* t, const wchar_t* s, int n = -1)
{
    // Starts at -1 so that a size the call did not fill in stands out from a real measurement of
    // 0.
    SIZE sz{-1, -1};
    EXPECT_TRUE(t->MeasureText(s, n, &sz));
    return sz;
}

}  // namespace

class TextTest : public RenderTest {
protected:
    void SetUp() override
    {
        // The base must run first: Target() uses the factory it creates.
        RenderTest::SetUp();
        t = Target(240, 120);
        t->SetTextColor(RGBA(255, 0, 0, 255));
    }
    CAutoRefPtr<IFont> Font(int size, bool bold = false, bool underline = false, const wchar_t* family = L"微软雅黑")
    {
        FontDesc d;
        // The default family is the Chinese interface font, so plain Font(size) calls depend on
        // font fallback where it is not installed.
        d.family = family;
        d.size = size;
        d.bold = bold;
        d.underline = underline;
        CAutoRefPtr<IFont> f;
        EXPECT_TRUE(factory->CreateFont(&f, d));
        return f;
    }
    CAutoRefPtr<IRenderTarget> t;
};

TEST_F(TextTest, DrawnTextStaysInsideItsMeasuredBox)
{
    const wchar_t* kText = L"Hello 世界 task";
    const SIZE sz = Measure(t, kText);
    ASSERT_GT(sz.cx, 0);
    ASSERT_GT(sz.cy, 0);
    RECT rc{10, 20, 230, 100};
    const int h = t->DrawText(kText, -1, &rc, DT_LEFT | DT_TOP | DT_SINGLELINE);
    // DrawText returns the height of the text, not its bottom coordinate, so the rectangle's top
    // of 20 plays no part.
    EXPECT_EQ(h, sz.cy);
    const Ink k = InkOf(t);
    ASSERT_GT(k.count, 50);
    // One pixel of slack for antialiased glyph edges.
    EXPECT_GE(k.left, 10 - 1);
    EXPECT_GE(k.top, 20 - 1);
    // k.right is inclusive and the box's last column is 10 + cx - 1, so this bound allows one
    // extra pixel.
    EXPECT_LE(k.right, 10 + sz.cx);
    EXPECT_LE(k.bottom, 20 + sz.cy);
    // The ink spans most of the measured width.
    EXPECT_GT(k.right - k.left, sz.cx * 3 / 4);
}

TEST_F(TextTest, DrawnTextHasTheTextColour)
{
    RECT rc{0, 0, 240, 40};
    t->DrawText(L"HHHH", -1, &rc, DT_SINGLELINE);
    int opaque = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 240; ++x) {
            const rt::Px p = rt::PixelAt(t, x, y);
            // Partly covered edge pixels hold premultiplied, weaker values; a fully opaque pixel
            // must show the exact text colour.
            if (p.a == 255) {
                ++opaque;
                EXPECT_TRUE(rt::Near(p, 255, 255, 0, 0)) << x << "," << y << " " << rt::Show(p);
            }
        }
    // Without this the loop would also pass when nothing had been drawn.
    EXPECT_GT(opaque, 10);
    // An invisible colour draws nothing.
    auto u = Target(100, 30);
    u->SetTextColor(RGBA(255, 0, 0, 0));
    RECT r2{0, 0, 100, 30};
    u->DrawText(L"HHHH", -1, &r2, DT_SINGLELINE);
    EXPECT_EQ(InkOf(u).count, 0);
}

TEST_F(TextTest, MeasuredWidthGrowsWithLengthAndFont)
{
    int prev = 0;
    // Each string extends the one before it, so every width must be strictly larger. The last one
    // adds CJK characters to Latin text.
    for (const wchar_t* s : {L"a", L"ab", L"abcd", L"abcdefgh", L"abcdefgh文件"}) {
        const SIZE sz = Measure(t, s);
        EXPECT_GT(sz.cx, prev) << "width " << sz.cx;
        prev = sz.cx;
    }
    const SIZE one = Measure(t, L"m"), four = Measure(t, L"mmmm");
    // Sizes are whole pixels, so four times one rounded width may differ a little from the width
    // of four letters.
    EXPECT_NEAR(four.cx, 4 * one.cx, 3);
    // Counted text measures only its first characters.
    EXPECT_EQ(Measure(t, L"abcdef", 3).cx, Measure(t, L"abc").cx);

    const SIZE small = Measure(t, L"Width");
    // The temporary font pointer is released at the end of this statement; the target must hold a
    // reference of its own for the font to stay usable.
    t->SelectObject(Font(28));
    const SIZE large = Measure(t, L"Width");
    EXPECT_GT(large.cx, small.cx * 3 / 2);
    EXPECT_GT(large.cy, small.cy * 3 / 2);
    t->SelectObject(Font(28, true));
    EXPECT_GT(Measure(t, L"Width").cx, large.cx);
}

TEST_F(TextTest, CalcRectMeasuresWithoutDrawing)
{
    // An empty rectangle away from the origin shows what the call writes: left stays 5, and a text
    // 60 wide would give right = 65.
    RECT rc{5, 5, 5, 5};
    const int h = t->DrawText(L"Some text", -1, &rc, DT_SINGLELINE | DT_CALCRECT);
    const SIZE sz = Measure(t, L"Some text");
    EXPECT_EQ(rc.left, 5);
    EXPECT_EQ(rc.right - rc.left, sz.cx);
    EXPECT_EQ(rc.bottom - rc.top, sz.cy);
    EXPECT_EQ(h, sz.cy);
    EXPECT_EQ(InkOf(t).count, 0);
}

TEST_F(TextTest, AlignmentPlacesTheText)
{
    const RECT box{20, 10, 220, 110};
    // The centre of the box is (120,60).
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const struct {
        UINT fmt;
        const char* name;
    } kCases[] = {
        {DT_LEFT | DT_TOP | DT_SINGLELINE, "left top"},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, "centre"},
        {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, "right bottom"},
    };
    for (const auto& c : kCases) {
        auto u = Target(240, 120);
        u->SetTextColor(RGBA(0, 0, 0, 255));
        // DrawText takes a pointer to a writable rectangle, so each case works on a copy.
        RECT rc = box;
        u->DrawText(L"Align", -1, &rc, c.fmt);
        const Ink k = InkOf(u);
        ASSERT_GT(k.count, 0) << c.name;
        // DT_LEFT and DT_TOP are zero in the Win32 values and cannot be tested with a mask, so
        // that case falls to the last branch.
        if (c.fmt & DT_CENTER) {
            EXPECT_NEAR((k.left + k.right) / 2, cx, 3) << c.name;
            // The vertical tolerance is wider because the line's height includes room above and
            // below the letters, and the ink need not sit in its middle.
            EXPECT_NEAR((k.top + k.bottom) / 2, cy, 5) << c.name;
        } else if (c.fmt & DT_RIGHT) {
            EXPECT_GE(k.right, box.right - 4) << c.name;
            // Right is exclusive: the last column that may hold ink is 219.
            EXPECT_LT(k.right, box.right) << c.name;
            EXPECT_GE(k.bottom, box.bottom - 8) << c.name;
        } else {
            EXPECT_LE(k.left, box.left + 3) << c.name;
            EXPECT_LE(k.top, box.top + 8) << c.name;
        }
    }
}

TEST_F(TextTest, EllipsisKeepsLongTextInsideTheWidth)
{
    const wchar_t* kLong = L"a_very_long_file_name_that_does_not_fit.mp3";
    const int width = 80;
    // Without clipping, plain text runs past the right edge...
    {
        // The target is 400 wide while the rectangle is 80, so any overflow lands on pixels that
        // can be counted.
        auto u = Target(400, 30);
        u->SetTextColor(RGBA(0, 0, 0, 255));
        RECT rc{0, 0, width, 30};
        u->DrawText(kLong, -1, &rc, DT_SINGLELINE | DT_NOCLIP);
        EXPECT_GT(rt::CountInked(u, width + 2, 0, 400, 30), 0);
    }
    // ...and with the ellipsis it does not.
    auto u = Target(400, 30);
    u->SetTextColor(RGBA(0, 0, 0, 255));
    RECT rc{0, 0, width, 30};
    // DT_NOCLIP stays set, so the text is held back by the ellipsis itself and not by clipping.
    u->DrawText(kLong, -1, &rc, DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS);
    EXPECT_EQ(rt::CountInked(u, width + 1, 0, 400, 30), 0);
    EXPECT_GT(rt::CountInked(u, 0, 0, width, 30), 0);
    // With DT_CALCRECT the width passed in is the limit for the ellipsis and right is then
    // overwritten. The lower bound of 40 shows that the text was shortened and not dropped.
    RECT calc{0, 0, width, 30};
    u->DrawText(kLong, -1, &calc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_LE(calc.right, width);
    EXPECT_GT(calc.right, width / 2);
    // Short text is not touched by the ellipsis flag.
    RECT shortRc{0, 0, width, 30};
    u->DrawText(L"ab", -1, &shortRc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_EQ(shortRc.right, Measure(u, L"ab").cx);
}

TEST_F(TextTest, SeveralLinesGrowTheHeight)
{
    const int line = Measure(t, L"Ag").cy;
    RECT one{0, 0, 200, 0};
    // DT_SINGLELINE keeps the newline from starting a second line, so the height stays that of
    // one.
    t->DrawText(L"first\nsecond", -1, &one, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(one.bottom, line);
    RECT two{0, 0, 200, 0};
    t->DrawText(L"first\nsecond", -1, &two, DT_CALCRECT);
    // One pixel is allowed for rounding: with a line of 19, two lines must measure from 37 to 56.
    EXPECT_GE(two.bottom, 2 * line - 1);
    EXPECT_LT(two.bottom, 3 * line);
    // Word breaking wraps at the rectangle's width.
    const wchar_t* kWords = L"several words that need more than one line of this width";
    // The width of 100 is the wrapping limit; the zero height does not limit the lines and is
    // replaced by the result.
    RECT wrapped{0, 0, 100, 0};
    t->DrawText(kWords, -1, &wrapped, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_LE(wrapped.right, 100);
    EXPECT_GE(wrapped.bottom, 3 * line - 1);
    RECT wider{0, 0, 200, 0};
    t->DrawText(kWords, -1, &wider, DT_CALCRECT | DT_WORDBREAK);
    // Twice the width needs fewer lines for the same words, so the height must shrink.
    EXPECT_LT(wider.bottom, wrapped.bottom);
    // Drawn wrapped text stays in its column.
    auto u = Target(240, 120);
    u->SetTextColor(RGBA(0, 0, 0, 255));
    RECT col{0, 0, 100, 120};
    // Clipping is off, so only the wrapping can keep the ink within the column.
    u->DrawText(kWords, -1, &col, DT_WORDBREAK | DT_NOCLIP);
    const Ink k = InkOf(u);
    EXPECT_LE(k.right, 101);
    EXPECT_GE(k.bottom, 2 * line);
}

TEST_F(TextTest, TextIsClippedToItsRectangleUnlessToldOtherwise)
{
    RECT rc{0, 0, 30, 30};
    t->DrawText(L"clipped text here", -1, &rc, DT_SINGLELINE);
    EXPECT_GT(rt::CountInked(t, 0, 0, 30, 30), 0);
    // With no DT_NOCLIP, column 30 and everything to its right must stay empty, although the text
    // is longer than that.
    EXPECT_EQ(rt::CountInked(t, 30, 0, 240, 120), 0);
}

TEST_F(TextTest, UnderlineAddsALine)
{
    auto plain = Target(120, 40), under = Target(120, 40);
    plain->SetTextColor(RGBA(0, 0, 0, 255));
    under->SetTextColor(RGBA(0, 0, 0, 255));
    under->SelectObject(Font(14, false, true));
    RECT a{0, 0, 120, 40}, b{0, 0, 120, 40};
    plain->DrawText(L"under", -1, &a, DT_SINGLELINE);
    under->DrawText(L"under", -1, &b, DT_SINGLELINE);
    // None of the letters in "under" goes below the baseline, so the underline adds ink of its own
    // instead of hiding under the glyphs.
    EXPECT_GT(InkOf(under).count, InkOf(plain).count + 10);
    EXPECT_TRUE(under->GetCurrentObject(OT_FONT) != nullptr);
    // The selection is returned as the base type; asking for OT_FONT is what makes this downcast
    // valid.
    auto* f = static_cast<IFont*>(under->GetCurrentObject(OT_FONT));
    EXPECT_TRUE(f->IsUnderline());
    EXPECT_FALSE(f->IsBold());
    EXPECT_EQ(f->TextSize(), 14);
    EXPECT_STREQ(f->FamilyName(), L"微软雅黑");
}

TEST_F(TextTest, ChineseUiFontFallsBackToAnInstalledCjkFace)
{
    // The default font is "微软雅黑", which no Linux system has: fontconfig must still
    // find real glyphs for Chinese text rather than "unknown glyph" boxes.
    auto* def = static_cast<IFont*>(t->GetCurrentObject(OT_FONT));
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->FamilyName(), L"微软雅黑");
    EXPECT_EQ(CountUnknownGlyphs(t, L"微软"), 0);
    EXPECT_EQ(CountUnknownGlyphs(t, L"提取伴奏 开始提取 确定"), 0);
    for (const wchar_t* family : {L"宋体", L"Microsoft YaHei", L"SomeFontNobodyHas"}) {
        // The last family of the loop stays selected at 14 pixels, and the measuring and drawing
        // below use it.
        t->SelectObject(Font(14, false, false, family));
        EXPECT_EQ(CountUnknownGlyphs(t, L"微软"), 0) << family;
    }
    // The count does see characters that no face has (a private-use code point).
    EXPECT_GT(CountUnknownGlyphs(t, L"\U0010FFFD"), 0);
    // Drawn CJK glyphs differ from each other, as boxes of one size would not in width.
    const SIZE w = Measure(t, L"微软");
    EXPECT_NEAR(w.cx, 28, 3);  // CJK glyphs are one em wide
    RECT rc{0, 0, 100, 40};
    t->DrawText(L"微软", -1, &rc, DT_SINGLELINE);
    EXPECT_GT(InkOf(t).count, 40);
}

TEST_F(TextTest, TextOutDrawsAtThePoint)
{
    ASSERT_TRUE(t->TextOut(50, 60, L"Out", -1));
    const Ink k = InkOf(t);
    ASSERT_GT(k.count, 0);
    // The point is the text's top left corner. One pixel before it is allowed for antialiasing,
    // and a few after it for the space beside the first letter.
    EXPECT_GE(k.left, 49);
    EXPECT_LE(k.left, 53);
    EXPECT_GE(k.top, 59);
    EXPECT_FALSE(t->TextOut(0, 0, nullptr, -1));
}

TEST_F(TextTest, AnEmptyTargetStillMeasures)
{
    // Text is measured on a target without pixels, before any window has painted.
    CAutoRefPtr<IRenderTarget> none;
    // A size of 0 x 0 is accepted, so the text calls have a target even though it has no pixel to
    // draw on.
    ASSERT_TRUE(factory->CreateRenderTarget(&none, 0, 0));
    // Both targets still have their default font, so the sizes must match exactly.
    const SIZE a = Measure(none, L"测量 text"), b = Measure(t, L"测量 text");
    EXPECT_GT(a.cx, 0);
    EXPECT_EQ(a.cx, b.cx);
    EXPECT_EQ(a.cy, b.cy);
    RECT rc{0, 0, 0, 0};
    none->DrawText(L"draws nowhere", -1, &rc, DT_SINGLELINE);  // harmless
    EXPECT_EQ(Measure(none, L"").cx, 0);
}

TEST_F(TextTest, WrappedTextWithEllipsisStopsAtTheLastLineThatFits)
{
    const wchar_t* kWords = L"several words that need many more lines than this short box has room for at all";
    const int line = Measure(t, L"Ag").cy;
    // The box is exactly two lines high, and the text needs more than that at a width of 100.
    const RECT box{0, 0, 100, 2 * line};
    auto plain = Target(240, 200), cut = Target(240, 200);
    for (auto* u : {plain.get(), cut.get()})
        u->SetTextColor(RGBA(0, 0, 0, 255));
    RECT a = box, b = box;
    plain->DrawText(kWords, -1, &a, DT_WORDBREAK | DT_NOCLIP);
    // The two calls differ in DT_END_ELLIPSIS alone, so any difference below the box comes from
    // that flag.
    cut->DrawText(kWords, -1, &b, DT_WORDBREAK | DT_NOCLIP | DT_END_ELLIPSIS);
    EXPECT_GT(rt::CountInked(plain, 0, box.bottom + 2, 240, 200), 0);
    EXPECT_EQ(rt::CountInked(cut, 0, box.bottom + 1, 240, 200), 0);
    // Rows from line up to the bottom of the box hold the second line; without this check, cutting
    // after the first line would pass too.
    EXPECT_GT(rt::CountInked(cut, 0, line, 100, box.bottom), 0);  // the second line is there
}

namespace {

// A font of somebody else's making: it answers every question but has no layout behind it.
class ForeignFont final : public TObjRefImpl<IFont> {
public:
    IRenderFactory* GetRenderFactory() const override { return nullptr; }
    OBJTYPE ObjectType() const override { return OT_FONT; }
    const FontDesc& GetDesc() const override { return m_desc; }
    LPCWSTR FamilyName() const override { return m_desc.family.c_str(); }
    // Differs from the 30 pixels of the font selected in the test below, so the two cannot be
    // mistaken for each other by size.
    int TextSize() const override { return 40; }
    BOOL IsBold() const override { return FALSE; }
    BOOL IsItalic() const override { return FALSE; }
    BOOL IsUnderline() const override { return FALSE; }
    BOOL IsStrikeOut() const override { return FALSE; }

private:
    FontDesc m_desc;
};

}  // namespace

TEST_F(TextTest, AFontThatIsNotOursIsRefusedAndTheSelectionStays)
{
    CAutoRefPtr<IFont> big = Font(30);
    ASSERT_TRUE(t->SelectObject(big, nullptr));
    // Measured before the refused selection, to compare with the same text afterwards.
    const SIZE before = Measure(t, L"kept");
    CAutoRefPtr<IFont> foreign;
    foreign.Attach(new ForeignFont());
    // A marker address that is compared and not dereferenced. Starting from null could not tell an
    // untouched output from one set to null.
    IRenderObj* old = reinterpret_cast<IRenderObj*>(1);
    EXPECT_FALSE(t->SelectObject(foreign, &old));
    EXPECT_EQ(old, reinterpret_cast<IRenderObj*>(1));  // nothing handed back
    EXPECT_EQ(t->GetCurrentObject(OT_FONT), static_cast<IRenderObj*>(big.get()));
    // Equal sizes show that the layout still uses the earlier font, beyond the selection merely
    // reporting it.
    const SIZE after = Measure(t, L"kept");
    EXPECT_EQ(after.cx, before.cx);
    EXPECT_EQ(after.cy, before.cy);
    RECT rc{0, 0, 240, 120};
    t->DrawText(L"kept", -1, &rc, DT_SINGLELINE);
    // Drawing must also still work after the refusal, not just measuring.
    EXPECT_GT(rt::CountInked(t, 0, 0, 240, 120), 0);
}
