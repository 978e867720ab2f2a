// Attribute texts: booleans, integers, colours, layout sizes, rectangles, named values.
#include <gtest/gtest.h>

#include "core/SAttr.h"
#include "core/SLayoutSize.h"
#include "core/SNamedValue.h"
#include "soui/render/RenderApi.h"

using namespace SOUI;

TEST(AttrParse, BooleansAreFalseOnlyForZeroAndFalse)
{
    // The text is compared, not its numeric value: "00", "no" and even an empty text are true.
    // Spaces around the word and its case do not matter.
    const struct { const wchar_t* text; bool want; } kCases[] = {
        {L"0", false}, {L"false", false}, {L"FALSE", false}, {L" false ", false}, {L"1", true},
        {L"true", true}, {L"yes", true}, {L"no", true}, {L"", true}, {L"00", true},
    };
    for (const auto& c : kCases) EXPECT_EQ(AttrParse::Bool(c.text), c.want) << c.text;
}

TEST(AttrParse, IntegersAreDecimalOrHex)
{
    // Hex covers all 32 bits, so 0xFFFFFFFF is taken as -1, while a decimal too large for an int
    // is refused, not clamped. Trailing characters spoil the whole text: "12px" is not 12.
    const struct { const wchar_t* text; bool ok; int want; } kCases[] = {
        {L"12", true, 12}, {L"-7", true, -7}, {L"+3", true, 3}, {L"0x1F", true, 31}, {L"0XfF", true, 255},
        {L"0xFFFFFFFF", true, -1}, {L" 42 ", true, 42}, {L"", false, 0}, {L"12px", false, 0}, {L"0x", false, 0},
        {L"abc", false, 0}, {L"99999999999", false, 0},
    };
    for (const auto& c : kCases) {
        int v = 0;
        EXPECT_EQ(AttrParse::Int(c.text, v), c.ok) << c.text;
        // After a failure only the answer is checked; what is left in v is not promised here.
        if (c.ok) {
            EXPECT_EQ(v, c.want) << c.text;
        }
    }
}

TEST(AttrParse, ColoursStoreRedInTheLowByte)
{
    // The value reads 0xAABBGGRR: #11223380 has red 11, green 22, blue 33 and alpha 80, giving
    // 0x80332211. Without an alpha part the colour is opaque. A part above 255 is refused, not
    // clamped.
    const struct { const wchar_t* text; bool ok; COLORREF want; } kCases[] = {
        {L"#FF0000", true, 0xFF0000FF},   {L"#00FF00", true, 0xFF00FF00}, {L"#0000FF", true, 0xFFFF0000},
        {L"#11223380", true, 0x80332211}, {L"#fff", true, 0xFFFFFFFF},    {L"rgb(1,2,3)", true, 0xFF030201},
        {L"RGBA(1, 2, 3, 4)", true, 0x04030201}, {L"#12345", false, 0}, {L"#GG0000", false, 0},
        {L"rgb(1,2)", false, 0},          {L"rgb(256,0,0)", false, 0},   {L"red", false, 0},
    };
    for (const auto& c : kCases) {
        COLORREF v = 0;
        EXPECT_EQ(AttrParse::Color(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.want) << c.text;
        }
    }
    // "No colour" is 0xFFFFFF with no alpha.
    EXPECT_EQ(CR_INVALID, 0x00FFFFFFu);
}

TEST(AttrParse, RectsTakeOneTwoOrFourParts)
{
    RECT rc{};
    ASSERT_TRUE(AttrParse::Rect(L"4", rc));
    // One part goes to all four sides, 4 * 4 = 16. With two, the first is left and right and the
    // second top and bottom.
    EXPECT_EQ(rc.left + rc.top + rc.right + rc.bottom, 16);
    ASSERT_TRUE(AttrParse::Rect(L"1,2", rc));
    EXPECT_EQ(rc.left, 1);
    EXPECT_EQ(rc.top, 2);
    EXPECT_EQ(rc.right, 1);
    EXPECT_EQ(rc.bottom, 2);
    ASSERT_TRUE(AttrParse::Rect(L"1,2,3,4", rc));
    EXPECT_EQ(rc.bottom, 4);
    EXPECT_FALSE(AttrParse::Rect(L"1,2,3", rc));
    EXPECT_FALSE(AttrParse::Rect(L"1,2,3,4,5", rc));
}

