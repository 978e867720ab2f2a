// Noise suppression with webrtc-audio-processing. The suppressor takes blocks
// of exactly 10 ms, so input is rebuffered here; a rate that has no whole 10 ms
// block (22050, 11025 Hz), or whose delay is not known, is processed at 48 kHz
// through a resampler pair.
// One suppressor per channel keeps every channel's noise estimate its own.
#include "AEEffectBase.h"
#include "AESwr.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace QAE {

namespace {

// Only the rate changes here, since sample format and channel count are the same on both sides.
// The caller owns the result, which is null when the resampler cannot be set up.
SwrContext* MakeFloatSwr(int channels, int inRate, int outRate)
{
    return MakeSwr(AV_SAMPLE_FMT_FLTP, channels, inRate, AV_SAMPLE_FMT_FLTP, channels, outRate);
}


// Prepare picks the working rate and builds the suppressors. Process and Drain both feed
// RunBlocks, which carries the unfinished block and the remaining delay from call to call, so the
// size of the incoming chunks does not matter.
class AENoiseSuppressEffect final : public AEEffectBase {
public:
    AENoiseSuppressEffect() : AEEffectBase(AE_EFFECT_NOISE_SUPPRESSION) {}

    bool Validate(std::string& error) override
    {
        bool present = false;
        double level = 0;
        if (!ReadRangedNumber(m_args, "noise suppression", "webrtc_ns_level", 0, 3, level, present, error)) return false;
        if (!present) { error = "noise suppression: argument \"webrtc_ns_level\" is missing"; return false; }
        // The level later indexes a table, so a fraction such as 1.5 is refused rather than
        // silently cut to 1.
        if (level != std::floor(level)) { error = "noise suppression: argument \"webrtc_ns_level\" is not a whole number"; return false; }
        m_level = int(level);
        return true;
    }

    bool Prepare(int channels, int rate, std::string& error) override
    {
        m_channels = channels;
        // The delay table doubles as the list of rates that run directly: 44100 is in it and
        // stays, 22050 is not and becomes 48000.
        m_nsRate = LatencyAt(rate) >= 0 ? rate : 48000;
        if (m_nsRate != rate) {
            m_up.reset(MakeFloatSwr(channels, rate, m_nsRate));
            m_down.reset(MakeFloatSwr(channels, m_nsRate, rate));
            if (!m_up || !m_down) { error = "noise suppression: cannot set up the resampler"; return false; }
            m_upFifo.Setup(channels, 8192);
            m_downFifo.Setup(channels, 8192);
        }
        // Samples per channel in 10 ms, for example 441 at 44100 Hz and 480 at 48000 Hz.
        m_block = m_nsRate / 100;
        m_pending.Setup(channels, m_block * 4);
        m_blockOut.Setup(channels, m_block * 4);
        // Indexed by m_level, so the order must match the argument's values 0 to 3; level 2
        // selects kHigh.
        static const webrtc::NoiseSuppression::Level kLevels[] = {
            webrtc::NoiseSuppression::kLow, webrtc::NoiseSuppression::kModerate,
            webrtc::NoiseSuppression::kHigh, webrtc::NoiseSuppression::kVeryHigh};
        m_apm.clear();
        for (int c = 0; c < channels; ++c) {
            std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
            if (!apm) { error = "noise suppression: cannot create the suppressor"; return false; }
            // The four entries are input, output, reverse input and reverse output. All are mono,
            // because each channel has its own instance, and share one rate, so a block goes in
            // and comes out with the same length.
            webrtc::ProcessingConfig config = {{webrtc::StreamConfig(m_nsRate, 1), webrtc::StreamConfig(m_nsRate, 1),
                                                webrtc::StreamConfig(m_nsRate, 1), webrtc::StreamConfig(m_nsRate, 1)}};
            if (apm->Initialize(config) != 0 || apm->high_pass_filter()->Enable(false) != 0 ||
                apm->noise_suppression()->set_level(kLevels[m_level]) != 0 ||
                apm->noise_suppression()->Enable(true) != 0) {
                error = "noise suppression: cannot configure the suppressor at " + std::to_string(m_nsRate) + " Hz";
                return false;
            }
            m_apm.push_back(std::move(apm));
        }
        // Never -1: m_nsRate is either a rate found in the table or 48000, so the 48000 entry must
        // stay there.
        m_skip = LatencyAt(m_nsRate);
        return true;
    }

protected:
    void Process(const float* const* in, int n, AEFifo& out) override
    {
        if (m_up) {
            if (!Resample(m_up.get(), in, n, m_upFifo)) return;
            RunBlocks(m_upFifo.Data(), m_upFifo.Size(), m_downFifo);
            // RunBlocks has taken every sample, keeping an incomplete block in m_pending, so
            // clearing loses nothing.
            m_upFifo.Clear();
            if (!Resample(m_down.get(), m_downFifo.Data(), m_downFifo.Size(), out)) return;
            m_downFifo.Clear();
        } else {
            RunBlocks(in, n, out);
        }
    }
    void Drain(AEFifo& out) override
    {
        // Silence pushes out what the suppressor holds back; RunDrain trims the rest.
        int tail = m_skip + m_block;
        std::vector<std::vector<float>> zeros(size_t(m_channels), std::vector<float>(size_t(tail), 0.0f));
        std::vector<const float*> ptrs(static_cast<size_t>(m_channels));
        for (int c = 0; c < m_channels; ++c) ptrs[size_t(c)] = zeros[size_t(c)].data();
        if (m_up) {
            // The upsampler's remainder is still signal, so it has to reach the suppressor before
            // the silence does. The silence is counted at m_nsRate and therefore bypasses the
            // upsampler.
            if (!Resample(m_up.get(), nullptr, 0, m_upFifo)) return;
            RunBlocks(m_upFifo.Data(), m_upFifo.Size(), m_downFifo);
            m_upFifo.Clear();
            RunBlocks(ptrs.data(), tail, m_downFifo);
            if (!Resample(m_down.get(), m_downFifo.Data(), m_downFifo.Size(), out)) return;
            m_downFifo.Clear();
            // Comes last: the downsampler may give up its remainder only after everything from the
            // suppressor has gone in.
            if (!Resample(m_down.get(), nullptr, 0, out)) return;
        } else {
            RunBlocks(ptrs.data(), tail, out);
        }
    }

private:
    // One pass through a resampler of the 48 kHz detour; false (with the
    // failure recorded) when the conversion failed.
    [[nodiscard]] bool Resample(SwrContext* swr, const float* const* in, int n, AEFifo& out)
    {
        // A null input stays null, which SwrToFifo takes as the request to empty the resampler.
        const int converted = SwrToFifo(swr, in ? AsConstBytes(in) : nullptr, n, out);
        if (converted >= 0) return true;
        SetFailure(converted, "noise suppression: resampling failed: " + AvErrorText(converted));
        return false;
    }

