// The streaming separator: framing, the ring of recent spectra, the driver that
// decides when a frame's mask can be computed and when it can be synthesised, and the
// output queue. The mask itself is computed in Masks.cpp.
//
// Sections: 1 set-up (Open, Prepare, Reset)  2 Push/Drain/Pull  3 analysis  4 synthesis

#include "separation/Separator.h"
#include "separation/FftwLock.h"
#include "separation/SeparatorImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QAE::sep {

// ---------------------------------------------------------------- 1 set-up

Separator::Separator() : m_impl(std::make_unique<Impl>()) {}
Separator::~Separator() = default;

Impl::~Impl() { Release(); }

void Impl::Release()
{
    fwd.reset();
    inv.reset();
    for (auto* b : {&win, &tbuf, &mag, &feat, &bg, &mask})
        b->reset();
    for (auto* b : {&cbuf, &cbuf2, &spec})
        b->reset();
    prepared = false;
}

bool Separator::Open(const std::string& modelFolder)
{
    ModelParams p;
    if (!LoadModel(modelFolder, p, m_impl->error)) {
        m_impl->Release();
        m_impl->opened = false;
        return false;
    }
    return Open(p);
}

bool Separator::Open(const ModelParams& params)
{
    Impl& d = *m_impl;
    d.Release();
    d.opened = false;
    std::string why;
    if (!CheckModel(params, why)) {
        d.error = "separation model settings are invalid: " + why;
        return false;
    }
    if (params.learnedMask != "none" && !params.maskWeights) {
        d.error = "separation model settings are invalid: the learned mask's weights are not loaded";
        return false;
    }
    if (params.learnedRefine != "none" && !params.refineWeights) {
        d.error = "separation model settings are invalid: the refining stage's weights are not loaded";
        return false;
    }
    if (params.learnedPresence != "none" && !params.presenceWeights) {
        d.error = "separation model settings are invalid: the voice presence's weights are not loaded";
        return false;
    }
    d.p = params;
    d.opened = true;
    d.error.clear();
    return true;
}

int ModelRate(int sampleRate)
{
    return sampleRate == 48000 ? 48000 : 44100;
}

