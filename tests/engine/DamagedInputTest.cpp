// Damaged and absurd inputs: a conversion that cannot produce a single audio
// frame fails with a reason that says what is wrong with the file, leaves no
// output behind, and prints one readable line.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "DamagedMedia.h"
#include "MediaConverter.h"
#include "MediaFixture.h"

using namespace bvtest;

namespace {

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

    // A WAV whose format chunk says `channels` and `rate`.
    std::string WavHeader(const std::string& name, uint16_t channels, uint32_t rate)
    {
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteWavWithHeader(Source("plain_" + name), path, channels, rate)) << name;
        return path;
    }

    // `name` written by `damage` from `source`.
    template <typename Damage>
    std::string Damaged(const std::string& source, const std::string& name, Damage damage)
    {
        const std::string path = dir.File(name);
        EXPECT_TRUE(damage(source, path)) << name;
        return path;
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
         Damaged(wv, "corrupt.wv", [](auto& in, auto& out) { return WriteGarbledTail(in, out, 64); })},
        {"an M4A file whose sound data is overwritten",
         Damaged(m4a, "corrupt.m4a", [](auto& in, auto& out) { return WriteM4aWithGarbledSound(in, out); })},
        {"a FLAC file whose header claims 104,859 s over damaged frames",
         Damaged(flac, "long.flac", [](auto& in, auto& out) { return WriteFlacClaiming(in, out, 104859, true); })},
        {"a WAV whose header says 3,000,000 Hz", WavHeader("fast.wav", 2, 3000000)},
        {"a WAV whose header says 200 Hz", WavHeader("slow.wav", 2, 200)},
        {"a WAV whose header says 0 Hz", WavHeader("still.wav", 2, 0)},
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
