// Text and encoding helpers. Sections: conversions, formatting, numbers, URLs,
// trimming, replacing, case, exceptions, MD5 texts.
#include "TextUtil.h"

#include "Md5.h"
#include "core/SString.h"
#include "win32/String.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <locale.h>

namespace {

// The "C" locale for formatting and parsing numbers, whatever the process's locale is.
locale_t CLocale()
{
    // Created once on first use and kept for the life of the process; the initialization of a
    // local static is thread-safe, so concurrent first calls share one object.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches the calling thread to the "C" locale for the length of a scope. uselocale affects one
// thread and not the whole process, so other threads keep their locale, and the object must end on
// the thread that made it.
class ScopedCLocale {
public:
    ScopedCLocale() : m_old(uselocale(CLocale())) {}
    // For a thread without a locale of its own, m_old is the special global-locale handle; passing
    // it back lets the thread follow setlocale again.
    ~ScopedCLocale() { uselocale(m_old); }
private:
    locale_t m_old;
};

// The unsigned parameter matters: a negative char passed to isxdigit is undefined behaviour. Bytes
// from 0x80 up are refused whatever the locale says about them.
bool IsHex(unsigned char c) { return std::isxdigit(c) != 0 && c < 0x80; }
int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Expects a byte that IsHex has accepted, because anything not matched above is taken for 'A'
    // to 'F': 'B' gives 11.
    return c - 'A' + 10;
}

std::wstring Trim1(const std::wstring& text, wchar_t c) { return TrimChars(text, std::wstring(1, c)); }

}  // namespace

// ---- Conversions ---------------------------------------------------------------------

// The code-page conversions read their input up to its first NUL, as the Windows
// conversions of a NUL-terminated text do; the codec itself converts counted text whole.
std::wstring Utf8ToWide(const std::string& text) { return Utf8ToWide(text.c_str()); }
// Null gives the empty text, as in WideToUtf8 below, so callers may hand over an optional C
// string.
std::wstring Utf8ToWide(const char* text) { return text ? Utf8Decode(text, std::strlen(text)) : std::wstring(); }
std::string WideToUtf8(const std::wstring& text) { return WideToUtf8(text.c_str()); }
std::string WideToUtf8(const wchar_t* text) { return text ? Utf8Encode(text, std::wcslen(text)) : std::string(); }
std::wstring AnsiToWide(const std::string& text) { return Utf8ToWide(text); }
std::string WideToOem(const std::wstring& text) { return WideToUtf8(text); }
SOUI::SStringW Utf8ToSString(const std::string& text) { return SOUI::SStringW(Utf8ToWide(text)); }
SOUI::SStringA SStringToUtf8(const SOUI::SStringW& text) { return SOUI::SStringA(WideToUtf8(text.c_str())); }
SOUI::SStringA SStringToOem(const SOUI::SStringW& text) { return SOUI::SStringA(WideToOem(text.c_str())); }

std::string Utf8ToOem(const std::string& text)
{
    // The detour through wide text is not a plain copy: malformed sequences come out as the
    // replacement character and the result ends at the first NUL.
    std::wstring wide = Utf8ToWide(text);
    return wide.empty() ? std::string() : WideToOem(wide);
}

std::string AnsiToUtf8(const std::string& text)
{
    std::wstring wide = AnsiToWide(text);
    return wide.empty() ? std::string() : WideToUtf8(wide);
}

// Passes the counted length, so NUL characters inside the text are converted too, unlike in the
// code-page conversions above. Utf16ToWide below does the same.
std::u16string WideToUtf16(const std::wstring& text) { return Utf16Encode(text.data(), text.size()); }

std::wstring Utf16ToWide(const std::u16string& text) { return Utf16Decode(text.data(), text.size()); }

// ---- Formatting ------------------------------------------------------------------------