bool Separator::Prepare(int channels, int sampleRate)
{
    Impl& d = *m_impl;
    if (!d.opened) {
        d.error = "separation model not loaded";
        return false;
    }
    if (channels < 1 || channels > 8) {
        d.error = "unsupported channel count " + std::to_string(channels);
        return false;
    }
    if (sampleRate < 8000 || sampleRate > 384000) {
        d.error = "unsupported sample rate " + std::to_string(sampleRate);
        return false;
    }
    d.Release();
    d.C = channels;
    d.rate = sampleRate;
    // Keep the frame's duration: the sizes are given for 44.1 kHz.
    double scale = sampleRate / 44100.0;
    int ratio = d.p.fftSize / d.p.hopSize;
    int n = 1;
    while (n * 1.5 < d.p.fftSize * scale)
        n *= 2;
    d.N = std::max(n, 256);
    d.H = d.N / ratio;
    d.K = d.N / 2 + 1;
    d.Kp = (d.K + 7) & ~7;   // every spectrum starts 64-byte aligned, as FFTW planned for
    double fps = double(sampleRate) / d.H;
    d.A = int(std::ceil(d.p.lookAheadSeconds * fps));
    d.B = std::max(1, int(std::ceil(d.p.lookBackSeconds * fps)));
    d.D = std::max(1, int(std::lround(d.p.minDistanceSeconds * fps)));
    d.S = d.p.smoothFrames;
    d.tracks = d.p.pitchTracks;
    d.L0 = d.tracks >= 1 ? int(std::lround(d.p.pitchLagSeconds * fps)) : 0;
    d.L1 = d.tracks >= 2 ? d.L0 : 0;
    d.G = d.tracks >= 1 ? int(std::lround(d.p.voiceGapSeconds * fps)) : 0;
    d.E = d.p.refineWeights ? 2 : 0;   // the refining stage sees two frames on each side
    // The voice presence weighs the pitch's movement over the second before a frame.
    d.P = d.tracks >= 1 && d.p.presenceCents > 0 ? std::max(d.G, int(std::lround(fps))) : 0;
    d.W = PresenceWindowFrames(d.p, fps);
    d.Q = d.W > 0 && d.p.presenceNetSectionBack > 0 ? int(std::lround(d.p.presenceNetSectionAhead * fps)) : 0;
    // The rings reach back over the look-back window, and over the frames that wait
    // for their pitch decisions, their refining and the smoothing of their masks.
    d.R = d.A + std::max(d.B, d.L0 + d.L1 + 2 * d.G + 2 * d.E + 2 * std::max(d.S, d.W + d.Q) + d.P + 1) + 1;
    d.lowBin = std::min(d.K, int(std::ceil(d.p.lowCutHz * d.N / sampleRate)));
    // The Wiener filter takes its voice/accompaniment powers from the mask, so the
    // centre weight sharpens its input as well.
    d.centreCue = channels == 2 && (d.p.algorithm == "repet-sim-centre" || d.p.algorithm == "repet-sim-mwf");
    d.mwf = channels == 2 && d.p.algorithm == "repet-sim-mwf";
    d.forget = float(std::exp(-1.0 / (d.p.spatialSeconds * fps)));

    // Similarity features: magnitudes pooled into bands about a semitone wide, so that
    // comparing two frames costs little and small pitch wobbles do not break a match.
    d.logFeatures = d.p.similarity == "log-bands";
    d.bandEdge.clear();
    d.bandEdge.push_back(std::max(1, d.lowBin));
    // The classic form compares whole magnitude spectra: one "band" per bin.
    const double growth = d.logFeatures ? 1.06 : 1.0;
    while (d.bandEdge.back() < d.K) {
        int e = d.bandEdge.back();
        d.bandEdge.push_back(std::min(d.K, std::max(e + 1, int(e * growth))));
    }
    d.F = int(d.bandEdge.size()) - 1;
    d.logScale = 30.0f * 4096.0f / float(d.N);   // magnitudes grow with the frame length

    d.win = FftwAlloc<float>(d.N);
    d.tbuf = FftwAlloc<float>(d.N);
    d.cbuf = FftwAlloc<fftwf_complex>(d.K);
    d.cbuf2 = FftwAlloc<fftwf_complex>(d.K);
    d.spec = FftwAlloc<fftwf_complex>(size_t(d.R) * d.C * d.Kp);
    d.mag = FftwAlloc<float>(size_t(d.R) * d.K);
    d.feat = FftwAlloc<float>(2 * size_t(d.R) * d.F);
    d.bg = FftwAlloc<float>(size_t(d.R) * d.K);
    d.mask = FftwAlloc<float>(size_t(d.R) * d.K);
    if (!d.win || !d.tbuf || !d.cbuf || !d.cbuf2 || !d.spec || !d.mag || !d.feat || !d.bg || !d.mask) {
        d.Release();
        d.error = "out of memory for the separation buffers";
        return false;
    }
    // Periodic square-root Hann: analysis and synthesis windows multiply to a Hann
    // window, whose shifted copies at hop N/r sum to r/2.
    for (int i = 0; i < d.N; ++i)
        d.win[i] = float(std::sqrt(0.5 - 0.5 * std::cos(2.0 * M_PI * i / d.N)));
    d.olaScale = float(2.0 / ratio / d.N);
    {
        std::lock_guard<std::mutex> lock(FftwPlanMutex());
        d.fwd.reset(fftwf_plan_dft_r2c_1d(d.N, d.tbuf.get(), d.cbuf.get(), FFTW_ESTIMATE));
        d.inv.reset(fftwf_plan_dft_c2r_1d(d.N, d.cbuf.get(), d.tbuf.get(), FFTW_ESTIMATE));
    }
    if (!d.fwd || !d.inv) {
        d.Release();
        d.error = "cannot plan the separation FFT";
        return false;
    }
    d.frame.assign(d.C, std::vector<float>(d.N));
    d.ola.assign(d.C, std::vector<float>(d.N));
    d.dryCap = size_t(d.Latency()) + 2 * size_t(d.N);
    d.dry.assign(d.C, std::vector<float>(d.dryCap));
    d.outq.assign(d.C, {});
    if (d.tracks > 0) {
        PitchSettings ps;
        ps.minHz = d.p.pitchMinHz;
        ps.maxHz = std::min(d.p.pitchMaxHz, 0.45f * sampleRate);
        ps.maxHarmonicHz = std::min(5000.0f, 0.45f * sampleRate);
        ps.lagFrames = d.L0;
        ps.threshold = d.p.voicingThreshold;
        ps.jumpCost = d.p.pitchJumpCost;
        ps.switchCost = d.p.voicingSwitchCost;
        ps.levelVoicing = d.p.voicingCue == "level";
        ps.levelDb = d.p.voicingLevelDb;
        for (int i = 0; i < d.tracks; ++i)
            if (!d.tracker[i].Prepare(ps, d.N, sampleRate, d.H)) {
                d.Release();
                d.error = "cannot set up the pitch tracker for rate " + std::to_string(sampleRate);
                return false;
            }
    }
    d.net = nullptr;
    if (d.p.maskWeights)
        d.net = channels == 2 ? &d.p.maskWeights->stereo : &d.p.maskWeights->mono;
    d.AllocateCues();
    d.PrepareRefine();
    d.f0.assign(d.tracks > 0 ? size_t(d.R) * 2 : 0, 0.0f);
    d.margin.assign(d.tracks > 0 ? size_t(d.R) : 0, 0.0f);
    const bool gate = d.P > 0;
    d.fine.assign(gate ? size_t(d.R) : 0, 0.0f);
    d.presence.assign(gate ? size_t(d.R) : 0, 1.0f);
    d.PreparePresence();
    d.resid.assign(d.tracks > 0 ? size_t(d.K) : 0, 0.0f);
    d.comb.assign(d.tracks > 0 ? size_t(d.K) : 0, 0.0f);
    d.ScratchInit();
    d.prepared = true;
    d.ResetStream();
    return true;
}

