// An INI file in memory: its lines keep their original bytes, grouped by section, with
// an index of the sections and of each section's keys.
//
//   Encodings   decoding and encoding of UTF-16 (either order) and UTF-8 lines
//   Lines       the grammar of a line: section header, "key=value", anything else
//   Loading     one reading of the file, split into sections
//   Saving      one writing through a temporary file
//   Changes     Set, keeping the indexes right
#include "win32/ProfileDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <unordered_map>

#include "error/Win32Private.h"
#include "win32/AtomicFile.h"
#include "win32/Unicode.h"

namespace win32 {

namespace {

enum class Encoding { Utf16LE, Utf16BE, Utf8, Utf8Bom };

struct Line {
    std::wstring text;
    std::string raw;   // the line's bytes as read, without its end
    std::string eol;   // the line end as read (in the file's encoding), empty for the last line
    bool dirty = false;
};

// Lines from one section header (the first line) to the next; the lines before the
// first header form a section without one.
struct Section {
    bool header = false;
    std::vector<Line> lines;
    // Lower-cased key -> index of its first "key=value" line.
    std::unordered_map<std::wstring, std::size_t> keys;
};

// What identifies the file as this document last read or wrote it.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const Stamp& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Stamp StampOf(const struct stat& st)
{
    return Stamp{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

Stamp StampOfPath(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? StampOf(st) : Stamp{};
}

// ---------------------------------------------------------------- Encodings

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

// ---------------------------------------------------------------- Lines

std::wstring Trim(const std::wstring& s)
{
    std::size_t a = s.find_first_not_of(L" \t\r");
    if (a == std::wstring::npos) return std::wstring();
    std::size_t b = s.find_last_not_of(L" \t\r");
    return s.substr(a, b - a + 1);
}

// Names match without regard to ASCII case.
std::wstring Folded(std::wstring name)
{
    for (wchar_t& c : name)
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    return name;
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

bool HasLineBreak(const wchar_t* s) { return s && (std::wcschr(s, L'\n') || std::wcschr(s, L'\r')); }

void IndexKeys(Section& s)
{
    s.keys.clear();
    std::wstring k, v;
    for (std::size_t i = s.header ? 1 : 0; i < s.lines.size(); ++i)
        if (KeyValue(s.lines[i].text, k, v)) s.keys.emplace(Folded(k), i);
}

}  // namespace

struct ProfileDocument::Impl {
    bool exists = false;
    Encoding encoding = Encoding::Utf16LE;
    bool crlf = true;
    std::vector<Section> sections = std::vector<Section>(1);  // the first one has no header
    // Lower-cased name -> index of the first section of that name.
    std::unordered_map<std::wstring, std::size_t> byName;
    std::string path;  // of the last load or save
    Stamp stamp;

    void Clear()
    {
        exists = false;
        encoding = Encoding::Utf16LE;
        crlf = true;
        sections.assign(1, Section{});
        byName.clear();
    }

    void IndexSections()
    {
        byName.clear();
        std::wstring name;
        for (std::size_t i = 1; i < sections.size(); ++i)
            if (SectionName(sections[i].lines[0].text, name)) byName.emplace(Folded(name), i);
    }

    const Section* Find(const std::wstring& name) const
    {
        auto it = byName.find(Folded(name));
        return it == byName.end() ? nullptr : &sections[it->second];
    }

    Line NewLine(const std::wstring& text) const
    {
        Line line;
        line.text = text;
        line.dirty = true;
        line.eol = Encode(crlf ? L"\r\n" : L"\n", encoding);
        return line;
    }

    void AddLine(Line&& line)
    {
        std::wstring name;
        if (SectionName(line.text, name)) {
            sections.emplace_back();
            sections.back().header = true;
        }
        sections.back().lines.push_back(std::move(line));
    }

    Line* LastLine()
    {
        for (auto s = sections.rbegin(); s != sections.rend(); ++s)
            if (!s->lines.empty()) return &s->lines.back();
        return nullptr;
    }
};

ProfileDocument::ProfileDocument() : m(std::make_unique<Impl>()) {}
ProfileDocument::~ProfileDocument() = default;

bool ProfileDocument::Exists() const { return m->exists; }

bool ProfileDocument::ChangedOnDisk() const { return !m->path.empty() && !(StampOfPath(m->path) == m->stamp); }

// ---------------------------------------------------------------- Loading

bool ProfileDocument::Load(const wchar_t* file)
{
    m->Clear();
    m->path.clear();
    m->stamp = Stamp{};
    std::string path;
    if (!NativePath(file, path)) return false;
    // O_NONBLOCK: a FIFO planted under the file's name must not hang the reader; only a
    // regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) return FailErrno(errno);
        m->path = path;
        return true;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(ERROR_ACCESS_DENIED);
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) { int e = errno; ::close(fd); return FailErrno(e); }
        if (got == 0) break;
        bytes.append(buf, std::size_t(got));
    }
    ::close(fd);
    m->exists = true;
    m->path = path;
    m->stamp = StampOf(st);

    std::size_t start = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        m->encoding = Encoding::Utf16LE; start = 2;
    } else if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        m->encoding = Encoding::Utf16BE; start = 2;
    } else if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        m->encoding = Encoding::Utf8Bom; start = 3;
    } else {
        // An empty file becomes a UTF-16 one on its first write, like a file we create.
        m->encoding = bytes.empty() ? Encoding::Utf16LE : Encoding::Utf8;
    }
    const bool wide = m->encoding == Encoding::Utf16LE || m->encoding == Encoding::Utf16BE;
    const bool bigEndian = m->encoding == Encoding::Utf16BE;
    const std::size_t unit = wide ? 2 : 1;
    auto unitAt = [&](std::size_t k) -> unsigned {
        if (!wide) return byte(k);
        return byte(k + (bigEndian ? 1 : 0)) | (byte(k + (bigEndian ? 0 : 1)) << 8);
    };
    bool firstEol = true;
    std::size_t lineStart = start;
    const std::size_t end = start + (bytes.size() - start) / unit * unit;
    for (std::size_t i = start; i < end; i += unit) {
        if (unitAt(i) != '\n') continue;
        std::size_t textEnd = i;
        const bool cr = textEnd >= lineStart + unit && unitAt(textEnd - unit) == '\r';
        if (cr) textEnd -= unit;
        if (firstEol) { m->crlf = cr; firstEol = false; }
        Line line;
        line.raw = bytes.substr(lineStart, textEnd - lineStart);
        line.eol = bytes.substr(textEnd, i + unit - textEnd);
        line.text = DecodeLine(line.raw, m->encoding);
        m->AddLine(std::move(line));
        lineStart = i + unit;
    }
    // A UTF-16 file of an odd length ends in half a code unit; it is no character and is
    // not written back, so that lines added after it stay aligned.
    if (lineStart < end) {
        Line line;
        line.raw = bytes.substr(lineStart, end - lineStart);
        line.text = DecodeLine(line.raw, m->encoding);
        m->AddLine(std::move(line));
    }
    for (Section& s : m->sections) IndexKeys(s);
    m->IndexSections();
    return true;
}

