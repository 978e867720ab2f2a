/*
 * Parses the text line by line and passes each entry to the callback at once, so the entries
 * before a faulty line have already been taken when the reading fails.
 */
#include "separation/KeyValueText.h"

#include <set>
#include <sstream>

namespace QAE::sep {

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool ReadKeyValues(const std::string& text, const KeyValueTaker& take, std::string& error, int& lines)
{
    std::set<std::string> seen;
    std::istringstream in(text);
    std::string line;
    lines = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lines) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so error messages match the text's own
        // numbering.
        ++lines;
        size_t hash = line.find('#');
        // Cuts at the first # wherever it stands, so a value cannot contain one.
        if (hash != std::string::npos)
            line.erase(hash);
        line = Trim(line);
        if (line.empty())
            continue;
        // Only the first = splits: "a = b = c" gives key "a" and value "b = c".
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected 'key = value'");
        std::string key = Trim(line.substr(0, eq));
        std::string val = Trim(line.substr(eq + 1));
        if (!seen.insert(key).second)
            return fail("key '" + key + "' given twice");
        std::string why;
        if (!take(lines, key, val, why))
            return fail(why);
    }
    return true;
}

} // namespace QAE::sep
