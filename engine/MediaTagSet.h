#pragma once
// Textual tags of a media file plus the container format names they belong to.
// The date key follows the format names: "WM/YEAR" for asf or wma, "TYER" for
// mp3, "DATE" otherwise, for reading and writing alike.
#include <map>
#include <string>

struct AVDictionary;

class MediaTagSet {
public:
    MediaTagSet() = default;
    explicit MediaTagSet(const AVDictionary* dict);
    MediaTagSet(const AVDictionary* dict, const char* formatNames);

    std::wstring GetTitle(const std::wstring& def) const;
    std::wstring GetArtist(const std::wstring& def) const;
    std::wstring GetAlbum(const std::wstring& def) const;
    std::wstring GetGenre(const std::wstring& def) const;
    std::wstring GetDate(const std::wstring& def) const;
    void SetTitle(const std::wstring& v);
    void SetArtist(const std::wstring& v);
    void SetAlbum(const std::wstring& v);
    void SetGenre(const std::wstring& v);
    void SetDate(const std::wstring& v);

    // Adds every entry; keys are upper-cased (ASCII), values decoded as UTF-8 or,
    // when they are not UTF-8 with non-ASCII content, in the OEM code page.
    void ReadTags(const AVDictionary* dict, bool overwrite);
    // Every tag as a new dictionary the caller frees with av_dict_free; null when
    // there is no tag.
    [[nodiscard]] AVDictionary* WriteTags(bool utf8) const;
    // Adds each comma-separated name; the set only grows.
    void SetFormatNames(const char* names);

    // The key the date lives under for the current format names.
    std::wstring DateKey() const;

    std::map<std::wstring, std::wstring> tags;
    std::map<std::wstring, std::wstring> formats;

private:
    std::wstring Get(const std::wstring& key, const std::wstring& def) const;
};

// Tags of a file at this path are written in UTF-8 (true) or in the OEM code
// page (false: "wav" and "aac" outputs).
bool UsesUtf8Tags(const std::wstring& path);
// False without an extension or for "ac3", "mp2" and "amr".
bool CanWriteTags(const std::wstring& path);
