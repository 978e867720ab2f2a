#pragma once
// Source separation scores in the manner of BSS Eval version 4 (the "images" variant
// used for music): every estimate is decomposed, with time-invariant FIR filters of
// 512 taps computed once over the whole track, into the true source image, a spatial
// distortion, interference from the other sources and artefacts. The energy ratios
// are computed in one-second windows and summarised by their median:
//   SDR = |s|^2 / |e_spat + e_interf + e_artif|^2
//   SIR = |s + e_spat|^2 / |e_interf|^2
//   SAR = |s + e_spat + e_interf|^2 / |e_artif|^2
// Windows where the reference or the estimate is silent are left out. SI-SDR (scale-
// invariant SDR) is computed over the whole track, all channels together.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sepbench {

struct Audio;

struct Scores
{
    double sdr = 0, sir = 0, sar = 0, sisdr = 0;
    std::vector<std::pair<int, double>> windowSdr;   // (window from the start, its SDR) of the windows that counted
    int windows() const { return int(windowSdr.size()); }
};

class BssEval
{
public:
    // refs: one Audio per source, all with the same shape and rate.
    BssEval(const std::vector<const Audio*>& refs, int filterLength = 512, double windowSeconds = 1.0);
    ~BssEval();
    // Scores estimate `est` (same shape) against source `j`.
    Scores Score(int j, const Audio& est);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// One line of a song's window scores: "windows NAME: 5=1.24 6=4.24 ..." (each window that
// counted, its number from the track's start and its SDR to `decimals` places), so that a
// gate's loss within a song shows where the median hides it.
std::string WindowLine(const std::string& name, const Scores& s, int decimals);

// Scale-invariant SDR of est against ref over all channels.
double SiSdr(const Audio& ref, const Audio& est);

} // namespace sepbench
