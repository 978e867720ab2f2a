/*
 * Converts between FFmpeg dictionaries and a map of wide-character tags, and picks the key the
 * date is kept under. ReadTags fills the map under upper-cased keys, the getters and setters use
 * upper-case names in it, and WriteTags turns the map back into a dictionary. The date key is
 * worked out anew on each call, so SetFormatNames belongs before SetDate: a date stored under DATE
 * is not found by GetDate once mp3 is added and the key becomes TYER.
 */
#include "MediaTagSet.h"

#include "MCString.h"

extern "C" {
#include <libavutil/dict.h>
}

MediaTagSet::MediaTagSet(const AVDictionary* dict) { ReadTags(dict, true); }

MediaTagSet::MediaTagSet(const AVDictionary* dict, const char* formatNames)
{
    SetFormatNames(formatNames);
    ReadTags(dict, true);
}

std::wstring MediaTagSet::Get(const std::wstring& key, const std::wstring& def) const
{
    const auto it = tags.find(key);
    return it == tags.end() ? def : it->second;
}

std::wstring MediaTagSet::DateKey() const
{
    // asf and wma are tested first, so they win when mp3 is in the set too.
    if (formats.count(L"asf") || formats.count(L"wma"))
        return L"WM/YEAR";
    if (formats.count(L"mp3"))
        return L"TYER";
    return L"DATE";
}

std::wstring MediaTagSet::GetTitle(const std::wstring& def) const { return Get(L"TITLE", def); }
std::wstring MediaTagSet::GetArtist(const std::wstring& def) const { return Get(L"ARTIST", def); }
std::wstring MediaTagSet::GetAlbum(const std::wstring& def) const { return Get(L"ALBUM", def); }
std::wstring MediaTagSet::GetGenre(const std::wstring& def) const { return Get(L"GENRE", def); }
std::wstring MediaTagSet::GetDate(const std::wstring& def) const { return Get(DateKey(), def); }
void MediaTagSet::SetTitle(const std::wstring& v) { tags[L"TITLE"] = v; }
void MediaTagSet::SetArtist(const std::wstring& v) { tags[L"ARTIST"] = v; }
void MediaTagSet::SetAlbum(const std::wstring& v) { tags[L"ALBUM"] = v; }
void MediaTagSet::SetGenre(const std::wstring& v) { tags[L"GENRE"] = v; }
void MediaTagSet::SetDate(const std::wstring& v) { tags[DateKey()] = v; }

void MediaTagSet::ReadTags(const AVDictionary* dict, bool overwrite)
{
    if (!dict)
        return;
    const AVDictionaryEntry* e = nullptr;
    // An empty key with the ignore-suffix flag matches the entries one after another. Title and
    // TITLE share one key here: the later one wins with overwrite, the earlier one stays without
    // it.
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        const std::wstring key = MCUtf8ToWide(MCAsciiUpper(e->key ? e->key : ""));
        const std::string raw = e->value ? e->value : "";
        const std::wstring value = NeedsOemDecoding(raw) ? OemToWide(raw) : MCUtf8ToWide(raw);
        if (!overwrite && tags.count(key))
            continue;
        tags[key] = value;
    }
}

AVDictionary* MediaTagSet::WriteTags(bool utf8) const
{
    if (tags.empty())
        return nullptr;
    AVDictionary* dict = nullptr;
    for (const auto& [k, v] : tags) {
        const std::string key = utf8 ? MCWideToUtf8(k) : MCWideToOem(k);
        const std::string value = utf8 ? MCWideToUtf8(v) : MCWideToOem(v);
        // av_dict_set copies both strings, so the temporaries may go, and it creates the
        // dictionary on the first call.
        av_dict_set(&dict, key.c_str(), value.c_str(), 0);
    }
    return dict;
}

void MediaTagSet::SetFormatNames(const char* names)
{
    if (!names)
        return;
    for (const auto& n : MCSplitString(MCUtf8ToWide(names), L","))
        formats.emplace(n, n);
}

bool UsesUtf8Tags(const std::wstring& path)
{
    const std::wstring ext = GetFileExtensionW(path);
    return !(ext == L"wav" || ext == L"aac");
}

bool CanWriteTags(const std::wstring& path)
{
    const std::wstring ext = GetFileExtensionW(path);
    return !(ext.empty() || ext == L"ac3" || ext == L"mp2" || ext == L"amr");
}
