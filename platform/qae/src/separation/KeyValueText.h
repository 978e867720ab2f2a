// The text form of the model folder's files: "key = value" lines, "#" starts a
// comment, blank lines are skipped and every key may appear once.

#pragma once

#include <functional>
#include <string>

namespace QAE::sep {

std::string Trim(const std::string& s);

// Takes one entry: its line number, key and value. Answers false with the reason in
// why to stop the reading.
using KeyValueTaker =
    std::function<bool(int line, const std::string& key, const std::string& value, std::string& why)>;

// Hands every entry of text to take, in order. A line without "=", a repeated key or a
// refusal of take stops the reading with "line N: reason" in error. lines receives the
// number of lines read, so a caller can report what is missing after the last one.
[[nodiscard]] bool ReadKeyValues(const std::string& text, const KeyValueTaker& take, std::string& error,
                                 int& lines);

} // namespace QAE::sep
