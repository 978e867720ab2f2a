// The profile functions over INI files in UTF-16 or UTF-8. A file is loaded into lines
// that keep their original bytes; a write changes only the lines it must and replaces
// the file through a temporary file and a rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "error/Win32Private.h"
#include "win32/AtomicFile.h"
#include "win32/Unicode.h"
#include "win32/Profile.h"

using namespace win32;

namespace {

enum class Encoding { Utf16LE, Utf16BE, Utf8, Utf8Bom };

struct Line {
    std::wstring text;
    std::string raw;   // the line's bytes as read, without its end
    std::string eol;   // the line end as read (in the file's encoding), empty for the last line
    bool dirty = false;
};

struct IniFile {
    bool exists = false;
    Encoding encoding = Encoding::Utf16LE;
    bool crlf = true;
    std::vector<Line> lines;
};

std::mutex g_writeLock;

std::wstring Trim(const std::wstring& s)
{
    std::size_t a = s.find_first_not_of(L" \t\r");
    if (a == std::wstring::npos) return std::wstring();
    std::size_t b = s.find_last_not_of(L" \t\r");
    return s.substr(a, b - a + 1);
}

bool SameName(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x = wchar_t(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z') y = wchar_t(y - L'A' + L'a');
        if (x != y) return false;
    }
    return true;
}

// Lines of other tools may hold NUL characters, where the codec ends a text: the pieces
// between them are converted one by one and the NULs kept, so that such a line still
// reads whole.
template <typename Unit, typename Convert>
auto ConvertKeepingNul(const Unit* text, std::size_t n, Convert convert)
{
    decltype(convert(text, n)) out;
    for (std::size_t start = 0;;) {
        std::size_t end = start;
        while (end < n && text[end] != 0) ++end;
        out += convert(text + start, end - start);
        if (end >= n) return out;
        out.push_back(0);
        start = end + 1;
    }
}

// UTF-16 in bytes of either order.
std::wstring DecodeUtf16(const std::string& bytes, bool bigEndian)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t k = 0; k < units.size(); ++k) {
        auto lo = static_cast<unsigned char>(bytes[2 * k + (bigEndian ? 1 : 0)]);
        auto hi = static_cast<unsigned char>(bytes[2 * k + (bigEndian ? 0 : 1)]);
        units[k] = static_cast<char16_t>(lo | (hi << 8));
    }
    return ConvertKeepingNul(units.data(), units.size(), Utf16Decode);
}

std::string EncodeUtf16(const std::wstring& text, bool bigEndian)
{
    const std::u16string units = ConvertKeepingNul(text.data(), text.size(), Utf16Encode);
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        if (bigEndian) { out.push_back(hi); out.push_back(lo); }
        else { out.push_back(lo); out.push_back(hi); }
    }
    return out;
}

std::string Encode(const std::wstring& text, Encoding e)
{
    if (e == Encoding::Utf16LE) return EncodeUtf16(text, false);
    if (e == Encoding::Utf16BE) return EncodeUtf16(text, true);
    return ConvertKeepingNul(text.data(), text.size(), Utf8Encode);
}

std::wstring DecodeLine(const std::string& raw, Encoding e)
{
    if (e == Encoding::Utf16LE) return DecodeUtf16(raw, false);
    if (e == Encoding::Utf16BE) return DecodeUtf16(raw, true);
    return ConvertKeepingNul(raw.data(), raw.size(), Utf8Decode);
}