// ---------------------------------------------------------------- Saving

bool ProfileDocument::Save(const wchar_t* file)
{
    std::string path;
    if (!NativePath(file, path)) return false;
    std::string target = path;
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        // Write through a link to the file it names, keeping the link.
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) return FailErrno(errno);
        target = resolved;
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && ::access(target.c_str(), W_OK) != 0) return Fail(ERROR_ACCESS_DENIED);
    std::string data;
    if (m->encoding == Encoding::Utf16LE) data = "\xFF\xFE";
    else if (m->encoding == Encoding::Utf16BE) data = "\xFE\xFF";
    else if (m->encoding == Encoding::Utf8Bom) data = "\xEF\xBB\xBF";
    for (const Section& s : m->sections)
        for (const Line& line : s.lines) {
            data += line.dirty ? Encode(line.text, m->encoding) : line.raw;
            data += line.eol;
        }
    // Through the one write-through-a-temporary-file helper: its short temporary name
    // works for every target name, and a reader never sees a half-written file.
    const mode_t mode = exists ? (st.st_mode & 07777) : 0644;
    const int err = bv::file::WriteThroughTemp(target, mode, true, [&](int fd) {
        return bv::file::WriteAll(fd, data.data(), data.size());
    });
    if (err != 0) return Fail(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err));
    m->exists = true;
    m->path = path;
    m->stamp = StampOfPath(path);
    return true;
}

