/*
 * Runs audio frames through a chain of effects and hands the result back in frames of a size the
 * caller chooses. Effects are added and formats configured first; Start(true) then checks
 * everything and allocates, SendFrame pushes input, ReceiveFrame takes output, and Start(false)
 * drains what is held back. Samples go from the input converter into the first stage queue,
 * through one queue per effect, then through an optional resampler into m_out. m_state guards this
 * order, and a failure within the stream ends it for good.
 */
#include "AELinker.h"

#include <memory>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace QAE {

namespace {

constexpr int kMaxChannels = 32;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;
// Starting room per queue, in samples per channel; AEFifo grows past it when a burst is larger.
constexpr int kReserve = 8192;

// Arguments are passed as long long, so fmt must use %lld for them. Text beyond 199 characters is
// cut.
std::string Str(const char* fmt, long long a, long long b = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

bool IsFloatFormat(int f)
{
    return f == AV_SAMPLE_FMT_FLT || f == AV_SAMPLE_FMT_FLTP || f == AV_SAMPLE_FMT_DBL || f == AV_SAMPLE_FMT_DBLP;
}

// True when some sample of the block is NaN or infinite.
template <typename T>
bool HasNonFinite(const T* p, size_t n)
{
    bool bad = false;
    for (size_t i = 0; i < n; ++i) bad |= !std::isfinite(p[i]);
    return bad;
}

template <typename T>
void ZeroNonFinite(T* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i])) p[i] = 0;
}

}  // namespace

AELinker::AELinker() = default;
AELinker::~AELinker() = default;

// Leaves m_state alone: a refused call, such as SendFrame with a null frame, does not stop a
// running chain.
int AELinker::Fail(const std::string& text)
{
    m_error = text;
    SetThreadError(text);
    return -1;
}

// For failures after which samples would be missing. The state becomes Failed, later calls are
// refused with the same code, and a code that is not negative becomes -1 so that callers testing
// for ret < 0 notice it.
int AELinker::FailStream(int code, const std::string& text)
{
    m_state = State::Failed;
    m_failCode = code < 0 ? code : -1;
    Fail(text);
    return m_failCode;
}

int AELinker::FailEffect(const AEEffectBase& effect)
{
    return FailStream(effect.FailureCode(), effect.Failure());
}

int AELinker::RefuseFailed()
{
    // Keep the reason of the failure readable; the caller may not have looked
    // at the result of the call that failed.
    SetThreadError(m_error);
    return m_failCode;
}

int AELinker::AddEffect(int, IAEEffect* effect)
{
    // Ownership passes on entry, before the checks: when the call is refused because the chain has
    // started, the effect is deleted here, so the caller must not use or release it afterwards.
    std::unique_ptr<AEEffectBase> owned(static_cast<AEEffectBase*>(effect));
    if (!owned) return Fail("AddEffect: null effect");
    if (m_state != State::Idle) return Fail("AddEffect: the chain has already been started");
    m_effects.push_back(std::move(owned));
    return 0;
}

int AELinker::Configure(int, AESmplFmt inFmt, int inChannels, int inRate,
                        AESmplFmt outFmt, int outChannels, int outRate)
{
    if (m_state != State::Idle) return Fail("Configure: the chain has already been started");
    // The values are only stored here; Start(true) checks them.
    m_inFmt = inFmt; m_inCh = inChannels; m_inRate = inRate;
    m_outFmt = outFmt; m_outCh = outChannels; m_outRate = outRate;
    return 0;
}

int AELinker::AvailableSamples() { return m_out.Size(); }

bool AELinker::SetupInputSwr(int avFmt, int channels)
{
    // An unchanged format keeps the current converter together with the samples it still holds.
    // Replacing it drops those samples, which is why SendFrame flushes first.
    if (m_inSwr && avFmt == m_inSwrFmt && channels == m_inSwrCh) return true;
    m_inSwr.reset(MakeSwr(avFmt, channels, m_inRate, AV_SAMPLE_FMT_FLTP, m_procCh, m_procRate));
    m_inSwrFmt = m_inSwr ? avFmt : -1;
    m_inSwrCh = m_inSwr ? channels : 0;
    return bool(m_inSwr);
}