    // Delay of the suppressor (its analysis window plus, above 16 kHz, its band
    // splitting and internal resampling), in samples, measured per rate by
    // cross-correlating input and output. Other rates run at 48 kHz.
    struct RateDelay { int rate; int delay; };
    // Every rate here divides evenly by 100, as m_block requires, and every delay is shorter than
    // its block (337 against 480 at 48000 Hz).
    static constexpr RateDelay kDelays[] = {
        {8000, 48},   {12000, 101}, {16000, 96},  {24000, 175},   {32000, 196},   {44100, 341},
        {48000, 337}, {64000, 487}, {88200, 665}, {96000, 721}, {176400, 1315}, {192000, 1427}};
    static int LatencyAt(int rate)
    {
        for (const auto& d : kDelays)
            if (d.rate == rate) return d.delay;
        return -1;
    }

    // Cuts input of any length into whole blocks and drops the first m_skip output samples to
    // cancel the delay. At 48000 Hz a first call with 1000 samples runs two blocks, appends 143
    // and then 480 samples, and leaves 40 pending.
    void RunBlocks(const float* const* in, int n, AEFifo& out)
    {
        int done = 0;
        while (done < n) {
            // At least 1, because a full block is cleared below before the next turn, so the loop
            // always advances.
            int need = m_block - m_pending.Size();
            int m = std::min(need, n - done);
            std::vector<const float*>& p = m_tmpPtrs;
            p.resize(size_t(m_channels));
            for (int c = 0; c < m_channels; ++c) p[size_t(c)] = in[c] + done;
            m_pending.Append(p.data(), m);
            done += m;
            if (m_pending.Size() < m_block) break;
            float* const* w = m_blockOut.Reserve(m_block);
            const float* const* src = m_pending.Data();
            for (int c = 0; c < m_channels; ++c) {
                const float* s[1] = {src[c]};
                float* d[1] = {w[c]};
                webrtc::StreamConfig sc(m_nsRate, 1);
                m_apm[size_t(c)]->ProcessStream(s, sc, sc, d);
            }
            m_blockOut.Commit(m_block);
            m_pending.Clear();
            // The first block uses up the whole delay with the table's values; later blocks pass
            // uncut.
            int from = std::min(m_skip, m_block);
            m_skip -= from;
            if (from < m_block) {
                const float* const* b = m_blockOut.Data();
                // The pointer scratch is reused for the output side; the next turn sets it to the
                // input again.
                for (int c = 0; c < m_channels; ++c) p[size_t(c)] = b[c] + from;
                out.Append(p.data(), m_block - from);
            }
            m_blockOut.Clear();
        }
    }

    int m_level = 1;
    int m_channels = 0;
    int m_nsRate = 0;
    int m_block = 0;
    // Output samples per channel still to be dropped, counted at m_nsRate; set in Prepare and only
    // lowered by RunBlocks.
    int m_skip = 0;
    std::vector<std::unique_ptr<webrtc::AudioProcessing>> m_apm;
    // Created together for the 48 kHz detour; m_up also tells Process and Drain which path to
    // take.
    SwrPtr m_up, m_down;
    AEFifo m_upFifo, m_downFifo;
    // Between calls m_pending holds less than one block and m_blockOut is empty.
    AEFifo m_pending, m_blockOut;
    std::vector<const float*> m_tmpPtrs;
};

}  // namespace

// The caller takes ownership of the returned effect.
AEEffectBase* NewNoiseSuppressEffect() { return new AENoiseSuppressEffect(); }

}  // namespace QAE
