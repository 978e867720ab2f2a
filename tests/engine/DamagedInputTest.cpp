// Damaged and absurd inputs: a conversion that cannot produce a single audio
// frame fails with a reason that says what is wrong with the file, leaves no
// output behind, and prints one readable line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MediaConverter.h"
#include "MediaFixture.h"

using namespace bvtest;

namespace {

// Overwrites bytes [from, to) with seeded noise: the structure around them stays.
void Garble(std::vector<uint8_t>& bytes, size_t from, size_t to, uint32_t seed)
{
    for (size_t i = from; i < to && i < bytes.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = uint8_t(seed >> 24);
    }
}

size_t Find(const std::vector<uint8_t>& bytes, const char* tag)
{
    const size_t n = std::strlen(tag);
    for (size_t i = 0; i + n <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, tag, n) == 0)
            return i;
    return bytes.size();
}

class DamagedInput : public testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }

    // A three-second tone in the format that `name`'s extension asks for.
    std::string Source(const std::string& name, const WriteOptions& o = {})
    {
        std::string err;
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteMedia(path, ToneMix(3.0), o, &err)) << err;
        return path;
    }

    std::string WavPack()
    {
        WriteOptions o;
        o.format = "wv";
        o.audioCodec = "wavpack";
        return Source("whole.wv", o);
    }

    // `name` made from `source`'s bytes changed by `edit`.
    std::string Edited(const std::string& source, const std::string& name,
                       const std::function<void(std::vector<uint8_t>&)>& edit)
    {
        std::vector<uint8_t> bytes = ReadBytes(source);
        EXPECT_FALSE(bytes.empty()) << source;
        edit(bytes);
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    // A WAV whose format chunk says `channels` and `rate`.
    std::string WavHeader(const std::string& name, uint16_t channels, uint32_t rate)
    {
        return Edited(Source("plain_" + name), name, [&](std::vector<uint8_t>& b) {
            const size_t fmt = Find(b, "fmt ");
            ASSERT_LT(fmt + 16, b.size());
            std::memcpy(&b[fmt + 10], &channels, 2);
            std::memcpy(&b[fmt + 12], &rate, 4);
        });
    }

    TempDir dir;
};

struct Outcome {
    int code = 0;
    EngineErrorRecord error;
    std::string printed;
};

Outcome Convert(const std::string& in, const std::string& out)
{
    MediaConverter converter;
    Outcome o;
    testing::internal::CaptureStdout();
    o.code = converter.Convert(in, out, JobOptions());
    o.printed = testing::internal::GetCapturedStdout();
    o.error = converter.GetError();
    return o;
}

bool HasCjk(const std::string& text)
{
    // UTF-8 lead bytes of U+4E00..U+9FFF are E4..E9.
    for (unsigned char c : text)
        if (c >= 0xE4 && c <= 0xE9)
            return true;
    return false;
}

TEST_F(DamagedInput, NoAudioFrameMeansFailureWithAReasonAndNoOutput)
{
    const std::string wv = WavPack();
    ASSERT_TRUE(WriteTruncatedCopyBytes(wv, dir.File("head300.wv"), 300));
    const std::string m4a = Source("whole.m4a");
    const std::string flac = Source("whole.flac");
    const struct {
        const char* what;
        std::string input;
    } kCases[] = {
        {"the first 300 bytes of a WavPack file", dir.File("head300.wv")},
        {"a WavPack file with its blocks overwritten",
         Edited(wv, "corrupt.wv", [](std::vector<uint8_t>& b) { Garble(b, 64, b.size(), 3); })},
        {"an M4A file whose sound data is overwritten", Edited(m4a, "corrupt.m4a",
                                                              [](std::vector<uint8_t>& b) {
                                                                  const size_t mdat = Find(b, "mdat");
                                                                  ASSERT_LT(mdat, b.size());
                                                                  uint32_t size = 0;
                                                                  for (int i = 0; i < 4; ++i)
                                                                      size = size << 8 | b[mdat - 4 + i];
                                                                  Garble(b, mdat + 4, mdat - 4 + size, 5);
                                                              })},
        {"a FLAC file whose header claims 104,859 s over damaged frames",
         Edited(flac, "long.flac",
                [](std::vector<uint8_t>& b) {
                    // STREAMINFO follows "fLaC" and its 4-byte block header; the
                    // total sample count is the low 36 bits of its bytes 10..17.
                    const uint64_t total = uint64_t(104859) * 44100;
                    uint64_t v = 0;
                    for (int i = 0; i < 8; ++i)
                        v = v << 8 | b[18 + i];
                    v = (v & ~((uint64_t(1) << 36) - 1)) | total;
                    for (int i = 7; i >= 0; --i, v >>= 8)
                        b[18 + i] = uint8_t(v);
                    Garble(b, 8 + 34 + 64, b.size(), 7);
                })},
        {"a WAV whose header says 3,000,000 Hz", WavHeader("fast.wav", 2, 3000000)},
        {"a WAV whose header says 200 Hz", WavHeader("slow.wav", 2, 200)},
        {"a WAV whose header says 0 channels", WavHeader("none.wav", 0, 44100)},
        {"a WAV whose header says 60 channels", WavHeader("many.wav", 60, 44100)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string out = c.input + ".mp3";
        const Outcome r = Convert(c.input, out);
        EXPECT_LT(r.code, 0);
        EXPECT_EQ(r.error.code, r.code);
        EXPECT_FALSE(std::filesystem::exists(out));
        // The reason names the file's fault in the program's language; neither a
        // generic text nor a library's English.
        EXPECT_TRUE(HasCjk(r.error.message)) << r.error.message;
        EXPECT_EQ(r.error.message.find("out of range"), std::string::npos) << r.error.message;
        for (const char* generic : {"未找到对应流", "IO端口异常", "未知内部错误"})
            EXPECT_NE(r.error.message, generic);
        // One line: the input, the reason and the failing step.
        EXPECT_EQ(r.printed, c.input + ": " + r.error.message + " (" + r.error.where + ")\n");
    }
    // The source files are untouched by all this.
    EXPECT_EQ(ReadBytes(dir.File("head300.wv")).size(), 300u);
}

}  // namespace
