#pragma once
// Path and file helpers: taking paths apart, putting them together, and the standard
// folders. "/" is the only separator; a "\" is an ordinary file-name character, so
// the functions named after backslashes produce the native (slash) form. Folders that
// these helpers return end with "/" unless a comment says otherwise.
//
//   Separators      ToBackslashes, ToForwardSlashes, AppendSlash, AppendBackslash,
//                   StripTrailingSeparator, NormalizePathForCompare, SamePath
//   Taking apart    SplitPath, ChangeExtension, FileNameOf, ExtensionOf, FolderOf,
//                   ParentFolderOf, NameAfterSeparator, GetPathFolder, GetPathTitle,
//                   GetPathExtension, PathAppendName
//   Folders         GetFullPath, FileExists, GetCurrentDir, GetModulePath, GetModuleDir,
//                   GetSystemDir, GetTempDir, GetLocalAppDataDir
//   Files           GetFileSizeByPath
//
// All functions are reentrant; the ones that resolve relative paths depend on the
// current folder at the moment of the call.
#include <cstdint>
#include <string>

// ---- Separators ------------------------------------------------------------------------
// The native form of a path. "/" already is the separator here and "\" is a file-name
// character, so the text is left as it is; callers use it where a path must be native.
void ToBackslashes(std::wstring& path);
// Copy in the generic form, which is the native form here.
std::wstring ToForwardSlashes(const std::wstring& path);
// Appends "/" unless the text is empty or already ends with "/".
void AppendSlash(std::wstring& path);
// The same as AppendSlash followed by ToBackslashes.
void AppendBackslash(std::wstring& path);
// Removes one trailing "/" (not from the root "/" itself); returns a copy of the result.
std::wstring StripTrailingSeparator(std::wstring& path);
// Lower-cases ASCII letters (the classic locale) and strips one trailing separator.
void NormalizePathForCompare(std::wstring& path);
std::wstring NormalizePathForCompareCopy(const std::wstring& path);
// True when both are non-empty and equal after NormalizePathForCompare.
bool SamePath(const std::wstring& a, const std::wstring& b);

// ---- Taking paths apart --------------------------------------------------------------------
// Splits the absolute form of path, with the root in the place of a drive:
// "/home/x/song.mp3" gives drive "/", dir "home/x/", name "song", ext ".mp3" (with its
// dot), lastFolder "x" and folder "/home/x/". An existing folder is split as a folder
// (empty name and extension). False for a null path and a path that cannot be made
// absolute (over-long); every output is cleared first.
bool SplitPath(const wchar_t* path, std::wstring* drive, std::wstring* dir, std::wstring* name,
               std::wstring* ext, std::wstring* lastFolder, std::wstring* folder);
// folder + name + newExt; the empty text when the split fails.
std::wstring ChangeExtension(const std::wstring& path, const std::wstring& newExt);
// The last component ("a/b/c.txt" gives "c.txt"; a trailing "/" is ignored).
std::wstring FileNameOf(const std::wstring& path);
// The extension of the last component with its dot; empty without one (or for a name
// whose only dot is its first character).
std::wstring ExtensionOf(const std::wstring& path);
// The folder that holds path, with a trailing "/". An existing folder, or a text of fewer
// than two characters, comes back unchanged; the empty text when there is no folder part.
std::wstring FolderOf(const std::wstring& path);
// The text up to and including the last "/" (one trailing "/" ignored). False and folder
// untouched when the path has fewer than two characters or no separator.
bool ParentFolderOf(const std::wstring& path, std::wstring& folder);
// The text after the last "/" (one trailing "/" ignored); true when it is not empty.
bool NameAfterSeparator(const std::wstring& path, std::wstring& name);
// The text up to and including the last "/"; the whole text when there is none.
std::wstring GetPathFolder(const std::wstring& path);
// The file name without folder and extension; empty when there is no "/" or the path ends
// with one. A name whose only dot is its first character is its own title.
std::wstring GetPathTitle(const std::wstring& path);
// The extension of the file name without its dot; empty when there is none. Only the last
// component is searched, so a dot in a folder name is never taken for an extension (".mp3": "mp3").
std::wstring GetPathExtension(const std::wstring& path);
// Adds text to the stem of path: mode 0 before it, 1 after it, 2 on both sides. The result
// is absolute. On failure the result is false and outPath holds "PathAppendName->" and the
// reason.
bool PathAppendName(const std::wstring& path, const std::wstring& text, int mode, std::wstring& outPath);

// ---- Standard folders ----------------------------------------------------------------------
// The absolute, lexically normal form of fileName (against the current folder); always
// true, outPath empty when it cannot be made (over-long path, no current folder).
bool GetFullPath(const std::wstring& fileName, std::wstring& outPath);
// True for an existing file or folder (symbolic links are followed).
bool FileExists(const std::wstring& path);
bool GetCurrentDir(std::wstring& outPath);
// The executable's full path; false when it cannot be read.
bool GetModulePath(std::wstring& outPath);
// The executable's folder with a trailing "/".
bool GetModuleDir(std::wstring& outPath);
// The folder of the system's shared libraries, "/usr/lib/".
bool GetSystemDir(std::wstring& outPath);
// $TMPDIR when it names a folder, else "/tmp/"; with a trailing "/".
std::wstring GetTempDir();
// $XDG_DATA_HOME (default ~/.local/share) with a trailing "/"; empty when unknown.
std::wstring GetLocalAppDataDir();

// ---- Files -------------------------------------------------------------------------------
// The file's size in bytes (64-bit, never truncated); 0 when it cannot be found.
std::uint64_t GetFileSizeByPath(const std::wstring& path);