int AELinker::Start(bool run)
{
    if (!run) {
        // Ending the stream twice is harmless; the second call finds the work done.
        if (m_state == State::Drained) return 0;
        if (m_state == State::Failed) return RefuseFailed();
        if (m_state != State::Running) return Fail("Start(false): the chain is not running");
        // 1. Whatever the input resampler still holds.
        if (int ret = FlushInputSwr(); ret < 0) return ret;
        if (int ret = RunEffectsFrom(0); ret < 0) return ret;
        // 2. Each effect in chain order gives up what it holds, which then runs
        //    through the effects after it.
        for (size_t i = 0; i < m_effects.size(); ++i) {
            // Draining must go front to back. With two effects, the first one's tail lands in
            // stage 1 and runs through the second, and only then is the second drained into stage
            // 2. Draining the second earlier would end it before its last input came.
            if (!m_effects[i]->RunDrain(m_stages[i + 1])) return FailEffect(*m_effects[i]);
            if (int ret = RunEffectsFrom(i + 1); ret < 0) return ret;
        }
        if (int ret = RunOutputStage(); ret < 0) return ret;
        if (m_outSwr) {
            // Null input asks the resampler for its remaining samples. This has to follow
            // RunOutputStage, which feeds it the last effect output.
            const int converted = SwrToFifo(m_outSwr.get(), nullptr, 0, m_out);
            if (converted < 0) return FailStream(converted, "Start(false): output conversion failed: " + AvErrorText(converted));
        }
        // 3. The total length is fixed by the input length and the effects, so a
        //    resampler's rounding never adds or loses a sample at the end.
        int64_t want = int64_t(std::floor(double(m_inTotal) * m_outRate / m_inRate * m_lengthFactor + 0.5));
        // For example, 44100 samples at 44100 Hz, sent out at 48000 Hz with a length factor of
        // 0.5, must give 24000. Samples already taken count towards the total.
        int64_t have = m_taken + m_out.Size();
        // Only queued samples can still be dropped: with 24000 wanted, 23000 taken and 1010
        // queued, the queue is cut to 1000. If more than wanted was already taken, it is emptied.
        if (have > want) m_out.Truncate(int(std::max<int64_t>(0, want - m_taken)));
        else if (have < want) m_out.AppendSilence(int(want - have));
        m_state = State::Drained;
        return 0;
    }

    if (m_state != State::Idle) return Fail("Start(true): the chain has already been started");
    // Each early return below leaves the chain in this state, and as it is no longer Idle it
    // cannot be started again.
    m_state = State::Failed;   // until every check below has passed
    if (__AefmtToFffmt(m_inFmt) < 0) return Fail(Str("Start: unsupported input sample format %lld", m_inFmt));
    if (__AefmtToFffmt(m_outFmt) < 0) return Fail(Str("Start: unsupported output sample format %lld", m_outFmt));
    if (m_inCh < 1 || m_inCh > kMaxChannels) return Fail(Str("Start: input channel count %lld is out of range [1, %lld]", m_inCh, kMaxChannels));
    if (m_outCh < 1 || m_outCh > kMaxChannels) return Fail(Str("Start: output channel count %lld is out of range [1, %lld]", m_outCh, kMaxChannels));
    if (m_inRate < kMinRate || m_inRate > kMaxRate) return Fail(Str("Start: input sample rate %lld Hz is out of range", m_inRate));
    if (m_outRate < kMinRate || m_outRate > kMaxRate) return Fail(Str("Start: output sample rate %lld Hz is out of range", m_outRate));

    m_lengthFactor = 1.0;
    bool wantsSource = false;
    for (auto& e : m_effects) {
        std::string err;
        // LengthFactor may only be asked after Validate. The factors multiply, so 0.5 followed by
        // 2.0 leaves the length unchanged.
        if (!e->Validate(err)) return Fail(err);
        m_lengthFactor *= e->LengthFactor();
        wantsSource |= e->WantsSourceChannels();
    }

    // Without effects the input converter goes straight to the output channels and rate, and no
    // second resampler is needed.
    if (m_effects.empty()) {
        m_procCh = m_outCh;
        m_procRate = m_outRate;
    } else {
        // The lower rate is the starting point: 48000 Hz in and 44100 Hz out gives 44100. Each
        // effect then sees the answer of the one before it, so the last effect has the final say.
        m_procRate = std::min(m_inRate, m_outRate);
        for (auto& e : m_effects)
            m_procRate = e->ProcessingRate(m_procRate, m_inRate);
        // Six channels in and two out run as two, so the effects do not process channels that
        // would be mixed away later.
        m_procCh = std::min(m_inCh, m_outCh);
        // Stereo cues survive when the source has them, even for a mono output.
        if (wantsSource && m_inCh >= 2 && m_outCh <= 2) m_procCh = 2;
    }

    // A separate loop, because the channels and rate are final only once all effects have been
    // asked.
    for (auto& e : m_effects) {
        std::string err;
        if (!e->Prepare(m_procCh, m_procRate, err)) return Fail(err);
    }

    if (!SetupInputSwr(__AefmtToFffmt(m_inFmt), m_inCh)) return Fail("Start: cannot set up the input conversion");
    if (m_procCh != m_outCh || m_procRate != m_outRate) {
        m_outSwr.reset(MakeSwr(AV_SAMPLE_FMT_FLTP, m_procCh, m_procRate, AV_SAMPLE_FMT_FLTP, m_outCh, m_outRate));
        if (!m_outSwr) return Fail("Start: cannot set up the output conversion");
    }
    // This converter changes only the sample format, not the rate or channels. It runs in
    // ReceiveFrame, so m_out holds planar float whatever the output format is.
    if (m_outFmt != AE_SMPL_FLTP) {
        m_fmtSwr.reset(MakeSwr(AV_SAMPLE_FMT_FLTP, m_outCh, m_outRate, __AefmtToFffmt(m_outFmt), m_outCh, m_outRate));
        if (!m_fmtSwr) return Fail("Start: cannot set up the output sample format conversion");
    }

    // Stage i is the input of effect i, and the extra last one collects the chain's output. Two
    // effects need three queues; with none, stage 0 is both ends.
    m_stages.assign(m_effects.size() + 1, AEFifo());
    for (auto& s : m_stages) s.Setup(m_procCh, kReserve);
    m_out.Setup(m_outCh, kReserve);
    m_inTotal = m_taken = 0;
    m_firstOutPts = AV_NOPTS_VALUE;
    m_error.clear();
    m_state = State::Running;
    return 0;
}

