/*
 * Turns bytes into Base64 text and back. The two pointer functions do the work and trust the
 * caller for the size of out; the string functions allocate a buffer large enough for the worst
 * case, call them and copy the result without its closing NUL.
 */
#include "tags/Base64.h"

#include <vector>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The result 0 stands for 'A' as well as for a foreign character, so the decoder has to test for
// '=' before it asks for a value.
unsigned Value(char c)
{
    if (c >= 'A' && c <= 'Z') return unsigned(c - 'A');
    if (c >= 'a' && c <= 'z') return unsigned(c - 'a' + 26);
    if (c >= '0' && c <= '9') return unsigned(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

}  // namespace

std::size_t Base64Encode(const unsigned char* bytes, std::size_t count, char* out, bool lineBreaks)
{
    std::size_t n = 0, line = 0, i = 0;
    for (; i + 3 <= count; i += 3) {
        // Three bytes form 24 bits, read out as four groups of six: "Man" is 0x4D616E, giving 19,
        // 22, 5, 46 and so "TWFu".
        const unsigned v = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8 | bytes[i + 2];
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        out[n++] = kAlphabet[(v >> 6) & 63];
        out[n++] = kAlphabet[v & 63];
        line += 4;
        // line grows in fours, so it first exceeds 72 at 76, after 57 input bytes. A full last
        // line gets its break too.
        if (lineBreaks && line > 72) {
            out[n++] = '\r';
            out[n++] = '\n';
            line = 0;
        }
    }
    // One byte left over fills two characters ("M" gives "TQ=="), two bytes fill three ("Ma" gives
    // "TWE=").
    if (count - i == 1) {
        const unsigned v = unsigned(bytes[i]) << 16;
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        out[n++] = '=';
        out[n++] = '=';
    } else if (count - i == 2) {
        const unsigned v = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8;
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        out[n++] = kAlphabet[(v >> 6) & 63];
        out[n++] = '=';
    }
    out[n] = 0;
    return n;
}

std::size_t Base64Decode(const char* text, std::size_t length, unsigned char* out)
{
    std::size_t n = 0, i = 0;
    for (;;) {
        while (i < length && (text[i] == '\r' || text[i] == '\n')) ++i;
        // i never passes length, since 4 is added only after i + 3 < length has held; the unsigned
        // difference therefore cannot wrap.
        if (length - i < 3 || i >= length) break;
        const unsigned a = Value(text[i]), b = Value(text[i + 1]);
        out[n++] = static_cast<unsigned char>(a << 2 | b >> 4);
        if (text[i + 2] == '=') break;
        const unsigned c = Value(text[i + 2]);
        out[n++] = static_cast<unsigned char>((b & 15) << 4 | c >> 2);
        // A last group without its padding still yields two bytes: "TWE" decodes to "Ma".
        if (i + 3 >= length || text[i + 3] == '=') break;
        const unsigned d = Value(text[i + 3]);
        out[n++] = static_cast<unsigned char>((c & 3) << 6 | d);
        i += 4;
    }
    out[n] = 0;
    return n;
}

std::string Base64EncodeText(const std::string& text, bool lineBreaks)
{
    if (text.empty()) return std::string();
    // The last term makes room for a CR LF per 57 bytes. For 57 bytes the buffer has 6 + 79 + 4 =
    // 89 places, and 76 + 2 + 1 are used.
    std::vector<char> buffer(6 + text.size() * 14 / 10 + 2 * (text.size() / 57 + 1));
    std::size_t n = Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), buffer.data(),
                                 lineBreaks);
    return std::string(buffer.data(), n);
}

std::string Base64DecodeText(const std::string& text)
{
    if (text.empty()) return std::string();
    std::vector<unsigned char> buffer(text.size() + 1);
    std::size_t n = Base64Decode(text.data(), text.size(), buffer.data());
    return std::string(reinterpret_cast<const char*>(buffer.data()), n);
}

std::string Base64EncodeBytes(const unsigned char* bytes, std::size_t count)
{
    if (!bytes || count == 0) return std::string();
    std::vector<char> buffer(6 + count * 14 / 10 + 1);
    std::size_t n = Base64Encode(bytes, count, buffer.data(), false);
    return std::string(buffer.data(), n);
}
