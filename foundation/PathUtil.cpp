// Path and file helpers. Sections: separators, taking apart, standard folders, files.
#include "PathUtil.h"

#include <boost/filesystem.hpp>

#include <climits>
#include <cwchar>
#include <vector>

#include "TextUtil.h"
#include "win32/File.h"
#include "win32/Module.h"
#include "win32/Shell.h"

namespace {

constexpr wchar_t kSep = L'/';

// Asks the file system, so the answer can change between calls. SplitPath and FolderOf depend on
// it to tell a folder from a file when the path has no closing "/".
bool IsExistingFolder(const std::wstring& path) { return !path.empty() && PathIsDirectoryW(path.c_str()); }

}  // namespace

// ---- Separators ------------------------------------------------------------------------------

void ToBackslashes(std::wstring& path)
{
    // Already native: "/" separates and "\" is part of a name, so nothing changes.
    (void)path;
}

std::wstring ToForwardSlashes(const std::wstring& path) { return path; }

void AppendSlash(std::wstring& path)
{
    // The empty text stays empty, since adding "/" would turn "no path" into the root.
    if (!path.empty() && path.back() != kSep) path.push_back(kSep);
}

void AppendBackslash(std::wstring& path)
{
    AppendSlash(path);
    ToBackslashes(path);
}

std::wstring StripTrailingSeparator(std::wstring& path)
{
    // The length test keeps the root "/" whole. One separator goes per call, so "a//" becomes
    // "a/".
    if (path.size() > 1 && path.back() == kSep) path.pop_back();
    return path;
}

// Changes the caller's string; NormalizePathForCompareCopy is for callers that still need the
// original spelling.
void NormalizePathForCompare(std::wstring& path)
{
    ToBackslashes(path);
    AsciiToLowerInPlace(path.data());
    StripTrailingSeparator(path);
}

std::wstring NormalizePathForCompareCopy(const std::wstring& path)
{
    std::wstring copy = path;
    NormalizePathForCompare(copy);
    return copy;
}

// Compares text only: "/A/b/" equals "/a/B", but relative paths and ".." aren't resolved. Two
// empty paths don't count as the same.
bool SamePath(const std::wstring& a, const std::wstring& b)
{
    if (a.empty() || b.empty()) return false;
    return NormalizePathForCompareCopy(a) == NormalizePathForCompareCopy(b);
}

// ---- Taking paths apart ------------------------------------------------------------------------

bool SplitPath(const wchar_t* path, std::wstring* drive, std::wstring* dir, std::wstring* name, std::wstring* ext,
               std::wstring* lastFolder, std::wstring* folder)
{
    // Each output is optional. They are cleared before path is read, so path must not point into
    // one of them.
    for (std::wstring* out : {drive, dir, name, ext, lastFolder, folder})
        if (out) out->clear();
    if (!path) return false;
    std::wstring full;
    GetFullPath(path, full);
    if (full.empty()) return false;
    // GetFullPath returns true in any case, which is why emptiness is the failure test above. The
    // added "/" makes an existing folder "/home/x" split into the directory "home/x/" and an empty
    // name, instead of the name "x".
    if (IsExistingFolder(full)) AppendBackslash(full);
    // The root plays the part of the drive: "/home/x/song.mp3" splits into "/",
    // "home/x/", "song" and ".mp3", like "C:\", "Users\x\", "song" and ".mp3".
    std::size_t slash = full.find_last_of(kSep);
    // slash serves as a length here: in "/home/x/song.mp3" it is 7, and the 7 characters after the
    // root are "home/x/". For "/song.mp3" it is 0 and the directory is empty.
    std::wstring directory = full.substr(1, slash);  // without the root, with the last "/"
    std::wstring file = full.substr(slash + 1);
    std::size_t dot = file.find_last_of(L'.');
    std::wstring stem = file, extension;
    // A dot in first place belongs to the name, so ".profile" has no extension. The last dot
    // decides otherwise: "a.tar.gz" gives "a.tar" and ".gz".
    if (dot != std::wstring::npos && dot != 0) {
        stem = file.substr(0, dot);
        extension = file.substr(dot);
    }
    std::vector<std::wstring> pieces;
    SplitTrimmed(directory, L"/", pieces);
    std::wstring last;
    // Searching from the back passes over empty pieces, such as one behind the closing "/".
    // Directly under the root nothing is found and last stays empty.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        if (!it->empty()) { last = *it; break; }
    if (drive) *drive = L"/";
    if (dir) *dir = directory;
    if (name) *name = stem;
    if (ext) *ext = extension;
    if (lastFolder) *lastFolder = last;
    if (folder) *folder = L"/" + directory;
    return true;
}

