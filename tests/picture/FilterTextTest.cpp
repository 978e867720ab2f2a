// Escaping of option values at both levels of libavfilter's parsing, checked
// against libavfilter itself, and numbers written the same in every locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "AvHandles.h"
#include "FilterText.h"
#include "MCVideoFilterPlus.h"
#include "MediaFixture.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/opt.h>
}

namespace {

// Values that break a description when written unescaped.
const char* const kAwkward[] = {
    "D:\\subs\\a.ass",      "it's here.srt",        "/tmp/a=b/c.srt",       "x[1];y,z",
    " lead and trail ",     "tab\there",            "C:\\a'b=c:d\\",        "'",
    "\\",                   "''quoted''",           "a:b:c",                "=start",
    "semi;colon, [label]",  "ünïcode ✓.ass",
};

// The value a "metadata" filter got for its key when created from text.
std::string KeySeenByFilter(AVFilterContext* ctx)
{
    // The key belongs to the filter's private options, a child object of the context, so without
    // AV_OPT_SEARCH_CHILDREN it would not be found. av_opt_get allocates the string, which is why
    // it is copied and then freed.
    uint8_t* value = nullptr;
    if (av_opt_get(ctx, "key", AV_OPT_SEARCH_CHILDREN, &value) < 0)
        return "<no value>";
    std::string out(reinterpret_cast<char*>(value));
    av_free(value);
    return out;
}

}  // namespace

TEST(FilterText, EscapesExactlyAsDocumented)
{
    // The path form puts a backslash before the special characters. The argument form wraps that
    // in single quotes, and since a quote cannot be escaped inside quotes, it closes them, writes
    // \' and opens them again: it's becomes it\'s and then 'it\'\''s', which the first parser
    // turns back into it\'s.
    const struct { const char* in; const char* path; const char* argument; } kCases[] = {
        {"D:\\subs\\a.ass", "D\\:\\\\subs\\\\a.ass", "'D\\:\\\\subs\\\\a.ass'"},
        {"plain.srt", "plain.srt", "'plain.srt'"},
        {"a=b", "a\\=b", "'a\\=b'"},
        {"it's", "it\\'s", "'it\\'\\''s'"},
        {"a b", "a\\ b", "'a\\ b'"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(EscapeFilterPath(c.in), c.path) << c.in;
        EXPECT_EQ(EscapeFilterArgument(c.in), c.argument) << c.in;
    }
}

TEST(FilterText, OptionLevelValuesReachTheFilterUnchanged)
{
    for (const char* value : kAwkward) {
        AVFilterGraph* graph = avfilter_graph_alloc();
        AVFilterContext* ctx = nullptr;
        // These arguments are parsed once, by the option parser. An unescaped colon in the value
        // would end the key there and start a new option.
        const std::string args = "mode=add:key=" + EscapeFilterPath(value) + ":value=1";
        ASSERT_GE(avfilter_graph_create_filter(&ctx, avfilter_get_by_name("metadata"), "m", args.c_str(), nullptr,
                                               graph),
                  0)
            << value;
        EXPECT_EQ(KeySeenByFilter(ctx), value);
        FreeHandle<AVFilterGraphPtr>(graph);
    }
}

TEST(FilterText, DescriptionLevelValuesReachTheFilterUnchanged)
{
    for (const char* value : kAwkward) {
        AVFilterGraph* graph = avfilter_graph_alloc();
        // A description is parsed twice, by the graph parser and then by the option parser, so the
        // value needs both levels of escaping. The colour source and the null sink close both
        // ends, leaving no open pads.
        const std::string text = "color=s=16x16[c];[c]metadata=mode=add:key=" + EscapeFilterArgument(value) +
                                 ":value=1[m];[m]nullsink";
        AVFilterInOut* in = nullptr;
        AVFilterInOut* out = nullptr;
        ASSERT_GE(avfilter_graph_parse2(graph, text.c_str(), &in, &out), 0) << text;
        AVFilterContext* meta = nullptr;
        // Looked up by filter type, because the parser makes up the instance name itself.
        for (unsigned i = 0; i < graph->nb_filters; ++i)
            if (std::string(graph->filters[i]->filter->name) == "metadata")
                meta = graph->filters[i];
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(KeySeenByFilter(meta), value) << text;
        // avfilter_graph_parse2 leaves the lists of open ends to its caller.
        avfilter_inout_free(&in);
        avfilter_inout_free(&out);
        FreeHandle<AVFilterGraphPtr>(graph);
    }
}

TEST(FilterText, NumbersIgnoreTheLocale)
{
    // A locale with a decimal comma, compiled into a private folder.
    bvtest::TempDir dir;
    const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir.File("de_DE.UTF-8") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "localedef and the de_DE locale source are needed";
    // glibc looks in LOCPATH for compiled locales, so it must be set before setlocale is called.
    setenv("LOCPATH", dir.Path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the locale is really in effect

    EXPECT_EQ(FormatFilterReal(0.5), "0.5");
    EXPECT_EQ(FormatFilterFixed(0.5), "0.500000");
    MCVideoFilterPlus b;
    // The rotation needs the picture size to work out its bounding box: (640 + 480) * 0.7071 is
    // about 791.96, which is written as 791.
    b.m_width = 640;
    b.m_height = 480;
    b.AddEq(1.2, 0.1, 1);
    b.AddSetPts(2);
    b.AddRotate(45.0);
    MCVideoFilterPlus t;
    t.m_width = 640;
    t.m_height = 480;
    t.AddRotate(std::string(" 89.5"));  // read with a point: a quarter turn
    // The texts were built under the comma locale and are compared after it is switched back, so
    // that a failing check does not leave it to later tests.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(t.m_chain.chain, "[in]transpose=dir=clock[transpose0];");
    unsetenv("LOCPATH");
    EXPECT_EQ(b.m_chain.chain,
              "[in]eq=contrast=1.2:brightness=0.1:saturation=1[eq0];[eq0]setpts=0.500000*PTS[setpts1];"
              "[setpts1]rotate=angle=45.000000*PI/180:out_w=791:out_h=791[rotate2];");
}

TEST(FilterText, RealNumbersLikeADefaultStream)
{
    // Six significant digits with trailing zeros dropped: 1.234567 rounds to 1.23457, and very
    // large or small values switch to an exponent.
    const struct { double v; const char* want; } kCases[] = {
        {1, "1"}, {0.5, "0.5"}, {-0.25, "-0.25"}, {1.234567, "1.23457"}, {1e-7, "1e-07"}, {0, "0"}, {1.2, "1.2"},
        {123456789.0, "1.23457e+08"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(FormatFilterReal(c.v), c.want) << c.v;
}
