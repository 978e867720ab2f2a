// A source with more channels than the output's encoder takes is folded into
// the encoder's nearest layout (stereo for surround) without clipping.
#include "ConvertTestUtil.h"

#include <cmath>

using namespace bvtest;
using namespace convtest;

namespace {

// Six channels of one 440 Hz tone at half scale, in phase: a plain sum of the
// front, centre and side channels into one side would pass full scale.
AudioBuffer SurroundTone(double seconds)
{
    AudioBuffer b = AudioBuffer::Silent(6, size_t(seconds * 44100), 44100);
    for (size_t i = 0; i < b.Frames(); ++i) {
        const float v = float(0.5 * std::sin(2 * M_PI * 440.0 * double(i) / 44100.0));
        for (auto& ch : b.channels)
            ch[i] = v;
    }
    return b;
}

// The longest run of consecutive samples at full scale in any channel.
size_t LongestClippedRun(const AudioBuffer& b)
{
    size_t longest = 0;
    for (const auto& ch : b.channels) {
        size_t run = 0;
        for (float v : ch) {
            run = std::fabs(v) >= 0.999f ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

TEST(ChannelLayout, SurroundIntoAStereoEncoderIsDownmixedWithoutClipping)
{
    QuietFfmpegLog();
    TempDir dir;
    std::string err;
    WriteOptions six;
    six.channels = 6;
    ASSERT_TRUE(WriteMedia(dir.File("surround.wav"), SurroundTone(3.0), six, &err)) << err;
    ProbeInfo in;
    ASSERT_TRUE(Probe(dir.File("surround.wav"), in, &err)) << err;
    ASSERT_EQ(in.First(StreamKind::Audio)->channels, 6);

    JobOptions plain;
    plain.allowStreamCopy = 0;  // channels left to the engine ("automatic")
    JobOptions separated = plain;
    separated.edits.effects.push_back(SeparationEffect(0, ModelDir()));
    const struct {
        const char* what;
        const char* out;
        const JobOptions& job;
    } kCases[] = {
        {"mp3", "plain.mp3", plain},
        {"mp3 through the separation", "vocals.mp3", separated},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const ConvertResult r = RunConvert(dir.File("surround.wav"), dir.File(c.out), c.job);
        ASSERT_EQ(r.code, 0) << r.printed;
        ProbeInfo out;
        ASSERT_TRUE(Probe(dir.File(c.out), out, &err)) << err;
        EXPECT_EQ(out.First(StreamKind::Audio)->channels, 2);
        AudioBuffer decoded;
        ASSERT_TRUE(DecodeAudio(dir.File(c.out), decoded, &err)) << err;
        ASSERT_EQ(decoded.Channels(), 2);
        EXPECT_NEAR(decoded.Duration(), 3.0, 0.2);
        for (const auto& ch : decoded.channels)
            EXPECT_LE(Peak(ch), 1.0);
        EXPECT_LT(LongestClippedRun(decoded), 2u);
    }
    // The plain conversion keeps the tone audible in both channels.
    AudioBuffer decoded;
    ASSERT_TRUE(DecodeAudio(dir.File("plain.mp3"), decoded, &err)) << err;
    for (const auto& ch : decoded.channels)
        EXPECT_GT(Rms(ch), 0.1);
}

}  // namespace