namespace {

// Shared body of both FormatWString forms. The caller keeps ownership of args and calls va_end;
// this function works only on copies.
std::wstring VFormatWide(const wchar_t* format, va_list args)
{
    if (!format) return std::wstring();
    std::wstring fmt = TranslateWindowsFormat(std::wstring(format), true);
    ScopedCLocale cLocale;
    // The sizes run 256, 1024, 4096 and so on up to 16777216, nine attempts in all. The size
    // includes the terminator, so 255 characters fit the first round and 256 need the second. A
    // real format error fails in all nine and ends in the empty text.
    std::size_t size = 256;
    // glibc's vswprintf does not report the needed size, so the buffer grows until the
    // text fits; a text beyond 16 M characters counts as a failure.
    while (size <= (std::size_t(1) << 24)) {
        std::wstring buf(size, L'\0');
        va_list copy;
        // A va_list is used up by one formatting call, so each round needs a fresh copy; reusing
        // args would read past the arguments in the second round.
        va_copy(copy, args);
        int n = std::vswprintf(buf.data(), size, fmt.c_str(), copy);
        va_end(copy);
        if (n >= 0) {
            // Drops the unused rest of the buffer. It also cuts at a NUL that was formatted into
            // the text, for example by a "%c" with 0.
            buf.resize(std::wcslen(buf.c_str()));
            return buf;
        }
        // -1 means either "too small" or a real error; the next round tells them apart
        // by its size limit.
        size *= 4;
    }
    return std::wstring();
}

}  // namespace

std::wstring TranslatePrintfFormat(const std::wstring& format, bool wideFormat)
{
    return TranslateWindowsFormat(format, wideFormat);
}

std::string TranslatePrintfFormat(const std::string& format) { return TranslateWindowsFormat(format); }

std::wstring FormatWString(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring out = VFormatWide(format, args);
    va_end(args);
    return out;
}

std::wstring& FormatWString(std::wstring& out, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // The result is complete before out is assigned, so an argument may point into out itself, as
    // in appending to a text by formatting it with its own c_str().
    out = VFormatWide(format, args);
    va_end(args);
    return out;
}

std::string FormatText(const char* format, ...)
{
    if (!format) return std::string();
    std::string fmt = TranslateWindowsFormat(std::string(format));
    ScopedCLocale cLocale;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass writes nothing and only returns the length without the terminator. It runs on
    // a copy because the second pass still needs args.
    int n = std::vsnprintf(nullptr, 0, fmt.c_str(), copy);
    va_end(copy);
    std::string out;
    if (n >= 0) {
        // The extra character holds the terminator that vsnprintf writes; the resize below removes
        // it again, together with whatever follows an embedded NUL.
        out.assign(std::size_t(n) + 1, '\0');
        if (std::vsnprintf(out.data(), out.size(), fmt.c_str(), args) < 0) out.clear();
        else out.resize(std::strlen(out.c_str()));
    }
    va_end(args);
    return out;
}

// ---- Numbers -----------------------------------------------------------------------------

int WideToInt(const std::wstring& text)
{
    // As _wtoi: a number beyond int's range saturates instead of wrapping around.
    return static_cast<int>(std::clamp<std::int64_t>(WideToInt64(text), INT_MIN, INT_MAX));
}

std::int64_t WideToInt64(const std::wstring& text)
{
    ScopedCLocale cLocale;
    errno = 0;
    // Parsing stops at the first character that does not belong to the number: "-12abc" gives -12
    // and "abc" gives 0. wcstoll itself saturates, so "9223372036854775808" gives
    // 9223372036854775807; WideToInt then clamps this result to int's range.
    long long v = std::wcstoll(text.c_str(), nullptr, 10);
    return v;
}

double WideToDouble(const std::wstring& text)
{
    // Keeps the point as decimal separator. Under a locale with a decimal comma, "1.5" would
    // otherwise be read as 1.
    ScopedCLocale cLocale;
    return std::wcstod(text.c_str(), nullptr);
}

