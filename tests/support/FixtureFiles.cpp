// Plain-file helpers: the per-test temporary folder and raw or broken files.
#include "MediaFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bvtest {

// Creates a fresh folder under TMPDIR, or under /tmp when that is unset or empty, and throws if it
// cannot. With prefix "bv" and no TMPDIR the template is "/tmp/bv-XXXXXX".
TempDir::TempDir(const std::string& prefix)
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer with its own terminator.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary folder from " + tmpl);
    m_path = buf.data();
}

TempDir::~TempDir()
{
    const char* keep = std::getenv("BV_KEEP_TEMP");
    // BV_KEEP_TEMP set to "1" leaves the folder for inspection; unset, empty or "0" lets it be
    // deleted.
    if (keep && *keep && std::string(keep) != "0") return;
    // Taking an error code keeps remove_all from throwing on a file system error, which a
    // destructor must not let out.
    std::error_code ec;
    // remove_all deletes symbolic links themselves, never what they point to.
    std::filesystem::remove_all(m_path, ec);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing here lets an error in writing buffered data reach the result instead of being lost
    // when the stream closes.
    return static_cast<bool>(f.flush());
}

bool WriteText(const std::string& path, const std::string& text)
{
    return WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// An unreadable file and an empty one both give an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool WriteTruncatedCopyBytes(const std::string& source, const std::string& dest, size_t keepBytes)
{
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    // The minimum keeps resize from padding a short source with zeros; a large keepBytes copies
    // the whole file.
    bytes.resize(std::min(bytes.size(), keepBytes));
    return WriteBytes(dest, bytes);
}

bool WriteTruncatedCopy(const std::string& source, const std::string& dest, double fraction)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(source, ec);
    if (ec) return false;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Rounds down: half of a 5-byte file keeps 2 bytes.
    return WriteTruncatedCopyBytes(source, dest, static_cast<size_t>(double(size) * fraction));
}

bool WriteGarbage(const std::string& path, size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint64_t state = seed;
    for (size_t i = 0; i < size; ++i) {
        // xorshift64*, seeded so a failing case can be made again.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        // Zero is a fixed point of the shifts, so a seed of 0 would otherwise give nothing but
        // zero bytes.
        if (state == 0) state = 0x2545F4914F6CDD1Dull;
        bytes[i] = static_cast<uint8_t>((state * 0x2545F4914F6CDD1Dull) >> 56);
    }
    return WriteBytes(path, bytes);
}

}  // namespace bvtest