TEST(LayoutSize, PixelsInEveryUnitAndScale)
{
    // px ignores the scale and drops the fraction (10.7 is 10). dp, dip and sp are scaled and
    // rounded with halves going up: 10 * 1.25 = 12.5 is 13 and 29 * 1.5 = 43.5 is 44. -1 (wrap)
    // and -2 (full) are markers and stay as they are at any scale.
    const struct { const wchar_t* text; int scale; int want; } kCases[] = {
        {L"10px", 150, 10},   {L"10.7px", 100, 10}, {L"10dp", 100, 10},  {L"10dp", 125, 13},  {L"10dp", 150, 15},
        {L"10dip", 200, 20},  {L"10sp", 175, 18},   {L"29dp", 150, 44},  {L"1.5dp", 100, 2},  {L"5dp", 50, 3},
        {L"-1", 200, -1},     {L"wrap", 100, -1},   {L"full", 100, -2},  {L"-2", 150, -2},  {L"0dp", 300, 0},
    };
    for (const auto& c : kCases) {
        SLayoutSize s;
        ASSERT_TRUE(s.Parse(c.text)) << c.text;
        EXPECT_EQ(s.toPixelSize(c.scale), c.want) << c.text << " at " << c.scale;
    }
    SLayoutSize s;
    EXPECT_FALSE(s.Parse(L"10em"));
    // Of the negative numbers, -1 and -2 have a meaning; -5 is refused.
    EXPECT_FALSE(s.Parse(L"-5"));
    EXPECT_FALSE(s.Parse(L""));
    EXPECT_FALSE(SLayoutSize().isWrapContent());
    EXPECT_TRUE(SLayoutSize(SLayoutSize::SIZE_UNDEF).isValid() == false);
}

TEST(LayoutSize, BareNumbersTakeTheDefaultUnit)
{
    SLayoutSize s;
    ASSERT_TRUE(s.Parse(L"20"));
    EXPECT_EQ(s.toPixelSize(200), 20);  // px by default
    // The default unit is shared by the whole process. The text is parsed again after the change,
    // and 20 at scale 200 is now 40.
    SLayoutSize::setDefUnit(SLayoutSize::dp);
    ASSERT_TRUE(s.Parse(L"20"));
    EXPECT_EQ(s.toPixelSize(200), 40);
    EXPECT_EQ(s.toString(), L"20dp");
    // Put back so that tests run later in this process still read bare numbers as px.
    SLayoutSize::setDefUnit(SLayoutSize::px);
}

TEST(NamedValues, IdsAreFoundByBinarySearchInOrdinalOrder)
{
    // Upper-case letters sort before lower-case ones: "filename" < "filenameWnd" < "filenametip".
    const SNamedID::NAMEDVALUE rows[] = {
        {L"_name_start", 65535}, {L"btn_ok", 65536}, {L"filename", 65537}, {L"filenameWnd", 65538}, {L"filenametip", 65539},
    };
    SNamedID ids;
    // TRUE says the rows are already sorted. Rows passed that way in another order would make the
    // binary search miss names that are there.
    ids.Init(rows, 5, TRUE);
    for (const auto& r : rows) EXPECT_EQ(ids.String2Value(r.strName), r.value) << r.strName;
    // A missing name gives 0, so an entry whose value is 0 could not be told from a missing one.
    EXPECT_EQ(ids.String2Value(L"missing"), 0);
    EXPECT_EQ(ids.Value2String(65538), L"filenameWnd");
    // Unsorted rows are sorted first.
    const SNamedID::NAMEDVALUE shuffled[] = {{L"zeta", 3}, {L"alpha", 1}, {L"Mid", 2}};
    // In ordinal order these become Mid, alpha, zeta, since "M" sorts before "a".
    ids.Init(shuffled, 3, FALSE);
    EXPECT_EQ(ids.String2Value(L"alpha"), 1);
    EXPECT_EQ(ids.String2Value(L"Mid"), 2);
    EXPECT_EQ(ids.String2Value(L"zeta"), 3);
}

TEST(NamedValues, ColoursAndStringsResolveInAttributes)
{
    pugi::xml_document doc;
    // An entry can be named by its tag (accent) or by a name attribute (row); both are looked up
    // the same way.
    ASSERT_TRUE(doc.load_string("<color><accent value=\"#7C5CFF\"/><c name=\"row\" value=\"#1F2130\"/></color>"));
    SNamedColor::Global().Init(doc.first_child());
    COLORREF cr = 0;
    ASSERT_TRUE(AttrParse::Color(L"@color/accent", cr));
    EXPECT_EQ(cr, RGBA(0x7C, 0x5C, 0xFF, 255));
    ASSERT_TRUE(AttrParse::Color(L"@color/row", cr));
    EXPECT_EQ(cr, RGBA(0x1F, 0x21, 0x30, 255));
    EXPECT_FALSE(AttrParse::Color(L"@color/none", cr));

    ASSERT_TRUE(doc.load_string("<string><title value=\"Brevindo\"/></string>"));
    SNamedString::Global().Init(doc.first_child());
    EXPECT_EQ(AttrParse::String(L"@string/title"), L"Brevindo");
    // A missing string gives back the reference text itself, whereas a missing colour makes the
    // parse fail.
    EXPECT_EQ(AttrParse::String(L"@string/none"), L"@string/none");
    EXPECT_EQ(AttrParse::String(L"plain"), L"plain");
    // Both tables are global, so they are emptied to keep these names out of later tests.
    SNamedColor::Global().Clear();
    SNamedString::Global().Clear();
}