// ---------------------------------------------------------------- Reading

std::optional<std::wstring> ProfileDocument::Get(const std::wstring& section, const std::wstring& key) const
{
    const Section* s = m->Find(section);
    if (!s) return std::nullopt;
    auto it = s->keys.find(Folded(key));
    if (it == s->keys.end()) return std::nullopt;
    std::wstring k, v;
    KeyValue(s->lines[it->second].text, k, v);
    return v;
}

std::vector<std::wstring> ProfileDocument::SectionNames() const
{
    std::vector<std::wstring> names;
    std::wstring name;
    for (std::size_t i = 1; i < m->sections.size(); ++i)
        if (SectionName(m->sections[i].lines[0].text, name)) names.push_back(name);
    return names;
}

std::vector<std::pair<std::wstring, std::wstring>> ProfileDocument::Entries(const std::wstring& section) const
{
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    const Section* s = m->Find(section);
    if (!s) return entries;
    std::wstring k, v;
    for (std::size_t i = 1; i < s->lines.size(); ++i)
        if (KeyValue(s->lines[i].text, k, v)) entries.emplace_back(k, v);
    return entries;
}

// ---------------------------------------------------------------- Changes

ProfileDocument::Change ProfileDocument::Set(const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    // Line breaks would write extra lines that read back as other keys or sections.
    if (!section || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) || std::wcschr(section, L']')) {
        Fail(ERROR_INVALID_PARAMETER);
        return Change::Refused;
    }
    const std::wstring k = key ? Trim(key) : std::wstring();
    if (key && (k.empty() || k.find(L'=') != std::wstring::npos || k[0] == L'[' || k[0] == L';')) {
        Fail(ERROR_INVALID_PARAMETER);
        return Change::Refused;
    }
    auto found = m->byName.find(Folded(section));
    const std::size_t at = found == m->byName.end() ? 0 : found->second;
    if (!key) {
        if (at == 0) return Change::None;
        m->sections.erase(m->sections.begin() + std::ptrdiff_t(at));
        m->IndexSections();
        return Change::Made;
    }
    Section* s = at == 0 ? nullptr : &m->sections[at];
    auto line = s ? s->keys.find(Folded(k)) : std::unordered_map<std::wstring, std::size_t>::iterator{};
    const bool hasKey = s && line != s->keys.end();
    if (!value) {
        if (!hasKey) return Change::None;
        s->lines.erase(s->lines.begin() + std::ptrdiff_t(line->second));
        IndexKeys(*s);
        return Change::Made;
    }
    const std::wstring text = k + L"=" + value;
    if (hasKey) {
        Line& l = s->lines[line->second];
        l.text = text;
        l.dirty = true;
        return Change::Made;
    }
    // The last line gets a line end before anything follows it.
    if (Line* last = m->LastLine(); last && last->eol.empty()) last->eol = m->NewLine(L"").eol;
    if (!s) {
        m->sections.emplace_back();
        Section& added = m->sections.back();
        added.header = true;
        added.lines.push_back(m->NewLine(L"[" + std::wstring(section) + L"]"));
        added.lines.push_back(m->NewLine(text));
        added.keys.emplace(Folded(k), 1);
        m->byName.emplace(Folded(section), m->sections.size() - 1);
        return Change::Made;
    }
    // After the section's last non-blank line, so blank separators stay below it; only
    // blank lines move, so the index of the keys stays as it is.
    std::size_t insert = s->lines.size();
    while (insert > 1 && Trim(s->lines[insert - 1].text).empty()) --insert;
    s->lines.insert(s->lines.begin() + std::ptrdiff_t(insert), m->NewLine(text));
    s->keys.emplace(Folded(k), insert);
    return Change::Made;
}

}  // namespace win32
