/*
 * Converts between wide strings, one code point to a wchar_t, and UTF-8. Both directions turn null
 * into an empty string and put U+FFFD in place of what they cannot convert, so bad input never
 * stops a conversion.
 */
#include "RenderUtil.h"

#include <cwchar>

namespace SOUI::detail {

std::string WideToUtf8(const wchar_t* s, int n)
{
    std::string out;
    if (!s)
        return out;
    if (n < 0)
        n = static_cast<int>(std::wcslen(s));
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        uint32_t c = static_cast<uint32_t>(s[i]);
        // Surrogates and values past the Unicode range have no UTF-8 form.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // U+20AC, for example, becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::wstring Utf8ToWide(const char* s)
{
    std::wstring out;
    if (!s)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        uint32_t c = *p;
        // The lead byte's high bits tell how many bytes follow; -1 marks a byte that cannot start
        // a character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out.push_back(L'\uFFFD');
            ++p;
            continue;
        }
        // Keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three following bytes.
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        ++p;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++p) {
            // The terminator fails this test too, so a cut sequence cannot run past the end. The
            // offending byte is not consumed and starts the next character.
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        out.push_back(ok ? static_cast<wchar_t>(c) : L'\uFFFD');
    }
    return out;
}

}  // namespace SOUI::detail
