// bv_sepeval: scores vocal/accompaniment separations.
//
//   bv_sepeval --data DIR [--model FOLDER] [--set key=value]... [--methods a,b,...] [--decimals N] [--windows] [--png DIR]
//       For every song folder under DIR (mix.wav, vocals.wav, accompaniment.wav and the
//       same in mono/), separates the mix with each method and prints a Markdown table
//       of SDR/SIR/SAR (BSS Eval v4 style, medians of one-second windows) and SI-SDR
//       for the vocals and the accompaniment, per song and averaged over the songs, with
//       two decimals (--decimals: 0 to 6). With --windows, each song's table is followed
//       by a line per method with the vocals SDR of every one-second window that counted
//       ("windows ours: 5=1.24 6=4.24 ..."; the window's number from the start = its SDR).
//       Methods: ours (the model folder, with --set overrides), repet-sim (the classic
//       baseline), repet-kern (REPET-SIM with our kernel settings), irm (ideal-ratio-mask
//       oracle), mix (no separation), karaoke (mid/side).
//       oracle is ours with the lead track following the song's true F0 (lead_f0.txt;
//       songs without one keep the tracker): the ceiling of better pitch tracking.
//       With --png, writes DIR/<song>_<layout>_<method>.png for every song and method:
//       the spectrogram of the reference vocals above that of the estimated vocals.
//       With --pitch, also scores our pitch tracks against lead_f0.txt (songs that have
//       one) per song and layout; --methods none then skips the separation scores.
//       With --dump, writes what our separator's learned mask reads, per song and layout,
//       to DIR/<song>_<layout>.cues (tools/sepmodel/train.py trains on them): four int32
//       (cue count, bins, FFT size, hop), then per frame every cue's bins as float32;
//       and what its refining stage reads to DIR/<song>_<layout>.mask
//       (tools/sepmodel/train_refine.py): three int32 (bins, FFT size, hop), then per
//       frame the first stage's mask as float32.
//       With --dump-presence (a model with a voice presence network), writes the inputs of
//       that network per song and layout to DIR/<song>_<layout>.presence: three int32
//       (input count, FFT size, hop), then per frame the inputs as float32
//       (tools/sepmodel/train_presence.py). --leak takes it too (DIR/<file>_<layout>.presence).
//   bv_sepeval --leak DIR [--seconds N] [--model FOLDER] [--set key=value]... [--methods a,b,...] [--png DIR]
//       For recordings with no voice at all (every .wav file directly in DIR, the first
//       N seconds of each), prints how much of the mix each method puts into the vocals:
//       the vocals stem's energy relative to the mix's, in dB, per file, in stereo and
//       folded to mono, with the mean and the largest. Methods: ours, repet-sim,
//       repet-kern (the default three), karaoke, mix. With --png: DIR/<file>_<layout>_
//       <method>.png, the mix's spectrogram above the vocals'.
//   bv_sepeval --ref VOCALS.wav --ref ACCOMP.wav --est VOCALS_EST.wav --est ACCOMP_EST.wav
//       Scores given estimates against given reference stems.
//
// The developer mixes come from tools/devmix/devmix.py.

#include "Baselines.h"
#include "BssEval.h"
#include "Leak.h"
#include "PitchScore.h"
#include "Spectrogram.h"
#include "WavIo.h"

#include "separation/Separator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <unistd.h>

using namespace sepbench;
namespace fs = std::filesystem;

namespace {

struct Row
{
    Scores v, a;
};

std::string ExeFolder()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    return fs::path(buf).parent_path().string();
}

