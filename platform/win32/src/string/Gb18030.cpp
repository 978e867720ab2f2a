// GB18030 to wide text through iconv (see win32/Gb18030.h).
#include "win32/Gb18030.h"

#include <cerrno>

#include <iconv.h>

// Decodes GB18030 bytes to wide text in chunks of up to 1024 characters and carries on past bad
// bytes. Null or empty input, or a missing converter, gives an empty string.
std::wstring Gb18030Decode(const char* text, std::size_t n)
{
    std::wstring out;
    if (!text || n == 0) return out;
    iconv_t cd = ::iconv_open("WCHAR_T", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    char* in = const_cast<char*>(text);
    std::size_t inLeft = n;
    wchar_t buffer[1024];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, (sizeof buffer - outLeft) / sizeof(wchar_t));
        if (r == static_cast<std::size_t>(-1)) {
            // The buffer is merely full; in and inLeft have advanced, so the next round continues
            // from there.
            if (errno == E2BIG) continue;
            // An invalid or truncated sequence: one replacement character, skip a byte.
            out += L'\uFFFD';
            ++in;
            --inLeft;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return out;
}
