#pragma once
// Operations on files and folders.
//
//   Tests and sizes   IsDirectory, IsPlainFile, IsReadOnly, CanOpenExclusive(Read),
//                     GetFileSize64, GetFileSize32, FileMd5Hex, SameFileContent
//   Reading/writing   WriteWholeFile, ReadUtf16File, TextFileReader, ExtractResourceToFile
//   Copy/move/delete  MoveFiles, CopyFiles, DeleteFiles, MoveFileReplace
//   Folders           CreateFolderRecursive, EnsureFileFolder, DeleteFolderContents,
//                     DeleteFolder, DeleteFolderFiles
//
// Symbolic links are never followed by the recursive operations: a link inside a tree
// is copied or removed as a link, so nothing outside the tree is read or deleted.
// Whole-file writes and replacements go through a temporary file in the target's
// folder and a rename, so a failure leaves the old file as it was. No function
// throws; failure shows in the result.
#include <cstdint>
#include <functional>
#include <string>

// ---- Tests and sizes -----------------------------------------------------------------------
bool IsDirectory(const std::wstring& path);
// An existing regular file (folders, devices, pipes and sockets are not plain files).
bool IsPlainFile(const std::wstring& path);
// An existing file or folder without any write permission bit.
bool IsReadOnly(const std::wstring& path);
// The existing file opens for reading and writing (reading only) and no other open
// file holds a lock on it: an exclusive advisory lock is taken and released at once.
bool CanOpenExclusive(const std::wstring& path);
bool CanOpenExclusiveRead(const std::wstring& path);
// Size in bytes; -1 for a null path, a missing file or one that cannot be opened.
std::int64_t GetFileSize64(const wchar_t* path);
// The low 32 bits of the size of the first match (the name may hold * and ?); 0 when
// nothing matches.
std::uint32_t GetFileSize32(const std::wstring& path);
// 32 lower-case hex digits of the file's MD5 digest; 32 zeros when it cannot be read.
std::wstring FileMd5Hex(const std::wstring& path);
// Both are regular files read to their end with the same digest; false when either is not.
bool SameFileContent(const std::wstring& a, const std::wstring& b);

// ---- Reading and writing ---------------------------------------------------------------------
// Creates or replaces path with exactly count bytes; false (the old file untouched) for
// an empty path, null bytes, a count of 0 or any failure.
bool WriteWholeFile(const std::wstring& path, const void* bytes, std::uint32_t count);
// The file's bytes as UTF-16LE text, read in 518-byte chunks; a byte-order mark stays
// as U+FEFF and a NUL drops the rest of its chunk.
bool ReadUtf16File(const std::wstring& path, std::wstring& out);
// The whole file decoded from the Simplified Chinese code page (GB18030, a superset of
// code page 936). Undecodable bytes become U+FFFD. The process locale is not touched.
bool TextFileReader(const std::wstring& path, std::wstring& out);
// The decoded text as UTF-16 code units into buffer (no terminating NUL); false when
// the file has bufferBytes bytes or more, or the decoded text does not fit.
bool TextFileReader(const std::wstring& path, char16_t* buffer, std::size_t bufferBytes);

// Finds a resource of the executable by numeric id and type name; the embedded
// resource table registers one. Returns false when there is no such resource.
using ResourceLookup = std::function<bool(int id, const std::wstring& type, const void*& data, std::size_t& size)>;
void SetResourceLookup(ResourceLookup lookup);
// Writes the resource's bytes to path (replacing it); false when there is no such
// resource or the write fails.
bool ExtractResourceToFile(int id, const std::wstring& type, const std::wstring& path);

// ---- Copy, move, delete --------------------------------------------------------------------
// source is a file or a folder (copied recursively). When target names an existing
// folder the item goes into it under its own name; otherwise target is its new name.
// An item already there is replaced (a folder is merged), unless renameOnCollision,
// which gives the new item the name "<title> (2)<ext>", "(3)"... instead.
bool MoveFiles(const std::wstring& source, const std::wstring& target, bool renameOnCollision);
bool CopyFiles(const std::wstring& source, const std::wstring& target, bool renameOnCollision);
// Removes a file, link or folder tree for good.
bool DeleteFiles(const std::wstring& path);
// Replaces target with source in one step (rename, or copy to a temporary file and
// rename across file systems); source is removed only after target is in place. On
// failure both stay as they were and the result is false, except that a source which
// cannot be removed after the copy leaves both holding the data (false as well).
bool MoveFileReplace(const std::wstring& source, const std::wstring& target);

// ---- Folders --------------------------------------------------------------------------------
// 0 when the folder exists afterwards; 22 for a null path; -1 when a folder on the way
// cannot be created (those created before it remain).
int CreateFolderRecursive(const wchar_t* path);
int CreateFolderRecursive(const char* path);
// 0 when path exists or its folder exists or was created; -1 otherwise.
int EnsureFileFolder(const std::wstring& path);
// Deletes every file below folder and, with removeSubfolders, every subfolder too.
// True, also for a folder that does not exist; false for an empty folder text.
bool DeleteFolderContents(const std::wstring& folder, bool removeSubfolders);
// DeleteFolderContents, then the folder itself; true when it was removed.
bool DeleteFolder(const std::wstring& folder, bool removeSubfolders);
// Deletes the files (and links) directly in folder, nothing in its subfolders. folder
// should end with a separator. True; false for a null or empty folder text.
bool DeleteFolderFiles(const wchar_t* folder);