// Reads the file into lines. False with the last error set for an unreadable file; a
// missing file is an empty, not existing one.
bool Load(const std::string& path, IniFile& ini)
{
    // O_NONBLOCK: a FIFO planted under the file's name must not hang the reader; only a
    // regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) { ini.exists = false; return true; }
        FailErrno(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail(ERROR_ACCESS_DENIED);
        return false;
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) { int e = errno; ::close(fd); FailErrno(e); return false; }
        if (got == 0) break;
        bytes.append(buf, std::size_t(got));
    }
    ::close(fd);
    ini.exists = true;
    std::size_t start = 0;
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
        ini.encoding = Encoding::Utf16LE; start = 2;
    } else if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFE && (unsigned char)bytes[1] == 0xFF) {
        ini.encoding = Encoding::Utf16BE; start = 2;
    } else if (bytes.size() >= 3 && (unsigned char)bytes[0] == 0xEF && (unsigned char)bytes[1] == 0xBB &&
               (unsigned char)bytes[2] == 0xBF) {
        ini.encoding = Encoding::Utf8Bom; start = 3;
    } else {
        // An empty file becomes a UTF-16 one on its first write, like a file we create.
        ini.encoding = bytes.empty() ? Encoding::Utf16LE : Encoding::Utf8;
    }
    bool wide = ini.encoding == Encoding::Utf16LE || ini.encoding == Encoding::Utf16BE;
    std::size_t unit = wide ? 2 : 1;
    bool firstEol = true;
    std::size_t lineStart = start, i = start;
    auto unitAt = [&](std::size_t k) -> unsigned {
        if (!wide) return static_cast<unsigned char>(bytes[k]);
        unsigned lo = (unsigned char)bytes[k + (ini.encoding == Encoding::Utf16BE ? 1 : 0)];
        unsigned hi = (unsigned char)bytes[k + (ini.encoding == Encoding::Utf16BE ? 0 : 1)];
        return lo | (hi << 8);
    };
    std::size_t end = start + (bytes.size() - start) / unit * unit;
    while (i < end) {
        if (unitAt(i) == '\n') {
            std::size_t textEnd = i;
            bool cr = textEnd >= lineStart + unit && unitAt(textEnd - unit) == '\r';
            if (cr) textEnd -= unit;
            if (firstEol) { ini.crlf = cr; firstEol = false; }
            Line line;
            line.raw = bytes.substr(lineStart, textEnd - lineStart);
            line.eol = bytes.substr(textEnd, i + unit - textEnd);
            line.text = DecodeLine(line.raw, ini.encoding);
            ini.lines.push_back(std::move(line));
            lineStart = i + unit;
        }
        i += unit;
    }
    // A UTF-16 file of an odd length ends in half a code unit; it is no character and is
    // not written back, so that lines added after it stay aligned.
    if (lineStart < end) {
        Line line;
        line.raw = bytes.substr(lineStart, end - lineStart);
        line.text = DecodeLine(line.raw, ini.encoding);
        ini.lines.push_back(std::move(line));
    }
    return true;
}

bool SectionName(const std::wstring& text, std::wstring& name)
{
    std::wstring t = Trim(text);
    if (t.empty() || t[0] != L'[') return false;
    std::size_t close = t.find(L']');
    name = Trim(t.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
    return true;
}

bool KeyValue(const std::wstring& text, std::wstring& key, std::wstring& value)
{
    std::wstring t = Trim(text);
    if (t.empty() || t[0] == L';' || t[0] == L'[') return false;
    std::size_t eq = t.find(L'=');
    if (eq == std::wstring::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == L'"' || value[0] == L'\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return true;
}

// [first, last) lines of a section's body; first is the header's index + 1. npos when
// the section is missing.
struct Range { std::size_t header, first, last; };
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

Range FindSection(const IniFile& ini, const std::wstring& section)
{
    std::wstring name;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        if (!SectionName(ini.lines[i].text, name) || !SameName(name, section)) continue;
        std::size_t j = i + 1;
        std::wstring other;
        while (j < ini.lines.size() && !SectionName(ini.lines[j].text, other)) ++j;
        return Range{i, i + 1, j};
    }
    return Range{kNone, kNone, kNone};
}

std::size_t FindKey(const IniFile& ini, const Range& r, const std::wstring& key)
{
    std::wstring k, v;
    for (std::size_t i = r.first; i < r.last; ++i)
        if (KeyValue(ini.lines[i].text, k, v) && SameName(k, key)) return i;
    return kNone;
}

// Copies a list of NUL-terminated texts plus a final NUL, cut the Windows way.
DWORD CopyList(const std::vector<std::wstring>& items, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    if (size == 1) { buffer[0] = 0; return 0; }
    DWORD pos = 0;
    for (const auto& item : items) {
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
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::wmemcpy(buffer, text.c_str(), n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

bool HasLineBreak(LPCWSTR s) { return s && (std::wcschr(s, L'\n') || std::wcschr(s, L'\r')); }

bool Save(const std::string& path, const IniFile& ini)
{
    std::string target = path;
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        // Write through a link to the file it names, keeping the link.
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) return FailErrno(errno);
        target = resolved;
    }
    struct stat st {};
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && ::access(target.c_str(), W_OK) != 0) return Fail(ERROR_ACCESS_DENIED);
    std::string data;
    if (ini.encoding == Encoding::Utf16LE) data = "\xFF\xFE";
    else if (ini.encoding == Encoding::Utf16BE) data = "\xFE\xFF";
    else if (ini.encoding == Encoding::Utf8Bom) data = "\xEF\xBB\xBF";
    for (const auto& line : ini.lines) {
        data += line.dirty ? Encode(line.text, ini.encoding) : line.raw;
        data += line.eol;
    }
    // Through the one write-through-a-temporary-file helper: its short temporary name
    // works for every target name, and a reader never sees a half-written file.
    const mode_t mode = exists ? (st.st_mode & 07777) : 0644;
    const int err = bv::file::WriteThroughTemp(target, mode, true, [&](int fd) {
        for (std::size_t done = 0; done < data.size();) {
            const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += std::size_t(w);
        }
        return 0;
    });
    if (err != 0) return Fail(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err));
    return TRUE;
}

