#pragma once
// Text and path helpers of the input readers. The readers work on UTF-8 paths and texts;
// wide text is wchar_t. The UTF-8 pair is the program's one UTF-8 codec; the multibyte
// pair follows the C locale, UTF-8 on every supported system.
#include <cstdint>
#include <string>
#include <vector>

std::wstring ReaderUtf8ToWide(const std::string& text);
std::string ReaderWideToUtf8(const std::wstring& text);
// Locale multibyte <-> wide; a text that does not convert gives "".
std::wstring ReaderMbToWide(const std::string& text);
std::string ReaderWideToMb(const std::wstring& text);
std::string ReaderUtf8ToMb(const std::string& text);
std::string ReaderMbToUtf8(const std::string& text);

// Text after the last '.', provided it lies behind the last separator; else "".
std::wstring ReaderPathExtension(const std::wstring& path);
std::string ReaderPathExtensionUtf8(const std::string& path);
// Text before the last separator (the whole text when there is none).
std::wstring ReaderPathFolder(const std::wstring& path);
std::string ReaderPathFolderUtf8(const std::string& path);
// The name after the last separator up to its last dot.
std::wstring ReaderPathTitle(const std::wstring& path);
std::string ReaderPathTitleUtf8(const std::string& path);

// "%.2f %s" with B, KB, MB, GB, TB (1024 steps; TB stays for larger counts); "" for < 0.
std::wstring ReaderByteSizeText(int64_t bytes);
// Pieces between the delimiters; an empty delimiter gives none; an empty rest adds none.
std::vector<std::wstring> ReaderSplitText(const std::wstring& text, const std::wstring& delimiter);
// False only for well-formed UTF-8 with at least one byte of 0x80 or above.
bool ReaderIsAsciiOrNotUtf8(const std::string& bytes);
// One character followed by zeros in a 4-byte heap array; the caller frees it with delete[].
char* ReaderCharText(char c);
uint32_t ReaderReadUInt32(const uint8_t* bytes);
