#pragma once
// An audio file's tags through TagLib, for the extensions that carry cover art
// (CoverContainerKinds: MP3, WAV, FLAC, WMA, M4A, OGG). Other files get no reference, and
// every accessor then answers its empty value.
#include <memory>
#include <string>

namespace TagLib { class FileRef; }

class TagFile {
public:
    TagFile();
    ~TagFile();
    TagFile(const TagFile&) = delete;
    TagFile& operator=(const TagFile&) = delete;

    void Open(std::wstring path);

    bool IsValid() const;
    bool Save();
    std::wstring Title() const;
    std::wstring Artist() const;
    std::wstring Album() const;
    std::wstring Genre() const;
    unsigned Year() const;
    long long FileSize() const;
    int Duration() const;  // seconds
    void SetTitle(const std::wstring& text);
    void SetArtist(const std::wstring& text);
    void SetAlbum(const std::wstring& text);
    void SetGenre(const std::wstring& text);
    void SetYear(unsigned year);

    const std::wstring& Extension() const { return m_extension; }  // ".MP3"
    TagLib::FileRef* Reference() const { return m_reference.get(); }

private:
    std::wstring m_unused;
    std::wstring m_extension;
    std::unique_ptr<TagLib::FileRef> m_reference;
};
