#pragma once
// GB18030, the Simplified Chinese code page (a superset of GBK and of code page 936),
// decoded to wide text. Text files and tags written by Chinese tools arrive in it.
#include <cstddef>
#include <string>

// Decodes all n bytes (a NUL is an ordinary character here). Every byte that starts no
// valid sequence, and a sequence cut off at the end, becomes one U+FFFD and decoding
// goes on with the next byte. The process locale is not touched.
std::wstring Gb18030Decode(const char* text, std::size_t n);
