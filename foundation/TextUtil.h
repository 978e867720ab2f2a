#pragma once
// Text and encoding helpers shared by every part of the program.
//
//   Conversions     Utf8ToWide, WideToUtf8, AnsiToWide, WideToOem, Utf8ToOem, AnsiToUtf8,
//                   Utf8ToSString, SStringToUtf8, SStringToOem (the toolkit's strings)
//   Formatting      FormatWString, FormatText (Windows printf formats on glibc, "C" locale)
//   Numbers         WideToInt, WideToInt64, WideToDouble (the "C" locale, never the user's)
//   URLs            IsUtf8, UrlEncode, UrlDecode, UrlNormalize, UrlDecodeToUtf8,
//                   BuildQueryString, AppendQueryString
//   Trimming        TrimWhitespace, TrimChars, TrimWhitespaceNarrow, TrimCharsNarrow,
//                   SplitTrimmed, ContainsWhitespace
//   Replacing       ReplaceFirst, ReplaceAll, ReplaceAllRescan
//   Case            ChangeCase, AsciiToUpperInPlace, AsciiToLowerInPlace
//   Exceptions      ExceptionTextToWide, ExceptionUtf8TextToWide
//   MD5 texts       Md5Hex, Md5HexOfWide
//
// Wide text is wchar_t, which holds UTF-32 on Linux. The narrow encodings that the
// program distinguishes (UTF-8, the ANSI and the OEM code pages) are all UTF-8 here:
// the "ANSI" and "OEM" conversions produce and read UTF-8. Invalid input sequences
// become U+FFFD (or "?" when narrowing), never a crash. Every conversion reads its input
// up to the first NUL character. All functions are reentrant.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace SOUI {
class SStringW;
class SStringA;
}  // namespace SOUI

// ---- Conversions ---------------------------------------------------------------------
std::wstring Utf8ToWide(const std::string& text);
std::wstring Utf8ToWide(const char* text);
std::string WideToUtf8(const std::wstring& text);
std::string WideToUtf8(const wchar_t* text);
std::wstring AnsiToWide(const std::string& text);
std::string WideToOem(const std::wstring& text);
std::string Utf8ToOem(const std::string& text);
std::string AnsiToUtf8(const std::string& text);

// The same conversions for the toolkit's strings (SString.h).
SOUI::SStringW Utf8ToSString(const std::string& text);
SOUI::SStringA SStringToUtf8(const SOUI::SStringW& text);
SOUI::SStringA SStringToOem(const SOUI::SStringW& text);

// UTF-16 code units, for the files and records whose layout fixes UTF-16 (INI files,
// the copy-data record). Unpaired surrogates decode to U+FFFD.
std::u16string WideToUtf16(const std::wstring& text);
std::wstring Utf16ToWide(const std::u16string& text);

// ---- Formatting ------------------------------------------------------------------------
// printf-style formatting with the formats the program's code is written in: in a wide
// format "%s" is wide text and "%S"/"%hs" narrow text, "%c" a wide character,
// "%I64i" / "%I64d" / "%I64u" / "%I64x" a 64-bit integer. They are translated to glibc's
// forms ("%ls", "%s", "%lc", "%lld"...) in this one place. Numbers are always written in
// the "C" locale. A bad format or an encoding error gives the empty text.
std::wstring FormatWString(const wchar_t* format, ...);
std::wstring& FormatWString(std::wstring& out, const wchar_t* format, ...);
std::string FormatText(const char* format, ...);
// The glibc form of a Windows-style wide or narrow printf format.
std::wstring TranslatePrintfFormat(const std::wstring& format, bool wideFormat = true);
std::string TranslatePrintfFormat(const std::string& format);

// Number parsing as the C run time's _wtoi, _wtoi64 and _wtof do it, in the "C" locale:
// leading blanks, an optional sign, the longest valid prefix (saturated); 0 when there is none.
int WideToInt(const std::wstring& text);
std::int64_t WideToInt64(const std::wstring& text);
double WideToDouble(const std::wstring& text);

// ---- URLs and query strings ------------------------------------------------------------
bool IsUtf8(const std::string& text);
std::string UrlEncode(const std::string& text, bool keepReserved);
std::string UrlDecode(const std::string& text);
std::string UrlNormalize(const std::string& url);
std::string UrlDecodeToUtf8(const std::string& text);
std::string BuildQueryString(const std::map<std::string, std::string>& query, bool encode);
std::string AppendQueryString(const std::string& url, const std::map<std::string, std::string>& query,
                              bool encode);

// ---- Trimming and splitting ------------------------------------------------------------
// Four passes in this order: space, tab, carriage return, line feed.
std::wstring TrimWhitespace(const std::wstring& text);
std::wstring TrimChars(const std::wstring& text, const std::wstring& set);
std::string TrimWhitespaceNarrow(const std::string& text);
std::string TrimCharsNarrow(const std::string& text, const std::string& set);
// Appends the trimmed pieces between delimiter characters to out (see the source).
void SplitTrimmed(const std::wstring& text, const std::wstring& delimiter, std::vector<std::wstring>& out);
bool ContainsWhitespace(const std::wstring& text);

// ---- Replacing ---------------------------------------------------------------------------
std::wstring ReplaceFirst(const std::wstring& text, const std::wstring& searched, const std::wstring& replacement);
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& searched, const std::wstring& replacement);
// Searches again from the start after every replacement. A replacement that contains the
// searched text would never end; the text is then returned unchanged.
std::wstring ReplaceAllRescan(const std::wstring& text, const std::wstring& searched,
                              const std::wstring& replacement);

// ---- Case ------------------------------------------------------------------------------
std::string ChangeCase(const std::string& text, bool lower);
std::wstring ChangeCase(const std::wstring& text, bool lower);
void AsciiToUpperInPlace(wchar_t* text);
void AsciiToLowerInPlace(wchar_t* text);

// ---- Exceptions ----------------------------------------------------------------------------
std::wstring ExceptionTextToWide(const std::exception& e);
std::wstring ExceptionUtf8TextToWide(const std::exception& e);

// ---- MD5 texts -----------------------------------------------------------------------------
std::string Md5Hex(const void* data, std::size_t size, bool lower);
std::string Md5Hex(const char* text, bool lower);
std::wstring Md5HexOfWide(const std::wstring& text, bool lower);
