#pragma once
// How much a separation hands the vocals of recordings that hold no voice at all
// (instrumental soundtracks): the vocals stem's energy relative to the mix's, in dB,
// per recording, in stereo and folded to mono.

#include "WavIo.h"

#include "separation/Separator.h"

#include <map>
#include <string>
#include <vector>

namespace sepbench {

// The floor of a leak in dB: vocals this far below the mix (or silent) count as none.
constexpr double kLeakFloorDb = -120.0;

// 10 log10 of the vocals' energy over the mix's, at least kLeakFloorDb; kLeakFloorDb
// for a silent mix.
double LeakDb(const Audio& mix, const Audio& vocals);

struct LeakOptions
{
    // ours, repet-sim, repet-kern, karaoke or mix (the ideal mask and the oracle need
    // stems: on a recording with no voice the ideal vocals are silent).
    std::vector<std::string> methods = {"ours", "repet-sim", "repet-kern"};
    QAE::sep::ModelParams ours;
    double seconds = 0;   // only the first this many seconds of each file; 0: all of it
    std::string png;      // when set: per file, layout and method, the mix above the vocals
    std::string dumpPresence;   // when set: DIR/<file>_<layout>.presence, our voice presence's inputs
};

struct LeakResult
{
    std::vector<std::string> files;   // file names, sorted
    // layout ("stereo", "mono") -> method -> per file dB (NaN where the layout does not
    // apply: a one-channel file has no stereo).
    std::map<std::string, std::map<std::string, std::vector<double>>> db;
};

// Separates every .wav file directly in `dir` (in name order) with every method, in
// stereo (two-channel files) and folded to mono. False with a message when the folder
// holds no .wav file, a file cannot be read, or a method is unknown or fails.
[[nodiscard]] bool MeasureLeak(const std::string& dir, const LeakOptions& options, LeakResult& result,
                               std::string& error);

// What a column of per-file leaks (dB) comes to: the mean of the dB, the energy mean
// (10 log10 of the mean of the files' energy ratios, where the loudest leaks weigh
// most) and the largest. NaN cells (a layout that does not apply) are skipped; all
// three are NaN when no cell counts.
struct LeakSummary
{
    double meanDb = 0;
    double energyMeanDb = 0;
    double largestDb = 0;
};
LeakSummary SummariseLeak(const std::vector<double>& db);

// Prints a Markdown table per layout: a row per file, a column per method, then the
// mean over the files, the energy mean and the largest leak.
void PrintLeak(const LeakResult& result, const std::vector<std::string>& methods);

} // namespace sepbench
