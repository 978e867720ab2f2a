// The MD5 digest against the RFC 1321 test suite, incremental feeding and files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Md5.h"
#include "TempDir.h"

namespace {
// Turns a digest into its 32 hex digits; zero for lower selects capitals.
std::string Hex(const unsigned char d[16], int lower = 1)
{
    char text[260];
    Md5ToHex(d, text, lower);
    return text;
}
}  // namespace

TEST(Md5, Rfc1321Vectors)
{
    // The lengths reach the padding cases. The 62-byte text leaves no room in its 64-byte block
    // for the 8-byte length, so a second block is needed; the 80 digits fill one block and 16
    // bytes of the next.
    const struct { const char* in; const char* want; } kCases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : kCases) {
        unsigned char d[16];
        Md5OfBuffer(c.in, static_cast<std::int32_t>(std::strlen(c.in)), d);
        EXPECT_EQ(Hex(d), c.want) << c.in;
        unsigned char s[16];
        // The string form finds the length itself and must agree with the buffer form.
        Md5OfString(c.in, s);
        EXPECT_EQ(Hex(s), c.want) << c.in;
    }
    unsigned char d[16];
    Md5OfString("abc", d);
    EXPECT_EQ(Hex(d, 0), "900150983CD24FB0D6963F7D28E17F72");
    Md5TestSuite();  // runs through without effect
}

TEST(Md5, PiecewiseEqualsWholeAndFinalZeroes)
{
    std::string data(1000, '\0');
    // The values wrap at 256, so the data also holds zero bytes: i = 219 gives 1536, which is 6 *
    // 256. Code that stopped at a NUL would fail here.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 3);
    unsigned char whole[16];
    Md5OfBuffer(data.data(), static_cast<std::int32_t>(data.size()), whole);
    Md5Context ctx;
    Md5Init(&ctx);
    // Pieces that cross the 64-byte block boundary in every way.
    std::size_t pos = 0, step = 1;
    while (pos < data.size()) {
        std::size_t n = std::min(step, data.size() - pos);
        Md5Update(&ctx, reinterpret_cast<const unsigned char*>(data.data() + pos), static_cast<std::uint32_t>(n));
        pos += n;
        // Gives piece sizes 1, 4, 13, 40, 24, 73 and so on. The result lies between 1 and 97, so
        // the loop always moves forward.
        step = step * 3 % 97 + 1;
    }
    unsigned char pieces[16];
    Md5Final(pieces, &ctx);
    EXPECT_EQ(0, std::memcmp(whole, pieces, 16));
    Md5Context zero;
    // Cleared with memset so that padding bytes are zero as well, since the whole struct is
    // compared. Md5Final wipes the context, so it needs Md5Init before further use.
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, std::memcmp(&ctx, &zero, sizeof ctx));
}

TEST(Md5, FilesIncludingEmptyAndNull)
{
    bvtest::TempDir dir;
    std::string path = dir.file("f.bin");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // 3000 bytes are 46 full blocks and 56 bytes more, which again pushes the length into an extra
    // block.
    std::string data(3000, 'z');
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    unsigned char fromFile[16], fromBuffer[16];
    Md5OfFile(fromFile, std::fopen(path.c_str(), "rb"));
    Md5OfBuffer(data.data(), static_cast<std::int32_t>(data.size()), fromBuffer);
    EXPECT_EQ(Hex(fromFile), Hex(fromBuffer));

    std::string empty = dir.file("empty");
    // Opening for writing and closing at once creates a file of zero bytes.
    std::fclose(std::fopen(empty.c_str(), "wb"));
    Md5OfFile(fromFile, std::fopen(empty.c_str(), "rb"));
    EXPECT_EQ(Hex(fromFile), "d41d8cd98f00b204e9800998ecf8427e");
    // A null stream is accepted, and the digest is then that of no input, the first vector above.
    Md5OfFile(fromFile, nullptr);
    EXPECT_EQ(Hex(fromFile), "d41d8cd98f00b204e9800998ecf8427e");
}