// ---- URLs ----------------------------------------------------------------------------------

bool IsUtf8(const std::string& text)
{
    // True only for text with at least one multi-byte sequence: empty and pure ASCII text give
    // false. UrlDecodeToUtf8 can live with that, since ASCII passes through its other branch
    // unchanged.
    if (text.empty()) return false;
    int expect = 0;
    bool high = false;
    for (unsigned char c : text) {
        if (c >= 0x80) high = true;
        if (expect > 0) {
            // Inside a sequence each byte must have the form 10xxxxxx; expect counts how many are
            // still due.
            if ((c & 0xC0) != 0x80) return false;
            --expect;
            continue;
        }
        if (c < 0x80) continue;
        // The lead byte fixes the number of followers: 0xE4 expects 2, 0xC3 expects 1. The old
        // five- and six-byte forms are accepted as well. A follower byte without a lead, 0x80 to
        // 0xBF, falls to the last branch and fails.
        if (c == 0xFC || c == 0xFD) expect = 5;
        else if ((c >= 0xF8 && c <= 0xFB) || c == 0xFE || c == 0xFF) expect = 4;
        else if (c >= 0xF0) expect = 3;
        else if (c >= 0xE0) expect = 2;
        else if (c >= 0xC0) expect = 1;
        else return false;
    }
    // A sequence cut off at the end of the text leaves expect above 0 and fails.
    return expect == 0 && high;
}

std::string UrlEncode(const std::string& text, bool keepReserved)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Worst case: each byte becomes a three-character escape.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that c >> 4 below is an index from 0 to 15 for bytes above 0x7F too.
        unsigned char c = text[i];
        if (c == ' ') { out += "%20"; continue; }
        if (c == '+') { out += "%2B"; continue; }
        // An escape that is already there passes through whole, so that "%2F" does not become
        // "%252F". With keepReserved off, the percent sign itself is escaped. The length test
        // comes first and keeps both look-ahead reads inside the text.
        if (keepReserved && c == '%' && i + 2 < text.size() + 0 && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
            out.append(text, i, 3);
            i += 2;
            continue;
        }
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(char(c));
            continue;
        }
        if (keepReserved && (c == '&' || c == '/' || c == ':' || c == '=' || c == '?')) {
            out.push_back(char(c));
            continue;
        }
        // One escape per byte, not per character: 0xE4 becomes "%E4", and a three-byte UTF-8
        // character becomes three escapes.
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

std::string UrlDecode(const std::string& text)
{
    // Escapes of these characters and of ASCII letters and digits stay escaped. Decoding "%2F" to
    // "/" would turn data into a path separator, and UrlEncode could no longer tell the two apart.
    static const char kKeep[] = "!$&'()*,-./:;=?_@";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        if (c == '%' && i + 2 < text.size() + 0 && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
            int v = HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]);
            bool alnum = (v >= '0' && v <= '9') || (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z');
            // The test for 0 is needed because strchr also finds the terminator of kKeep and would
            // then report a match.
            if (alnum || (v != 0 && std::strchr(kKeep, v))) {
                out.push_back('%');  // the escape stays; its digits follow as plain text
            } else if (v == 0x2B) {
                out.push_back(' ');
                i += 2;
            } else {
                out.push_back(char(v));
                i += 2;
            }
            continue;
        }
        out.push_back(c == '+' ? ' ' : char(c));
    }
    return out;
}

std::string UrlDecodeToUtf8(const std::string& text)
{
    std::string decoded = UrlDecode(text);
    // Bytes that are not UTF-8, and plain ASCII, take the AnsiToUtf8 way, which ends at the first
    // NUL and replaces malformed sequences.
    return IsUtf8(decoded) ? decoded : AnsiToUtf8(decoded);
}

// Works because the two steps fit together: "a%20b/%2F" decodes to "a b/%2F", and encoding with
// keepReserved restores "%20" while leaving "/" and "%2F" as they are.
std::string UrlNormalize(const std::string& url) { return UrlEncode(UrlDecodeToUtf8(url), true); }

