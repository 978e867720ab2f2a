// Splicing the user's own filter chain into the builder's description: labels
// are renamed as whole labels, and a chain that cannot be spliced changes nothing.
#include <gtest/gtest.h>

#include "MCImageConvertBase.h"

namespace {

// Builds a chain and closes it with the given open labels. The text from Finish is dropped because
// only the state it leaves in the set matters: a set that never went through it is refused by the
// splice.
FilterOptionSet Chain(const std::vector<std::tuple<FilterLabelList, std::string, FilterLabelList>>& filters,
                      const FilterLabelList& ins, const FilterLabelList& outs)
{
    FilterOptionSet c;
    for (const auto& [i, name, o] : filters)
        c.AddFilter(i, name, {}, o);
    std::string text;
    (void)c.Finish(ins, outs, text);
    return c;
}

}  // namespace

TEST(UserChain, LabelsAreRenamedAsPlainText)
{
    // The open input must become eq1 and the open output makerout, with inner labels kept. Read as
    // a regular expression, "(b" would be invalid; replaced as a bare substring, "a" would turn
    // [aa] into [eq1eq1].
    const struct {
        const char* name;
        FilterOptionSet chain;
        const char* want;
    } kCases[] = {
        {"one filter", Chain({{{"a"}, "hflip", {"b"}}}, {"a"}, {"b"}), "[eq1]hflip[makerout];"},
        {"two filters", Chain({{{"a"}, "hflip", {"m"}}, {{"m"}, "vflip", {"b"}}}, {"a"}, {"b"}),
         "[eq1]hflip[m];[m]vflip[makerout];"},
        {"labels that are patterns", Chain({{{"a.*"}, "hflip", {"(b"}}}, {"a.*"}, {"(b"}),
         "[eq1]hflip[makerout];"},
        {"a label inside another is left alone", Chain({{{"a"}, "hflip", {"aa"}}, {{"aa"}, "vflip", {"b"}}}, {"a"}, {"b"}),
         "[eq1]hflip[aa];[aa]vflip[makerout];"},
    };
    for (const auto& c : kCases) {
        FilterOptionSet target;
        // Leaves eq1 produced but not consumed, which is the end the user's chain attaches to.
        target.AddFilter({"in"}, "eq", {}, {"eq1"});
        ASSERT_TRUE(ParseFilterPads(target, {"eq1"}, c.chain, {"makerout"})) << c.name;
        EXPECT_EQ(target.chain, std::string("[in]eq[eq1];") + c.want) << c.name;
        std::string text;
        // Closing succeeds only if the splice also carried over the label counts, not just the
        // text.
        EXPECT_EQ(target.Finish({"in"}, "makerout", text), 0) << c.name;
    }
}

TEST(UserChain, UnspliceableChainsChangeNothing)
{
    // Two outputs cannot map onto the single label makerout, and a bracket inside a label would
    // end it early in the text. The last case changes openInputs after closing, so it names a
    // label that the text [a]hflip[b] lacks.
    const struct {
        const char* name;
        FilterOptionSet chain;
    } kCases[] = {
        {"two outputs", Chain({{{"a"}, "split", {"b", "c"}}}, {"a"}, FilterLabelList{"b", "c"})},
        {"never closed", [] {
             FilterOptionSet c;
             c.AddFilter({"a"}, "hflip", {}, {"b"});
             return c;
         }()},
        {"empty", FilterOptionSet()},
        {"label with a bracket", Chain({{{"a]"}, "hflip", {"b"}}}, {"a]"}, {"b"})},
        {"label not in the text", [] {
             FilterOptionSet c = Chain({{{"a"}, "hflip", {"b"}}}, {"a"}, {"b"});
             c.openInputs = {"zz"};
             return c;
         }()},
    };
    for (const auto& c : kCases) {
        FilterOptionSet target;
        target.AddFilter({"in"}, "eq", {}, {"eq1"});
        // Text and label counts are both compared with this copy, since a splice abandoned halfway
        // could alter one and not the other.
        const FilterOptionSet before = target;
        EXPECT_FALSE(ParseFilterPads(target, {"eq1"}, c.chain, {"makerout"})) << c.name;
        EXPECT_EQ(target.chain, before.chain) << c.name;
        EXPECT_EQ(target.labelBalance, before.labelBalance) << c.name;
    }
}
