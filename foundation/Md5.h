#pragma once
// The MD5 message digest (RFC 1321) in the structure of that document: a context and
// init, update and final routines, plus entry points for a buffer, a C string and an
// open file, and a hexadecimal printer. Words are 32-bit whatever the platform's long is.
#include <cstdint>
#include <cstdio>

struct Md5Context {
    std::uint32_t state[4];  // A, B, C, D
    std::uint32_t count[2];  // number of bits fed, modulo 2^64, low word first
    unsigned char buffer[64];
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const unsigned char* input, std::uint32_t length);
// Pads, appends the bit count, writes the 16-byte digest and zeroes the whole context,
// so a context must be initialised again before it is reused.
void Md5Final(unsigned char digest[16], Md5Context* context);

// Digest of count bytes; a negative count is taken as 0.
void Md5OfBuffer(const void* data, std::int32_t count, unsigned char digest[16]);
// Digest of the bytes before the NUL. The digest is written to digest when it is given.
void Md5OfString(const char* text, unsigned char digest[16] = nullptr);
// Reads the open file to its end in blocks of 1,024 bytes, digests it and closes it.
// A null file gives the digest of the empty text.
void Md5OfFile(unsigned char digest[16], std::FILE* file);
// Writes 32 hexadecimal digits ("%02x" when lower is not 0, "%02X" when it is) into a
// 260-byte buffer that is zero-filled first.
void Md5ToHex(const unsigned char digest[16], char text[260], int lower);
// Digests the RFC 1321 test texts one after another; the results are discarded.
void Md5TestSuite();
