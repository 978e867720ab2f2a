#pragma once
// The profile (INI file) functions, with the Windows rules:
// * Section and key names match without regard to ASCII case; names and values are
//   trimmed of blanks; a value in matching single or double quotes loses the quotes.
// * Files are read in UTF-16LE (with the BOM FF FE), UTF-16BE (FE FF) or UTF-8 (with or
//   without its BOM), with CRLF or LF line ends; invalid sequences read as U+FFFD.
// * A write keeps the file's encoding and line ends and every line it does not change
//   byte for byte; a file that does not exist is created in UTF-16LE with its BOM and
//   CRLF. The new file replaces the old one through a temporary file and a rename, so a
//   failed write leaves the old file as it was; a file that the user may not write is
//   refused (ERROR_ACCESS_DENIED).
// * A value, key or section containing a line break is refused (ERROR_INVALID_PARAMETER),
//   as are keys containing "=" and section names containing "]": they would read back as
//   other entries.
// * Writes within one process are serialised; reads see the old or the new file.
#include "win32/Types.h"

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR file);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file);
// key null: deletes the section; value null: deletes the key.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
// The section names, each followed by a NUL, and a final NUL.
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR file);
// The "key=value" lines of a section, each followed by a NUL, and a final NUL.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file);