int Impl::Latency() const { return (std::max(S, W + Q) + A + L0 + L1 + G + E) * H + N - 1; }

void Impl::ResetStream()
{
    for (auto& f : frame)
        std::fill(f.begin(), f.end(), 0.0f);
    for (auto& o : ola)
        std::fill(o.begin(), o.end(), 0.0f);
    for (auto& q : outq)
        q.clear();
    outHead = 0;
    have = N - H;   // the stream starts after N-H zeros so its first samples are fully covered
    inCount = 0;
    emitted = 0;
    nAnalysed = nMasked = nSynth = nFused = nRefined = nDecided = nLevelled = nProb = 0;
    nTracked[0] = nTracked[1] = 0;
    flushed = false;
    for (int i = 0; i < tracks; ++i)
        tracker[i].Reset();
    totalFrames = -1;
    draining = false;
    ResetSpatial();
}

void Separator::Reset()
{
    if (m_impl->prepared)
        m_impl->ResetStream();
}

void Separator::SetMaskSink(MaskSink sink)
{
    m_impl->maskSink = std::move(sink);
}

void Separator::SetPresenceSink(PresenceSink sink)
{
    m_impl->presenceSink = std::move(sink);
}

void Separator::SetFeatureSink(FeatureSink sink)
{
    m_impl->sink = std::move(sink);
    if (m_impl->prepared)
        m_impl->AllocateCues();
}

void Separator::SetStem(int stem) { m_impl->stem = stem == 1 ? 1 : 0; }
int Separator::Stem() const { return m_impl->stem; }
void Separator::ForceUnityMask(bool on) { m_impl->unity = on; }
void Separator::SetPitchObserver(PitchObserver observer) { m_impl->pitchObserver = std::move(observer); }
void Separator::ForceLeadPitch(std::vector<float> leadHz) { m_impl->forcedLead = std::move(leadHz); }
int64_t Separator::FrameCentre(int64_t frame) const
{
    const Impl& d = *m_impl;
    return frame * d.H + d.H - d.N / 2;
}
int Separator::LatencySamples() const { return m_impl->prepared ? m_impl->Latency() : 0; }
int Separator::Channels() const { return m_impl->C; }
int Separator::SampleRate() const { return m_impl->rate; }
const std::string& Separator::Error() const { return m_impl->error; }
const ModelParams& Separator::Params() const { return m_impl->p; }

