// UTF-8 <-> wide conversion for the platform layer (paths, names). Invalid input becomes
// U+FFFD; a wide character that is no Unicode scalar value becomes U+FFFD too.
#include <climits>
#include <cstring>
#include <cwchar>

#include "error/Win32Private.h"
#include "win32/String.h"

std::string Utf8Encode(const wchar_t* text, std::size_t n)
{
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n && text[i] != 0; ++i) {
        auto cp = static_cast<std::uint32_t>(text[i]);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) out.push_back(char(cp));
        else if (cp < 0x800) { out.push_back(char(0xC0 | (cp >> 6))); out.push_back(char(0x80 | (cp & 0x3F))); }
        else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::wstring Utf8Decode(const char* text, std::size_t n)
{
    std::wstring out;
    out.reserve(n);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < n && p[i] != 0) {
        unsigned char c = p[i];
        if (c < 0x80) { out.push_back(c); ++i; continue; }
        int len = 0;
        std::uint32_t cp = 0, min = 0;
        if (c >= 0xC2 && c <= 0xDF) { len = 1; cp = c & 0x1F; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 2; cp = c & 0x0F; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 3; cp = c & 0x07; min = 0x10000; }
        bool ok = len > 0;
        for (int k = 1; ok && k <= len; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) { out.push_back(static_cast<wchar_t>(cp)); i += len + 1; }
        else { out.push_back(0xFFFD); ++i; }
    }
    return out;
}

namespace win32 {

std::string ToUtf8(const wchar_t* text) { return text ? Utf8Encode(text, std::wcslen(text)) : std::string(); }

std::string ToUtf8(const std::wstring& text) { return ToUtf8(text.c_str()); }

std::wstring FromUtf8(const char* text) { return text ? Utf8Decode(text, std::strlen(text)) : std::wstring(); }

std::wstring FromUtf8(const std::string& text) { return FromUtf8(text.c_str()); }

bool NativePath(const wchar_t* path, std::string& out)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    out = ToUtf8(path);
    if (out.size() >= PATH_MAX) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

}  // namespace win32
