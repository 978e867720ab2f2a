// The factory's record of the texts its targets laid out: each font and text once, in the
// order first met, whether measured or drawn; handed over once, ending the record; never
// more than the limit.
#include <pango/pango.h>

#include <string>

#include "RenderTestUtil.h"

using namespace SOUI;
using rt::RenderTest;

namespace {

class TextRecord : public RenderTest {
protected:
    CAutoRefPtr<IFont> Font(int px, bool bold)
    {
        FontDesc d;
        d.family = L"微软雅黑";
        d.size = px;
        d.bold = bold;
        CAutoRefPtr<IFont> f;
        EXPECT_TRUE(factory->CreateFont(&f, d));
        return f;
    }
};

TEST_F(TextRecord, EachFontAndTextOnceInTheOrderFirstLaidOut)
{
    auto t = Target(200, 40);
    t->SetTextColor(RGBA(0, 0, 0, 255));
    t->SelectObject(Font(14, false));
    RECT r{0, 0, 200, 40};
    t->DrawText(L"甲", -1, &r, DT_SINGLELINE | DT_CALCRECT);
    SIZE sz{};
    t->MeasureText(L"乙 b", -1, &sz);
    RECT d{0, 0, 200, 40};
    t->DrawText(L"甲", -1, &d, DT_SINGLELINE);  // the same again: not twice
    t->SelectObject(Font(15, true));
    t->DrawText(L"甲", -1, &d, DT_SINGLELINE);
    t->TextOut(0, 0, L"丙", -1);
    t->TextOut(0, 0, L"", 0);  // nothing laid out

    const std::vector<TextSample> got = factory->TakeTextRecord();
    ASSERT_EQ(got.size(), 4u);
    const struct {
        const char* text;
        const char* fontEnd;
    } kWant[] = {{"甲", " 14px"}, {"乙 b", " 14px"}, {"甲", "Bold 15px"}, {"丙", "Bold 15px"}};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, kWant[i].text) << i;
        const std::string& font = got[i].font;
        const std::string end = kWant[i].fontEnd;
        EXPECT_TRUE(font.size() > end.size() && font.compare(font.size() - end.size(), end.size(), end) == 0)
            << i << ": " << font;
    }
    EXPECT_EQ(got[0].font, got[1].font);
    EXPECT_NE(got[0].font, got[2].font);
    // A font description as pango reads it back: the family and size come through.
    PangoFontDescription* desc = pango_font_description_from_string(got[2].font.c_str());
    EXPECT_EQ(pango_font_description_get_size(desc), 15 * PANGO_SCALE);
    EXPECT_TRUE(pango_font_description_get_size_is_absolute(desc));
    EXPECT_EQ(pango_font_description_get_weight(desc), PANGO_WEIGHT_BOLD);
    pango_font_description_free(desc);

    // Handed over once; texts laid out afterwards are not kept.
    t->TextOut(0, 0, L"丁", -1);
    EXPECT_TRUE(factory->TakeTextRecord().empty());
}

TEST_F(TextRecord, KeepsNoMoreThanTheLimit)
{
    auto t = Target(60, 20);
    t->SelectObject(Font(12, false));
    const size_t many = IRenderFactory::kTextRecordLimit + 40;
    for (size_t i = 0; i < many; ++i) {
        SIZE sz{};
        t->MeasureText(std::to_wstring(i).c_str(), -1, &sz);
    }
    const std::vector<TextSample> got = factory->TakeTextRecord();
    ASSERT_EQ(got.size(), IRenderFactory::kTextRecordLimit);
    EXPECT_EQ(got.front().text, "0");
    EXPECT_EQ(got.back().text, std::to_string(IRenderFactory::kTextRecordLimit - 1));
}

}  // namespace
