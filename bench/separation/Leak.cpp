/*
 * Measures how much of a voiceless recording still ends up in the vocal estimate, as energy in dB
 * relative to the mix. MeasureLeak runs each requested method on each .wav of a directory, in a
 * stereo and a mono layout, and collects one value per file. PrintLeak turns these into Markdown
 * tables, with summary rows from SummariseLeak. A file that does not fit a layout is carried as
 * NaN, which the summaries skip and the tables show as n/a.
 */
#include "Leak.h"

#include "Baselines.h"
#include "Spectrogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace sepbench {

namespace {

double Energy(const Audio& a)
{
    double e = 0;
    for (const auto& ch : a.ch)
        for (float v : ch)
            e += double(v) * v;
    return e;
}

// Averages the channels, so 0.4 and 0.2 give 0.3 and opposite signals cancel. The max keeps the
// division defined when there are no channels.
Audio FoldToMono(const Audio& in)
{
    Audio out;
    out.rate = in.rate;
    out.ch.assign(1, std::vector<float>(in.Frames(), 0.0f));
    const float scale = 1.0f / float(std::max(1, in.Channels()));
    for (const auto& ch : in.ch)
        for (size_t i = 0; i < ch.size(); ++i)
            out.ch[0][i] += scale * ch[i];
    return out;
}

// The dumping case has to be tested before the plain "ours", which would otherwise catch it; other
// methods ignore the dump directory.
bool Vocals(const std::string& method, const LeakOptions& o, const Audio& mix, Audio& v, const std::string& dumpBase,
            std::string& error)
{
    if (method == "ours" && !o.dumpPresence.empty())
        return SeparateDumpingPresence(o.ours, mix, v, (fs::path(o.dumpPresence) / (dumpBase + ".presence")).string(),
                                       error);
    if (method == "ours")
        return SeparateVocals(o.ours, mix, v, error);
    if (method == "repet-sim" || method == "repet-kern")
        return SeparateVocals(RepetSimParams(o.ours, method == "repet-kern"), mix, v, error);
    if (method == "karaoke") {
        v = KaraokeVocals(mix);
        return true;
    }
    if (method == "mix") {
        v = mix;
        return true;
    }
    error = "method " + method + " does not apply to recordings without stems";
    return false;
}

std::string Cell(double x)
{
    if (std::isnan(x))
        return "n/a";
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", x);
    return b;
}

} // namespace

// An estimate with a hundredth of the mix's energy gives -20 dB. A silent mix or estimate gets the
// floor, so the result is never minus infinity.
double LeakDb(const Audio& mix, const Audio& vocals)
{
    const double m = Energy(mix), v = Energy(vocals);
    if (!(m > 0) || !(v > 0))
        return kLeakFloorDb;
    return std::max(kLeakFloorDb, 10.0 * std::log10(v / m));
}

// The plain mean averages decibels, the energy mean averages the ratios behind them, so loud leaks
// weigh more there. For -10 and -30 dB they are -20 and 10 * log10(0.0505), about -12.97, with -10
// as the largest. With no usable value all three are NaN.
LeakSummary SummariseLeak(const std::vector<double>& db)
{
    double sum = 0, energy = 0, top = -std::numeric_limits<double>::infinity();
    int n = 0;
    for (double x : db)
        if (!std::isnan(x)) {
            sum += x;
            energy += std::pow(10.0, x / 10.0);
            top = std::max(top, x);
            ++n;
        }
    if (n == 0) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan};
    }
    return {sum / n, std::max(kLeakFloorDb, 10.0 * std::log10(energy / n)), top};
}

bool MeasureLeak(const std::string& dir, const LeakOptions& o, LeakResult& result, std::string& error)
{
    result = {};
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".wav")
            files.push_back(e.path());
    // A directory that cannot be opened gives an empty loop, so this test must come before the one
    // for no files.
    if (ec) {
        error = "cannot read " + dir + ": " + ec.message();
        return false;
    }
    if (files.empty()) {
        error = "no .wav files in " + dir;
        return false;
    }
    // Directory order is unspecified; sorting keeps the table rows the same from run to run.
    std::sort(files.begin(), files.end());
    // Made before any audio is processed, so a bad output path fails early.
    for (const std::string& out : {o.png, o.dumpPresence}) {
        if (out.empty())
            continue;
        fs::create_directories(out, ec);
        if (ec) {
            error = "cannot make " + out + ": " + ec.message();
            return false;
        }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& path : files) {
        Audio in;
        if (!ReadWav(path.string(), in, error))
            return false;
        // Zero or less keeps the whole file; 30 seconds at 44100 Hz keeps 1323000 frames.
        if (o.seconds > 0 && in.Frames() > size_t(o.seconds * in.rate))
            for (auto& ch : in.ch)
                ch.resize(size_t(o.seconds * in.rate));
        result.files.push_back(path.filename().string());
        for (const char* layout : {"stereo", "mono"}) {
            const bool mono = std::string(layout) == "mono";
            for (const auto& m : o.methods) {
                auto& cells = result.db[layout][m];
                // Even a skipped file adds a cell, because PrintLeak finds a file's value by its
                // position in `files`.
                if (!mono && in.Channels() != 2) {
                    cells.push_back(nan);
                    continue;
                }
                const Audio mix = mono ? FoldToMono(in) : in;
                Audio v;
                if (!Vocals(m, o, mix, v, path.stem().string() + "_" + layout, error)) {
                    error = path.filename().string() + ": " + m + ": " + error;
                    return false;
                }
                cells.push_back(LeakDb(mix, v));
                if (!o.png.empty()) {
                    const std::string name = path.stem().string() + "_" + layout + "_" + m;
                    if (!WriteSpectrogramPng((fs::path(o.png) / (name + ".png")).string(), mix, v, name, error, 8000.0,
                                             "mix", "vocals stem"))
                        return false;
                }
            }
        }
    }
    return true;
}

// `methods` must name methods that were measured, since `at` throws on an unknown one. A layout
// without results is left out.
void PrintLeak(const LeakResult& r, const std::vector<std::string>& methods)
{
    for (const char* layout : {"stereo", "mono"}) {
        const auto it = r.db.find(layout);
        if (it == r.db.end())
            continue;
        std::printf("\n### Vocals stem of recordings with no voice (%s), dB of the mix's energy\n\n| file |", layout);
        for (const auto& m : methods)
            std::printf(" %s |", m.c_str());
        std::printf("\n|------|");
        for (size_t k = 0; k < methods.size(); ++k)
            std::printf("-----:|");
        std::printf("\n");
        for (size_t f = 0; f < r.files.size(); ++f) {
            std::printf("| %s |", r.files[f].c_str());
            for (const auto& m : methods)
                std::printf(" %s |", Cell(it->second.at(m)[f]).c_str());
            std::printf("\n");
        }
        const char* rows[] = {"mean", "energy mean", "largest"};
        // The row number picks both the label and the matching summary field, so the two orders
        // must stay in step.
        for (int row = 0; row < 3; ++row) {
            std::printf("| %s |", rows[row]);
            for (const auto& m : methods) {
                const LeakSummary s = SummariseLeak(it->second.at(m));
                std::printf(" %s |", Cell(row == 0 ? s.meanDb : row == 1 ? s.energyMeanDb : s.largestDb).c_str());
            }
            std::printf("\n");
        }
    }
    std::fflush(stdout);
}

} // namespace sepbench
