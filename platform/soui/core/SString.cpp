/*
 * Builds wide strings from Windows-style printf formats and converts between UTF-8 and wide text.
 * Format is a thin wrapper over FormatV. Both conversions return an empty string for null and take
 * a negative length to mean zero-terminated input.
 */
#include "core/SString.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "win32/String.h"

namespace SOUI {

SStringW SStringW::FormatV(const wchar_t* fmt, va_list args)
{
    if (!fmt) return SStringW();
    const std::wstring glibcFormat = TranslateWindowsFormat(std::wstring(fmt), true);
    std::vector<wchar_t> buf(256);
    for (;;) {
        // vswprintf uses up the list it is given, so each retry needs a fresh copy.
        va_list copy;
        va_copy(copy, args);
        int n = vswprintf(buf.data(), buf.size(), glibcFormat.c_str(), copy);
        va_end(copy);
        if (n >= 0) return SStringW(buf.data(), static_cast<size_t>(n));
        if (buf.size() >= (1u << 20)) return SStringW();  // an encoding error, not a short buffer
        // A negative result does not tell the needed size, so the buffer grows fourfold: 256,
        // 1024, 4096, up to 1048576 characters.
        buf.resize(buf.size() * 4);
    }
}

SStringW SStringW::Format(const wchar_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    SStringW s = FormatV(fmt, args);
    va_end(args);
    return s;
}

SStringW S_CA2W(const char* utf8, int n)
{
    if (!utf8) return SStringW();
    return SStringW(Utf8Decode(utf8, n < 0 ? std::strlen(utf8) : static_cast<size_t>(n)));
}

SStringA S_CW2A(const wchar_t* wide, int n)
{
    if (!wide) return SStringA();
    return SStringA(Utf8Encode(wide, n < 0 ? std::wcslen(wide) : static_cast<size_t>(n)));
}

}  // namespace SOUI
