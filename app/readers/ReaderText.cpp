/*
 * Converts text between UTF-8, wide and locale multibyte form, takes paths and delimited strings
 * apart, and formats byte counts. The path logic works on wide text; each Utf8 twin converts its
 * argument to wide, calls the wide function and converts the result back. No function keeps state
 * between calls.
 */
#include "readers/ReaderText.h"

#include <cstring>
#include <cwchar>

#include "TextUtil.h"

std::wstring ReaderUtf8ToWide(const std::string& text) { return Utf8ToWide(text); }
std::string ReaderWideToUtf8(const std::wstring& text) { return WideToUtf8(text); }

// The first mbsrtowcs call has no target and only counts; the second fills a string of that size.
// The source is read as a C string, so conversion ends at an embedded NUL.
std::wstring ReaderMbToWide(const std::string& text)
{
    std::mbstate_t state {};
    const char* source = text.c_str();
    std::size_t n = std::mbsrtowcs(nullptr, &source, 0, &state);
    if (n == static_cast<std::size_t>(-1)) return std::wstring();
    std::wstring out(n, L'\0');
    // The second pass has to begin in the initial state and at the start of the text, as the
    // counting pass did, to yield the same n characters.
    state = {};
    source = text.c_str();
    std::mbsrtowcs(out.data(), &source, n, &state);
    return out;
}

std::string ReaderWideToMb(const std::wstring& text)
{
    std::mbstate_t state {};
    const wchar_t* source = text.c_str();
    std::size_t n = std::wcsrtombs(nullptr, &source, 0, &state);
    if (n == static_cast<std::size_t>(-1)) return std::string();
    std::string out(n, '\0');
    state = {};
    source = text.c_str();
    std::wcsrtombs(out.data(), &source, n, &state);
    return out;
}

std::string ReaderUtf8ToMb(const std::string& text) { return ReaderWideToMb(ReaderUtf8ToWide(text)); }
std::string ReaderMbToUtf8(const std::string& text) { return ReaderWideToUtf8(ReaderMbToWide(text)); }

namespace {

// A slash is looked for only when the path holds no backslash.
std::size_t LastSeparator(const std::wstring& path)
{
    std::size_t back = path.rfind(L'\\');
    return back != std::wstring::npos ? back : path.rfind(L'/');
}

}  // namespace

std::wstring ReaderPathExtension(const std::wstring& path)
{
    std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return std::wstring();
    std::size_t sep = LastSeparator(path);
    // In "/a.b/c" the dot at 2 precedes the separator at 4, so it belongs to a folder name.
    if (sep != std::wstring::npos && dot < sep) return std::wstring();
    return path.substr(dot + 1);
}

std::string ReaderPathExtensionUtf8(const std::string& path)
{
    return ReaderWideToUtf8(ReaderPathExtension(ReaderUtf8ToWide(path)));
}

std::wstring ReaderPathFolder(const std::wstring& path)
{
    std::size_t sep = LastSeparator(path);
    return sep == std::wstring::npos ? path : path.substr(0, sep);
}

std::string ReaderPathFolderUtf8(const std::string& path)
{
    return ReaderWideToUtf8(ReaderPathFolder(ReaderUtf8ToWide(path)));
}

std::wstring ReaderPathTitle(const std::wstring& path)
{
    std::size_t sep = LastSeparator(path);
    // The folder is cut off first so that its dots do not count: "/a.b/live.set.mp3" gives
    // "live.set".
    std::wstring name = sep == std::wstring::npos ? path : path.substr(sep + 1);
    std::size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::string ReaderPathTitleUtf8(const std::string& path)
{
    return ReaderWideToUtf8(ReaderPathTitle(ReaderUtf8ToWide(path)));
}

std::wstring ReaderByteSizeText(int64_t bytes)
{
    if (bytes < 0) return std::wstring();
    static const wchar_t* const kUnits[] = {L"B", L"KB", L"MB", L"GB", L"TB"};
    double value = static_cast<double>(bytes);
    int step = 0;
    // The limit of 4 keeps step inside kUnits. 1536 is divided once and gives 1.50 with KB.
    while (value >= 1024.0 && step < 4) {
        value /= 1024.0;
        ++step;
    }
    return FormatWString(L"%.2f %s", value, kUnits[step]);
}

std::vector<std::wstring> ReaderSplitText(const std::wstring& text, const std::wstring& delimiter)
{
    std::vector<std::wstring> pieces;
    if (delimiter.empty()) return pieces;
    std::size_t start = 0;
    for (std::size_t at = text.find(delimiter); at != std::wstring::npos; at = text.find(delimiter, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    // "a,b," split at "," gives two pieces, while an empty text still gives one empty piece.
    if (start < text.size() || pieces.empty()) pieces.push_back(text.substr(start));
    return pieces;
}

bool ReaderIsAsciiOrNotUtf8(const std::string& bytes)
{
    // The foundation's check accepts the same lead bytes and wants at least one
    // byte above 0x7F, so its negation is exactly "plain ASCII or not UTF-8".
    return !IsUtf8(bytes);
}

char* ReaderCharText(char c)
{
    // The parentheses zero the array, which terminates the text after c.
    char* text = new char[4]();
    text[0] = c;
    return text;
}

uint32_t ReaderReadUInt32(const uint8_t* bytes)
{
    if (!bytes) return 0;
    uint32_t value = 0;
    // Copying puts no alignment demand on bytes and keeps the machine's byte order; four bytes
    // must be readable.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}
