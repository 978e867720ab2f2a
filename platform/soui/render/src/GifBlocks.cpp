#include "GifBlocks.h"

#include <cstring>

namespace SOUI::detail {

namespace {

// Skips a chain of data sub-blocks; false when the data ends inside it.
bool SkipSubBlocks(const unsigned char* p, size_t n, size_t& pos)
{
    while (pos < n) {
        const size_t sz = p[pos++];
        if (sz == 0)
            return true;
        pos += sz;
    }
    return false;
}

size_t ColorTableBytes(unsigned char packed) { return (packed & 0x80) ? 3u * (1u << ((packed & 7) + 1)) : 0; }

}  // namespace

bool ParseGifFrameDelays(const unsigned char* p, size_t n, std::vector<int>& delays)
{
    delays.clear();
    if (!p || n < 13 || (std::memcmp(p, "GIF87a", 6) != 0 && std::memcmp(p, "GIF89a", 6) != 0))
        return false;
    size_t pos = 13 + ColorTableBytes(p[10]);
    int pendingDelay = 0;
    while (pos < n) {
        const unsigned char block = p[pos++];
        if (block == 0x21) {  // extension
            if (pos >= n)
                break;
            const unsigned char label = p[pos++];
            if (label == 0xF9 && pos + 5 <= n && p[pos] == 4)
                pendingDelay = p[pos + 2] | (p[pos + 3] << 8);
            if (!SkipSubBlocks(p, n, pos))
                break;
        } else if (block == 0x2C) {  // image descriptor, then its pixel data
            if (pos + 9 > n)
                break;
            const unsigned char packed = p[pos + 8];
            pos += 9 + ColorTableBytes(packed) + 1;  // + LZW minimum code size
            const bool complete = SkipSubBlocks(p, n, pos);
            delays.push_back(pendingDelay);
            pendingDelay = 0;
            if (!complete)
                break;
        } else {
            break;  // trailer (0x3B) or data we do not understand
        }
    }
    return true;
}

}  // namespace SOUI::detail
