// The default font of the UI definition ("微软雅黑") is not on Linux; the toolkit asks
// fontconfig for the Noto CJK family in its place. The dialogs' texts must resolve to a
// font that holds every one of their glyphs.
#include <pango/pangocairo.h>

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(CjkFallback, DialogTextsResolveToACjkCapableSans)
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* ctx = pango_font_map_create_context(map);
    PangoFontDescription* desc = pango_font_description_from_string("Noto Sans CJK SC,sans-serif 14");
    PangoFont* font = pango_font_map_load_font(map, ctx, desc);
    ASSERT_NE(font, nullptr);
    PangoFontDescription* got = pango_font_describe(font);
    EXPECT_STREQ(pango_font_description_get_family(got), "Noto Sans CJK SC");
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, desc);
    const std::string text = "提示 确定 取消 导入文件 正在导入文件... 处理完成 成功3个，失败1个 前往导出文件夹 “晴天.flac”";
    pango_layout_set_text(layout, text.c_str(), -1);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
    g_object_unref(layout);
    pango_font_description_free(got);
    g_object_unref(font);
    pango_font_description_free(desc);
    g_object_unref(ctx);
}

}  // namespace
