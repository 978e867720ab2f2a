/*
 * Copies a text line by line without the lines that begin with a given prefix; kept lines end in a
 * newline, even an unterminated last one.
 */
#include "ModelConf.h"

#include <sstream>

namespace bvtest {

std::string ConfWithout(const std::string& conf, std::initializer_list<std::string_view> prefixes)
{
    std::istringstream in(conf);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        bool drop = false;
        for (std::string_view prefix : prefixes) drop |= std::string_view(line).substr(0, prefix.size()) == prefix;
        if (!drop) out += line + "\n";
    }
    return out;
}

}  // namespace bvtest