std::size_t Separator::BufferBytes() const
{
    const Impl& d = *m_impl;
    if (!d.prepared)
        return 0;
    size_t b = sizeof(float) * (2 * size_t(d.N) + size_t(d.R) * (3 * d.K + 2 * d.F));
    b += sizeof(fftwf_complex) * (2 * size_t(d.K) + size_t(d.R) * d.C * d.Kp);
    for (int c = 0; c < d.C; ++c)
        b += sizeof(float) * (d.frame[c].capacity() + d.ola[c].capacity() + d.dry[c].capacity() +
                              d.outq[c].capacity());
    b += d.ScratchBytes();
    return b;
}

// ---------------------------------------------------------------- 2 Push, Drain, Pull

void Separator::Push(const float* const* in, int n)
{
    Impl& d = *m_impl;
    if (!d.prepared || d.draining || n <= 0)
        return;
    int pos = 0;
    while (pos < n) {
        int take = std::min(n - pos, d.N - d.have);
        // The dry ring takes the samples in at most two runs (it wraps once at most).
        const size_t at = size_t(d.inCount % int64_t(d.dryCap));
        const int first = int(std::min<size_t>(size_t(take), d.dryCap - at));
        for (int c = 0; c < d.C; ++c) {
            const float* src = in[c] + pos;
            float* dst = d.frame[c].data() + d.have;
            for (int i = 0; i < take; ++i)
                dst[i] = std::isfinite(src[i]) ? src[i] : 0.0f;   // never let NaN spread
            float* dry = d.dry[c].data();
            std::memcpy(dry + at, dst, sizeof(float) * size_t(first));
            std::memcpy(dry, dst + first, sizeof(float) * size_t(take - first));
        }
        d.have += take;
        d.inCount += take;
        pos += take;
        if (d.have == d.N)
            d.NextFrame();
    }
}

void Impl::NextFrame()
{
    Analyse(nAnalysed);
    ++nAnalysed;
    for (auto& f : frame)
        std::memmove(f.data(), f.data() + H, sizeof(float) * (N - H));
    have = N - H;
    Advance();
}

void Separator::Drain()
{
    Impl& d = *m_impl;
    if (!d.prepared || d.draining)
        return;
    d.draining = true;
    // Enough frames that the last input sample is fully overlapped.
    d.totalFrames = (int64_t(d.N - d.H) + d.inCount + d.H - 1) / d.H;
    while (d.nAnalysed < d.totalFrames) {
        for (auto& f : d.frame)
            std::fill(f.begin() + d.have, f.end(), 0.0f);
        d.have = d.N;
        d.NextFrame();
    }
    d.Advance();
}

void Impl::Advance()
{
    // Each frame passes four stages: its repeating background (once the look-ahead
    // has been analysed), its pitch decisions and mask (once the trackers' lag has
    // passed), its refining (once the masks the refining stage sees are there), and
    // its synthesis (once the masks it is smoothed with are final).
    bool allAnalysed = draining && nAnalysed == totalFrames;
    while (nMasked < nAnalysed && (nAnalysed > nMasked + A || allAnalysed)) {
        ComputeBackground(nMasked);
        Track(nMasked);
        ++nMasked;
    }
    if (allAnalysed && nMasked == nAnalysed && !flushed) {
        if (tracks > 0)
            TakePitches(true);
        FuseDecided(true);
        flushed = true;
    }
    bool allFused = flushed && nFused == nMasked;
    while (nRefined < nFused && (nFused > nRefined + E || allFused)) {
        if (maskSink)
            maskSink(nRefined, mask.get() + size_t(nRefined % R) * K, K);
        if (refineNet)
            Refine(nRefined);
        if (presenceNet)
            PresenceCues(nRefined);
        ++nRefined;
    }
    bool allRefined = allFused && nRefined == nFused;
    while (nSynth < nRefined && (nRefined > nSynth + std::max(S, W + Q) || allRefined))
        Synthesise(nSynth++);
}