Line NewLine(const IniFile& ini, const std::wstring& text)
{
    Line line;
    line.text = text;
    line.dirty = true;
    line.eol = Encode(ini.crlf ? L"\r\n" : L"\n", ini.encoding);
    return line;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR file)
{
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    std::string path;
    IniFile ini;
    bool loaded = NativePath(file, path) && Load(path, ini);
    if (!section) {
        std::vector<std::wstring> names;
        std::wstring name;
        for (const auto& line : ini.lines)
            if (SectionName(line.text, name)) names.push_back(name);
        return CopyList(names, buffer, size);
    }
    Range r = loaded ? FindSection(ini, section) : Range{kNone, kNone, kNone};
    if (!key) {
        std::vector<std::wstring> keys;
        std::wstring k, v;
        for (std::size_t i = r.first; r.header != kNone && i < r.last; ++i)
            if (KeyValue(ini.lines[i].text, k, v)) keys.push_back(k);
        return CopyList(keys, buffer, size);
    }
    if (r.header != kNone) {
        std::size_t at = FindKey(ini, r, key);
        if (at != kNone) {
            std::wstring k, v;
            KeyValue(ini.lines[at].text, k, v);
            return CopyText(v, buffer, size);
        }
    }
    if (!ini.exists) SetLastError(ERROR_FILE_NOT_FOUND);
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
    GetPrivateProfileStringW(section, key, kMissing, buf, 64, file);
    if (std::wcscmp(buf, kMissing) == 0) return static_cast<UINT>(defaultValue);
    const wchar_t* p = buf;
    bool negative = false;
    if (*p == L'-') { negative = true; ++p; }
    else if (*p == L'+') ++p;
    unsigned long long v = 0;
    int base = 10;
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) { base = 16; p += 2; }
    for (; *p; ++p) {
        int d;
        if (*p >= L'0' && *p <= L'9') d = *p - L'0';
        else if (base == 16 && *p >= L'a' && *p <= L'f') d = *p - L'a' + 10;
        else if (base == 16 && *p >= L'A' && *p <= L'F') d = *p - L'A' + 10;
        else break;
        v = v * base + d;
        if (v > 0xFFFFFFFFull) break;
    }
    auto r = static_cast<UINT>(v);
    return negative ? static_cast<UINT>(-static_cast<long long>(r)) : r;
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file)
{
    std::string path;
    if (!section) return Fail(ERROR_INVALID_PARAMETER);
    if (!NativePath(file, path)) return FALSE;
    // Line breaks would write extra lines that read back as other keys or sections.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return Fail(ERROR_INVALID_PARAMETER);
    if (std::wcschr(section, L']')) return Fail(ERROR_INVALID_PARAMETER);
    std::wstring k = key ? Trim(key) : std::wstring();
    if (key && (k.empty() || k.find(L'=') != std::wstring::npos || k[0] == L'[' || k[0] == L';'))
        return Fail(ERROR_INVALID_PARAMETER);

    std::lock_guard<std::mutex> hold(g_writeLock);
    IniFile ini;
    if (!Load(path, ini)) return FALSE;
    Range r = FindSection(ini, section);
    if (!key) {
        if (r.header == kNone) return TRUE;
        ini.lines.erase(ini.lines.begin() + std::ptrdiff_t(r.header), ini.lines.begin() + std::ptrdiff_t(r.last));
        return Save(path, ini);
    }
    std::size_t at = r.header == kNone ? kNone : FindKey(ini, r, k);
    if (!value) {
        if (at == kNone) return TRUE;
        ini.lines.erase(ini.lines.begin() + std::ptrdiff_t(at));
        return Save(path, ini);
    }
    std::wstring text = k + L"=" + value;
    if (at != kNone) {
        ini.lines[at].text = text;
        ini.lines[at].dirty = true;
        return Save(path, ini);
    }
    // The last line gets a line end before anything follows it.
    if (!ini.lines.empty() && ini.lines.back().eol.empty()) ini.lines.back().eol = NewLine(ini, L"").eol;
    if (r.header == kNone) {
        ini.lines.push_back(NewLine(ini, L"[" + std::wstring(section) + L"]"));
        ini.lines.push_back(NewLine(ini, text));
    } else {
        // After the section's last non-blank line, so blank separators stay below it.
        std::size_t insert = r.last;
        while (insert > r.first && Trim(ini.lines[insert - 1].text).empty()) --insert;
        ini.lines.insert(ini.lines.begin() + std::ptrdiff_t(insert), NewLine(ini, text));
    }
    return Save(path, ini);
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR file)
{
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, size, file);
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file)
{
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    std::string path;
    IniFile ini;
    if (!section || !NativePath(file, path) || !Load(path, ini)) return 0;
    Range r = FindSection(ini, section);
    std::vector<std::wstring> lines;
    std::wstring k, v;
    for (std::size_t i = r.first; r.header != kNone && i < r.last; ++i)
        if (KeyValue(ini.lines[i].text, k, v)) lines.push_back(k + L"=" + v);
    return CopyList(lines, buffer, size);
}