// newExt is appended as it is and must bring its own dot. The folder comes from SplitPath, so the
// result is absolute even for a relative path.
std::wstring ChangeExtension(const std::wstring& path, const std::wstring& newExt)
{
    std::wstring folder, name;
    if (!SplitPath(path.c_str(), nullptr, nullptr, &name, nullptr, nullptr, &folder)) return std::wstring();
    return folder + name + newExt;
}

// Works on the text alone, without asking the disk. Repeated trailing separators are dropped, so
// "a/b//" gives "b".
std::wstring FileNameOf(const std::wstring& path)
{
    std::wstring copy = path;
    while (copy.size() > 1 && copy.back() == kSep) copy.pop_back();
    std::size_t slash = copy.find_last_of(kSep);
    // A single character is returned whole, which makes "/" the name of the root.
    if (slash == std::wstring::npos || copy.size() == 1) return copy;
    return copy.substr(slash + 1);
}

std::wstring ExtensionOf(const std::wstring& path)
{
    // Taking the last component first keeps a dot in a folder name, as in "a.b/c", from being read
    // as an extension.
    std::wstring name = FileNameOf(path);
    std::size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos || dot == 0) return std::wstring();
    return name.substr(dot);
}

std::wstring FolderOf(const std::wstring& path)
{
    std::wstring copy = path;
    ToBackslashes(copy);
    if (copy.size() < 2 || IsExistingFolder(copy)) return copy;
    // PathRemoveFileSpecW cuts the text in place, so it gets a writable, NUL-terminated copy. When
    // nothing remains before the name, AppendBackslash leaves the empty text empty.
    std::vector<wchar_t> buf(copy.begin(), copy.end());
    buf.push_back(0);
    if (!PathRemoveFileSpecW(buf.data())) return std::wstring();
    std::wstring rest(buf.data());
    AppendBackslash(rest);
    return rest;
}

namespace {
// Steps shared by ParentFolderOf and NameAfterSeparator: the copy without one trailing
// separator and the position of its last separator.
bool LastSeparator(const std::wstring& path, std::wstring& copy, std::size_t& at)
{
    // Turns away "" and "/", so that copy still holds a character after the trailing separator is
    // removed. "/a/b/" gives the copy "/a/b" and position 2.
    if (path.size() < 2) return false;
    copy = path;
    if (copy.back() == kSep) copy.pop_back();
    at = copy.find_last_of(kSep);
    return at != std::wstring::npos;
}
}  // namespace

// "/a/b/" gives "/a/" and "/a" gives "/". folder is assigned last, so it may be the same string as
// path.
bool ParentFolderOf(const std::wstring& path, std::wstring& folder)
{
    std::wstring copy;
    std::size_t at;
    if (!LastSeparator(path, copy, at)) return false;
    folder = copy.substr(0, at + 1);
    return true;
}

bool NameAfterSeparator(const std::wstring& path, std::wstring& name)
{
    // Cleared before path is read, so name must be a different string from path.
    name.clear();
    std::wstring copy;
    std::size_t at;
    // The second test catches a doubled separator at the end: "a//" is cut to "a/", which has
    // nothing after its last separator.
    if (!LastSeparator(path, copy, at) || at + 1 >= copy.size()) return false;
    name = copy.substr(at + 1);
    return !name.empty();
}

// A trailing "/" isn't ignored here: "/a/b/" comes back whole, where ParentFolderOf gives "/a/".
std::wstring GetPathFolder(const std::wstring& path)
{
    std::size_t slash = path.find_last_of(kSep);
    return slash == std::wstring::npos ? path : path.substr(0, slash + 1);
}

std::wstring GetPathTitle(const std::wstring& path)
{
    std::size_t slash = path.find_last_of(kSep);
    if (slash == std::wstring::npos || slash + 1 == path.size()) return std::wstring();
    std::wstring name = path.substr(slash + 1);
    std::size_t dot = name.find_last_of(L'.');
    // With several dots only the last part goes: "/m/a.b.mp3" has the title "a.b".
    return (dot != std::wstring::npos && dot != 0) ? name.substr(0, dot) : name;
}

std::wstring GetPathExtension(const std::wstring& path)
{
    std::size_t slash = path.find_last_of(kSep);
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // A name whose only dot is its first character (".mp3") has that extension too.
    std::size_t dot = name.find_last_of(L'.');
    // A closing dot, as in "song.", counts as no extension.
    if (dot == std::wstring::npos || dot + 1 == name.size()) return std::wstring();
    return name.substr(dot + 1);
}

