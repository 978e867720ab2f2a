#pragma once
// The engine's own text and path helpers. Paths are UTF-8 on the engine side and
// wide text where wide strings are wanted; "/" is the only path separator. The
// OEM code page is the locale's narrow encoding, UTF-8 on every supported system,
// so the OEM conversions are UTF-8 conversions that replace invalid sequences; only
// OemToWide reads text that is not valid UTF-8 as GB18030, the code page of the
// program's users, in which Chinese tools write tags.
#include <cstdint>
#include <string>
#include <vector>

// Text after the last "." when that dot lies after the last "/"; otherwise empty.
std::string GetFileExtension(std::string path);
std::wstring GetFileExtensionW(std::wstring path);
// Text before the last "/"; the whole text when there is none.
std::string MCGetDirectory(std::string path);
std::wstring MCGetDirectoryW(std::wstring path);
// From the last "/" (kept) up to the last dot after it.
std::string MCGetFileTitle(std::string path);
std::wstring MCGetFileTitleW(std::wstring path);

// Conversions, through the Win32 layer's UTF-8 codec (Utf8Decode/Utf8Encode).
// Input is read up to its first zero unit; every byte that starts no well-formed
// sequence becomes U+FFFD, as the system's code-page functions do.
std::wstring MCUtf8ToWide(const std::string& text);
std::wstring OemToWide(const std::string& text);
std::string MCWideToUtf8(const std::wstring& text);
std::string MCWideToOem(const std::wstring& text);
std::string MCUtf8ToOem(const std::string& text);
std::string MCOemToUtf8(const std::string& text);

// Splits at every occurrence of the delimiter; see the tests for the edge rules.
std::vector<std::wstring> MCSplitString(std::wstring text, std::wstring delimiter);

// True for pure ASCII or text that is not well-formed UTF-8.
bool NeedsOemDecoding(const std::string& bytes);

// Size of the file in bytes, 0 when it cannot be opened.
int64_t MCGetFileSizeW(const std::wstring& path);
// Decimal text of a process-wide counter; the first call gives "0".
std::wstring MCNextCounterText();
// First 4 bytes in machine order (mode -1) or big-endian; 0 for null.
uint32_t MCReadUInt32(const unsigned char* bytes, int mode);
// New zeroed 4-byte buffer holding c as a one-character text; caller delete[]s it.
[[nodiscard]] char* MCMakeCharString(char c);

// ASCII-only case folding used for format names and keys.
std::string MCAsciiLower(std::string text);
std::string MCAsciiUpper(std::string text);
std::wstring MCAsciiLowerW(std::wstring text);