int Separator::Available() const
{
    const Impl& d = *m_impl;
    return d.prepared ? int(d.outq[0].size() - d.outHead) : 0;
}

int Separator::Pull(float* const* out, int maxFrames)
{
    Impl& d = *m_impl;
    if (!d.prepared || maxFrames <= 0)
        return 0;
    int n = std::min(maxFrames, Available());
    if (n <= 0)
        return 0;   // the queue may be unallocated: memcpy wants real pointers even for 0 bytes
    for (int c = 0; c < d.C; ++c)
        std::memcpy(out[c], d.outq[c].data() + d.outHead, sizeof(float) * n);
    d.outHead += n;
    // Compact once the consumed part dominates, so the queue stays at about what the
    // caller leaves unpulled.
    if (d.outHead > 0 && d.outHead * 2 >= d.outq[0].size()) {
        for (auto& q : d.outq)
            q.erase(q.begin(), q.begin() + d.outHead);
        d.outHead = 0;
    }
    return n;
}

// ---------------------------------------------------------------- 3 analysis

void Impl::Analyse(int64_t k)
{
    size_t slot = size_t(k % R);
    float* m = mag.get() + slot * K;
    std::fill(m, m + K, 0.0f);
    for (int c = 0; c < C; ++c) {
        const float* x = frame[c].data();
        for (int i = 0; i < N; ++i)
            tbuf[i] = x[i] * win[i];
        fftwf_complex* X = spec.get() + (slot * C + c) * Kp;
        fftwf_execute_dft_r2c(fwd.get(), tbuf.get(), X);
        for (int b = 0; b < K; ++b)
            m[b] += std::sqrt(X[b][0] * X[b][0] + X[b][1] * X[b][1]);
    }
    float inv = 1.0f / C;
    for (int b = 0; b < K; ++b)
        m[b] *= inv;
    float* f = tbuf.get();   // free once the channels are transformed
    double norm = 0;
    for (int j = 0; j < F; ++j) {
        float s = 0;
        for (int b = bandEdge[j]; b < bandEdge[j + 1]; ++b)
            s += m[b];
        // Log-compressed band levels: the similarity then follows the pattern of the
        // whole band spectrum, not only its loudest bands (which the voice often
        // holds). Scored better on the developer mixes than plain, square-root or
        // width-normalised magnitudes, and hardly depends on the scale.
        if (logFeatures)
            s = std::log1p(logScale * s / float(bandEdge[j + 1] - bandEdge[j]));
        f[j] = s;
        norm += double(s) * s;
    }
    float g = norm > 0 ? float(1.0 / std::sqrt(norm)) : 0.0f;
    float* at = feat.get() + slot;
    for (int j = 0; j < F; ++j, at += 2 * size_t(R))
        at[0] = at[R] = f[j] * g;
}

// ---------------------------------------------------------------- 4 synthesis