bool LoadParams(const std::string& folder, const std::vector<std::string>& overrides, QAE::sep::ModelParams& p,
                std::string& error)
{
    std::ifstream in(folder + "/separation.conf");
    if (!in) {
        error = "cannot read " + folder + "/separation.conf";
        return false;
    }
    std::string text, line;
    std::map<std::string, std::string> set;
    for (const auto& o : overrides) {
        size_t eq = o.find('=');
        if (eq == std::string::npos) {
            error = "--set wants key=value: " + o;
            return false;
        }
        set[o.substr(0, eq)] = o.substr(eq + 1);
    }
    while (std::getline(in, line)) {
        std::string key = line.substr(0, line.find('='));
        key.erase(key.find_last_not_of(" \t") + 1);
        if (!set.count(key))
            text += line + "\n";
    }
    for (const auto& [k, v] : set)
        text += k + " = " + v + "\n";
    return QAE::sep::ParseModel(text, p, error) && QAE::sep::LoadLearnedMask(folder, p, error);
}

// Writes the cues and the first stage's masks of one separation run (see the header
// comment for the layouts).
class CueDump
{
public:
    // base: the path without the extension.
    bool Open(const std::string& base, std::string& error)
    {
        for (auto [out, ext] : {std::pair{&m_cues, ".cues"}, std::pair{&m_masks, ".mask"}}) {
            out->open(base + ext, std::ios::binary | std::ios::trunc);
            if (!*out) {
                error = "cannot write " + base + ext;
                return false;
            }
        }
        return true;
    }
    TrainingSinks Sinks(const QAE::sep::ModelParams& p)
    {
        const int32_t fft = p.fftSize, hop = p.hopSize;
        auto cues = [this, fft, hop](int64_t, const float* x, int count, int bins) {
            if (!m_cueHeader) {
                const int32_t head[4] = {count, bins, fft, hop};
                m_cues.write(reinterpret_cast<const char*>(head), sizeof head);
                m_cueHeader = true;
            }
            m_cues.write(reinterpret_cast<const char*>(x), std::streamsize(sizeof(float)) * count * bins);
        };
        auto masks = [this, fft, hop](int64_t, const float* m, int bins) {
            if (!m_maskHeader) {
                const int32_t head[3] = {bins, fft, hop};
                m_masks.write(reinterpret_cast<const char*>(head), sizeof head);
                m_maskHeader = true;
            }
            m_masks.write(reinterpret_cast<const char*>(m), std::streamsize(sizeof(float)) * bins);
        };
        return {cues, masks, {}};
    }
    bool Close()
    {
        m_cues.close();
        m_masks.close();
        return !m_cues.fail() && !m_masks.fail();
    }

private:
    std::ofstream m_cues, m_masks;
    bool m_cueHeader = false, m_maskHeader = false;
};

// Decimals of the score tables' cells: two to read, more where means over many songs
// are compared (--decimals).
int g_decimals = 2;

std::string Cell(double x)
{
    char b[32];
    if (std::isnan(x))
        return "n/a";
    std::snprintf(b, sizeof b, "%.*f", g_decimals, x);
    return b;
}

void PrintRow(const std::string& name, const Row& r)
{
    std::printf("| %-10s |", name.c_str());
    for (double x : {r.v.sdr, r.v.sir, r.v.sar, r.v.sisdr, r.a.sdr, r.a.sir, r.a.sar, r.a.sisdr})
        std::printf(" %7s |", Cell(x).c_str());
    std::printf("\n");
}

void PrintHeader(const std::string& title)
{
    std::printf("\n%s\n\n", title.c_str());
    std::printf("| method     | voc SDR | voc SIR | voc SAR | voc SI-SDR | acc SDR | acc SIR | acc SAR | acc SI-SDR |\n");
    std::printf("|------------|--------:|--------:|--------:|-----------:|--------:|--------:|--------:|-----------:|\n");
}

int ScoreGiven(const std::vector<std::string>& refs, const std::vector<std::string>& ests)
{
    if (refs.size() != 2 || ests.size() != 2) {
        std::fprintf(stderr, "bv_sepeval: give two --ref and two --est files (vocals, accompaniment)\n");
        return 2;
    }
    Audio r[2], e[2];
    std::string err;
    for (int i = 0; i < 2; ++i)
        if (!ReadWav(refs[i], r[i], err) || !ReadWav(ests[i], e[i], err)) {
            std::fprintf(stderr, "bv_sepeval: %s\n", err.c_str());
            return 1;
        }
    for (int i = 0; i < 2; ++i)
        if (e[i].Channels() != r[0].Channels() || e[i].Frames() < r[0].Frames() ||
            r[i].Frames() != r[0].Frames() || r[i].Channels() != r[0].Channels()) {
            std::fprintf(stderr, "bv_sepeval: the files differ in channels or length\n");
            return 1;
        }
    BssEval eval({&r[0], &r[1]});
    Row row{eval.Score(0, e[0]), eval.Score(1, e[1])};
    PrintHeader("Scores (dB)");
    PrintRow("given", row);
    return 0;
}

