#pragma once
// An INI file held in memory, read and written by the rules of the profile functions
// (win32/Profile.h, which are built on it). It is read in one reading of the file and
// written in one writing, through a temporary file and a rename; the lines a change
// does not touch keep their bytes. Sections and keys are indexed when the file is read,
// so a file of any size loads, answers and saves in time linear in its length.
//
// Only the first of several sections, or of several keys in a section, with the same
// name (ASCII case ignored) is seen, as the profile functions see them.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace win32 {

class ProfileDocument {
public:
    ProfileDocument();
    ~ProfileDocument();
    ProfileDocument(const ProfileDocument&) = delete;
    ProfileDocument& operator=(const ProfileDocument&) = delete;

    // Replaces the held text by the file's. A missing file is an empty document that
    // does not exist. False, with the last error set, for a path that cannot be read or
    // that is no regular file; the document is then empty.
    [[nodiscard]] bool Load(const wchar_t* path);
    // Puts the document at path through a temporary file, keeping a symbolic link and
    // the old file's permission bits; a file the user may not write is refused
    // (ERROR_ACCESS_DENIED). False, with the last error set, and the old file untouched,
    // when it cannot be written.
    [[nodiscard]] bool Save(const wchar_t* path);
    // Whether the file at the path last loaded or saved is no longer the one this
    // document read or wrote (another writer replaced or changed it, or removed it).
    bool ChangedOnDisk() const;
    bool Exists() const;

    // The value of key in section: trimmed of blanks, without matching quotes. Nothing
    // when the section or the key is missing.
    std::optional<std::wstring> Get(const std::wstring& section, const std::wstring& key) const;
    // Every section header's name, in file order.
    std::vector<std::wstring> SectionNames() const;
    // The section's keys and values, in file order (every key, twins included).
    std::vector<std::pair<std::wstring, std::wstring>> Entries(const std::wstring& section) const;

    enum class Change { Refused, None, Made };
    // Sets key to value; a null value deletes the key, a null key the whole section.
    // Refused (ERROR_INVALID_PARAMETER) for a null section and for names and values that
    // would read back as other entries: line breaks anywhere, "]" in the section name,
    // "=" in the key or a key that is empty or starts with "[" or ";".
    Change Set(const wchar_t* section, const wchar_t* key, const wchar_t* value);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace win32