// outPath is cleared first and must not be the same string as path. Failures, including an unknown
// mode, are raised as exceptions inside the function and turned into the message in outPath by the
// handler.
bool PathAppendName(const std::wstring& path, const std::wstring& text, int mode, std::wstring& outPath)
{
    outPath.clear();
    try {
        std::wstring copy = path;
        while (!copy.empty() && copy.back() == L'\\') copy.pop_back();
        while (!copy.empty() && copy.back() == kSep) copy.pop_back();
        namespace fs = boost::filesystem;
        fs::path p = fs::absolute(fs::path(copy));
        std::wstring stem = p.stem().wstring();
        std::wstring newStem;
        switch (mode) {
        case 0: newStem = text + stem; break;
        case 1: newStem = stem + text; break;
        case 2: newStem = text + stem + text; break;
        default: throw std::invalid_argument(WideToUtf8(FormatWString(L"未知路径操作类型,%d", mode)));
        }
        fs::path result = p.parent_path() / newStem;
        // The += operator joins without a separator, where / would start a new component.
        // "/m/song.mp3" with the text "_x" and mode 1 becomes "/m/song_x.mp3".
        result += p.extension();
        outPath = result.generic_wstring();
        return true;
    } catch (const std::exception& e) {
        outPath = L"PathAppendName->" + ExceptionTextToWide(e);
        return false;
    }
}

// ---- Standard folders ------------------------------------------------------------------------------

bool GetFullPath(const std::wstring& fileName, std::wstring& outPath)
{
    outPath.clear();
    std::vector<wchar_t> buf(PATH_MAX + 1);
    DWORD n = GetFullPathNameW(fileName.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    // The call returns the length without the NUL on success, 0 on failure, and the needed size
    // when the buffer is too small. A value inside the buffer size is therefore the only success;
    // the other folder functions test in the same way.
    if (n > 0 && n < buf.size()) outPath.assign(buf.data(), n);
    return true;
}

bool FileExists(const std::wstring& path) { return !path.empty() && PathFileExistsW(path.c_str()); }

bool GetCurrentDir(std::wstring& outPath)
{
    std::vector<wchar_t> buf(PATH_MAX + 1);
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0 || n >= buf.size()) return false;
    outPath.assign(buf.data(), n);
    AppendSlash(outPath);
    return true;
}

bool GetModulePath(std::wstring& outPath)
{
    std::vector<wchar_t> buf(PATH_MAX + 1);
    // A null module handle stands for the running executable.
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0 || n >= buf.size()) return false;
    outPath.assign(buf.data(), n);
    return true;
}

bool GetModuleDir(std::wstring& outPath)
{
    std::wstring path;
    if (!GetModulePath(path)) return false;
    std::size_t slash = path.find_last_of(kSep);
    if (slash == std::wstring::npos) return false;
    outPath = path.substr(0, slash);
    AppendBackslash(outPath);
    return true;
}

bool GetSystemDir(std::wstring& outPath)
{
    wchar_t buf[MAX_PATH];
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    outPath.assign(buf, n);
    AppendSlash(outPath);
    return true;
}

std::wstring GetTempDir()
{
    std::vector<wchar_t> buf(PATH_MAX + 1), longer(PATH_MAX + 1);
    DWORD n = GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0 || n >= buf.size()) return std::wstring();
    // Expands the folder to its long form in a second buffer. A failure in either call gives the
    // empty text, so callers have to check for it.
    DWORD m = GetLongPathNameW(buf.data(), longer.data(), static_cast<DWORD>(longer.size()));
    if (m == 0 || m >= longer.size()) return std::wstring();
    std::wstring out(longer.data(), m);
    AppendSlash(out);
    return out;
}

std::wstring GetLocalAppDataDir()
{
    wchar_t buf[MAX_PATH];
    // The function takes no buffer size and expects room for MAX_PATH characters. The final FALSE
    // asks it not to create a missing folder.
    if (!SHGetSpecialFolderPathW(nullptr, buf, CSIDL_LOCAL_APPDATA, FALSE)) return std::wstring();
    std::wstring out(buf);
    AppendBackslash(out);
    return out;
}

// ---- Files -----------------------------------------------------------------------------------------

std::uint64_t GetFileSizeByPath(const std::wstring& path)
{
    if (path.empty()) return 0;
    if (path.find_first_of(L"*?") != std::wstring::npos) {
        // "*" and "?" are legal in names here, but FindFirstFileW would take them as
        // wildcards: ask the open file instead.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 0;
        LARGE_INTEGER size{};
        BOOL ok = GetFileSizeEx(file, &size);
        CloseHandle(file);
        return ok ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    }
    WIN32_FIND_DATAW data;
    // Reads the directory entry without opening the file. The handle can be closed at once,
    // because the result is already in data.
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    FindClose(find);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
