// Tape-speed change: the audio is played back faster or slower, so duration
// and pitch change together (duration x 1/ratio, frequencies x ratio). It is a
// resampling in which the source is read as if it had been recorded at
// rate x ratio.
#include "AEEffectBase.h"
#include "AESwr.h"

#include <cmath>

extern "C" {
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

namespace QAE {

namespace {

class AESpeedEffect final : public AEEffectBase {
public:
    AESpeedEffect() : AEEffectBase(AE_EFFECT_SPEED) {}

    bool Validate(std::string& error) override
    {
        bool present = false;
        if (!ReadRangedNumber(m_args, "speed", "sox_ratio", 0.1, 10.0, m_ratio, present, error)) return false;
        if (!present) { error = "speed: argument \"sox_ratio\" is missing"; return false; }
        return true;
    }
    double LengthFactor() const override { return 1.0 / m_ratio; }

    bool Prepare(int channels, int /*rate: the ratio alone sets the resampling*/, std::string& error) override
    {
        if (m_ratio == 1.0) return true;
        // The ratio as a fraction small enough for the resampler's integer
        // phase arithmetic, and still exact to about one part in a million.
        int num = 0, den = 0;
        av_reduce(&num, &den, llround(m_ratio * 1000000.0), 1000000, 1 << 20);
        SwrContext* swr = MakeSwr(AV_SAMPLE_FMT_FLTP, channels, num, AV_SAMPLE_FMT_FLTP, channels, den);
        if (!swr) {
            error = "speed: cannot set up the resampler";
            return false;
        }
        m_swr.reset(swr);
        return true;
    }

protected:
    void Process(const float* const* in, int n, AEFifo& out) override
    {
        if (!m_swr) out.Append(in, n);
        else Check(SwrToFifo(m_swr.get(), AsConstBytes(in), n, out));
    }
    void Drain(AEFifo& out) override
    {
        if (m_swr) Check(SwrToFifo(m_swr.get(), nullptr, 0, out));
    }

private:
    void Check(int converted)
    {
        if (converted < 0) SetFailure(converted, "speed: resampling failed: " + AvErrorText(converted));
    }

    double m_ratio = 1.0;
    SwrPtr m_swr;
};

}  // namespace

AEEffectBase* NewSpeedEffect() { return new AESpeedEffect(); }

}  // namespace QAE
