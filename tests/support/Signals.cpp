// Signal generators and the mixer. Every generator produces a mono signal whose
// peak is 1 (before the source's gain), so that a level means the same thing for
// every kind of source.
#include "Signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bvtest {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// splitmix64: small, fast and identical on every platform, unlike the
// standard library's distributions.
class Random {
public:
    // A zero seed works as well as another: Next adds an odd constant to the state before mixing a
    // copy of it, so the state visits every 64-bit value before it repeats.
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1).
    double Bipolar() { return double(Next() >> 11) * (2.0 / 9007199254740992.0) - 1.0; }

private:
    uint64_t m_state;
};

// A seed set on the source wins. Otherwise the mix seed fills the high half and is combined with
// index + 1, so equal sources in one mix get different noise. Inserting a source ahead of others
// shifts their indices and so changes their noise.
uint32_t SourceSeed(const Source& s, uint32_t mixSeed, size_t index)
{
    if (s.seed != 0) return s.seed;
    uint64_t h = (uint64_t(mixSeed) << 32) ^ (uint64_t(index) + 1) * 0x9E3779B97F4A7C15ull;
    Random r(h);
    // The low bit is forced on because a seed of 0 means "none given" in Source.
    return static_cast<uint32_t>(r.Next() | 1u);
}

void NormalisePeak(std::vector<float>& x)
{
    double peak = Peak(x);
    // A silent buffer has no peak to divide by and stays as it is.
    if (peak <= 0) return;
    const float k = static_cast<float>(1.0 / peak);
    for (float& v : x) v *= k;
}

void ApplyFade(std::vector<float>& x, int sampleRate, double fade)
{
    if (fade <= 0 || x.empty()) return;
    // At most half the buffer, so the two ramps cannot overlap. 0.005 s at 44100 Hz gives 220
    // samples; a fade shorter than one sample gives n = 0, and the loop with its division by n
    // does not run.
    size_t n = std::min<size_t>(static_cast<size_t>(fade * sampleRate), x.size() / 2);
    for (size_t i = 0; i < n; ++i) {
        const float w = static_cast<float>(0.5 * (1.0 - std::cos(std::numbers::pi * double(i) / double(n))));
        x[i] *= w;
        x[x.size() - 1 - i] *= w;
    }
}

void GenSine(std::vector<float>& x, int sr, double hz)
{
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::sin(kTwoPi * hz * double(i) / sr));
}

void GenChirp(std::vector<float>& x, int sr, double f0, double f1, bool logSweep)
{
    const double len = double(x.size()) / sr;
    // The log sweep divides by k = log(f1 / f0), so both ends must be positive and different.
    // Other cases take the linear form, which copes with a zero frequency and with equal ends.
    const bool useLog = logSweep && f0 > 0 && f1 > 0 && f0 != f1;
    const double k = useLog ? std::log(f1 / f0) : 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / sr;
        // The phase is the integral of the momentary frequency, not that frequency times t. A
        // linear sweep from 100 to 200 Hz over 1 s has run through 100 + 50 = 150 cycles at its
        // end, the mean frequency times the length.
        double phase;
        if (useLog)
            phase = kTwoPi * f0 * len / k * (std::exp(t / len * k) - 1.0);
        else
            phase = kTwoPi * (f0 * t + (f1 - f0) * t * t / (2.0 * len));
        x[i] = static_cast<float>(std::sin(phase));
    }
}

void GenWhite(std::vector<float>& x, uint32_t seed)
{
    Random r(seed);
    for (float& v : x) v = static_cast<float>(r.Bipolar());
}

