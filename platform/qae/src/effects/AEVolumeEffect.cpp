// Volume ("volume_ratio", a linear gain) and mixing of another audio file into
// the stream ("mix_file_name" from "mix_start" for "mix_nmb" microseconds,
// looping with "mix_repeat"). The gain applies to the stream, not to the file.
#include "AEEffectBase.h"
#include "AEMixSource.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace QAE {

namespace {

// Largest piece read from the mixed file at once; m_mixBuf holds this many samples per channel, so
// Process must not ask for more.
constexpr int kBlock = 4096;

// The __restrict promise requires that dst and src do not overlap.
inline void ScaleTo(float* __restrict dst, const float* __restrict src, float gain, int n)
{
    for (int i = 0; i < n; ++i) dst[i] = src[i] * gain;
}

inline void AddTo(float* __restrict dst, const float* __restrict src, int n)
{
    for (int i = 0; i < n; ++i) dst[i] += src[i];
}

// Validate keeps the mix times in microseconds, because the rate is known only in Prepare, which
// turns them into sample positions. Process then places each block against those positions with
// m_pos, so blocks must arrive in order and without gaps.
class AEVolumeEffect final : public AEEffectBase {
public:
    AEVolumeEffect() : AEEffectBase(AE_EFFECT_VOLUME) {}

    bool Validate(std::string& error) override
    {
        bool present = false;
        double gain = 1.0;
        // present is not checked afterwards: the ratio is optional here, and gain starts at 1.
        if (!ReadRangedNumber(m_args, "volume", "volume_ratio", 0.0, 100.0, gain, present, error)) return false;
        m_gain = float(gain);

        m_mixFile.clear();
        AEArgKind kind = m_args.GetKind("mix_file_name");
        if (kind != AE_ARG_NONE) {
            const char* name = nullptr;
            if (!m_args.GetString("mix_file_name", &name)) {
                error = "volume: argument \"mix_file_name\" is not a text";
                return false;
            }
            m_mixFile = name;
        }
        // An absent argument leaves the member's default: start at 0, an unlimited span, no
        // repeat. Only a present one of the wrong kind is refused.
        if (m_args.GetKind("mix_start") != AE_ARG_NONE && !m_args.GetInt64("mix_start", &m_mixStartUs)) {
            error = "volume: argument \"mix_start\" is not an integer";
            return false;
        }
        if (m_mixStartUs < 0) { error = "volume: argument \"mix_start\" is negative"; return false; }
        if (m_args.GetKind("mix_nmb") != AE_ARG_NONE && !m_args.GetInt64("mix_nmb", &m_mixSpanUs)) {
            error = "volume: argument \"mix_nmb\" is not an integer";
            return false;
        }
        if (m_mixSpanUs < 0) { error = "volume: argument \"mix_nmb\" is negative"; return false; }
        if (m_args.GetKind("mix_repeat") != AE_ARG_NONE && !m_args.GetBool("mix_repeat", &m_repeat)) {
            error = "volume: argument \"mix_repeat\" is not a truth value";
            return false;
        }
        return true;
    }

    bool Prepare(int channels, int rate, std::string& error) override
    {
        m_channels = channels;
        m_pos = 0;
        // An empty file name counts as no file: m_mix stays null and Process only applies the
        // gain.
        if (m_mixFile.empty()) return true;
        m_mix = std::make_unique<AEMixSource>();
        if (!m_mix->Open(m_mixFile, channels, rate, error)) return false;
        m_mixBegin = ToSamples(m_mixStartUs, rate);
        int64_t span = ToSamples(m_mixSpanUs, rate);
        m_mixEnd = span > std::numeric_limits<int64_t>::max() - m_mixBegin ? std::numeric_limits<int64_t>::max()
                                                                            : m_mixBegin + span;
        m_mixBuf.assign(size_t(channels), std::vector<float>(kBlock));
        m_mixPtrs.resize(size_t(channels));
        // These point into m_mixBuf's vectors, which must not be resized while the pointers are in
        // use.
        for (int c = 0; c < channels; ++c) m_mixPtrs[size_t(c)] = m_mixBuf[size_t(c)].data();
        return true;
    }

protected:
    void Process(const float* const* in, int n, AEFifo& out) override
    {
        float* const* w = out.Reserve(n);
        for (int c = 0; c < m_channels; ++c) ScaleTo(w[c], in[c], m_gain, n);
        if (m_mix) {
            // The part of this block that lies inside the mixed span.
            int64_t from = std::max<int64_t>(m_pos, m_mixBegin);
            // The end is exclusive. With m_pos 8192, n 4096 and a span from 10000 to 11000, 1000
            // samples are mixed in at offset 1808. For a block outside the span, from is not below
            // to and the loop does not run.
            int64_t to = std::min<int64_t>(m_pos + n, m_mixEnd);
            for (int64_t at = from; at < to;) {
                int m = int(std::min<int64_t>(kBlock, to - at));
                // Read gets no position, so the pieces must be requested in stream order.
                if (!m_mix->Read(m_mixPtrs.data(), m, m_repeat)) {
                    SetFailure(m_mix->FailureCode(), m_mix->Failure());
                    // Drops only the rest of this block's mix; the scaled stream is still
                    // committed and m_pos still advances.
                    break;
                }
                int off = int(at - m_pos);
                for (int c = 0; c < m_channels; ++c) AddTo(w[c] + off, m_mixPtrs[size_t(c)], m);
                at += m;
            }
        }
        out.Commit(n);
        m_pos += n;
    }
    // Process puts out as many samples as it takes in, so nothing is held back, and the mix stops
    // with the stream even if its span goes on.
    void Drain(AEFifo&) override {}

private:
    static int64_t ToSamples(int64_t us, int rate)
    {
        // Saturates instead of overflowing: "to the end" is passed as a huge span.
        const int64_t limit = std::numeric_limits<int64_t>::max() / rate;
        // Half the maximum, so that a saturated start plus a saturated span still fits in 64 bits.
        // The default span ends up here.
        if (us >= limit) return std::numeric_limits<int64_t>::max() / 2;
        // Adding half a million rounds to the nearest sample: 12 microseconds at 48000 Hz are
        // 0.576 samples and give 1.
        return (us * rate + 500000) / 1000000;
    }

    float m_gain = 1.0f;
    std::string m_mixFile;
    int64_t m_mixStartUs = 0;
    int64_t m_mixSpanUs = std::numeric_limits<int64_t>::max();
    bool m_repeat = false;

    int m_channels = 0;
    int64_t m_pos = 0;       // samples processed so far
    int64_t m_mixBegin = 0;  // mixed span in samples
    int64_t m_mixEnd = 0;
    std::unique_ptr<AEMixSource> m_mix;
    std::vector<std::vector<float>> m_mixBuf;
    std::vector<float*> m_mixPtrs;
};

}  // namespace

AEEffectBase* NewVolumeEffect() { return new AEVolumeEffect(); }

}  // namespace QAE