void Impl::Synthesise(int64_t t)
{
    size_t slot = size_t(t % R);
    float* mv = smooth.data();
    if (unity) {
        std::fill(mv, mv + K, stem == 0 ? 1.0f : 0.0f);
    } else {
        // Average the raw masks over the neighbouring frames and bins: isolated
        // flickering bins are what makes "musical noise".
        int64_t lo = std::max<int64_t>(0, t - S), hi = std::min<int64_t>(nRefined - 1, t + S);
        const float* masks = refineNet ? refined.data() : mask.get();
        std::fill(mv, mv + K, 0.0f);
        for (int64_t j = lo; j <= hi; ++j) {
            const float* __restrict r = masks + size_t(j % R) * K;
            float* __restrict sum = mv;
            for (int b = 0; b < K; ++b)
                sum[b] += r[b];
        }
        float inv = 1.0f / float(hi - lo + 1);
        int W = p.smoothBins;
        if (W > 0) {
            float* tmp = smoothTmp.data();
            std::memcpy(tmp, mv, sizeof(float) * K);
            float acc = 0;
            int cnt = 0;
            // running box sum over [b-W, b+W]: growing at the low end, full width in
            // the middle, shrinking at the top
            for (int b = 0; b < std::min(W, K); ++b) { acc += tmp[b]; ++cnt; }
            int b = 0;
            for (; b < K && b <= W; ++b) {
                if (b + W < K) { acc += tmp[b + W]; ++cnt; }
                mv[b] = acc * inv / cnt;
            }
            const float full = float(2 * W + 1);
            for (; b + W < K; ++b) {
                acc += tmp[b + W];
                acc -= tmp[b - W - 1];
                mv[b] = acc * inv / full;
            }
            for (; b < K; ++b) {
                acc -= tmp[b - W - 1];
                --cnt;
                mv[b] = acc * inv / cnt;
            }
        } else {
            for (int b = 0; b < K; ++b)
                mv[b] *= inv;
        }
        if (!presence.empty() || presenceNet) {
            const float share = presence.empty() ? 1.0f : presence[slot];
            float line = 0;
            const float g = presenceNet ? PresenceGate(t, &line) : 1.0f;
            ApplyGate(t, mv, share * g, share * std::max(g, line));
        }
    }
    bool skipVocals = unity && stem == 1;   // vocals are silent then
    bool wiener = mwf && !unity;
    if (wiener)
        Wiener(slot, mv, cbuf.get(), cbuf2.get());
    for (int c = 0; c < C; ++c) {
        float* o = ola[c].data();
        if (!skipVocals) {
            if (!wiener) {
                const float* __restrict X = spec[(slot * C + size_t(c)) * Kp];
                const float* __restrict g = mv;
                float* __restrict Y = cbuf[0];
                for (int b = 0; b < K; ++b) {
                    Y[2 * b] = X[2 * b] * g[b];
                    Y[2 * b + 1] = X[2 * b + 1] * g[b];
                }
            }
            // c2r destroys its input, so the second channel's spectrum waits in cbuf2.
            fftwf_execute_dft_c2r(inv.get(), wiener && c == 1 ? cbuf2.get() : cbuf.get(), tbuf.get());
            const float g = olaScale;
            const float* __restrict y = tbuf.get();
            const float* __restrict w = win.get();
            float* __restrict sum = o;
            for (int i = 0; i < N; ++i)
                sum[i] += y[i] * w[i] * g;
        }
    }
    // The first H samples of the overlap-add buffer are final now.
    int64_t first = t * H - (N - H);        // input index of o[0]
    int i0 = int(std::max<int64_t>(0, -first));
    int i1 = draining ? int(std::min<int64_t>(H, inCount - first)) : H;
    if (i1 > i0) {
        for (int c = 0; c < C; ++c) {
            const float* o = ola[c].data();
            auto& q = outq[c];
            const size_t end = q.size();
            q.resize(end + size_t(i1 - i0));
            float* out = q.data() + end;   // out[i - i0] belongs to o[i]
            if (stem == 0) {
                std::copy(o + i0, o + i1, out);
                continue;
            }
            // The input minus the vocals, the dry ring read in at most two runs.
            const float* dr = dry[c].data();
            size_t at = size_t(first + i0) % dryCap;
            for (int i = i0; i < i1;) {
                const int run = int(std::min<size_t>(size_t(i1 - i), dryCap - at));
                for (int k = 0; k < run; ++k)
                    out[i - i0 + k] = dr[at + size_t(k)] - o[i + k];
                i += run;
                at = 0;
            }
        }
        emitted += i1 - i0;
    }
    for (auto& o : ola) {
        std::memmove(o.data(), o.data() + H, sizeof(float) * (N - H));
        std::fill(o.begin() + (N - H), o.end(), 0.0f);
    }
}

} // namespace QAE::sep
