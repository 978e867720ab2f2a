#pragma once
// The effect chain that takes and returns FFmpeg frames.
//
// Data path (all queues planar float):
//   SendFrame -> [input swr: source format/channels/rate -> processing format]
//             -> effect 1 -> ... -> effect n
//             -> [output swr: processing channels/rate -> output channels/rate]
//             -> output queue -> ReceiveFrame converts to the output sample format.
// The processing format is where the effects are cheapest to run: the lower of
// the two rates and the smaller channel count (the separation keeps stereo, for
// its spatial cues). Without effects the input stage converts straight to the
// output channels and rate, and the output stage is skipped.
#include "AEEffectBase.h"
#include "AESwr.h"

#include <memory>
#include <string>
#include <vector>

namespace QAE {

class AELinker final : public IAELinkerFfmpeg {
public:
    AELinker();
    ~AELinker();

    int AddEffect(int reserved, IAEEffect* effect) override;
    int Configure(int reserved, AESmplFmt inFmt, int inChannels, int inRate,
                  AESmplFmt outFmt, int outChannels, int outRate) override;
    int AvailableSamples() override;
    int Start(bool run) override;
    const char* GetLastError() const override { return m_error.c_str(); }

    int SendFrame(int reserved, const AVFrame* frame) override;
    AVFrame* ReceiveFrame(int count, bool allowPartial) override;

    // For tests and tools: the processing format chosen at Start(true).
    int ProcessingChannels() const { return m_procCh; }
    int ProcessingRate() const { return m_procRate; }
    // The chain's converters (null when a stage is not needed), so that a test
    // can make one fail.
    SwrContext* InputConversion() const { return m_inSwr.get(); }
    SwrContext* OutputConversion() const { return m_outSwr.get(); }
    SwrContext* FormatConversion() const { return m_fmtSwr.get(); }
    // Bytes held by the chain's own queues (not the effects' internals).
    size_t BufferBytes() const
    {
        size_t total = m_out.CapacityBytes() + m_clean.capacity();
        for (const auto& s : m_stages) total += s.CapacityBytes();
        return total;
    }

private:
    enum class State { Idle, Running, Drained, Failed };

    // Records a refused call (the chain goes on); returns -1.
    int Fail(const std::string& text);
    // A conversion or an effect failed: samples are lost, so the stream stops
    // here. Every later call answers the same code and text. Returns the code.
    int FailStream(int code, const std::string& text);
    int FailEffect(const AEEffectBase& effect);
    int RefuseFailed();
    [[nodiscard]] bool SetupInputSwr(int avFmt, int channels);
    // The steps below return 0, or the negative code of FailStream.
    // Runs stage `from`'s queue through the effects from index `from` on.
    [[nodiscard]] int RunEffectsFrom(size_t from);
    [[nodiscard]] int RunOutputStage();
    [[nodiscard]] int FlushInputSwr();

    State m_state = State::Idle;
    std::string m_error;
    int m_failCode = -1;           // what a failed chain answers (an FFmpeg code when one is known)

    AESmplFmt m_inFmt = AE_SMPL_NONE;
    AESmplFmt m_outFmt = AE_SMPL_NONE;
    int m_inCh = 0, m_inRate = 0, m_outCh = 0, m_outRate = 0;
    int m_procCh = 0, m_procRate = 0;
    double m_lengthFactor = 1.0;   // product of the effects' length factors

    std::vector<std::unique_ptr<AEEffectBase>> m_effects;
    std::vector<AEFifo> m_stages;  // m_stages[i] feeds effect i; the last feeds the output stage

    SwrPtr m_inSwr;                // source -> processing format
    int m_inSwrFmt = -1, m_inSwrCh = 0;
    SwrPtr m_outSwr;               // processing -> output channels/rate (null: identity)
    SwrPtr m_fmtSwr;               // planar float -> output sample format (null: FLTP)
    AEFifo m_out;                  // output channels/rate, planar float

    std::vector<uint8_t> m_clean;  // copy of an input frame whose non-finite samples were zeroed
    std::vector<const uint8_t*> m_cleanPtrs;

    int64_t m_inTotal = 0;         // input samples received (at the input rate)
    int64_t m_taken = 0;           // output samples handed out (padding included)
    int64_t m_firstOutPts = AV_NOPTS_VALUE;
};

}  // namespace QAE
