/*
 * Path splitting, text conversion and small byte helpers, all free functions. Each path rule is
 * one template over the string type, so the narrow and wide versions cannot drift apart.
 * Conversions between narrow encodings go through wide text, which is why malformed bytes come out
 * replaced even from UTF-8 to UTF-8. Apart from the atomic counter in MCNextCounterText, nothing
 * here keeps state between calls.
 */
#include "MCString.h"

#include "win32/Gb18030.h"
#include "win32/String.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// The slash test keeps a dot in a folder name from counting: "a.b/c" has its dot at 1 and its
// slash at 3, so the result is empty, while "x.tar.gz" gives "gz".
template <typename S>
S ExtensionOf(const S& path)
{
    const auto dot = path.rfind(typename S::value_type('.'));
    if (dot == S::npos)
        return S();
    const auto slash = path.rfind(typename S::value_type('/'));
    if (slash != S::npos && slash > dot)
        return S();
    return path.substr(dot + 1);
}

template <typename S>
S DirectoryOf(const S& path)
{
    const auto slash = path.rfind(typename S::value_type('/'));
    return slash == S::npos ? path : path.substr(0, slash);
}

// "/a/b.mp4" gives "/b"; appended to DirectoryOf's "/a" this makes "/a/b", ready for another
// extension. "b.mp4" has no slash and gives "b".
template <typename S>
S TitleOf(const S& path)
{
    const auto slash = path.rfind(typename S::value_type('/'));
    const size_t start = slash == S::npos ? 0 : slash;
    const auto dot = path.rfind(typename S::value_type('.'));
    if (dot == S::npos || (slash != S::npos && dot < slash))
        return path.substr(start);
    return path.substr(start, dot - start);
}

} // namespace

std::string GetFileExtension(std::string path) { return ExtensionOf(path); }
std::wstring GetFileExtensionW(std::wstring path) { return ExtensionOf(path); }
std::string MCGetDirectory(std::string path) { return DirectoryOf(path); }
std::wstring MCGetDirectoryW(std::wstring path) { return DirectoryOf(path); }
std::string MCGetFileTitle(std::string path) { return TitleOf(path); }
std::wstring MCGetFileTitleW(std::wstring path) { return TitleOf(path); }

// The conversions are the Win32 layer's codec; narrow and wide input alike end
// at their first zero unit.
std::wstring MCUtf8ToWide(const std::string& text) { return Utf8Decode(text.data(), text.size()); }
std::wstring OemToWide(const std::string& text)
{
    // Chinese tools write the system's code page, GB18030, where UTF-8 is not asked for.
    const std::size_t n = std::strlen(text.c_str());
    // Validity is judged on the text up to its first zero, and a single malformed byte sends all
    // of it through GB18030.
    return Utf8Valid(text.c_str(), n) ? MCUtf8ToWide(text) : Gb18030Decode(text.c_str(), n);
}
std::string MCWideToUtf8(const std::wstring& text) { return Utf8Encode(text.data(), text.size()); }
std::string MCWideToOem(const std::wstring& text) { return MCWideToUtf8(text); }
std::string MCUtf8ToOem(const std::string& text) { return MCWideToOem(MCUtf8ToWide(text)); }
std::string MCOemToUtf8(const std::string& text) { return MCWideToUtf8(OemToWide(text)); }

std::vector<std::wstring> MCSplitString(std::wstring text, std::wstring delimiter)
{
    std::vector<std::wstring> parts;
    // An empty delimiter would be found at 0 and erase nothing, so the loop below would never end.
    if (delimiter.empty())
        return parts;
    for (;;) {
        if (text.empty())
            break;
        const auto at = text.find(delimiter);
        if (at == std::wstring::npos)
            break;
        parts.push_back(text.substr(0, at));
        text.erase(0, at + delimiter.size());
    }
    // The rest after the last delimiter is a part even when empty: "a;b;" split at ";" gives "a",
    // "b" and "", and an empty text gives one empty part.
    parts.push_back(text);
    return parts;
}

bool NeedsOemDecoding(const std::string& bytes)
{
    // Continuation bytes still owed to the last lead byte. E4 BD A0 sets 2 and counts down to 0,
    // so it passes as UTF-8; D6 D0 sets 1, but D0 lies outside 80..BF, so the answer is true.
    int expected = 0;
    bool ascii = true;
    for (unsigned char b : bytes) {
        if (expected > 0) {
            if (b < 0x80 || b > 0xBF)
                return true;
            --expected;
        } else if (b >= 0x80) {
            if (b == 0xFC || b == 0xFD) expected = 5;
            else if (b >= 0xF8) expected = 4;
            else if (b >= 0xF0) expected = 3;
            else if (b >= 0xE0) expected = 2;
            else if (b >= 0xC0) expected = 1;
            else return true;
        }
        if (b >= 0x80)
            ascii = false;
    }
    if (expected > 0)
        return true;
    return ascii;
}

int64_t MCGetFileSizeW(const std::wstring& path)
{
    FILE* f = std::fopen(MCWideToUtf8(path).c_str(), "rb");
    if (!f)
        return 0;
    // A failed seek leaves 0 and a failed ftello gives -1, folded to 0 below, so a caller cannot
    // tell an error from an empty file.
    int64_t size = 0;
    if (fseeko(f, 0, SEEK_END) == 0)
        size = int64_t(ftello(f));
    std::fclose(f);
    return size < 0 ? 0 : size;
}

std::wstring MCNextCounterText()
{
    static std::atomic<unsigned long long> counter{0};
    return std::to_wstring(counter.fetch_add(1));
}

// Bytes 01 02 03 04 give 0x01020304 in every mode but -1, which gives 0x04030201 on a
// little-endian machine. Four readable bytes are required.
uint32_t MCReadUInt32(const unsigned char* bytes, int mode)
{
    if (!bytes)
        return 0;
    if (mode == -1) {
        uint32_t v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

char* MCMakeCharString(char c)
{
    char* s = new char[4]();
    s[0] = c;
    return s;
}

std::string MCAsciiLower(std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}
std::string MCAsciiUpper(std::string text)
{
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}
std::wstring MCAsciiLowerW(std::wstring text)
{
    for (auto& c : text)
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    return text;
}
