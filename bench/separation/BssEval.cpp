/*
 * Scores estimates by least squares: each estimate is projected onto delayed copies of the
 * reference channels, once with all sources and once with its own source only, and the gaps
 * between signal and projections are the error parts. The constructor does the work that depends
 * on the references alone, their spectra and factored correlation matrices, so that repeated Score
 * calls can share it. Score solves for the filters, applies them through the FFT and measures
 * energies window by window. Scratch buffers are shared inside the object, so calls on it must not
 * overlap.
 */
#include "BssEval.h"
#include "WavIo.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fftw3.h>
#include <limits>
#include <stdexcept>

namespace sepbench {

namespace {

using cplx = std::complex<double>;

// A dense symmetric positive definite system, factored once (Cholesky), solved for
// many right-hand sides.
class Spd
{
public:
    explicit Spd(int n) : n_(n), a_(size_t(n) * n) {}
    double& At(int i, int j) { return a_[size_t(i) * n_ + j]; }
    // Overwrites the lower triangle with the factor and leaves the rest as it was, so the matrix
    // must be complete first and this called once. Ridge aside, [[4, 2], [2, 5]] becomes the rows
    // (2) and (1, 2).
    void Factor()
    {
        // A little ridge keeps nearly dependent references (a silent channel, a
        // band-limited source) solvable, as a least-squares fallback would.
        double tr = 0;
        for (int i = 0; i < n_; ++i)
            tr += At(i, i);
        double ridge = 1e-10 * tr / n_ + 1e-30;
        for (int i = 0; i < n_; ++i)
            At(i, i) += ridge;
        for (int j = 0; j < n_; ++j) {
            double* rj = &a_[size_t(j) * n_];
            double d = rj[j];
            for (int k = 0; k < j; ++k)
                d -= rj[k] * rj[k];
            d = d > 0 ? std::sqrt(d) : 1e-300;
            rj[j] = d;
            for (int i = j + 1; i < n_; ++i) {
                double* ri = &a_[size_t(i) * n_];
                double s = ri[j];
                for (int k = 0; k < j; ++k)
                    s -= ri[k] * rj[k];
                ri[j] = s / d;
            }
        }
    }
    // Needs Factor first. Turns the right-hand side in `x` into the solution, forward through the
    // factor and then back through its transpose, read from the same lower triangle. With the
    // factor (2), (1, 2), the input (8, 9) becomes (4, 2.5) and then (1.375, 1.25).
    void Solve(std::vector<double>& x) const
    {
        for (int i = 0; i < n_; ++i) {
            const double* ri = &a_[size_t(i) * n_];
            double s = x[i];
            for (int k = 0; k < i; ++k)
                s -= ri[k] * x[k];
            x[i] = s / ri[i];
        }
        for (int i = n_ - 1; i >= 0; --i) {
            double s = x[i];
            for (int k = i + 1; k < n_; ++k)
                s -= a_[size_t(k) * n_ + i] * x[k];
            x[i] = s / a_[size_t(i) * n_ + i];
        }
    }

private:
    int n_;
    std::vector<double> a_;
};

// Settles what the logarithm cannot: nothing over nothing is NaN, no signal is minus infinity, no
// error is plus infinity.
double SafeDb(double num, double den)
{
    if (num <= 0)
        return den <= 0 ? std::numeric_limits<double>::quiet_NaN() : -std::numeric_limits<double>::infinity();
    if (den <= 0)
        return std::numeric_limits<double>::infinity();
    return 10 * std::log10(num / den);
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

} // namespace

struct BssEval::Impl
{
    int nsrc = 0, nchan = 0, L = 0, W = 0, M = 0, K = 0;
    size_t T = 0;
    // Not owned: Score reads these samples again, so the references must outlive the evaluator.
    std::vector<const Audio*> refs;
    std::vector<std::vector<cplx>> refSpec;   // per (source, channel)
    std::unique_ptr<Spd> all;
    std::vector<std::unique_ptr<Spd>> own;    // per source
    fftw_plan fwd = nullptr, inv = nullptr;
    std::vector<double> tbuf;
    std::vector<cplx> cbuf;

    ~Impl()
    {
        if (fwd)
            fftw_destroy_plan(fwd);
        if (inv)
            fftw_destroy_plan(inv);
    }

