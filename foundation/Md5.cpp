// MD5 after RFC 1321, section A.3, with fixed-width 32-bit words.
#include "Md5.h"

#include <cstring>

namespace {

// The 0x80 byte is followed by zeros, since an initialiser list that is shorter than its array
// zero-fills the rest. Md5Final takes 1 to 64 bytes from the front, so 64 entries are enough.
constexpr unsigned char kPadding[64] = {0x80};

// Picks bit by bit: where x has a 1 the result takes the bit of y, elsewhere that of z. G makes
// the same choice with z as the selector.
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }
// n must lie between 1 and 31, because n = 0 would shift right by the full 32 bits, which is
// undefined. The shifts used in Transform run from 4 to 23.
inline std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Rewrites a in place and only reads the other words. The round function is a template argument,
// fixed at compile time for each call. The sums are meant to wrap modulo 2^32, which unsigned
// arithmetic guarantees.
template <std::uint32_t (*Fn)(std::uint32_t, std::uint32_t, std::uint32_t)>
inline void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x, int s,
                 std::uint32_t ac)
{
    a += Fn(b, c, d) + x + ac;
    a = Rotl(a, s) + b;
}

// Builds words from bytes, lowest byte first, whatever the byte order of the machine: 01 02 03 04
// becomes 0x04030201. len counts bytes and must be a multiple of 4. Each byte is widened before
// its shift, so that a high byte never reaches the sign bit of an int.
void Decode(std::uint32_t* out, const unsigned char* in, unsigned len)
{
    for (unsigned i = 0, j = 0; j < len; ++i, j += 4)
        out[i] = std::uint32_t(in[j]) | (std::uint32_t(in[j + 1]) << 8) | (std::uint32_t(in[j + 2]) << 16) |
                 (std::uint32_t(in[j + 3]) << 24);
}

// The inverse of Decode, again lowest byte first. Applied to the two count words, low word first,
// it yields the bit count as one 64-bit little-endian number.
void Encode(unsigned char* out, const std::uint32_t* in, unsigned len)
{
    for (unsigned i = 0, j = 0; j < len; ++i, j += 4) {
        out[j] = static_cast<unsigned char>(in[i] & 0xff);
        out[j + 1] = static_cast<unsigned char>((in[i] >> 8) & 0xff);
        out[j + 2] = static_cast<unsigned char>((in[i] >> 16) & 0xff);
        out[j + 3] = static_cast<unsigned char>((in[i] >> 24) & 0xff);
    }
}

// Folds one block of exactly 64 bytes into state. The rounds work on copies, because the old state
// is needed again for the additions at the end.
void Transform(std::uint32_t state[4], const unsigned char block[64])
{
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], x[16];
    Decode(x, block, 64);

    // Round one reads the words in order, 0 to 15. The roles of a, b, c and d rotate from call to
    // call, and each step uses the word the previous one has just changed, so the calls can't be
    // reordered.
    Step<F>(a, b, c, d, x[0], 7, 0xd76aa478);   Step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
    Step<F>(c, d, a, b, x[2], 17, 0x242070db);  Step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
    Step<F>(a, b, c, d, x[4], 7, 0xf57c0faf);   Step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
    Step<F>(c, d, a, b, x[6], 17, 0xa8304613);  Step<F>(b, c, d, a, x[7], 22, 0xfd469501);
    Step<F>(a, b, c, d, x[8], 7, 0x698098d8);   Step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
    Step<F>(c, d, a, b, x[10], 17, 0xffff5bb1); Step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
    Step<F>(a, b, c, d, x[12], 7, 0x6b901122);  Step<F>(d, a, b, c, x[13], 12, 0xfd987193);
    Step<F>(c, d, a, b, x[14], 17, 0xa679438e); Step<F>(b, c, d, a, x[15], 22, 0x49b40821);

    // Round two starts at word 1 and goes on by 5 modulo 16: 1, 6, 11, 0, 5 and so on.
    Step<G>(a, b, c, d, x[1], 5, 0xf61e2562);   Step<G>(d, a, b, c, x[6], 9, 0xc040b340);
    Step<G>(c, d, a, b, x[11], 14, 0x265e5a51); Step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    Step<G>(a, b, c, d, x[5], 5, 0xd62f105d);   Step<G>(d, a, b, c, x[10], 9, 0x02441453);
    Step<G>(c, d, a, b, x[15], 14, 0xd8a1e681); Step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    Step<G>(a, b, c, d, x[9], 5, 0x21e1cde6);   Step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
    Step<G>(c, d, a, b, x[3], 14, 0xf4d50d87);  Step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
    Step<G>(a, b, c, d, x[13], 5, 0xa9e3e905);  Step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
    Step<G>(c, d, a, b, x[7], 14, 0x676f02d9);  Step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // Round three starts at word 5 and goes on by 3 modulo 16: 5, 8, 11, 14, 1.
    Step<H>(a, b, c, d, x[5], 4, 0xfffa3942);   Step<H>(d, a, b, c, x[8], 11, 0x8771f681);
    Step<H>(c, d, a, b, x[11], 16, 0x6d9d6122); Step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
    Step<H>(a, b, c, d, x[1], 4, 0xa4beea44);   Step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
    Step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60);  Step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
    Step<H>(a, b, c, d, x[13], 4, 0x289b7ec6);  Step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
    Step<H>(c, d, a, b, x[3], 16, 0xd4ef3085);  Step<H>(b, c, d, a, x[6], 23, 0x04881d05);
    Step<H>(a, b, c, d, x[9], 4, 0xd9d4d039);   Step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
    Step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8); Step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

    // Round four starts at word 0 and goes on by 7 modulo 16: 0, 7, 14, 5, 12.
    Step<I>(a, b, c, d, x[0], 6, 0xf4292244);   Step<I>(d, a, b, c, x[7], 10, 0x432aff97);
    Step<I>(c, d, a, b, x[14], 15, 0xab9423a7); Step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
    Step<I>(a, b, c, d, x[12], 6, 0x655b59c3);  Step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
    Step<I>(c, d, a, b, x[10], 15, 0xffeff47d); Step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
    Step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f);   Step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    Step<I>(c, d, a, b, x[6], 15, 0xa3014314);  Step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
    Step<I>(a, b, c, d, x[4], 6, 0xf7537e82);   Step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
    Step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb);  Step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

    state[0] += a; state[1] += b; state[2] += c; state[3] += d;
    std::memset(x, 0, sizeof x);
}

}  // namespace

