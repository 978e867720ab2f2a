/*
 * Opens an audio file through TagLib and gives access to its text tags, size and length. Open has
 * to come first: it sets the extension and, for a listed one, creates the FileRef that the
 * accessors and the cover art code share. Setters change the tag in memory, and Save writes it.
 */
#include "tags/TagFile.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include "TextUtil.h"
#include "formats/OutputPresets.h"

// Both are defined here because the header only declares FileRef, and destroying the unique_ptr
// needs the complete type.
TagFile::TagFile() = default;
TagFile::~TagFile() = default;

void TagFile::Open(std::wstring path)
{
    // Dropping the old reference first keeps a rejected path from leaving the previous file open.
    m_reference.reset();
    const std::size_t slash = path.rfind(L'/');
    const std::size_t dot = path.rfind(L'.');
    // The dot must follow the last slash: "/a/Song.mp3" gives ".mp3", "/a.b/song" gives "". The
    // loop below raises ASCII letters only, to match the map's keys.
    m_extension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? path.substr(dot) : L"";
    for (wchar_t& c : m_extension)
        if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
    if (CoverContainerKinds.count(m_extension) == 0) return;
    const std::string native = WideToUtf8(path);
    // true asks for the audio properties Duration needs. A file TagLib cannot open still leaves an
    // object here, hence the isNull tests below.
    m_reference = std::make_unique<TagLib::FileRef>(native.c_str(), true, TagLib::AudioProperties::Average);
}

namespace {

TagLib::Tag* TagOf(const TagLib::FileRef* ref) { return ref && !ref->isNull() ? ref->tag() : nullptr; }
std::wstring Wide(const TagLib::String& s) { return s.toCWString(); }
// wchar_t holds whole code points here, so the text goes to TagLib as UTF-8.
TagLib::String Text(const std::wstring& w) { return TagLib::String(WideToUtf8(w), TagLib::String::UTF8); }

}  // namespace

bool TagFile::IsValid() const { return m_reference && !m_reference->isNull(); }
// The shared reference means that this also stores what CoverArtIO::Write changed.
bool TagFile::Save() { return IsValid() && m_reference->save(); }
std::wstring TagFile::Title() const { auto* t = TagOf(m_reference.get()); return t ? Wide(t->title()) : L""; }
std::wstring TagFile::Artist() const { auto* t = TagOf(m_reference.get()); return t ? Wide(t->artist()) : L""; }
std::wstring TagFile::Album() const { auto* t = TagOf(m_reference.get()); return t ? Wide(t->album()) : L""; }
std::wstring TagFile::Genre() const { auto* t = TagOf(m_reference.get()); return t ? Wide(t->genre()) : L""; }
unsigned TagFile::Year() const { auto* t = TagOf(m_reference.get()); return t ? t->year() : 0; }

long long TagFile::FileSize() const { return IsValid() ? static_cast<long long>(m_reference->file()->length()) : 0; }

int TagFile::Duration() const
{
    // A valid file may still lack audio properties, so they are tested separately.
    if (!IsValid() || !m_reference->audioProperties()) return 0;
    return m_reference->audioProperties()->lengthInSeconds();
}

// Without a tag the setters do nothing and report nothing; IsValid tells beforehand.
void TagFile::SetTitle(const std::wstring& text) { if (auto* t = TagOf(m_reference.get())) t->setTitle(Text(text)); }
void TagFile::SetArtist(const std::wstring& text) { if (auto* t = TagOf(m_reference.get())) t->setArtist(Text(text)); }
void TagFile::SetAlbum(const std::wstring& text) { if (auto* t = TagOf(m_reference.get())) t->setAlbum(Text(text)); }
void TagFile::SetGenre(const std::wstring& text) { if (auto* t = TagOf(m_reference.get())) t->setGenre(Text(text)); }
void TagFile::SetYear(unsigned year) { if (auto* t = TagOf(m_reference.get())) t->setYear(year); }
