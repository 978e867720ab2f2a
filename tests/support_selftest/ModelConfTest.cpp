// The model-file filter: it drops the lines of the settings named by prefix and keeps
// every other line whole, in order.
#include <gtest/gtest.h>

#include "ModelConf.h"

using namespace bvtest;

// Runs one small configuration text through ConfWithout with four prefix lists and compares the
// whole result, so a lost, altered or reordered line fails just like a setting that should have
// gone.
TEST(ModelConf, DropsTheNamedSettingsAndKeepsTheRest)
{
    const std::string conf =
        "format_version = 1\n"
        "learned_presence = presence.txt\n"
        "# learned_presence stays in a comment\n"
        "learned_presence_floor = 0.2\n"
        "learned_refine = refine.txt\n"
        "mono_share = 0.7";   // the last line without its newline
    // A prefix matches the start of a line, so learned_presence takes learned_presence_floor with
    // it, while the comment line survives because it begins with "# ". With an empty list the text
    // still gains the newline missing after mono_share.
    const struct { std::initializer_list<std::string_view> prefixes; std::string want; } kCases[] = {
        {{}, "format_version = 1\nlearned_presence = presence.txt\n# learned_presence stays in a comment\n"
             "learned_presence_floor = 0.2\nlearned_refine = refine.txt\nmono_share = 0.7\n"},
        {{"learned_presence"}, "format_version = 1\n# learned_presence stays in a comment\n"
                               "learned_refine = refine.txt\nmono_share = 0.7\n"},
        {{"learned_refine", "learned_presence"}, "format_version = 1\n# learned_presence stays in a comment\n"
                                                 "mono_share = 0.7\n"},
        {{"learned_presence_floor", "nothing_such"}, "format_version = 1\nlearned_presence = presence.txt\n"
                                                     "# learned_presence stays in a comment\n"
                                                     "learned_refine = refine.txt\nmono_share = 0.7\n"},
    };
    for (const auto& c : kCases) EXPECT_EQ(ConfWithout(conf, c.prefixes), c.want);
}
