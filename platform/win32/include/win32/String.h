#pragma once
// Wide C run-time helpers that the program's code calls by their Microsoft names.
// Numbers are parsed in the "C" locale whatever the process's locale is.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

int _wtoi(const wchar_t* text);
std::int64_t _wtoi64(const wchar_t* text);
double _wtof(const wchar_t* text);
int _wcsicmp(const wchar_t* a, const wchar_t* b);   // ASCII case folding
int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t n);
int _stricmp(const char* a, const char* b);
// Copies with truncation guard: 0 on success; an over-long source empties dest and
// answers ERANGE (the checked run time would abort the program instead).
int wcscpy_s(wchar_t* dest, std::size_t size, const wchar_t* src);
int wcscat_s(wchar_t* dest, std::size_t size, const wchar_t* src);
// Formats with the Windows printf forms ("%s" wide, "%I64i"...) in the "C" locale; the
// number of characters written, or -1 (and an empty buffer) when it does not fit.
int swprintf_s(wchar_t* buffer, std::size_t size, const wchar_t* format, ...);
// The glibc form of a Windows printf format, the one translation every formatting helper
// of the program uses: in a wide format "%s"/"%c" are wide ("%ls"/"%lc") and "%S"/"%C"
// narrow; in a narrow format the other way round; "%hs"/"%ls" say it outright; "%I64" is
// "ll", "%I32" nothing and "%I" "z". Flags, widths, precisions and "$" indexes stay.
std::wstring TranslateWindowsFormat(const std::wstring& format, bool wideFormat);
std::string TranslateWindowsFormat(const std::string& format);
int sprintf_s(char* buffer, std::size_t size, const char* format, ...);
// The Unicode codec (Utf8Decode, Utf8Encode, Utf16Decode, Utf16Encode, Utf8Valid).
#include "win32/Unicode.h"
