#pragma once
// What every effect of the library offers the chain, beyond the public
// interface: argument checks, prepare (allocation), streaming process, drain.
//
// The chain hands each effect planar float audio in its processing format.
// An effect writes its output into the next stage's queue. Effects that hold
// samples back (look-ahead, overlap) compensate that latency themselves, so
// their output stays time-aligned with their input; RunDrain then makes the
// effect's total output exactly round(input x LengthFactor()).
#include "AEArg.h"
#include "AEFifo.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace QAE {

class AEEffectBase : public IAEEffect, public IAEArgSink {
public:
    explicit AEEffectBase(AEEffectType type) : m_type(type) {}
    virtual ~AEEffectBase() = default;

    IAEArgSink* GetArgSink() override { return this; }
    AEEffectType GetType() const override { return m_type; }
    // Copies the values; they are read at Start(true).
    int SetArg(const IAEArg* args) override
    {
        // Merged, so that a later set adds to or replaces earlier values.
        m_args.MergeFrom(args);
        return 0;
    }

    // Reads and checks the argument values. False with a message naming the
    // effect and the argument when a value is missing, of the wrong kind or
    // out of range.
    [[nodiscard]] virtual bool Validate(std::string& error) = 0;
    // Output length / input length (speed and tempo change it). Valid after Validate.
    virtual double LengthFactor() const { return 1.0; }
    // True when the effect should see the source's channels rather than the
    // fewest channels the chain could run at (the separation's stereo cues).
    virtual bool WantsSourceChannels() const { return false; }
    // The rate the effect asks the chain to run at, given the rate it would run at (the
    // lower of the source's and the output's) and the source's; the chain takes each
    // effect's answer in turn (the separation's model is made for 44.1 and 48 kHz).
    // Valid after Validate.
    virtual int ProcessingRate(int rate, int /*sourceRate*/) const { return rate; }
    // Allocates everything for this stream. False with a message on failure.
    [[nodiscard]] virtual bool Prepare(int channels, int rate, std::string& error) = 0;

    // Called by the chain: counts samples around the effect's own work. False
    // when the effect met a failure it could not process past (Failure() says
    // which); its output is then incomplete and the stream must stop.
    [[nodiscard]] bool RunProcess(const float* const* in, int n, AEFifo& out)
    {
        if (n <= 0) return Ok();
        m_inCount += n;
        int before = out.Size();
        Process(in, n, out);
        m_outCount += out.Size() - before;
        return Ok();
    }
    [[nodiscard]] bool RunDrain(AEFifo& out)
    {
        int before = out.Size();
        Drain(out);
        if (!Ok()) return false;
        int64_t produced = m_outCount + (out.Size() - before);
        int64_t want = int64_t(double(m_inCount) * LengthFactor() + 0.5);
        if (produced > want) out.Truncate(out.Size() - int(std::min<int64_t>(produced - want, out.Size() - before)));
        else if (produced < want) out.AppendSilence(int(want - produced));
        m_outCount = want;
        return true;
    }
    // The first failure met while processing: a negative FFmpeg error code (0
    // when none) and a message naming the effect.
    int FailureCode() const { return m_failureCode; }
    const std::string& Failure() const { return m_failure; }
    int64_t InputCount() const { return m_inCount; }

protected:
    // in[c] holds n samples of channel c. Appends the output that is ready.
    virtual void Process(const float* const* in, int n, AEFifo& out) = 0;
    // End of stream: appends everything still held.
    virtual void Drain(AEFifo& out) = 0;
    // Records a failure of Process or Drain (the first one is kept): the chain
    // stops the stream with this code and message instead of leaving a gap.
    void SetFailure(int code, std::string message)
    {
        if (m_failureCode != 0) return;
        m_failureCode = code < 0 ? code : -1;
        m_failure = std::move(message);
    }

    AEArg m_args;

private:
    AEEffectType m_type;
    int64_t m_inCount = 0;
    int64_t m_outCount = 0;
    int m_failureCode = 0;
    std::string m_failure;

    bool Ok() const { return m_failureCode == 0; }
};

// Reads a numeric argument; "present" reports whether the name is set at all.
// Returns false (with a message) when it is set to something that is not a number
// or is outside [lo, hi] or not finite.
[[nodiscard]] bool ReadRangedNumber(const AEArg& args, const char* effect, const char* name, double lo, double hi,
                      double& value, bool& present, std::string& error);

// Factories of the concrete effects (one file each).
AEEffectBase* NewSpeedEffect();
AEEffectBase* NewVolumeEffect();
AEEffectBase* NewTempoPitchEffect();
AEEffectBase* NewNoiseSuppressEffect();
AEEffectBase* NewSeparationEffect();

// Sets the calling thread's last error text (QAE::__lastError).
void SetThreadError(const std::string& text);

}  // namespace QAE
