#include "FilterText.h"

#include <charconv>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// std::to_chars never consults the locale, unlike printf and streams.
std::string ToChars(double value, std::chars_format format)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, format, 6);
    return std::string(buf, res.ptr);
}

}  // namespace

std::string EscapeFilterPath(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\' || c == '\'' || c == ':' || c == '=' || IsSpace(c))
            out += '\\';
        out += c;
    }
    return out;
}

std::string EscapeFilterArgument(const std::string& text)
{
    // Inside quotes the graph level keeps everything but the quote itself, so
    // a quote closes the quoted part, stands escaped, and the quoting resumes.
    std::string out = "'";
    for (char c : EscapeFilterPath(text)) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string FormatFilterReal(double value) { return ToChars(value, std::chars_format::general); }

std::string FormatFilterFixed(double value) { return ToChars(value, std::chars_format::fixed); }
