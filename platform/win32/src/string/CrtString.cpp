// Wide C run-time helpers by their Microsoft names.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <string>

#include "win32/String.h"

namespace {

// Gives Windows-style string helpers on top of glibc. Format strings pass through Translate before
// they reach the C library, and number parsing and formatting run inside a ScopedCLocale, so a
// decimal comma in the user's locale changes nothing. The case-blind compares fold ASCII letters
// only and use no locale. The copy helpers report an errno value and empty a usable destination on
// failure, while the printf helpers return a negative number.
locale_t CLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// uselocale affects only the calling thread, and the destructor puts the old locale back on each
// way out of the scope.
struct ScopedCLocale {
    ScopedCLocale() : old(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(old); }
    locale_t old;
};

wchar_t FoldW(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

// The glibc form of a Windows printf format: "%s"/"%c" are wide in a wide format and
// narrow in a narrow one, "%S"/"%C" the other way round, "%I64" is "ll", "%I" is "z".
template <typename Char>
std::basic_string<Char> Translate(const Char* f, bool wideFormat)
{
    // Copies plain text and rewrites one conversion at a time. The wide format "%-5s|%I64d"
    // becomes "%-5ls|%lld".
    std::basic_string<Char> out;
    for (std::size_t i = 0; f[i];) {
        Char c = f[i++];
        out.push_back(c);
        if (c != Char('%')) continue;
        if (f[i] == Char('%')) { out.push_back(f[i++]); continue; }
        while (f[i] && std::strchr("0123456789$-+ #'.*", char(f[i])) && f[i] < 0x80) out.push_back(f[i++]);
        bool narrowArg = false, wideArg = false;
        // The longer forms must be tested before the bare "I", or "%I64d" would come out as
        // "%z64d". "I32" is dropped because an int has 32 bits.
        if (f[i] == Char('I') && f[i + 1] == Char('6') && f[i + 2] == Char('4')) { out += {Char('l'), Char('l')}; i += 3; }
        else if (f[i] == Char('I') && f[i + 1] == Char('3') && f[i + 2] == Char('2')) { i += 3; }
        else if (f[i] == Char('I')) { out.push_back(Char('z')); ++i; }
        else if (f[i] == Char('h') && (f[i + 1] == Char('s') || f[i + 1] == Char('c'))) { narrowArg = true; ++i; }
        else if ((f[i] == Char('l') || f[i] == Char('w')) && (f[i + 1] == Char('s') || f[i + 1] == Char('c'))) { wideArg = true; ++i; }
        if (!f[i]) break;
        Char t = f[i++];
        if (t == Char('s') || t == Char('c') || t == Char('S') || t == Char('C')) {
            bool upper = (t == Char('S') || t == Char('C'));
            // A size prefix wins over the case of the letter: "%hs" in a wide format gives "%s",
            // which glibc reads as narrow.
            bool wantWide = wideArg || (!narrowArg && (wideFormat ? !upper : upper));
            if (wantWide) out.push_back(Char('l'));
            out.push_back((t == Char('s') || t == Char('S')) ? Char('s') : Char('c'));
        } else {
            // For "%ld" t is the "l"; the "d" then goes through the outer loop as plain text.
            out.push_back(t);
        }
    }
    return out;
}

}  // namespace

std::wstring TranslateWindowsFormat(const std::wstring& format, bool wideFormat)
{
    return Translate(format.c_str(), wideFormat);
}

std::string TranslateWindowsFormat(const std::string& format) { return Translate(format.c_str(), false); }

// A value outside the range of int keeps its low 32 bits: "4294967297" gives 1.
int _wtoi(const wchar_t* text) { return static_cast<int>(_wtoi64(text)); }

std::int64_t _wtoi64(const wchar_t* text)
{
    if (!text) return 0;
    ScopedCLocale c;
    return std::wcstoll(text, nullptr, 10);
}

double _wtof(const wchar_t* text)
{
    if (!text) return 0.0;
    ScopedCLocale c;
    return std::wcstod(text, nullptr);
}

int _wcsicmp(const wchar_t* a, const wchar_t* b) { return _wcsnicmp(a, b, static_cast<std::size_t>(-1)); }

int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        wchar_t x = FoldW(a[i]), y = FoldW(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

int _stricmp(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        // The cast keeps bytes above 0x7F positive, so they sort after ASCII.
        int x = (*a >= 'A' && *a <= 'Z') ? *a - 'A' + 'a' : (unsigned char)*a;
        int y = (*b >= 'A' && *b <= 'Z') ? *b - 'A' + 'a' : (unsigned char)*b;
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int wcscpy_s(wchar_t* dest, std::size_t size, const wchar_t* src)
{
    if (!dest || size == 0) return EINVAL;
    if (!src) { dest[0] = 0; return EINVAL; }
    std::size_t n = std::wcslen(src);
    if (n >= size) { dest[0] = 0; return ERANGE; }
    std::wmemcpy(dest, src, n + 1);
    return 0;
}

int wcscat_s(wchar_t* dest, std::size_t size, const wchar_t* src)
{
    if (!dest || size == 0) return EINVAL;
    std::size_t have = wcsnlen(dest, size);
    // No terminator within size means that dest holds no valid string to append to.
    if (have == size || !src) { dest[0] = 0; return EINVAL; }
    std::size_t n = std::wcslen(src);
    // With size 8 and "abc" in dest, four more characters fit; five fail and the old text is lost
    // too.
    if (have + n >= size) { dest[0] = 0; return ERANGE; }
    std::wmemcpy(dest + have, src, n + 1);
    return 0;
}

int swprintf_s(wchar_t* buffer, std::size_t size, const wchar_t* format, ...)
{
    if (!buffer || size == 0 || !format) return -1;
    std::wstring fmt = Translate(format, true);
    ScopedCLocale c;
    va_list args;
    va_start(args, format);
    // vswprintf returns a negative number when the text does not fit, whereas vsnprintf returns
    // the length needed, so sprintf_s also compares with size.
    int n = std::vswprintf(buffer, size, fmt.c_str(), args);
    va_end(args);
    if (n < 0) buffer[0] = 0;
    return n;
}

int sprintf_s(char* buffer, std::size_t size, const char* format, ...)
{
    if (!buffer || size == 0 || !format) return -1;
    std::string fmt = Translate(format, false);
    ScopedCLocale c;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, fmt.c_str(), args);
    va_end(args);
    if (n < 0 || std::size_t(n) >= size) { buffer[0] = 0; return -1; }
    return n;
}