void Md5Init(Md5Context* context)
{
    // The fill level of buffer isn't stored anywhere; Md5Update and Md5Final derive it from count,
    // so count has to start at 0.
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

void Md5Update(Md5Context* context, const unsigned char* input, std::uint32_t length)
{
    // Bytes waiting in buffer: the bit count divided by 8, modulo 64. After 100 bytes count[0] is
    // 800, which gives 36.
    unsigned index = (context->count[0] >> 3) & 0x3F;
    std::uint32_t bitsLow = length << 3;
    // A sum smaller than what was added has wrapped, so one is carried into the high word. The
    // three bits that length << 3 pushes out are added from length >> 29 on the next line.
    if ((context->count[0] += bitsLow) < bitsLow) context->count[1]++;
    context->count[1] += length >> 29;

    unsigned partLen = 64 - index;
    std::uint32_t i = 0;
    if (length >= partLen) {
        std::memcpy(&context->buffer[index], input, partLen);
        Transform(context->state, context->buffer);
        // Whole blocks are digested straight from input without a copy. With 36 bytes waiting and
        // a length of 200, the first 28 bytes fill the buffer, blocks start at 28 and 92, and the
        // loop stops at 156, leaving 44 bytes.
        for (i = partLen; i + 63 < length; i += 64) Transform(context->state, &input[i]);
        index = 0;
    }
    // Keeps the rest for the next call. If the input didn't fill the buffer, i is still 0 and
    // index still points behind the bytes already waiting.
    if (length > i) std::memcpy(&context->buffer[index], &input[i], length - i);
}

void Md5Final(unsigned char digest[16], Md5Context* context)
{
    unsigned char bits[8];
    // Must come before the padding, because Md5Update counts the padding bytes too.
    Encode(bits, context->count, 8);
    unsigned index = (context->count[0] >> 3) & 0x3f;
    // Pads to 56 bytes modulo 64, leaving room for the 8-byte count. An index of 36 needs 20
    // bytes; an index of 56 needs 64, as at least one padding byte is required.
    unsigned padLen = (index < 56) ? (56 - index) : (120 - index);
    Md5Update(context, kPadding, padLen);
    Md5Update(context, bits, 8);
    Encode(digest, context->state, 16);
    std::memset(context, 0, sizeof *context);
}

void Md5OfBuffer(const void* data, std::int32_t count, unsigned char digest[16])
{
    Md5Context context;
    Md5Init(&context);
    // Null data or a count of 0 leaves the context as initialised, so the digest is that of the
    // empty text.
    if (data && count > 0) Md5Update(&context, static_cast<const unsigned char*>(data), std::uint32_t(count));
    Md5Final(digest, &context);
}

void Md5OfString(const char* text, unsigned char digest[16])
{
    unsigned char local[16];
    Md5Context context;
    Md5Init(&context);
    if (text) Md5Update(&context, reinterpret_cast<const unsigned char*>(text), std::uint32_t(std::strlen(text)));
    // Without a digest argument the result goes to the local array and is dropped.
    Md5Final(digest ? digest : local, &context);
}

// Takes over the file: the caller must not use or close it afterwards. digest has to be a valid
// array here, unlike in Md5OfString.
void Md5OfFile(unsigned char digest[16], std::FILE* file)
{
    Md5Context context;
    Md5Init(&context);
    if (file) {
        unsigned char block[1024];
        std::size_t got;
        while ((got = std::fread(block, 1, sizeof block, file)) != 0)
            Md5Update(&context, block, std::uint32_t(got));
        std::fclose(file);
    }
    Md5Final(digest, &context);
}

void Md5ToHex(const unsigned char digest[16], char text[260], int lower)
{
    static const char kLower[] = "0123456789abcdef";
    static const char kUpper[] = "0123456789ABCDEF";
    const char* digits = lower ? kLower : kUpper;
    std::memset(text, 0, 260);
    // The high half of each byte comes first, so 0x4f gives "4f". The zero fill above terminates
    // the text after its 32 digits.
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0x0f];
    }
}

void Md5TestSuite()
{
    static const char* const kTexts[] = {
        "", "a", "abc", "message digest", "abcdefghijklmnopqrstuvwxyz",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
        "1234567890123456789012345678901234567890\t\t 1234567890123456789012345678901234567890"};
    for (const char* text : kTexts) Md5OfString(text);
}
