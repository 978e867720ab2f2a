#pragma once
// The program's one Unicode codec: UTF-8, UTF-16 and wide text (UTF-32 here), header
// only, so that the Win32 layer, the render modules, the foundation and the engine all
// convert the same way.
//
// Rules, the same in every direction:
//   - A text ends at its first NUL, as the Windows conversions of a NUL-terminated text
//     do: every function reads at most n units and stops at a NUL, so an embedded NUL
//     ends the text in every direction. A caller that must keep one (a file format
//     whose lines may hold NUL bytes) converts the pieces between them.
//   - Malformed input never fails and never stops the conversion: every byte that does
//     not start a well-formed UTF-8 sequence (overlong forms, surrogates and values above
//     U+10FFFF included) becomes one U+FFFD, and decoding goes on with the next byte; an
//     unpaired UTF-16 surrogate becomes one U+FFFD; a wide character that is no Unicode
//     scalar value is written as U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>

namespace bv::unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

// The units before the first NUL, at most n.
template <typename Unit>
inline std::size_t Length(const Unit* text, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && text[i] != 0) ++i;
    return i;
}

inline bool IsScalar(std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// The scalar value starting at text[i] (of n bytes) and its length in bytes; false for
// a byte that starts no well-formed sequence.
inline bool DecodeOne(const unsigned char* text, std::size_t n, std::size_t i, std::uint32_t& cp, std::size_t& len)
{
    const unsigned char c = text[i];
    if (c < 0x80) {
        cp = c;
        len = 1;
        return true;
    }
    std::size_t extra = 0;
    std::uint32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07, min = 0x10000;
    else return false;
    if (i + extra >= n) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((text[i + k] & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (text[i + k] & 0x3F);
    }
    if (cp < min || !IsScalar(cp)) return false;
    len = extra + 1;
    return true;
}

inline void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (!IsScalar(cp)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace bv::unicode

// UTF-8 (at most n bytes, up to the first NUL) to wide text.
inline std::wstring Utf8Decode(const char* text, std::size_t n)
{
    std::wstring out;
    if (!text) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    n = bv::unicode::Length(p, n);
    out.reserve(n);
    for (std::size_t i = 0; i < n;) {
        std::uint32_t cp = 0;
        std::size_t len = 0;
        if (bv::unicode::DecodeOne(p, n, i, cp, len)) {
            out.push_back(static_cast<wchar_t>(cp));
            i += len;
        } else {
            out.push_back(static_cast<wchar_t>(bv::unicode::kReplacement));
            ++i;
        }
    }
    return out;
}

// Wide text (at most n characters, up to the first NUL) to UTF-8.
inline std::string Utf8Encode(const wchar_t* text, std::size_t n)
{
    std::string out;
    if (!text) return out;
    n = bv::unicode::Length(text, n);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) bv::unicode::AppendUtf8(out, static_cast<std::uint32_t>(text[i]));
    return out;
}

// True when the text (at most n bytes, up to the first NUL) is well-formed UTF-8; the
// empty text is.
inline bool Utf8Valid(const char* text, std::size_t n)
{
    if (!text) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    n = bv::unicode::Length(p, n);
    for (std::size_t i = 0; i < n;) {
        std::uint32_t cp = 0;
        std::size_t len = 0;
        if (!bv::unicode::DecodeOne(p, n, i, cp, len)) return false;
        i += len;
    }
    return true;
}

// UTF-16 (at most n units, up to the first NUL) to wide text.
inline std::wstring Utf16Decode(const char16_t* text, std::size_t n)
{
    std::wstring out;
    if (!text) return out;
    n = bv::unicode::Length(text, n);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(bv::unicode::kReplacement));
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

// Wide text (at most n characters, up to the first NUL) to UTF-16.
inline std::u16string Utf16Encode(const wchar_t* text, std::size_t n)
{
    std::u16string out;
    if (!text) return out;
    n = bv::unicode::Length(text, n);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t cp = static_cast<std::uint32_t>(text[i]);
        if (!bv::unicode::IsScalar(cp)) cp = bv::unicode::kReplacement;
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }
    return out;
}