void PrintPitchHeader(const std::string& title)
{
    std::printf("\n%s\n\n", title.c_str());
    std::printf("| song | raw pitch | raw chroma | voicing recall | voicing false alarm | overall | voiced frames |\n");
    std::printf("|------|----------:|-----------:|---------------:|--------------------:|--------:|--------------:|\n");
}

void PrintPitchRow(const std::string& name, const PitchScores& s)
{
    std::printf("| %s | %.1f%% | %.1f%% | %.1f%% | %.1f%% | %.1f%% | %zu |\n", name.c_str(), 100 * s.rawPitch,
                100 * s.rawChroma, 100 * s.recall, 100 * s.falseAlarm, 100 * s.overall, s.voiced);
}

} // namespace

int main(int argc, char** argv)
{
    std::string data, leak, png, dump, dumpPresence, model = ExeFolder() + "/models/2stems";
    bool pitch = false, methodsGiven = false, windows = false;
    double seconds = 0;
    std::vector<std::string> overrides, refs, ests;
    std::vector<std::string> methods = {"irm", "ours", "repet-kern", "repet-sim", "karaoke", "mix"};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "bv_sepeval: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--data")
            data = next();
        else if (a == "--leak")
            leak = next();
        else if (a == "--decimals") {
            const std::string v = next();
            char* end = nullptr;
            const long d = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || d < 0 || d > 6) {
                std::fprintf(stderr, "bv_sepeval: --decimals takes 0 to 6, not %s\n", v.c_str());
                return 2;
            }
            g_decimals = int(d);
        } else if (a == "--seconds")
            seconds = std::atof(next().c_str());
        else if (a == "--model")
            model = next();
        else if (a == "--png")
            png = next();
        else if (a == "--pitch")
            pitch = true;
        else if (a == "--windows")
            windows = true;
        else if (a == "--dump")
            dump = next();
        else if (a == "--dump-presence")
            dumpPresence = next();
        else if (a == "--set")
            overrides.push_back(next());
        else if (a == "--ref")
            refs.push_back(next());
        else if (a == "--est")
            ests.push_back(next());
        else if (a == "--methods") {
            methods.clear();
            methodsGiven = true;
            std::stringstream ss(next());
            std::string m;
            while (std::getline(ss, m, ','))
                if (m != "none")
                    methods.push_back(m);
        } else {
            std::fprintf(stderr, "usage: bv_sepeval --data DIR [--model FOLDER] [--set key=value]... "
                                 "[--methods a,b|none] [--decimals N] [--windows] [--png DIR] [--dump DIR] [--dump-presence DIR] [--pitch]\n       bv_sepeval --leak DIR "
                                 "[--seconds N] [--model FOLDER] [--set key=value]... [--methods a,b] [--png DIR] "
                                 "[--dump-presence DIR]\n"
                                 "       bv_sepeval --ref V --ref A --est V --est A [--decimals N]\n");
            return 2;
        }
    }
    if (!refs.empty() || !ests.empty())
        return ScoreGiven(refs, ests);
    if (!leak.empty()) {
        LeakOptions o;
        if (methodsGiven)
            o.methods = methods;
        o.seconds = seconds;
        o.png = png;
        o.dumpPresence = dumpPresence;
        std::string err;
        LeakResult r;
        if (!LoadParams(model, overrides, o.ours, err) || !MeasureLeak(leak, o, r, err)) {
            std::fprintf(stderr, "bv_sepeval: %s\n", err.c_str());
            return 1;
        }
        PrintLeak(r, o.methods);
        return 0;
    }
    if (data.empty()) {
        std::fprintf(stderr, "bv_sepeval: --data DIR is required (make mixes with tools/devmix/devmix.py)\n");
        return 2;
    }
    QAE::sep::ModelParams ours;
    std::string err;
    if (!LoadParams(model, overrides, ours, err)) {
        std::fprintf(stderr, "bv_sepeval: model: %s\n", err.c_str());
        return 1;
    }
    for (const std::string& dir : {png, dump, dumpPresence}) {
        if (dir.empty())
            continue;
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "bv_sepeval: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
            return 1;
        }
    }
    std::vector<fs::path> songs;
    for (const auto& e : fs::directory_iterator(data))
        if (e.is_directory() && fs::exists(e.path() / "mix.wav"))
            songs.push_back(e.path());
    std::sort(songs.begin(), songs.end());
    if (songs.empty()) {
        std::fprintf(stderr, "bv_sepeval: no song folders in %s\n", data.c_str());
        return 1;
    }
    // The pitch hooks need the tracks on: a model without them gets one lead track.
    QAE::sep::ModelParams tracked = ours;
    tracked.pitchTracks = std::max(1, ours.pitchTracks);
    for (const char* layout : {"stereo", "mono"}) {
        std::map<std::string, std::vector<Row>> all;
        std::vector<std::pair<std::string, PitchScores>> pitchRows;
        for (const auto& song : songs) {
            std::vector<float> trueF0;
            const bool hasF0 = fs::exists(song / "lead_f0.txt");
            if (hasF0 && !ReadF0((song / "lead_f0.txt").string(), trueF0, err)) {
                std::fprintf(stderr, "bv_sepeval: %s\n", err.c_str());
                return 1;
            }
            fs::path dir = std::string(layout) == "mono" ? song / "mono" : song;
            Audio mix, voc, acc;
            if (!ReadWav(dir / "mix.wav", mix, err) || !ReadWav(dir / "vocals.wav", voc, err) ||
                !ReadWav(dir / "accompaniment.wav", acc, err)) {
                std::fprintf(stderr, "bv_sepeval: %s\n", err.c_str());
                return 1;
            }
            // The scores read the three files sample by sample, side by side.
            if (voc.Channels() != mix.Channels() || acc.Channels() != mix.Channels() ||
                voc.Frames() != mix.Frames() || acc.Frames() != mix.Frames()) {
                std::fprintf(stderr, "bv_sepeval: %s: mix, vocals and accompaniment differ in channels or length\n",
                             dir.string().c_str());
                return 1;
            }
            if (pitch && hasF0) {
                std::vector<float> lead, second;
                PitchHooks hooks;
                hooks.lead = &lead;
                hooks.second = &second;
                Audio v;
                if (!SeparateVocals(tracked, mix, v, err, {}, &hooks)) {
                    std::fprintf(stderr, "bv_sepeval: pitch: %s\n", err.c_str());
                    return 1;
                }
                pitchRows.emplace_back(song.filename().string() + " lead", ScorePitch(trueF0, lead));
                if (tracked.pitchTracks == 2)
                    pitchRows.emplace_back(song.filename().string() + " either", ScorePitch(trueF0, lead, &second));
            }
            if (methods.empty())
                continue;
            BssEval eval({&voc, &acc});
            PrintHeader("### " + song.filename().string() + " (" + layout + "), dB");
            std::vector<std::string> windowLines;
            for (const auto& m : methods) {
                Audio v;
                if (m == "oracle") {
                    PitchHooks hooks;
                    hooks.force = hasF0 ? &trueF0 : nullptr;
                    if (!SeparateVocals(tracked, mix, v, err, {}, &hooks)) {
                        std::fprintf(stderr, "bv_sepeval: %s: %s\n", m.c_str(), err.c_str());
                        return 1;
                    }
                } else if (m == "ours" || m == "repet-sim" || m == "repet-kern") {
                    CueDump cues;
                    const bool dumping = m == "ours" && !dump.empty();
                    const fs::path cuePath = fs::path(dump) / (song.filename().string() + "_" + layout);
                    if (dumping && !cues.Open(cuePath.string(), err)) {
                        std::fprintf(stderr, "bv_sepeval: %s\n", err.c_str());
                        return 1;
                    }
                    if (m == "ours" && !dumpPresence.empty()) {
                        const fs::path at = fs::path(dumpPresence) / (song.filename().string() + "_" + layout + ".presence");
                        if (!SeparateDumpingPresence(ours, mix, v, at.string(), err)) {
                            std::fprintf(stderr, "bv_sepeval: %s\n", err.c_str());
                            return 1;
                        }
                    } else if (!SeparateVocals(m == "ours" ? ours : RepetSimParams(ours, m == "repet-kern"), mix, v, err,
                                        dumping ? cues.Sinks(ours) : TrainingSinks{})) {
                        std::fprintf(stderr, "bv_sepeval: %s: %s\n", m.c_str(), err.c_str());
                        return 1;
                    }
                    if (dumping && !cues.Close()) {
                        std::fprintf(stderr, "bv_sepeval: cannot write %s.cues or .mask\n", cuePath.string().c_str());
                        return 1;
                    }
                } else if (m == "irm") {
                    v = IdealRatioMask(mix, voc, acc);
                } else if (m == "karaoke") {
                    v = KaraokeVocals(mix);
                } else if (m == "mix") {
                    v = mix;
                } else {
                    std::fprintf(stderr, "bv_sepeval: unknown method %s\n", m.c_str());
                    return 2;
                }
                Audio a = m == "mix" ? mix : Difference(mix, v);
                if (!png.empty()) {
                    const std::string name = song.filename().string() + "_" + layout + "_" + m;
                    if (!WriteSpectrogramPng((fs::path(png) / (name + ".png")).string(), voc, v, name, err)) {
                        std::fprintf(stderr, "bv_sepeval: %s\n", err.c_str());
                        return 1;
                    }
                }
                Row r{eval.Score(0, v), eval.Score(1, a)};
                PrintRow(m, r);
                std::fflush(stdout);
                if (windows)
                    windowLines.push_back(WindowLine(m, r.v, g_decimals));
                all[m].push_back(r);
            }
            if (!windowLines.empty())
                std::printf("\n");
            for (const auto& line : windowLines)
                std::printf("%s\n", line.c_str());
        }
        if (!pitchRows.empty()) {
            PrintPitchHeader(std::string("### Pitch tracks against lead_f0.txt (") + layout + ")");
            PitchScores mean;
            size_t leads = 0;
            for (const auto& [name, sc] : pitchRows) {
                PrintPitchRow(name, sc);
                if (name.size() > 5 && name.compare(name.size() - 5, 5, " lead") == 0) {
                    ++leads;
                    mean.rawPitch += sc.rawPitch;
                    mean.rawChroma += sc.rawChroma;
                    mean.recall += sc.recall;
                    mean.falseAlarm += sc.falseAlarm;
                    mean.overall += sc.overall;
                    mean.voiced += sc.voiced;
                }
            }
            for (double* x : {&mean.rawPitch, &mean.rawChroma, &mean.recall, &mean.falseAlarm, &mean.overall})
                *x /= double(std::max<size_t>(1, leads));
            PrintPitchRow("mean (lead)", mean);
            std::fflush(stdout);
        }
        if (methods.empty())
            continue;
        PrintHeader(std::string("### Mean over ") + std::to_string(songs.size()) + " songs (" + layout + "), dB");
        for (const auto& m : methods) {
            Row mean{};
            for (const Row& r : all[m]) {
                for (auto [dst, src] : {std::pair{&mean.v, &r.v}, std::pair{&mean.a, &r.a}}) {
                    dst->sdr += src->sdr / songs.size();
                    dst->sir += src->sir / songs.size();
                    dst->sar += src->sar / songs.size();
                    dst->sisdr += src->sisdr / songs.size();
                }
            }
            PrintRow(m, mean);
        }
    }
    return 0;
}
