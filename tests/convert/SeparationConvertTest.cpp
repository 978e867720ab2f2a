// The separation effect inside a conversion: a generated song (a sung line over
// notes and a bass) converted with the effect keeps the voice or the backing.
#include "ConvertTestUtil.h"

#include <cmath>

using namespace bvtest;
using namespace convtest;

namespace {

// Group numbers become stem indices: the test reads the voice, group 0, from sources[0] and the
// notes and bass, group 1, from sources[1].
Mix Song(double seconds)
{
    Mix mix;
    mix.duration = seconds;
    const double pattern[8] = {262, 330, 392, 330, 294, 349, 440, 349};
    const double bass[4] = {65.4, 87.3, 98.0, 73.4};
    // Bars last 4 s, and the inner bounds cut the last one short. For 6 s, the bar at 4 adds only
    // the notes at 4, 4.5, 5 and 5.5 and the bass at 4 and 5.
    for (double bar = 0; bar < seconds; bar += 4.0) {
        for (int i = 0; i < 8 && bar + i * 0.5 < seconds; ++i)
            mix.Add(Sine(pattern[i]).LevelDb(-16).At(bar + i * 0.5).For(0.45).Fade(0.02).Panned(-0.7).InGroup(1));
        for (int i = 0; i < 4 && bar + i < seconds; ++i)
            mix.Add(Sine(bass[i]).LevelDb(-14).At(bar + i).For(0.9).Fade(0.03).Panned(-0.2).InGroup(1));
    }
    VoiceSpec v;
    v.contour = {{0, 220}, {2, 247}, {3.5, 196}, {5, 262}};
    v.syllableRate = 3;
    // The voice leaves half a second free at both ends, so seconds must be above 1; for 6 s it
    // sings from 0.5 to 5.5.
    mix.Add(Voice(v).LevelDb(-10).At(0.5).For(seconds - 1.0).Panned(0).InGroup(0));
    return mix;
}

// y fitted as a*voice + b*backing by least squares, channel by channel; the
// energy ratio of the two fitted parts in dB.
double VoiceToBackingDb(const AudioBuffer& y, const AudioBuffer& voice, const AudioBuffer& backing)
{
    double ev = 0, eb = 0;
    for (int c = 0; c < y.Channels(); ++c) {
        // Samples are compared index by index with no search for a delay, so a shifted output fits
        // worse. The backing must be at least n frames long.
        const size_t n = std::min(y.Frames(), voice.Frames());
        double vv = 0, bb = 0, vb = 0, yv = 0, yb = 0;
        for (size_t i = 0; i < n; ++i) {
            const double v = voice.channels[c][i], b = backing.channels[c][i], x = y.channels[c][i];
            vv += v * v;
            bb += b * b;
            vb += v * b;
            yv += x * v;
            yb += x * b;
        }
        // Solves the 2x2 normal equations. Voice and backing must not be proportional or silent in
        // a channel, or det is zero.
        const double det = vv * bb - vb * vb;
        const double cv = (yv * bb - yb * vb) / det, cb = (yb * vv - yv * vb) / det;
        ev += cv * cv * vv;
        eb += cb * cb * bb;
    }
    // A gain on y scales both fits alike and cancels out. With stems of equal energy, fits of 1
    // and 0.5 give 10*log10(4), about 6 dB.
    return 10 * std::log10(ev / eb);
}

TEST(SeparationConvert, TheVocalsComeOutOfAVoiceAndMusicMix)
{
    QuietFfmpegLog();
    TempDir dir;
    const Stems stems = RenderGroups(Song(6.0));
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("song.wav"), stems.mix, {}, &err)) << err;
    const double inputDb = VoiceToBackingDb(stems.mix, stems.sources[0], stems.sources[1]);
    const struct { int type; const char* out; } kCases[] = {{0, "vocals.wav"}, {1, "backing.flac"}};
    // Indexed by the effect's type: 0 is expected to keep the voice, 1 the backing.
    double got[2] = {0, 0};
    for (const auto& c : kCases) {
        JobOptions job;
        job.allowStreamCopy = 0;
        job.edits.effects.push_back(SeparationEffect(c.type, ModelDir()));
        const ConvertResult r = RunConvert(dir.File("song.wav"), dir.File(c.out), job);
        ASSERT_EQ(r.code, 0) << r.printed;
        AudioBuffer out;
        ASSERT_TRUE(DecodeAudio(dir.File(c.out), out, &err)) << err;
        ASSERT_EQ(out.Channels(), 2);
        EXPECT_NEAR(double(out.Frames()), double(stems.mix.Frames()), 2048.0);
        got[c.type] = VoiceToBackingDb(out, stems.sources[0], stems.sources[1]);
    }
    // Both limits are relative to the input's own ratio, so the song's levels can change without
    // new thresholds; 6 dB is about four times the energy ratio.
    EXPECT_GT(got[0], inputDb + 6.0) << "input " << inputDb << " dB";
    EXPECT_LT(got[1], inputDb - 6.0) << "input " << inputDb << " dB";
}

}  // namespace
