/*
 * Checks how a filter graph's text is built and closed. AddFilter appends one labelled filter with
 * a closing semicolon to chain and updates a balance for its labels. Finish then hands out the
 * text without the last semicolon, records the open labels, and returns 0 or, when the labels do
 * not pair up, -22.
 */
#include <gtest/gtest.h>

#include "FilterOptionSet.h"

TEST(FilterOptionSet, FilterTextForms)
{
    FilterOptionSet f;
    f.AddFilter({"in"}, "hflip", {}, {"a"});
    f.AddFilter({"a"}, "scale", {{"w", "320"}, {"h", "240"}}, {"b"});
    // An option with an empty name is written as a bare value, so {"", "1"} gives transpose=1.
    f.AddFilter({"b"}, "transpose", {{"", "1"}}, {"out"});
    EXPECT_EQ(f.chain, "[in]hflip[a];[a]scale=w=320:h=240[b];[b]transpose=1[out];");
    std::string text;
    EXPECT_EQ(f.Finish({"in"}, "out", text), 0);
    EXPECT_EQ(text, "[in]hflip[a];[a]scale=w=320:h=240[b];[b]transpose=1[out]");
    EXPECT_EQ(f.openInputs, (FilterLabelList{"in"}));
    EXPECT_EQ(f.openOutputs, (FilterLabelList{"out"}));
}

TEST(FilterOptionSet, SourceFilterAndSeveralLabels)
{
    FilterOptionSet f;
    f.AddFilter({}, "color", {{"c", "black"}}, {"bg"});
    f.AddFilter({"bg", "in"}, "overlay", {}, {"out"});
    std::string text;
    EXPECT_EQ(f.Finish({"in"}, FilterLabelList{"out"}, text), 0);
    EXPECT_EQ(text, "color=c=black[bg];[bg][in]overlay[out]");
}

TEST(FilterOptionSet, UnbalancedLabelsAreRefused)
{
    FilterOptionSet f;
    f.AddFilter({"in"}, "split", {}, {"a"});
    f.AddFilter({"a"}, "null", {}, {"out"});
    f.AddFilter({"a"}, "null", {}, {"x"});  // consumed twice, produced once
    std::string text;
    EXPECT_EQ(f.Finish({"in"}, "out", text), -22);
    // Consuming a label adds one and producing it takes one away: two uses less one source leaves
    // 1.
    EXPECT_EQ(f.labelBalance.at("a"), 1);
    EXPECT_FALSE(text.empty());  // the text is set whatever the result

    FilterOptionSet g;
    g.AddFilter({"in"}, "null", {}, {"dangling"});
    // Fails on both ends: "dangling" is never consumed and "out" is never produced.
    EXPECT_EQ(g.Finish({"in"}, "out", text), -22);
}

TEST(FilterOptionSet, EmptyChainClosesEmpty)
{
    FilterOptionSet f;
    std::string text = "old";
    // With no filter added, the unused "in" and "out" are no error.
    EXPECT_EQ(f.Finish({"in"}, "out", text), 0);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(f.openInputs.empty());
    EXPECT_TRUE(f.openOutputs.empty());
}

TEST(FilterOptionSet, CopiesAreIndependent)
{
    FilterOptionSet f;
    f.AddFilter({"in"}, "null", {}, {"out"});
    FilterOptionSet g = f;
    g.AddFilter({"out"}, "null", {}, {"z"});
    EXPECT_EQ(f.chain, "[in]null[out];");
    EXPECT_EQ(f.labelBalance.size(), 2u);
}
