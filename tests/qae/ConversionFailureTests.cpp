// A conversion or an effect that fails while frames flow must reach the caller:
// through the return code, GetLastError and __lastError, and the stream stops
// instead of going on with a gap of silence. The failures are provoked by
// closing one of the chain's converters (swr_convert then answers EINVAL) or by
// an effect that reports one.
#include "QaeTestUtil.h"

#include "AEEffectBase.h"
#include "AELinker.h"
#include "AESwr.h"

#include <string>

extern "C" {
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

using namespace qaetest;

namespace {

QAE::AELinker* Impl(const LinkerPtr& l) { return static_cast<QAE::AELinker*>(l.get()); }

// After a failed stream every call answers the same code and keeps the text.
void ExpectStreamFailed(const LinkerPtr& l, Format in, int code, const std::string& word)
{
    QAE::IAELinker* base = l.get();
    const std::string error = base->GetLastError();
    EXPECT_NE(error.find(word), std::string::npos) << error;
    Planar src = Sine(in.channels, in.rate, 0.05, 300.0);
    FramePtr f = MakeFrame(in, src, 0, 1000, 0);
    EXPECT_EQ(l->SendFrame(0, f.get()), code);
    EXPECT_EQ(base->Start(false), code);
    EXPECT_EQ(l->ReceiveFrame(100, true), nullptr);
    EXPECT_EQ(error, base->GetLastError());
    EXPECT_STREQ(QAE::__lastError(), base->GetLastError());
}

// Passes its input through; fails with its code on the given Process call
// (counting from 1), or in Drain when failAt is 0.
class FailingEffect final : public QAE::AEEffectBase {
public:
    FailingEffect(int failAt, int code) : AEEffectBase(QAE::AE_EFFECT_VOLUME), m_failAt(failAt), m_code(code) {}
    bool Validate(std::string&) override { return true; }
    bool Prepare(int, int, std::string&) override { return true; }

protected:
    void Process(const float* const* in, int n, QAE::AEFifo& out) override
    {
        if (++m_calls == m_failAt) SetFailure(m_code, "failing effect: block " + std::to_string(m_calls));
        else out.Append(in, n);
    }
    void Drain(QAE::AEFifo&) override
    {
        if (m_failAt == 0) SetFailure(m_code, "failing effect: drain");
    }

private:
    int m_failAt;
    int m_code;
    int m_calls = 0;
};

}  // namespace

TEST(QaeConversionFailure, SwrToFifoReportsTheResamplersError)
{
    QAE::SwrPtr swr(QAE::MakeSwr(AV_SAMPLE_FMT_FLTP, 1, 44100, AV_SAMPLE_FMT_FLTP, 1, 48000));
    ASSERT_NE(swr, nullptr);
    QAE::AEFifo fifo;
    fifo.Setup(1, 64);
    std::vector<float> samples(256, 0.25f);
    const float* planes[1] = {samples.data()};
    ASSERT_GT(QAE::SwrToFifo(swr.get(), QAE::AsConstBytes(planes), 256, fifo), 0);
    const int before = fifo.Size();
    swr_close(swr.get());
    EXPECT_EQ(QAE::SwrToFifo(swr.get(), QAE::AsConstBytes(planes), 256, fifo), AVERROR(EINVAL));
    EXPECT_EQ(QAE::SwrToFifo(swr.get(), nullptr, 0, fifo), AVERROR(EINVAL));
    EXPECT_EQ(fifo.Size(), before);
}

TEST(QaeConversionFailure, AFailedConverterFailsTheStream)
{
    // in -> [input] -> volume -> [output: 22.05 -> 44.1 kHz] -> [format: FLTP -> S16]
    const Format in{AV_SAMPLE_FMT_S16, 2, 22050};
    const Format out{AV_SAMPLE_FMT_S16, 2, 44100};
    const auto volume = [](QAE::IAEArg* a) { a->SetFloat("volume_ratio", 0.5f); };
    enum Stage { kInput, kOutput, kFormat };
    const struct { Stage stage; const char* word; } kCases[] = {
        {kInput, "input conversion failed"},
        {kOutput, "output conversion failed"},
        {kFormat, "output sample format conversion failed"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.word);
        LinkerPtr l = MakeChain({{QAE::AE_EFFECT_VOLUME, volume}}, in, out);
        QAE::IAELinker* base = l.get();
        ASSERT_EQ(base->Start(true), 0) << base->GetLastError();
        SwrContext* swr = c.stage == kInput    ? Impl(l)->InputConversion()
                          : c.stage == kOutput ? Impl(l)->OutputConversion()
                                               : Impl(l)->FormatConversion();
        ASSERT_NE(swr, nullptr);
        swr_close(swr);
        Planar src = Sine(2, 22050, 0.2, 300.0);
        FramePtr f = MakeFrame(in, src, 0, 2205, 0);
        if (c.stage == kFormat) {
            // The queue still fills; the frame handed out would be garbage.
            ASSERT_EQ(l->SendFrame(0, f.get()), 0);
            ASSERT_GT(base->AvailableSamples(), 1024);
            EXPECT_EQ(l->ReceiveFrame(1024, false), nullptr);
        } else {
            EXPECT_EQ(l->SendFrame(0, f.get()), AVERROR(EINVAL));
        }
        EXPECT_STREQ(QAE::__lastError(), base->GetLastError());
        ExpectStreamFailed(l, in, AVERROR(EINVAL), c.word);
    }
}

TEST(QaeConversionFailure, AnEffectsFailureStopsTheStream)
{
    const Format in{AV_SAMPLE_FMT_FLTP, 1, 44100};
    const struct { int failAt; int code; int wantCode; const char* word; } kCases[] = {
        {2, AVERROR(ENOMEM), AVERROR(ENOMEM), "failing effect: block 2"},
        {1, 0, -1, "failing effect: block 1"},  // no FFmpeg code: -1
        {0, AVERROR_EXTERNAL, AVERROR_EXTERNAL, "failing effect: drain"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.word);
        LinkerPtr l(QAE::__gnrLinkerFfmpeg());
        QAE::IAELinker* base = l.get();
        ASSERT_EQ(base->AddEffect(0, new FailingEffect(c.failAt, c.code)), 0);
        base->Configure(0, QAE::AE_SMPL_FLTP, 1, 44100, QAE::AE_SMPL_FLTP, 1, 44100);
        ASSERT_EQ(base->Start(true), 0) << base->GetLastError();
        Planar src = Sine(1, 44100, 0.1, 300.0);
        int result = 0;
        for (int block = 0; block < 4 && result == 0; ++block) {
            FramePtr f = MakeFrame(in, src, size_t(block) * 1000, 1000, block * 1000);
            result = l->SendFrame(0, f.get());
        }
        if (c.failAt == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(base->Start(false), c.wantCode);
        } else {
            EXPECT_EQ(result, c.wantCode);
            // What the effect let through before it failed stays where it is.
            EXPECT_EQ(base->AvailableSamples(), (c.failAt - 1) * 1000);
        }
        ExpectStreamFailed(l, in, c.wantCode, c.word);
    }
}
