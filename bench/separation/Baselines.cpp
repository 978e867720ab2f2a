/*
 * Makes vocal estimates of one mix in different ways: a run of the streaming separator, a mask
 * computed from the true stems, and plain channel averaging. SeparateVocals drives the separator
 * in a fixed order: open and prepare, attach sinks and hooks, push and pull in turn, then drain.
 * RepetSimParams only rewrites parameters, which still have to go through SeparateVocals, and
 * SeparateDumpingPresence wraps that same call with a sink that writes to disk.
 */
#include "Baselines.h"

#include "separation/Separator.h"

#include <cmath>
#include <complex>
#include <fftw3.h>
#include <fstream>
#include <memory>
#include <type_traits>

namespace sepbench {

namespace {

struct FftwFree
{
    void operator()(void* p) const noexcept { fftwf_free(p); }
};
struct PlanFree
{
    void operator()(fftwf_plan p) const noexcept { fftwf_destroy_plan(p); }
};
using Plan = std::unique_ptr<std::remove_pointer_t<fftwf_plan>, PlanFree>;

} // namespace

// Fails when the separator cannot start or returns a different number of frames than it was given;
// in the second case `vocals` still holds what was pulled.
bool SeparateVocals(const QAE::sep::ModelParams& params, const Audio& mix, Audio& vocals, std::string& error,
                    TrainingSinks sinks, const PitchHooks* hooks)
{
    QAE::sep::Separator s;
    if (!s.Open(params) || !s.Prepare(mix.Channels(), mix.rate)) {
        error = s.Error();
        return false;
    }
    if (sinks.cues)
        s.SetFeatureSink(std::move(sinks.cues));
    if (sinks.masks)
        s.SetMaskSink(std::move(sinks.masks));
    if (sinks.presence)
        s.SetPresenceSink(std::move(sinks.presence));
    s.SetStem(0);
    if (hooks) {
        // Frame t and grid point k meet where the frame's centre is nearest k * hop.
        const size_t points = (mix.Frames() + size_t(hooks->hop) - 1) / size_t(hooks->hop);
        // Rounds a centre to the closest grid point: with hop 1024, 1500 gives (1500 + 512) / 1024
        // = 1 and 1536 gives 2. Negative centres answer -1, as integer division would otherwise
        // put those just before sample 0 on point 0.
        auto point = [&](int64_t t) {
            const int64_t c = s.FrameCentre(t);
            return c < 0 ? int64_t(-1) : (c + hooks->hop / 2) / hooks->hop;
        };
        for (auto* out : {hooks->lead, hooks->second})
            if (out)
                out->assign(points, 0.0f);
        if (hooks->force) {
            std::vector<float> forced;
            // The forced track is indexed by frame, not by grid point, so frames are walked until
            // one lands past the grid, which relies on centres growing with t. Frames before
            // sample 0 or past the given list get 0.
            for (int64_t t = 0;; ++t) {
                const int64_t k = point(t);
                if (k >= int64_t(points))
                    break;
                forced.push_back(k >= 0 && k < int64_t(hooks->force->size()) ? (*hooks->force)[size_t(k)] : 0.0f);
            }
            s.ForceLeadPitch(std::move(forced));
        }
        // The observer refers to this call's separator and locals, so it may only fire while this
        // function runs. When frames share a grid point, the last one stays.
        if (hooks->lead || hooks->second)
            s.SetPitchObserver([hooks, point, points](int64_t t, float lead, float second) {
                const int64_t k = point(t);
                if (k < 0 || k >= int64_t(points))
                    return;
                if (hooks->lead)
                    (*hooks->lead)[size_t(k)] = lead;
                if (hooks->second)
                    (*hooks->second)[size_t(k)] = second;
            });
    }
    const int C = mix.Channels();
    vocals.rate = mix.rate;
    vocals.ch.assign(C, {});
    for (auto& c : vocals.ch)
        c.reserve(mix.Frames());
    std::vector<std::vector<float>> tmp(C, std::vector<float>(8192));
    std::vector<float*> op(C);
    std::vector<const float*> ip(C);
    for (int c = 0; c < C; ++c)
        op[c] = tmp[c].data();
    // Takes all output that is ready, however many rounds that needs. The 8192 passed to Pull must
    // not exceed the length of the `tmp` buffers.
    auto pull = [&] {
        int n;
        while ((n = s.Pull(op.data(), 8192)) > 0)
            for (int c = 0; c < C; ++c)
                vocals.ch[c].insert(vocals.ch[c].end(), tmp[c].begin(), tmp[c].begin() + n);
    };
    for (size_t pos = 0; pos < mix.Frames(); pos += 4096) {
        int n = int(std::min<size_t>(4096, mix.Frames() - pos));
        for (int c = 0; c < C; ++c)
            ip[c] = mix.ch[c].data() + pos;
        s.Push(ip.data(), n);
        pull();
    }
    // Output held back until the input ends comes out after Drain, hence the second pull.
    s.Drain();
    pull();
    if (vocals.Frames() != mix.Frames()) {
        error = "separator returned " + std::to_string(vocals.Frames()) + " samples for " +
                std::to_string(mix.Frames());
        return false;
    }
    return true;
}

Audio IdealRatioMask(const Audio& mix, const Audio& vocals, const Audio& accompaniment)
{
    const int N = 4096, H = 1024, K = N / 2 + 1;
    std::vector<float> win(N);
    // Dividing by N rather than N - 1 makes the window periodic, so its squares at hop N / 4 add
    // up to 2.
    for (int i = 0; i < N; ++i)
        win[i] = float(std::sqrt(0.5 - 0.5 * std::cos(2 * M_PI * i / N)));
    std::unique_ptr<float[], FftwFree> tBuf(fftwf_alloc_real(N));
    std::unique_ptr<fftwf_complex[], FftwFree> xBuf(fftwf_alloc_complex(K)), vBuf(fftwf_alloc_complex(K)),
        aBuf(fftwf_alloc_complex(K));
    float* t = tBuf.get();
    fftwf_complex *X = xBuf.get(), *V = vBuf.get(), *A = aBuf.get();
    // The tool is single-threaded, so planning needs no lock here.
    Plan fwd(fftwf_plan_dft_r2c_1d(N, t, X, FFTW_ESTIMATE));
    Plan inv(fftwf_plan_dft_c2r_1d(N, X, t, FFTW_ESTIMATE));
    Audio out;
    out.rate = mix.rate;
    const size_t T = mix.Frames();
    out.ch.assign(mix.Channels(), std::vector<float>(T));
    // Both stems must reach at least the length of the mix, as T bounds the index here. The plan
    // was made for X but may also fill V and A, because fftwf_alloc gives them the same alignment.
    auto frame = [&](const std::vector<float>& x, long start, fftwf_complex* dst) {
        for (int i = 0; i < N; ++i) {
            long k = start + i;
            t[i] = (k >= 0 && size_t(k) < T) ? x[k] * win[i] : 0.0f;
        }
        fftwf_execute_dft_r2c(fwd.get(), t, dst);
    };
    for (int c = 0; c < mix.Channels(); ++c) {
        // Starting at -3072 puts sample 0 under four frames (-3072, -2048, -1024 and 0) like the
        // samples further in, so the edges need no gain of their own.
        for (long start = -(N - H); start < long(T); start += H) {
            frame(mix.ch[c], start, X);
            frame(vocals.ch[c], start, V);
            frame(accompaniment.ch[c], start, A);
            for (int k = 0; k < K; ++k) {
                float pv = V[k][0] * V[k][0] + V[k][1] * V[k][1];
                float pa = A[k][0] * A[k][0] + A[k][1] * A[k][1];
                float m = pv + pa > 0 ? pv / (pv + pa) : 0.0f;
                X[k][0] *= m;
                X[k][1] *= m;
            }
            fftwf_execute_dft_c2r(inv.get(), X, t);
            // The window is applied a second time here. Its squares sum to 2 and FFTW's inverse
            // scales by N; the factor 0.5 / N undoes both.
            for (int i = 0; i < N; ++i) {
                long k = start + i;
                if (k >= 0 && size_t(k) < T)
                    out.ch[c][k] += t[i] * win[i] * (0.5f / N);
            }
        }
    }
    return out;
}

// The weights go along with the names of the learned stages, so SeparateDumpingPresence refuses a
// set made here.
QAE::sep::ModelParams RepetSimParams(const QAE::sep::ModelParams& base, bool ourKernel)
{
    QAE::sep::ModelParams p = base;
    if (!ourKernel)
        p.minDistanceSeconds = 1.0f;
    p.algorithm = "repet-sim";
    p.similarity = "spectrum";
    p.maskExponent = 1.0f;
    p.centreWidth = 0.0f;
    p.smoothBins = 0;
    p.smoothFrames = 0;
    p.iterations = 1;
    p.lowCutHz = 100.0f;
    p.pitchTracks = 0;
    p.backgroundQuantile = 0.5f;
    p.learnedMask = "none";
    p.maskWeights.reset();
    p.learnedRefine = "none";
    p.refineWeights.reset();
    p.learnedPresence = "none";
    p.presenceWeights.reset();
    return p;
}

Audio KaraokeVocals(const Audio& mix)
{
    Audio v = mix;
    if (mix.Channels() == 2)
        for (size_t i = 0; i < mix.Frames(); ++i)
            v.ch[0][i] = v.ch[1][i] = 0.5f * (mix.ch[0][i] + mix.ch[1][i]);
    return v;
}

Audio Difference(const Audio& a, const Audio& b)
{
    Audio d = a;
    for (int c = 0; c < a.Channels(); ++c)
        for (size_t i = 0; i < a.Frames(); ++i)
            d.ch[c][i] -= b.ch[c][i];
    return d;
}

bool SeparateDumpingPresence(const QAE::sep::ModelParams& params, const Audio& mix, Audio& vocals,
                             const std::string& path, std::string& error)
{
    if (!params.presenceWeights) {
        error = "the model has no voice presence network (learned_presence) whose inputs could be written";
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    bool header = false;
    TrainingSinks sinks;
    // The header waits for the first frame, because the input count is only known there. With 40
    // inputs the file takes 12 bytes plus 160 per frame.
    sinks.presence = [&](int64_t, const float* x, int count, float) {
        if (!header) {
            const int32_t head[3] = {count, params.fftSize, params.hopSize};
            out.write(reinterpret_cast<const char*>(head), sizeof head);
            header = true;
        }
        out.write(reinterpret_cast<const char*>(x), std::streamsize(sizeof(float)) * count);
    };
    if (!SeparateVocals(params, mix, vocals, error, std::move(sinks)))
        return false;
    // Closing flushes the buffer, so a full disk may show only now. The stream also remembers
    // failed writes from inside the sink.
    out.close();
    if (out.fail()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace sepbench