std::string BuildQueryString(const std::map<std::string, std::string>& query, bool encode)
{
    std::string out;
    for (const auto& [key, value] : query) {
        // An empty out means the first pair: each pair adds at least its "=", even with an empty
        // key and value. The map's order makes the result sorted by key, for example "a=1&b=2".
        if (!out.empty()) out.push_back('&');
        out += encode ? UrlEncode(key, false) : key;
        out.push_back('=');
        out += encode ? UrlEncode(value, false) : value;
    }
    return out;
}

std::string AppendQueryString(const std::string& url, const std::map<std::string, std::string>& query, bool encode)
{
    // The "?" is added in every case, so url should not carry a query yet; an empty map leaves a
    // bare "?" at the end.
    return url + "?" + BuildQueryString(query, encode);
}

// ---- Trimming and splitting ------------------------------------------------------------------

std::wstring TrimChars(const std::wstring& text, const std::wstring& set)
{
    if (text.empty() || set.empty()) return text;
    std::size_t first = text.find_first_not_of(set);
    // Text made up entirely of set characters trims to nothing. Past this point last exists and is
    // not before first: "--a-b--" with "-" gives 2 and 4, so three characters, "a-b".
    if (first == std::wstring::npos) return std::wstring();
    std::size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

std::wstring TrimWhitespace(const std::wstring& text)
{
    // The innermost call, for spaces, runs first and no pass is repeated: "\t x" loses its tab but
    // keeps the space behind it. One combined set would give other results.
    return Trim1(Trim1(Trim1(Trim1(text, L' '), L'\t'), L'\r'), L'\n');
}

std::string TrimWhitespaceNarrow(const std::string& text) { return WideToOem(TrimWhitespace(AnsiToWide(text))); }

std::string TrimCharsNarrow(const std::string& text, const std::string& set)
{
    // Trimming on wide text compares whole characters. On UTF-8 bytes, a non-ASCII character in
    // set could strip part of a different character that shares a byte with it.
    return WideToOem(TrimChars(AnsiToWide(text), AnsiToWide(set)));
}

void SplitTrimmed(const std::wstring& text, const std::wstring& delimiter, std::vector<std::wstring>& out)
{
    // Without a delimiter the whole text is one piece. As in the loop below, pieces are appended
    // and earlier contents of out stay.
    if (delimiter.empty()) {
        if (!text.empty()) out.push_back(TrimWhitespace(text));
        return;
    }
    std::size_t start = 0;
    std::size_t found = text.find_first_of(delimiter, start);
    while (found != std::wstring::npos) {
        // Empty pieces between delimiters are kept: "a;;b" split at ";" gives "a", "" and "b".
        out.push_back(TrimWhitespace(text.substr(start, found - start)));
        start = found + delimiter.size();
        // A delimiter at the very end adds no empty last piece: "a;" gives just "a".
        if (start >= text.size()) return;
        found = text.find_first_of(delimiter, start);
    }
    if (start < text.size()) out.push_back(TrimWhitespace(text.substr(start)));
}

bool ContainsWhitespace(const std::wstring& text)
{
    return text.find_first_of(L"\n\r \t") != std::wstring::npos;
}

// ---- Replacing -------------------------------------------------------------------------------

std::wstring ReplaceFirst(const std::wstring& text, const std::wstring& searched, const std::wstring& replacement)
{
    if (text.empty() || searched.empty()) return text;
    std::wstring out = text;
    std::size_t pos = out.find(searched);
    if (pos != std::wstring::npos) out.replace(pos, searched.size(), replacement);
    return out;
}

std::wstring ReplaceAll(const std::wstring& text, const std::wstring& searched, const std::wstring& replacement)
{
    if (searched.empty()) return text;
    std::wstring out = text;
    std::size_t pos = 0;
    while ((pos = out.find(searched, pos)) != std::wstring::npos) {
        out.replace(pos, searched.size(), replacement);
        // Skips the inserted text, so a replacement that contains the searched text still ends:
        // "a" to "aa" turns "aba" into "aabaa".
        pos += replacement.size();
    }
    return out;
}

std::wstring ReplaceAllRescan(const std::wstring& text, const std::wstring& searched,
                              const std::wstring& replacement)
{
    if (searched.empty() || replacement.find(searched) != std::wstring::npos) return text;
    // Unlike ReplaceAll, this also catches matches that a replacement creates: with "//" to "/",
    // "a///b" becomes "a/b", where ReplaceAll stops at "a//b".
    std::wstring out = text;
    std::size_t pos;
    while ((pos = out.find(searched)) != std::wstring::npos) out.replace(pos, searched.size(), replacement);
    return out;
}

// ---- Case --------------------------------------------------------------------------------------

std::string ChangeCase(const std::string& text, bool lower)
{
    // Goes through wide text so that letters of several bytes are mapped as characters; the byte
    // length may change.
    return WideToUtf8(ChangeCase(Utf8ToWide(text), lower));
}

std::wstring ChangeCase(const std::wstring& text, bool lower)
{
    std::wstring out = text;
    // Maps one character to one character, so the length stays. Which letters outside ASCII change
    // depends on the thread's current locale; ScopedCLocale is not used here.
    for (wchar_t& c : out) c = lower ? static_cast<wchar_t>(std::towlower(c)) : static_cast<wchar_t>(std::towupper(c));
    return out;
}

void AsciiToUpperInPlace(wchar_t* text)
{
    // Null and empty text are left alone. Only a to z change, whatever the locale, so the text
    // never grows and can be edited in place.
    for (; text && *text; ++text)
        if (*text >= L'a' && *text <= L'z') *text = static_cast<wchar_t>(*text - L'a' + L'A');
}

void AsciiToLowerInPlace(wchar_t* text)
{
    for (; text && *text; ++text)
        if (*text >= L'A' && *text <= L'Z') *text = static_cast<wchar_t>(*text - L'A' + L'a');
}

// ---- Exceptions ----------------------------------------------------------------------------------

std::wstring ExceptionTextToWide(const std::exception& e) { return AnsiToWide(e.what()); }
// Gives the same result as ExceptionTextToWide, because AnsiToWide reads UTF-8 as well.
std::wstring ExceptionUtf8TextToWide(const std::exception& e) { return Utf8ToWide(e.what()); }

// ---- MD5 texts ------------------------------------------------------------------------------------

std::string Md5Hex(const void* data, std::size_t size, bool lower)
{
    Md5Context context;
    Md5Init(&context);
    const auto* p = static_cast<const unsigned char*>(data);
    // The context counts in 32-bit lengths, so a large buffer is fed in pieces.
    while (p && size > 0) {
        // At most 1 GiB per call, which fits the 32-bit length: 2.5 GiB goes in as two full pieces
        // and a half one.
        std::uint32_t piece = size > 0x40000000u ? 0x40000000u : std::uint32_t(size);
        Md5Update(&context, p, piece);
        p += piece;
        size -= piece;
    }
    unsigned char digest[16];
    Md5Final(digest, &context);
    char text[260];
    Md5ToHex(digest, text, lower ? 1 : 0);
    return std::string(text);
}

// The terminator is not hashed, and null gives the same digest as "".
std::string Md5Hex(const char* text, bool lower) { return Md5Hex(text, text ? std::strlen(text) : 0, lower); }

std::wstring Md5HexOfWide(const std::wstring& text, bool lower)
{
    // The digest covers the UTF-8 bytes, not the wchar_t storage, so it equals Md5Hex of the same
    // text in UTF-8.
    std::string narrow = WideToOem(text);
    return AnsiToWide(Md5Hex(narrow.data(), narrow.size(), lower));
}
