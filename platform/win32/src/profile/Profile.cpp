// The profile functions: each loads the file into a ProfileDocument, answers from it or
// changes it, and writes it back whole.
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "error/Win32Private.h"
#include "win32/Profile.h"
#include "win32/ProfileDocument.h"

using namespace win32;

namespace {

// Answers INI file queries in the Windows calling style and writes changes back. No document is
// kept between calls: a call that needs the file loads it afresh, and the string function also
// serves the integer and section-name queries. Results are cut to the caller's buffer, and the
// returned length leaves out the final NUL. The writer holds this lock from load to save, so two
// threads changing one file cannot lose each other's change; readers do not take it.
std::mutex g_writeLock;

// Copies a list of NUL-terminated texts plus a final NUL, cut the Windows way.
DWORD CopyList(const std::vector<std::wstring>& items, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    if (size == 1) { buffer[0] = 0; return 0; }
    DWORD pos = 0;
    for (const auto& item : items) {
        // One place stays reserved for the list's final NUL. With size 10, "abc" takes places 0 to
        // 3; "defgh" would need 6 more, so "defg" goes to 4 to 7, NULs to 8 and 9, and the result
        // is 8.
        if (pos + item.size() + 1 > size - 1) {
            // Truncated: the text that fits, then two NULs; the result is size - 2. The
            // texts before may already fill the buffer up to its last place.
            DWORD room = pos < size - 2 ? size - 2 - pos : 0;
            std::wmemcpy(buffer + pos, item.c_str(), room);
            buffer[size - 2] = 0;
            buffer[size - 1] = 0;
            return size - 2;
        }
        std::wmemcpy(buffer + pos, item.c_str(), item.size() + 1);
        pos += static_cast<DWORD>(item.size() + 1);
    }
    buffer[pos] = 0;
    return pos;
}

DWORD CopyText(const std::wstring& text, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    // With size 4, "hello" becomes "hel" and the result is 3.
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::wmemcpy(buffer, text.c_str(), n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR file)
{
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    ProfileDocument doc;
    (void)doc.Load(file);  // an unreadable file answers as an empty one
    if (!section) return CopyList(doc.SectionNames(), buffer, size);
    if (!key) {
        std::vector<std::wstring> keys;
        // A key that occurs twice in the section is listed twice, though a lookup answers with its
        // first line.
        for (auto& [k, v] : doc.Entries(section)) keys.push_back(std::move(k));
        return CopyList(keys, buffer, size);
    }
    if (auto value = doc.Get(section, key)) return CopyText(*value, buffer, size);
    if (!doc.Exists()) SetLastError(ERROR_FILE_NOT_FOUND);
    std::wstring fallback = defaultValue ? defaultValue : L"";
    while (!fallback.empty() && fallback.back() == L' ') fallback.pop_back();
    return CopyText(fallback, buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file)
{
    if (!section || !key) return static_cast<UINT>(defaultValue);
    wchar_t buf[64];
    // A marker default tells a missing key from a present one.
    const wchar_t* kMissing = L"\x1\x2missing";
    // The marker has no trailing spaces, which the fallback path would strip, so it comes back
    // intact. A present but empty value differs from it and yields 0, not the default.
    GetPrivateProfileStringW(section, key, kMissing, buf, 64, file);
    if (std::wcscmp(buf, kMissing) == 0) return static_cast<UINT>(defaultValue);
    const wchar_t* p = buf;
    bool negative = false;
    if (*p == L'-') { negative = true; ++p; }
    else if (*p == L'+') ++p;
    unsigned long long v = 0;
    int base = 10;
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) { base = 16; p += 2; }
    // Parsing ends at the first character that is no digit of the base: "12abc" gives 12, "0x1F"
    // gives 31.
    for (; *p; ++p) {
        int d;
        if (*p >= L'0' && *p <= L'9') d = *p - L'0';
        else if (base == 16 && *p >= L'a' && *p <= L'f') d = *p - L'a' + 10;
        else if (base == 16 && *p >= L'A' && *p <= L'F') d = *p - L'A' + 10;
        else break;
        v = v * base + d;
        // Stopping here keeps v from overflowing 64 bits on long digit runs.
        if (v > 0xFFFFFFFFull) break;
    }
    auto r = static_cast<UINT>(v);
    // A negative number comes back in two's complement: "-5" gives 0xFFFFFFFB.
    return negative ? static_cast<UINT>(-static_cast<long long>(r)) : r;
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file)
{
    std::lock_guard<std::mutex> hold(g_writeLock);
    ProfileDocument doc;
    // A missing file loads as an empty document, so the first write creates it; other load
    // failures end here before anything is overwritten.
    if (!doc.Load(file)) return FALSE;
    switch (doc.Set(section, key, value)) {
    case ProfileDocument::Change::Refused: return FALSE;
    // Deleting a key or section that is not there succeeds without touching the file.
    case ProfileDocument::Change::None: return TRUE;
    case ProfileDocument::Change::Made: break;
    }
    return doc.Save(file) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR file)
{
    // A null section selects the list of names before key or default is looked at.
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, size, file);
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file)
{
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    ProfileDocument doc;
    if (!section || !doc.Load(file)) return 0;
    std::vector<std::wstring> lines;
    // Lines are rebuilt from the parsed parts, so `name = "x y"` is returned as `name=x y`, and
    // comments are left out.
    for (const auto& [k, v] : doc.Entries(section)) lines.push_back(k + L"=" + v);
    return CopyList(lines, buffer, size);
}