int AELinker::FlushInputSwr()
{
    if (!m_inSwr) return 0;
    // The flushed samples join the back of stage 0, so they stay ahead of input converted later.
    const int converted = SwrToFifo(m_inSwr.get(), nullptr, 0, m_stages[0]);
    return converted < 0 ? FailStream(converted, "input conversion failed: " + AvErrorText(converted)) : 0;
}

int AELinker::SendFrame(int, const AVFrame* frame)
{
    // Tested before the Running check so that the caller gets the original code and message, not a
    // general refusal.
    if (m_state == State::Failed) return RefuseFailed();
    if (m_state != State::Running) return Fail("SendFrame: the chain is not running");
    if (!frame) return Fail("SendFrame: null frame");
    int n = frame->nb_samples;
    // An empty frame is accepted without effect; not even its timestamp is used.
    if (n <= 0) return 0;
    // A frame that does not state its format or channels is taken to match the configured input.
    int fmt = frame->format >= 0 ? frame->format : __AefmtToFffmt(m_inFmt);
    int ch = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : m_inCh;
    if (__FffmtToAefmt(fmt) == AE_SMPL_NONE) return Fail(Str("SendFrame: unsupported sample format %lld", fmt));
    if (ch > kMaxChannels) return Fail(Str("SendFrame: channel count %lld is out of range", ch));
    if (!frame->extended_data || !frame->extended_data[0]) return Fail("SendFrame: frame without data");
    if (m_inSwr && (fmt != m_inSwrFmt || ch != m_inSwrCh)) {
        // The source changed its sample format or channels: what the old
        // converter still holds goes out before the new one takes over.
        if (int ret = FlushInputSwr(); ret < 0) return ret;
    }
    if (!SetupInputSwr(fmt, ch)) return Fail("SendFrame: cannot set up the input conversion");

    // Only the first frame with samples sets the time origin; later timestamps are not read, and
    // output time simply counts samples. A pts of 1000 in a 1/1000 time base becomes 48000 at
    // 48000 Hz output. Without a usable time base, the pts is taken as a count of input samples.
    if (m_firstOutPts == AV_NOPTS_VALUE) {
        if (frame->pts != AV_NOPTS_VALUE) {
            AVRational tb = (frame->time_base.num > 0 && frame->time_base.den > 0) ? frame->time_base : AVRational{1, m_inRate};
            m_firstOutPts = av_rescale_q_rnd(frame->pts, tb, AVRational{1, m_outRate},
                                             AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
        } else {
            m_firstOutPts = 0;
        }
    }

    const uint8_t* const* data = frame->extended_data;
    if (IsFloatFormat(fmt)) {
        // NaN or infinite samples would spread through the resampler and every
        // effect after it; they become silence before anything else sees them.
        bool planar = av_sample_fmt_is_planar(AVSampleFormat(fmt));
        bool dbl = fmt == AV_SAMPLE_FMT_DBL || fmt == AV_SAMPLE_FMT_DBLP;
        int planes = planar ? ch : 1;
        // Interleaved audio has one plane holding all channels: 1024 stereo samples make 2048
        // values there, but 1024 in each of two planes when planar.
        size_t perPlane = size_t(n) * (planar ? 1 : ch);
        bool bad = false;
        for (int p = 0; p < planes && !bad; ++p)
            bad = dbl ? HasNonFinite(reinterpret_cast<const double*>(data[p]), perPlane)
                      : HasNonFinite(reinterpret_cast<const float*>(data[p]), perPlane);
        // The cleaning works on a copy, since the frame belongs to the caller. The usual finite
        // block is passed on without copying.
        if (bad) {
            size_t bytes = perPlane * (dbl ? 8 : 4);
            // The buffer only grows and is reused. Planes lie one after another: two planes of
            // 1024 floats take 4096 bytes each, so the second starts at offset 4096.
            if (m_clean.size() < bytes * planes) m_clean.resize(bytes * planes);
            m_cleanPtrs.resize(size_t(planes));
            for (int p = 0; p < planes; ++p) {
                uint8_t* dst = m_clean.data() + bytes * p;
                std::memcpy(dst, data[p], bytes);
                if (dbl) ZeroNonFinite(reinterpret_cast<double*>(dst), perPlane);
                else ZeroNonFinite(reinterpret_cast<float*>(dst), perPlane);
                m_cleanPtrs[size_t(p)] = dst;
            }
            data = m_cleanPtrs.data();
        }
    }

    // Counted per channel at the input rate; Start(false) works out the exact output length from
    // this total.
    m_inTotal += n;
    const int converted = SwrToFifo(m_inSwr.get(), data, n, m_stages[0]);
    if (converted < 0) return FailStream(converted, "SendFrame: input conversion failed: " + AvErrorText(converted));
    if (int ret = RunEffectsFrom(0); ret < 0) return ret;
    return RunOutputStage();
}

int AELinker::RunEffectsFrom(size_t from)
{
    for (size_t i = from; i < m_effects.size(); ++i) {
        AEFifo& in = m_stages[i];
        int n = in.Size();
        // Input and output are different queues, so the pointers from in.Data() stay valid while
        // the effect makes the next queue grow.
        if (n > 0 && !m_effects[i]->RunProcess(in.Data(), n, m_stages[i + 1])) return FailEffect(*m_effects[i]);
        // An effect takes its whole input in one call and keeps for itself what it needs later;
        // leaving the samples queued would process them twice.
        in.Clear();
    }
    return 0;
}

int AELinker::RunOutputStage()
{
    AEFifo& last = m_stages.back();
    int n = last.Size();
    if (n <= 0) return 0;
    if (!m_outSwr) {
        // The chain already runs at the output's channels and rate here, so a plain copy is
        // enough.
        m_out.Append(last.Data(), n);
    } else {
        const int converted = SwrToFifo(m_outSwr.get(), AsConstBytes(last.Data()), n, m_out);
        if (converted < 0) return FailStream(converted, "output conversion failed: " + AvErrorText(converted));
    }
    last.Clear();
    return 0;
}

AVFrame* AELinker::ReceiveFrame(int count, bool allowPartial)
{
    // Reading goes on after draining, but a failed chain gives nothing, even if samples are still
    // queued.
    if (m_state != State::Running && m_state != State::Drained) return nullptr;
    if (count <= 0) return nullptr;
    int avail = m_out.Size();
    if (avail <= 0) return nullptr;
    // Null here only means that more input is needed; no error text is set.
    if (avail < count && !allowPartial) return nullptr;

    // The frame is ours until it is handed to the caller, who then owns it.
    struct FrameDeleter { void operator()(AVFrame* p) const noexcept { av_frame_free(&p); } };
    std::unique_ptr<AVFrame, FrameDeleter> owned(av_frame_alloc());
    AVFrame* f = owned.get();
    if (!f) { Fail("ReceiveFrame: out of memory"); return nullptr; }
    int outFmt = __AefmtToFffmt(m_outFmt);
    f->format = outFmt;
    av_channel_layout_default(&f->ch_layout, m_outCh);
    f->sample_rate = m_outRate;
    // The frame has the full count even when fewer samples are available; the remainder is
    // silenced below.
    f->nb_samples = count;
    if (av_frame_get_buffer(f, 0) < 0) { Fail("ReceiveFrame: out of memory"); return nullptr; }

    int take = std::min(count, avail);
    const float* const* src = m_out.Data();
    if (!m_fmtSwr) {
        // No format converter means planar float output, with one plane per channel.
        for (int c = 0; c < m_outCh; ++c) std::memcpy(f->extended_data[c], src[c], size_t(take) * sizeof(float));
    } else {
        // A format conversion at one rate gives exactly what it is given; less
        // would leave the rest of the frame uninitialised.
        const int converted = swr_convert(m_fmtSwr.get(), f->extended_data, take, AsConstBytes(src), take);
        if (converted != take) {
            if (converted < 0)
                FailStream(converted, "ReceiveFrame: output sample format conversion failed: " + AvErrorText(converted));
            else
                FailStream(AVERROR_EXTERNAL, Str("ReceiveFrame: output sample format conversion gave %lld of %lld samples",
                                                 converted, take));
            return nullptr;
        }
    }
    // With 300 samples available for a frame of 1024, the last 724 become silence; the new buffer
    // would otherwise hold undefined data there.
    if (take < count) av_samples_set_silence(f->extended_data, take, count - take, m_outCh, AVSampleFormat(outFmt));
    m_out.Consume(take);

    // Must be computed before m_taken advances: a first pts of 48000 and 2048 samples taken give
    // 50048.
    f->pts = m_firstOutPts + m_taken;
    f->time_base = AVRational{1, m_outRate};
    // Advances by count, not take, so that the padding silence is included and the next frame's
    // pts follows this one without overlap.
    m_taken += count;
    return owned.release();
}

IAELinkerFfmpeg* __gnrLinkerFfmpeg() { return new AELinker(); }

void __releaseLinker(IAELinkerFfmpeg** linker)
{
    if (!linker || !*linker) return;
    // The effects go with the chain, as m_effects owns them.
    delete static_cast<AELinker*>(*linker);
    *linker = nullptr;
}

void __releaseLinker(IAELinker** linker)
{
    if (!linker || !*linker) return;
    delete dynamic_cast<AELinker*>(*linker);
    *linker = nullptr;
}

}  // namespace QAE