// Paul Kellet's filter bank: within about 0.05 dB of -3 dB per octave above 10 Hz.
void GenPink(std::vector<float>& x, uint32_t seed)
{
    Random r(seed);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (float& v : x) {
        const double w = r.Bipolar();
        // Each of b0 to b5 is a one-pole filter with its own time constant, fed by the same white
        // sample; their sum approximates the slope. The state must carry over from sample to
        // sample.
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        v = static_cast<float>(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
        // Set after the output is formed, so b6 adds the white sample of the step before.
        b6 = w * 0.115926;
    }
    NormalisePeak(x);
}

// ---- voice -----------------------------------------------------------------

struct Formants {
    double f[3];
};

// Leaves out untouched for an unknown letter; VowelAt relies on this to keep its default.
bool LookupVowel(char v, Formants& out)
{
    // Average adult values; the third formant matters little for vowel identity
    // but gives the spectrum its natural shape.
    switch (v) {
    case 'a': out = {{730, 1090, 2440}}; return true;
    case 'e': out = {{530, 1840, 2480}}; return true;
    case 'i': out = {{270, 2290, 3010}}; return true;
    case 'o': out = {{570, 840, 2410}}; return true;
    case 'u': out = {{300, 870, 2240}}; return true;
    default: return false;
    }
}

Formants VowelAt(const std::string& vowels, size_t index)
{
    // The values of 'a' serve for an empty string and for unknown letters. The index wraps: with
    // "aeiou", index 7 reads position 2, 'i'.
    Formants f{{730, 1090, 2440}};
    if (!vowels.empty()) LookupVowel(vowels[index % vowels.size()], f);
    return f;
}

// Expects points in ascending time with positive hz, since the glide works on logarithms: halfway
// between 100 and 400 Hz it gives 200, not 250. Two inner points at the same time make a step, the
// earlier one's pitch holding up to and including that time.
double ContourHz(const VoiceSpec& v, double t)
{
    const auto& c = v.contour;
    if (c.empty()) return v.f0;
    if (t <= c.front().time) return c.front().hz;
    if (t >= c.back().time) return c.back().hz;
    for (size_t i = 1; i < c.size(); ++i) {
        if (t <= c[i].time) {
            const double span = c[i].time - c[i - 1].time;
            const double w = span > 0 ? (t - c[i - 1].time) / span : 1.0;
            return std::exp(std::log(c[i - 1].hz) + w * (std::log(c[i].hz) - std::log(c[i - 1].hz)));
        }
    }
    return c.back().hz;
}

// Rosenberg glottal flow over one period, phase in [0, 1).
double GlottalFlow(double p)
{
    // Shares of the period: a half-cosine rise over the first 40 %, a quarter-cosine fall over the
    // next 16 %, then closed for the remaining 44 %. The flow is steepest at the moment of
    // closure, with slope pi / (2 * kClose) per period; GenVoice uses that figure as pi / 0.32, so
    // the two must change together.
    constexpr double kOpen = 0.40, kClose = 0.16;
    if (p < kOpen) return 0.5 * (1.0 - std::cos(std::numbers::pi * p / kOpen));
    if (p < kOpen + kClose) return std::cos(std::numbers::pi * (p - kOpen) / (2.0 * kClose));
    return 0.0;
}

// Second-order resonator with unity gain at 0 Hz, so that a cascade of them
// keeps the source's level and adds the formant peaks.
struct Resonator {
    double y1 = 0, y2 = 0;
    double Run(double x, double hz, double bw, int sr)
    {
        // The bandwidth sets the pole radius: 80 Hz at 44100 Hz gives r of about 0.994, and a
        // narrower band brings it closer to 1. Coefficients are worked out on each call because
        // the formants move, while y1 and y2 carry the ringing on.
        const double r = std::exp(-std::numbers::pi * bw / sr);
        const double c = -r * r;
        const double b = 2.0 * r * std::cos(kTwoPi * hz / sr);
        // At 0 Hz the gain is a / (1 - b - c), so this choice makes it exactly 1.
        const double a = 1.0 - b - c;
        const double y = a * x + b * y1 + c * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The slope is zero at both ends, so a formant glide starts and stops without a kink; the clamp
// holds the target once the glide is over.
double SmoothStep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// Band-pass biquad (constant peak gain), for the hiss of consonants.
struct BandPass {
    // The filter's middle feed-forward coefficient is zero, hence no b1. The constructor divides
    // the others by a0, so Run needs no division.
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    BandPass(double hz, double q, int sr)
    {
        const double w = kTwoPi * hz / sr, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    double Run(double x)
    {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Works sample by sample: pitch drives the glottal phase, the flow's difference plus breath noise
// excites the resonators, and the syllable envelope shapes their output. The hiss goes to a buffer
// of its own and joins only after the voiced part has been normalised.
void GenVoice(std::vector<float>& x, int sr, const VoiceSpec& v, uint32_t seed)
{
    Random noise(seed);
    // A separate stream for the hiss, so changing the share of consonants leaves the breath noise
    // as it was.
    Random hissNoise(uint64_t(seed) * 0x9E3779B97F4A7C15ull + 7);
    // Three moving formants, then fixed higher ones that give the voice its
    // presence; a resonator too close to half the sample rate is left out.
    Resonator res[5];
    constexpr double kBandwidth[5] = {80, 90, 120, 150, 250};
    constexpr double kFixed[2] = {3300, 4500};
    // The cap keeps the centre below half the sample rate: at 8000 Hz it is 3200 Hz, at 44100 Hz
    // the full 6500.
    BandPass hissFilter(std::min(6500.0, 0.4 * sr), 1.2, sr);
    BandPass upper(std::min(5500.0, 0.4 * sr), 0.5, sr);
    const double syllable = v.syllableRate > 0 ? 1.0 / v.syllableRate : 0.25;
    const int perPhrase = std::max(1, v.syllablesPerPhrase);
    // One phrase with its pause; the defaults give 6 * 0.25 + 0.2 = 1.7 s. The fallbacks above
    // keep this length positive, as the divisions by it below need.
    const double phrase = perPhrase * syllable + std::max(0.0, v.pause);
    // Left empty when no hiss is wanted. That emptiness is the switch tested in the loop, and its
    // peak of 0 skips the final mixing step.
    std::vector<float> hiss(v.articulate && v.consonants > 0 ? x.size() : 0, 0.0f);

    double phase = 0, prevFlow = 0, prevOut = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / sr;
        double hz = ContourHz(v, t);
        // 1200 cents make an octave, so 30 cents at the crest multiply the pitch by 2^0.025,
        // taking 180 Hz to about 183.
        if (v.vibratoCents != 0)
            hz *= std::exp2(v.vibratoCents * std::sin(kTwoPi * v.vibratoHz * t) / 1200.0);
        // Adding up hz / sr keeps the waveform continuous while the pitch moves; computing hz * t
        // afresh would make it jump. The wrap keeps the phase in the [0, 1) that GlottalFlow
        // expects.
        phase += hz / sr;
        phase -= std::floor(phase);
        const double flow = GlottalFlow(phase);
        // Lip radiation differentiates the flow.
        double excitation = flow - prevFlow;
        prevFlow = flow;
        // The last factors equal the steepest per-sample change of the flow, so breathiness is
        // relative to the voiced pulse at whatever pitch and sample rate.
        excitation += v.breathiness * noise.Bipolar() * (std::numbers::pi / 0.32) * hz / sr;

        Formants f = VowelAt(v.vowels, 0);
        double envelope = 1.0;
        if (v.articulate) {
            // Worked with the defaults at t = 3.0 s: phrase 1, 1.3 s into it, syll = 5.2, so k =
            // 5, the running index is 11 (vowel 'e') and pos is 0.2.
            const double inPhrase = std::fmod(t, phrase);
            const size_t phraseIndex = static_cast<size_t>(t / phrase);
            const double syll = inPhrase / syllable;
            const size_t k = static_cast<size_t>(syll);
            if (k >= size_t(perPhrase)) {
                envelope = 0.0;  // the pause between phrases
                // Holds the last syllable's vowel, the same one the next phrase's first syllable
                // glides from, so the resonators, which keep running through the pause, see no
                // jump.
                f = VowelAt(v.vowels, phraseIndex * perPhrase + perPhrase - 1);
            } else {
                const size_t index = phraseIndex * perPhrase + k;
                const double pos = syll - double(k);
                const Formants cur = VowelAt(v.vowels, index);
                const Formants prev = index > 0 ? VowelAt(v.vowels, index - 1) : cur;
                const double w = SmoothStep(pos / 0.25);
                for (int j = 0; j < 3; ++j) f.f[j] = prev.f[j] + (cur.f[j] - prev.f[j]) * w;
                // The envelope rises over the first 15 % of the syllable, stays at 1 up to 75 %
                // and falls to 0 at the end, so neighbouring syllables meet at silence.
                if (pos < 0.15)
                    envelope = 0.5 * (1.0 - std::cos(std::numbers::pi * pos / 0.15));
                else if (pos > 0.75)
                    envelope = 0.5 * (1.0 + std::cos(std::numbers::pi * (pos - 0.75) / 0.25));
                // Some syllables open with a hiss, like "s" or "sh", before the vowel.
                if (!hiss.empty() && pos < 0.18) {
                    // Rebuilt for each sample from the seed and the syllable index, so the whole
                    // syllable gets one and the same decision. A generator shared across samples
                    // would switch the hiss on and off within it.
                    Random pick(uint64_t(seed) ^ (uint64_t(index) + 1) * 0xD1B54A32D192ED03ull);
                    const double draw = double(pick.Next() >> 11) / 9007199254740992.0;
                    if (draw < v.consonants)
                        hiss[i] = static_cast<float>(hissFilter.Run(hissNoise.Bipolar()) *
                                                     std::sin(std::numbers::pi * pos / 0.18));
                }
            }
        }
        double y = excitation;
        // The resonators run in series, each fed by the one before, and are called in pauses too
        // so that their state stays continuous.
        for (int j = 0; j < 3; ++j) y = res[j].Run(y, f.f[j], kBandwidth[j], sr);
        for (int j = 0; j < 2; ++j)
            if (kFixed[j] < 0.42 * sr) y = res[3 + j].Run(y, kFixed[j], kBandwidth[3 + j], sr);
        // A five-pole tract falls off too steeply above its last pole: a first-order
        // lift and a broad parallel branch stand in for the poles left out.
        const double lifted = y - 0.8 * prevOut + 0.2 * upper.Run(excitation);
        // Keeps the resonator output before the lift; storing the lifted value would turn the
        // first-order lift into a feedback filter.
        prevOut = y;
        x[i] = static_cast<float>(lifted * envelope);
    }
    // Must come before the hiss is added: the 0.3 below is relative to a voiced peak of 1. The sum
    // can exceed 1, hence the second normalising.
    NormalisePeak(x);
    // The hiss peaks about 10 dB below the voiced part.
    const double hissPeak = Peak(hiss);
    if (hissPeak > 0) {
        const float k = static_cast<float>(0.3 / hissPeak);
        for (size_t i = 0; i < x.size(); ++i) x[i] += hiss[i] * k;
        NormalisePeak(x);
    }
}

// Radix-2 FFT in place on interleaved re/im pairs; n is a power of two.
void Fft(std::vector<double>& re, std::vector<double>& im)
{
    const size_t n = re.size();
    // Puts the input into bit-reversed order: j is i with its bits mirrored, so for n = 8 index 1
    // swaps with 4 and 3 with 6. The test i < j swaps each pair just once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // Each pass joins pairs of half-length transforms into ones of length len, in place. The
    // result is not scaled by n.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -kTwoPi / double(len);
        const double wr = std::cos(ang), wi = std::sin(ang);
        for (size_t i = 0; i < n; i += len) {
            double cr = 1, ci = 0;
            for (size_t k = 0; k < len / 2; ++k) {
                const size_t a = i + k, b = a + len / 2;
                const double tr = re[b] * cr - im[b] * ci;
                const double ti = re[b] * ci + im[b] * cr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
                // Turns the twiddle factor one step further. The new real part waits in nr because
                // the next line still needs the old cr.
                const double nr = cr * wr - ci * wi;
                ci = cr * wi + ci * wr;
                cr = nr;
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------

std::vector<float> AudioBuffer::Interleaved() const
{
    // Taken from the first channel, so the others must be at least as long.
    const size_t frames = Frames();
    const size_t ch = channels.size();
    std::vector<float> out(frames * ch);
    for (size_t c = 0; c < ch; ++c)
        for (size_t i = 0; i < frames; ++i) out[i * ch + c] = channels[c][i];
    return out;
}

AudioBuffer AudioBuffer::FromInterleaved(std::span<const float> samples, int channelCount, int rate)
{
    AudioBuffer b;
    b.sampleRate = rate;
    if (channelCount <= 0) return b;
    // Samples that do not fill a whole frame are dropped: 7 stereo samples give 3 frames.
    const size_t frames = samples.size() / size_t(channelCount);
    b.channels.assign(size_t(channelCount), std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channelCount; ++c) b.channels[size_t(c)][i] = samples[i * size_t(channelCount) + size_t(c)];
    return b;
}

AudioBuffer AudioBuffer::Silent(int channelCount, size_t frames, int rate)
{
    AudioBuffer b;
    b.sampleRate = rate;
    b.channels.assign(size_t(std::max(0, channelCount)), std::vector<float>(frames, 0.0f));
    return b;
}

Source& Source::LevelDb(double dbfs)
{
    // Writes the same field as Gain, so the later of the two calls counts.
    gain = DbToGain(dbfs);
    return *this;
}

Source Sine(double hz)
{
    Source s;
    s.kind = SignalKind::Sine;
    s.freq = s.freqEnd = hz;
    return s;
}

Source Chirp(double fromHz, double toHz, bool logSweep)
{
    Source s;
    s.kind = SignalKind::Chirp;
    s.freq = fromHz;
    s.freqEnd = toHz;
    s.logSweep = logSweep;
    return s;
}

Source Noise(NoiseColour colour)
{
    Source s;
    s.kind = colour == NoiseColour::Pink ? SignalKind::PinkNoise : SignalKind::WhiteNoise;
    return s;
}

Source Voice(const VoiceSpec& params)
{
    Source s;
    s.kind = SignalKind::Voiced;
    s.voice = params;
    return s;
}

Source Silence()
{
    Source s;
    s.kind = SignalKind::Silence;
    s.gain = 0;
    return s;
}

bool VowelFormants(char vowel, double& f1, double& f2, double& f3)
{
    Formants f;
    if (!LookupVowel(vowel, f)) return false;
    f1 = f.f[0];
    f2 = f.f[1];
    f3 = f.f[2];
    return true;
}

void PanGains(double pan, double& left, double& right)
{
    // Maps -1..1 to 0..pi/2. The squares of the gains sum to 1; in the centre both are 0.707, so a
    // centred source sits 3 dB below its level in each channel.
    const double theta = (std::clamp(pan, -1.0, 1.0) + 1.0) * std::numbers::pi / 4.0;
    left = std::cos(theta);
    right = std::sin(theta);
}

std::vector<float> RenderMono(const Source& s, int sampleRate, uint32_t mixSeed, size_t index)
{
    const size_t frames = s.duration > 0 ? static_cast<size_t>(std::llround(s.duration * sampleRate)) : 0;
    std::vector<float> x(frames, 0.0f);
    if (frames == 0 || sampleRate <= 0) return x;
    const uint32_t seed = SourceSeed(s, mixSeed, index);
    switch (s.kind) {
    case SignalKind::Sine: GenSine(x, sampleRate, s.freq); break;
    case SignalKind::Chirp: GenChirp(x, sampleRate, s.freq, s.freqEnd, s.logSweep); break;
    case SignalKind::WhiteNoise: GenWhite(x, seed); break;
    case SignalKind::PinkNoise: GenPink(x, seed); break;
    case SignalKind::Voiced: GenVoice(x, sampleRate, s.voice, seed); break;
    case SignalKind::Silence: return x;
    }
    // The fade follows the generator's own normalising, so a peak that lies inside a ramp comes
    // out lower than the gain.
    ApplyFade(x, sampleRate, s.fade);
    const float g = static_cast<float>(s.gain);
    for (float& v : x) v *= g;
    return x;
}

namespace {

// Renders the mix into `out`; with `images`, also keeps each source's image, or
// each group's when `byGroup`. Without them only the mix is held, so mixes of
// many short sources stay small.
void RenderInto(const Mix& mix, AudioBuffer& out, std::vector<AudioBuffer>* images, bool byGroup)
{
    const int rate = mix.sampleRate > 0 ? mix.sampleRate : 44100;
    const int ch = mix.channels == 1 ? 1 : 2;
    double total = mix.duration;
    // Without a set duration the mix lasts until the latest end: a source starting at 1.5 s and
    // lasting 2 s makes it 3.5 s. A set duration cuts off what runs past it.
    if (total <= 0)
        for (const Source& s : mix.sources) total = std::max(total, s.start + std::max(0.0, s.duration));
    const size_t frames = static_cast<size_t>(std::llround(std::max(0.0, total) * rate));
    out = AudioBuffer::Silent(ch, frames, rate);
    if (images && byGroup) {
        // Sized by the highest group number, so groups 0 and 2 give three images, the middle one
        // silent.
        int groups = 0;
        for (const Source& s : mix.sources) groups = std::max(groups, s.group + 1);
        images->assign(size_t(groups), AudioBuffer::Silent(ch, frames, rate));
    }

    for (size_t i = 0; i < mix.sources.size(); ++i) {
        const Source& s = mix.sources[i];
        const std::vector<float> mono = RenderMono(s, rate, mix.seed, i);
        double gains[2] = {1.0, 1.0};
        if (ch == 2) PanGains(s.pan, gains[0], gains[1]);
        AudioBuffer* image = nullptr;
        if (images && !byGroup) {
            images->push_back(AudioBuffer::Silent(ch, frames, rate));
            // Valid for this source only, since the next push_back may move the images.
            image = &images->back();
        } else if (images && s.group >= 0) {
            // A source with a negative group gets no image but still sounds in the mix, so the
            // group images then do not add up to it.
            image = &(*images)[size_t(s.group)];
        }
        const long long offset = std::llround(s.start * rate);
        for (size_t k = 0; k < mono.size(); ++k) {
            const long long pos = offset + static_cast<long long>(k);
            // A negative start drops the samples before time zero. This test must precede the cast
            // to size_t below, where a negative position would turn huge and end the loop.
            if (pos < 0) continue;
            if (static_cast<size_t>(pos) >= frames) break;
            for (int c = 0; c < ch; ++c) {
                const float v = static_cast<float>(mono[k] * gains[c]);
                out.channels[size_t(c)][size_t(pos)] += v;
                if (image) image->channels[size_t(c)][size_t(pos)] += v;
            }
        }
    }
}

}  // namespace

Stems RenderStems(const Mix& mix)
{
    Stems out;
    RenderInto(mix, out.mix, &out.sources, false);
    return out;
}

Stems RenderGroups(const Mix& mix)
{
    Stems out;
    RenderInto(mix, out.mix, &out.sources, true);
    return out;
}

AudioBuffer Render(const Mix& mix)
{
    AudioBuffer out;
    RenderInto(mix, out, nullptr, false);
    return out;
}

// ---------------------------------------------------------------------------
// Measurements
// ---------------------------------------------------------------------------

double DbToGain(double db) { return std::pow(10.0, db / 20.0); }

double GainToDb(double gain) { return gain > 0 ? 20.0 * std::log10(gain) : -INFINITY; }

double Rms(std::span<const float> x)
{
    if (x.empty()) return 0;
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return std::sqrt(sum / double(x.size()));
}

double Peak(std::span<const float> x)
{
    double p = 0;
    for (float v : x) p = std::max(p, std::fabs(double(v)));
    return p;
}

std::span<const float> Slice(const std::vector<float>& x, int sampleRate, double begin, double end)
{
    // Clamps while still in double, because converting a negative or oversized value to size_t is
    // undefined.
    const auto clampIndex = [&](double t) {
        const double i = std::floor(t * sampleRate);
        return static_cast<size_t>(std::clamp(i, 0.0, double(x.size())));
    };
    // An end before the begin gives an empty span. The result is a view into x and must not
    // outlive it.
    const size_t b = clampIndex(begin), e = std::max(b, clampIndex(end));
    return std::span<const float>(x).subspan(b, e - b);
}

double ToneAmplitude(std::span<const float> x, int sampleRate, double hz)
{
    const size_t n = x.size();
    if (n < 2) return 0;
    double re = 0, im = 0, wsum = 0;
    const double w0 = kTwoPi * hz / sampleRate;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 * (1.0 - std::cos(kTwoPi * double(i) / double(n - 1)));
        re += w * x[i] * std::cos(w0 * double(i));
        im -= w * x[i] * std::sin(w0 * double(i));
        wsum += w;
    }
    // Dividing by wsum undoes the window's weight; the factor 2 restores the half of a real
    // sinusoid that belongs to the negative frequency.
    return 2.0 * std::hypot(re, im) / wsum;
}

double BandEnergy(std::span<const float> x, int sampleRate, double loHz, double hiHz)
{
    if (x.size() < 2) return 0;
    // Fft needs a power of two, so 3000 samples are padded with zeros to 4096. The window spans
    // only the real samples, not the padding.
    size_t n = 1;
    while (n < x.size()) n <<= 1;
    std::vector<double> re(n, 0.0), im(n, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        re[i] = x[i] * 0.5 * (1.0 - std::cos(kTwoPi * double(i) / double(x.size() - 1)));
    Fft(re, im);
    double e = 0;
    // Real input mirrors its spectrum above n / 2, so the upper bins are left out. Nothing is
    // divided by the length: compare energies from inputs of equal length.
    for (size_t k = 0; k <= n / 2; ++k) {
        const double f = double(k) * sampleRate / double(n);
        if (f >= loHz && f <= hiHz) e += re[k] * re[k] + im[k] * im[k];
    }
    return e;
}

double EstimatePitch(std::span<const float> x, int sampleRate, double minHz, double maxHz)
{
    if (minHz <= 0 || maxHz <= minHz || sampleRate <= 0) return 0;
    const size_t minLag = std::max<size_t>(1, static_cast<size_t>(sampleRate / maxHz));
    const size_t maxLag = static_cast<size_t>(std::ceil(sampleRate / minHz));
    // For 60 to 1000 Hz at 44100 Hz the lags run from 44 to 735, so at least 1472 samples are
    // needed.
    if (x.size() < 2 * maxLag + 2) return 0;
    std::vector<double> r(maxLag + 2, 0.0);
    // The same number of products for every lag; the largest index read, window - 1 + maxLag + 1,
    // is the last sample.
    const size_t window = x.size() - maxLag - 1;
    // Goes one lag beyond the range on both sides, as the peak test and the parabola below read
    // both neighbours.
    for (size_t lag = minLag - 1; lag <= maxLag + 1; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = 0; i < window; ++i) {
            xy += double(x[i]) * x[i + lag];
            xx += double(x[i]) * x[i];
            yy += double(x[i + lag]) * x[i + lag];
        }
        // Dividing by the energy of both stretches keeps the value within -1 to 1, so a change in
        // loudness does not favour a lag.
        r[lag] = (xx > 0 && yy > 0) ? xy / std::sqrt(xx * yy) : 0.0;
    }
    double best = 0;
    for (size_t lag = minLag; lag <= maxLag; ++lag) best = std::max(best, r[lag]);
    if (best < 0.5) return 0;
    // The first strong peak is the period; later peaks of similar height are its multiples.
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            // Fits a parabola through the three values to find the peak between samples. With
            // 0.90, 1.00, 0.95 around lag 100 the shift is 0.167, so at 44100 Hz the pitch reads
            // 440.3 instead of 441.
            const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            const double den = a - 2 * b + c;
            const double shift = den != 0 ? 0.5 * (a - c) / den : 0.0;
            return sampleRate / (double(lag) + std::clamp(shift, -0.5, 0.5));
        }
    }
    return 0;
}

}  // namespace bvtest
