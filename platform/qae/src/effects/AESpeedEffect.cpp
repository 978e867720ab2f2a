// Tape-speed change: the audio is played back faster or slower, so duration
// and pitch change together (duration x 1/ratio, frequencies x ratio). It is a
// resampling in which the source is read as if it had been recorded at
// rate x ratio.
#include "AEEffectBase.h"
#include "AELinker.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/rational.h>
#include <libswresample/swresample.h>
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
        // phase arithmetic, and still exact to about one part in 10^12.
        int num = 0, den = 0;
        av_reduce(&num, &den, llround(m_ratio * 1000000.0), 1000000, 1 << 20);
        AVChannelLayout layout;
        av_channel_layout_default(&layout, channels);
        SwrContext* swr = nullptr;
        int ret = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLTP, den, &layout, AV_SAMPLE_FMT_FLTP, num, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (ret < 0 || swr_init(swr) < 0) {
            swr_free(&swr);
            error = "speed: cannot set up the resampler";
            return false;
        }
        m_swr.reset(swr);
        return true;
    }

protected:
    void Process(const float* const* in, int n, AEFifo& out) override
    {
        if (!m_swr) { out.Append(in, n); return; }
        int cap = swr_get_out_samples(m_swr.get(), n);
        float* const* w = out.Reserve(std::max(cap, 1));
        int got = swr_convert(m_swr.get(), AsBytes(w), std::max(cap, 0),
                              AsConstBytes(in), n);
        if (got > 0) out.Commit(got);
    }
    void Drain(AEFifo& out) override
    {
        if (!m_swr) return;
        int cap = swr_get_out_samples(m_swr.get(), 0);
        if (cap <= 0) return;
        float* const* w = out.Reserve(cap);
        int got = swr_convert(m_swr.get(), AsBytes(w), cap, nullptr, 0);
        if (got > 0) out.Commit(got);
    }

private:
    double m_ratio = 1.0;
    SwrPtr m_swr;
};

}  // namespace

AEEffectBase* NewSpeedEffect() { return new AESpeedEffect(); }

}  // namespace QAE
