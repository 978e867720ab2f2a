#pragma once
// Base64 with the RFC 4648 alphabet and "=" padding, as the Xiph picture field needs it.
#include <cstddef>
#include <string>

// Encodes count bytes into out (room for 6 + 1.4 x count bytes); with lineBreaks a CR LF
// follows every 76 characters. A NUL is written after the text; returns its length.
std::size_t Base64Encode(const unsigned char* bytes, std::size_t count, char* out, bool lineBreaks);
// Decodes length characters into out (room for length bytes); CR and LF before a group
// are skipped, a character outside the alphabet counts as 0, a final group of fewer than
// three characters gives nothing. A NUL follows the data; returns the byte count.
std::size_t Base64Decode(const char* text, std::size_t length, unsigned char* out);

std::string Base64EncodeText(const std::string& text, bool lineBreaks);
std::string Base64DecodeText(const std::string& text);
std::string Base64EncodeBytes(const unsigned char* bytes, std::size_t count);
