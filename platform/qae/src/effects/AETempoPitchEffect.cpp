// Tempo and pitch with SoundTouch: "st_tempo" changes the duration and keeps
// the pitch, "st_pitch" moves the pitch and keeps the duration.
#include "AEEffectBase.h"

#include <SoundTouch.h>

#include <vector>

namespace QAE {

namespace {

class AETempoPitchEffect final : public AEEffectBase {
public:
    AETempoPitchEffect() : AEEffectBase(AE_EFFECT_TEMPO_PITCH) {}

    bool Validate(std::string& error) override
    {
        bool hasTempo = false, hasPitch = false;
        if (!ReadRangedNumber(m_args, "tempo/pitch", "st_tempo", 0.1, 10.0, m_tempo, hasTempo, error)) return false;
        if (!ReadRangedNumber(m_args, "tempo/pitch", "st_pitch", 0.1, 10.0, m_pitch, hasPitch, error)) return false;
        if (!hasTempo && !hasPitch) {
            error = "tempo/pitch: neither \"st_tempo\" nor \"st_pitch\" is set";
            return false;
        }
        return true;
    }
    double LengthFactor() const override { return 1.0 / m_tempo; }

    bool Prepare(int channels, int rate, std::string& error) override
    {
        m_channels = channels;
        m_bypass = m_tempo == 1.0 && m_pitch == 1.0;
        if (m_bypass) return true;
        m_st.setChannels(uint32_t(channels));
        m_st.setSampleRate(uint32_t(rate));
        m_st.setTempo(m_tempo);
        m_st.setPitch(m_pitch);
        m_skip = kLeadingSamples;
        m_inter.resize(size_t(kBlock) * size_t(channels));
        return true;
    }

protected:
    void Process(const float* const* in, int n, AEFifo& out) override
    {
        if (m_bypass) { out.Append(in, n); return; }
        for (int done = 0; done < n;) {
            int m = std::min(kBlock, n - done);
            for (int i = 0; i < m; ++i)
                for (int c = 0; c < m_channels; ++c) m_inter[size_t(i) * m_channels + c] = in[c][done + i];
            m_st.putSamples(m_inter.data(), uint32_t(m));
            Collect(out);
            done += m;
        }
    }
    void Drain(AEFifo& out) override
    {
        if (m_bypass) return;
        m_st.flush();
        Collect(out);
    }

private:
    void Collect(AEFifo& out)
    {
        for (;;) {
            int got = int(m_st.receiveSamples(m_inter.data(), uint32_t(kBlock)));
            if (got <= 0) break;
            int from = 0;
            if (m_skip > 0) { from = std::min(m_skip, got); m_skip -= from; }
            int keep = got - from;
            if (keep <= 0) continue;
            float* const* w = out.Reserve(keep);
            for (int i = 0; i < keep; ++i)
                for (int c = 0; c < m_channels; ++c) w[c][i] = m_inter[size_t(from + i) * m_channels + c];
            out.Commit(keep);
        }
    }

    static constexpr int kBlock = 4096;
    // SoundTouch's output starts about 33 samples late at every rate (its
    // anti-alias filter; measured by cross-correlation at 22.05, 44.1 and 48 kHz
    // with near-neutral settings). Those samples are dropped to keep the output
    // aligned; the remaining wander of a few milliseconds belongs to the
    // time-stretching itself.
    static constexpr int kLeadingSamples = 33;
    double m_tempo = 1.0;
    double m_pitch = 1.0;
    int m_channels = 0;
    bool m_bypass = true;
    int m_skip = 0;
    soundtouch::SoundTouch m_st;
    std::vector<float> m_inter;
};

}  // namespace

AEEffectBase* NewTempoPitchEffect() { return new AETempoPitchEffect(); }

}  // namespace QAE
