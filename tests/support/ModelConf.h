#pragma once
// Model files for separation tests: the text of a separation.conf without the lines of
// some settings, so that a test can put its own in their place or leave a stage out.
//
// Usage:
//   std::string conf = bvtest::ConfWithout(text, {"learned_presence"}) + "learned_presence = gate.txt\n";
#include <initializer_list>
#include <string>
#include <string_view>

namespace bvtest {

// `conf` without the lines that start with any of `prefixes`.
std::string ConfWithout(const std::string& conf, std::initializer_list<std::string_view> prefixes);

}  // namespace bvtest
