#pragma once
// Text pieces of libavfilter descriptions: escaping of option values and the
// locale-independent number forms the picture builders write.
#include <string>

// An option value for a filter created from an argument string (one level of
// libavfilter's parsing): a backslash goes before every backslash, quote,
// colon, equals sign and white-space character, so that any path or text
// reaches the filter unchanged.
std::string EscapeFilterPath(const std::string& text);

// An option value inside a whole graph description (two levels of parsing):
// the value escaped as by EscapeFilterPath, then wrapped in single quotes for
// the graph level, where a quote of its own is written as '\''.
// D:\subs\a.ass becomes 'D\:\\subs\\a.ass', quotes included.
std::string EscapeFilterArgument(const std::string& text);

// A double as a default-formatted output stream writes it (six significant
// digits, trailing zeros dropped: 1, 0.5, 1.23457, 1e-07), always with a point.
std::string FormatFilterReal(double value);
// A double as "%f" writes it (six decimals), always with a point.
std::string FormatFilterFixed(double value);