    // Pads with zeros to M, which must be at least n, and overwrites both scratch buffers. Sample
    // is float for audio and double for filter taps.
    template <typename Sample>
    void Forward(const Sample* x, size_t n, std::vector<cplx>& out)
    {
        std::fill(tbuf.begin(), tbuf.end(), 0.0);
        for (size_t i = 0; i < n; ++i)
            tbuf[i] = x[i];
        fftw_execute_dft_r2c(fwd, tbuf.data(), reinterpret_cast<fftw_complex*>(cbuf.data()));
        out = cbuf;
    }
    // Cross-correlation sum_n x(n) y(n + tau) for tau in [lo, lo + count).
    std::vector<double> Xcorr(const std::vector<cplx>& X, const std::vector<cplx>& Y, int lo, int count)
    {
        // The conjugate product correlates circularly, so lag -1 sits at index M - 1. The double
        // modulo below finds it, because % keeps the sign of a negative lag. Dividing by M undoes
        // the scale of FFTW's round trip.
        for (int k = 0; k < K; ++k)
            cbuf[k] = std::conj(X[k]) * Y[k];
        fftw_execute_dft_c2r(inv, reinterpret_cast<fftw_complex*>(cbuf.data()), tbuf.data());
        std::vector<double> r(count);
        for (int i = 0; i < count; ++i) {
            int tau = lo + i;
            r[i] = tbuf[size_t((tau % M + M) % M)] / M;
        }
        return r;
    }
};

BssEval::BssEval(const std::vector<const Audio*>& refs, int filterLength, double windowSeconds)
    : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.refs = refs;
    d.nsrc = int(refs.size());
    d.nchan = refs[0]->Channels();
    d.T = refs[0]->Frames();
    d.L = filterLength;
    d.W = int(std::lround(windowSeconds * refs[0]->rate));
    d.M = 1;
    // The padding keeps circular results equal to linear ones, both for lags below L and for
    // filters of L taps. T = 44100 and L = 512 need 45124, so M becomes 65536.
    while (size_t(d.M) < d.T + 2 * size_t(d.L))
        d.M *= 2;
    d.K = d.M / 2 + 1;
    d.tbuf.assign(d.M, 0.0);
    d.cbuf.assign(d.K, 0.0);
    d.fwd = fftw_plan_dft_r2c_1d(d.M, d.tbuf.data(), reinterpret_cast<fftw_complex*>(d.cbuf.data()), FFTW_ESTIMATE);
    d.inv = fftw_plan_dft_c2r_1d(d.M, reinterpret_cast<fftw_complex*>(d.cbuf.data()), d.tbuf.data(), FFTW_ESTIMATE);
    const int P = d.nsrc * d.nchan;
    d.refSpec.resize(P);
    for (int i = 0; i < d.nsrc; ++i)
        for (int c = 0; c < d.nchan; ++c)
            d.Forward(refs[i]->ch[c].data(), d.T, d.refSpec[i * d.nchan + c]);
    // Gram matrix of all delayed reference channels: G[(p,a),(q,b)] = xc_pq(a - b).
    const int L = d.L;
    d.all = std::make_unique<Spd>(P * L);
    for (int p = 0; p < P; ++p)
        for (int q = 0; q < P; ++q) {
            // One correlation fills a whole L by L block, since its entries depend only on a - b.
            // The list starts at lag -(L - 1): with L = 512, a = 0 and b = 3 read index 508.
            std::vector<double> r = d.Xcorr(d.refSpec[p], d.refSpec[q], -(L - 1), 2 * L - 1);
            for (int a = 0; a < L; ++a)
                for (int b = 0; b < L; ++b)
                    d.all->At(p * L + a, q * L + b) = r[a - b + L - 1];
        }
    // A source's own system is the diagonal block starting at row j * nchan * L. It must be copied
    // out before `all` is factored, which overwrites those entries.
    for (int j = 0; j < d.nsrc; ++j) {
        auto s = std::make_unique<Spd>(d.nchan * L);
        for (int r = 0; r < d.nchan * L; ++r)
            for (int c = 0; c < d.nchan * L; ++c)
                s->At(r, c) = d.all->At(j * d.nchan * L + r, j * d.nchan * L + c);
        s->Factor();
        d.own.push_back(std::move(s));
    }
    d.all->Factor();
}

BssEval::~BssEval() = default;

// `j` must be a valid source index. An estimate longer than the references is accepted and its
// surplus ignored.
Scores BssEval::Score(int j, const Audio& est)
{
    Impl& d = *m_impl;
    const int L = d.L, P = d.nsrc * d.nchan, C = d.nchan;
    const size_t T = d.T;
    if (est.Channels() != C || est.Frames() < T)
        throw std::runtime_error("estimate shape differs from the references");
    std::vector<std::vector<double>> pAll(C), pOwn(C);
    std::vector<cplx> E, acc(d.K), accOwn(d.K), H;
    std::vector<double> filt(L);
    for (int ch = 0; ch < C; ++ch) {
        d.Forward(est.ch[ch].data(), T, E);
        // The correlations at lags 0 to L - 1 with each reference channel are the right-hand side.
        // Both systems use it, the own-source one only the slice belonging to `j`.
        std::vector<double> sf(size_t(P) * L);
        for (int p = 0; p < P; ++p) {
            std::vector<double> r = d.Xcorr(d.refSpec[p], E, 0, L);
            std::copy(r.begin(), r.end(), sf.begin() + size_t(p) * L);
        }
        std::vector<double> cAll = sf;
        d.all->Solve(cAll);
        std::vector<double> cOwn(sf.begin() + size_t(j) * C * L, sf.begin() + size_t(j + 1) * C * L);
        d.own[j]->Solve(cOwn);
        // Filter the references with the solved filters (in the frequency domain).
        std::fill(acc.begin(), acc.end(), 0.0);
        std::fill(accOwn.begin(), accOwn.end(), 0.0);
        for (int p = 0; p < P; ++p) {
            for (int a = 0; a < L; ++a)
                filt[a] = cAll[size_t(p) * L + a];
            d.Forward(filt.data(), L, H);
            for (int k = 0; k < d.K; ++k)
                acc[k] += H[k] * d.refSpec[p][k];
            if (p / C == j) {
                for (int a = 0; a < L; ++a)
                    filt[a] = cOwn[size_t(p % C) * L + a];
                d.Forward(filt.data(), L, H);
                for (int k = 0; k < d.K; ++k)
                    accOwn[k] += H[k] * d.refSpec[p][k];
            }
        }
        for (auto* pr : {&pAll[ch], &pOwn[ch]}) {
            // Copied rather than moved, since acc and accOwn must keep their size for the next
            // channel.
            d.cbuf = (pr == &pAll[ch]) ? acc : accOwn;
            fftw_execute_dft_c2r(d.inv, reinterpret_cast<fftw_complex*>(d.cbuf.data()), d.tbuf.data());
            pr->assign(d.tbuf.begin(), d.tbuf.begin() + T);
            for (double& v : *pr)
                v /= d.M;
        }
    }
    // Window by window energies.
    std::vector<double> sdr, sir, sar;
    std::vector<std::pair<int, double>> windowSdr;
    const Audio& ref = *d.refs[j];
    // Only whole windows count: T = 100000 and W = 44100 give starts 0 and 44100, and the last
    // 11800 samples are left out.
    for (size_t w0 = 0; w0 + d.W <= T; w0 += d.W) {
        double eS = 0, eErr = 0, eImg = 0, eInt = 0, eTarInt = 0, eArt = 0, eEst = 0;
        for (int ch = 0; ch < C; ++ch)
            for (size_t t = w0; t < w0 + d.W; ++t) {
                double s = ref.ch[ch][t], e = est.ch[ch][t];
                // The three parts add up to e - s. With s = 1, own projection 0.9, full projection
                // 1.1 and e = 1.2 they are -0.1, 0.2 and 0.1, together 0.2.
                double spat = pOwn[ch][t] - s, inter = pAll[ch][t] - pOwn[ch][t], art = e - pAll[ch][t];
                eS += s * s;
                eEst += e * e;
                eErr += (spat + inter + art) * (spat + inter + art);
                eImg += (s + spat) * (s + spat);
                eInt += inter * inter;
                eTarInt += (s + spat + inter) * (s + spat + inter);
                eArt += art * art;
            }
        if (eS < 1e-9 || eEst < 1e-9)
            continue;   // silent windows say nothing about the separation
        sdr.push_back(SafeDb(eS, eErr));
        // Stores the window's place in the track, so skipped windows leave gaps in the numbering.
        windowSdr.emplace_back(int(w0 / d.W), sdr.back());
        sir.push_back(SafeDb(eImg, eInt));
        sar.push_back(SafeDb(eTarInt, eArt));
    }
    Scores s;
    s.windowSdr = std::move(windowSdr);
    s.sdr = Median(sdr);
    s.sir = Median(sir);
    s.sar = Median(sar);
    s.sisdr = SiSdr(ref, est);
    return s;
}

std::string WindowLine(const std::string& name, const Scores& s, int decimals)
{
    std::string line = "windows " + name + ":";
    char b[48];
    for (const auto& [w, sdr] : s.windowSdr) {
        std::snprintf(b, sizeof b, " %d=%.*f", w, decimals, sdr);
        line += b;
    }
    return line;
}

// Compares the estimate with the reference scaled by its best-fitting gain `a`. For r = (1, 0) and
// e = (2, 1), a is 2, the target 4 and the noise 5 - 8 + 4 = 1, about 6.02 dB. A silent reference
// gives NaN.
double SiSdr(const Audio& ref, const Audio& est)
{
    double rr = 0, re = 0, ee = 0;
    for (int c = 0; c < ref.Channels(); ++c)
        for (size_t i = 0; i < ref.Frames(); ++i) {
            double r = ref.ch[c][i], e = est.ch[c][i];
            rr += r * r;
            re += r * e;
            ee += e * e;
        }
    if (rr <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    double a = re / rr;
    double target = a * a * rr;
    double noise = ee - 2 * a * re + a * a * rr;   // |e - a r|^2
    // Rounding can turn the noise of a near-perfect copy slightly negative, hence the clamp.
    return SafeDb(target, std::max(noise, 0.0));
}

} // namespace sepbench
