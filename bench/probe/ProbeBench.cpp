// Probes the same few hundred generated media files with MediaProbe::Probe, with
// bare libavformat in this process (open and find the stream information, the
// probe's real floor) and with the ffprobe program (one process per file, as a
// caller without the engine would run it), in one run, and prints the times and
// the ratios. Goals: probe/libavformat at most 1.5; probe/ffprobe at most 1.
//
//   bench_probe [--files N] [--rounds R] [benchmark flags]
// After the comparison, Google Benchmark times one probe of each file kind.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <fcntl.h>
#include <vector>

#include "AvHandles.h"
#include "MCMedia.h"
#include "MediaFixture.h"
#include "MediaProbe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

extern char** environ;

namespace {

struct Kind {
    const char* ext;
    const char* format;
    const char* audioCodec;
    int sampleRate;
    bool video;
};

// The common input kinds, audio and video.
const Kind kKinds[] = {
    {"mp3", "", "", 0, false},        {"wav", "", "", 0, false},   {"flac", "", "", 0, false},
    {"m4a", "", "", 0, false},        {"ogg", "", "", 0, false},   {"wma", "", "", 0, false},
    {"aac", "", "", 0, false},        {"ac3", "ac3", "ac3", 48000, false},
    {"mp4", "", "", 0, true},         {"mkv", "", "", 0, true},    {"avi", "", "", 0, true},
    {"ts", "mpegts", "mp2", 48000, true},
};
constexpr int kKindCount = int(sizeof(kKinds) / sizeof(kKinds[0]));

bool MakeFiles(const bvtest::TempDir& dir, int count, std::vector<std::string>& files)
{
    for (int i = 0; i < count; ++i) {
        const Kind& k = kKinds[i % kKindCount];
        bvtest::Mix mix;
        mix.seed = uint32_t(i + 1);
        mix.Add(bvtest::Sine(220.0 + 10 * i).LevelDb(-12).For(1.0 + 0.25 * (i % 4)));
        bvtest::WriteOptions o;
        o.format = k.format;
        o.audioCodec = k.audioCodec;
        o.sampleRate = k.sampleRate;
        o.withVideo = k.video;
        o.video.width = 96;
        o.video.height = 64;
        o.tags.title = "Bench " + std::to_string(i);
        const std::string path = dir.File("f" + std::to_string(i) + "." + k.ext);
        std::string err;
        if (!bvtest::WriteMedia(path, mix, o, &err)) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), err.c_str());
            return false;
        }
        files.push_back(path);
    }
    return true;
}

int RunFfprobe(const std::string& path)
{
    const char* argv[] = {"ffprobe", "-v", "quiet", "-show_format", "-show_streams", path.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "ffprobe", &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool ProbeOne(const std::string& file)
{
    MediaProbe probe;
    std::unique_ptr<MCMedia> m(probe.Probe(file.c_str()));
    return m != nullptr;
}

// What any in-process caller of FFmpeg pays at least: open the file and read
// its stream information.
bool OpenOne(const std::string& file)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, file.c_str(), nullptr, nullptr) != 0)
        return false;
    const bool ok = avformat_find_stream_info(ic, nullptr) >= 0;
    FreeHandle<AVInputFormatContextPtr>(ic);
    return ok;
}

template <typename F>
double Timed(F&& f, bool& ok)
{
    const auto t0 = std::chrono::steady_clock::now();
    ok = f();
    return Seconds(std::chrono::steady_clock::now() - t0);
}

// Seconds and successes of the probe and of bare libavformat, in total and per
// file kind (file i is of kind i % kKindCount).
struct Tally {
    double probeSec = 0, openSec = 0;
    int probed = 0, opened = 0;
    std::vector<double> probeKind = std::vector<double>(kKindCount), openKind = std::vector<double>(kKindCount);
};

// The probe and libavformat take turns file by file, so both meet the same
// machine load; on every kind, each goes first (to a file not in the processor's
// caches yet) on every other file.
void ProbeAndOpenAll(const std::vector<std::string>& files, Tally& t)
{
    for (size_t i = 0; i < files.size(); ++i) {
        bool probed = false, opened = false;
        double p, o;
        if ((i / kKindCount) % 2 == 0) {
            p = Timed([&] { return ProbeOne(files[i]); }, probed);
            o = Timed([&] { return OpenOne(files[i]); }, opened);
        } else {
            o = Timed([&] { return OpenOne(files[i]); }, opened);
            p = Timed([&] { return ProbeOne(files[i]); }, probed);
        }
        t.probeSec += p;
        t.openSec += o;
        t.probeKind[i % kKindCount] += p;
        t.openKind[i % kKindCount] += o;
        t.probed += probed;
        t.opened += opened;
    }
}

std::vector<std::string> g_files;

void BM_ProbeOneFile(benchmark::State& state)
{
    const std::string& f = g_files[size_t(state.range(0))];
    for (auto _ : state) {
        MediaProbe probe;
        std::unique_ptr<MCMedia> m(probe.Probe(f.c_str()));
        benchmark::DoNotOptimize(m.get());
    }
    state.SetLabel(f.substr(f.rfind('.') + 1));
}

} // namespace

int main(int argc, char** argv)
{
    int count = 240, rounds = 1;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--files") && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else
            rest.push_back(argv[i]);
    }
    av_log_set_level(AV_LOG_ERROR);
    bvtest::TempDir dir("bvprobebench");
    if (!MakeFiles(dir, count, g_files))
        return 1;
    std::printf("files: %zu generated in %s\n", g_files.size(), dir.Path().c_str());

    // Warm every path once (library loading, query programs, page cache),
    // then time them.
    ProbeOne(g_files.front());
    OpenOne(g_files.front());
    RunFfprobe(g_files.front());
    Tally t;
    double ffprobeSec = 0;
    int ffprobed = 0;
    for (int r = 0; r < rounds; ++r) {
        t.probed = t.opened = 0;
        ProbeAndOpenAll(g_files, t);
        const auto t0 = std::chrono::steady_clock::now();
        ffprobed = 0;
        for (const auto& f : g_files)
            ffprobed += RunFfprobe(f) == 0;
        ffprobeSec += Seconds(std::chrono::steady_clock::now() - t0);
    }
    const double perFile = 1000.0 / (double(g_files.size()) * rounds);
    std::printf("MediaProbe::Probe: %d/%zu files, %.3f s (%.2f ms per file)\n", t.probed, g_files.size(), t.probeSec,
                perFile * t.probeSec);
    std::printf("ffprobe program:   %d/%zu files, %.3f s (%.2f ms per file)\n", ffprobed, g_files.size(), ffprobeSec,
                perFile * ffprobeSec);
    std::printf("bare libavformat:  %d/%zu files, %.3f s (%.2f ms per file)\n", t.opened, g_files.size(), t.openSec,
                perFile * t.openSec);
    std::printf("ratio probe/ffprobe: %.3f (goal: at most 1)\n", t.probeSec / ffprobeSec);
    std::printf("ratio probe/libavformat: %.3f (goal: at most 1.5)\n", t.probeSec / t.openSec);
    std::printf("per file kind (ms per file):  probe  libavformat  ratio\n");
    for (int k = 0; k < kKindCount && k < int(g_files.size()); ++k) {
        const int n = (int(g_files.size()) - k + kKindCount - 1) / kKindCount * rounds;
        std::printf("  %-5s %8.3f %8.3f %8.3f\n", kKinds[k].ext, 1000 * t.probeKind[k] / n, 1000 * t.openKind[k] / n,
                    t.openKind[k] > 0 ? t.probeKind[k] / t.openKind[k] : 0.0);
    }

    for (int i = 0; i < kKindCount && i < int(g_files.size()); ++i)
        benchmark::RegisterBenchmark("BM_ProbeOneFile", BM_ProbeOneFile)->Arg(i)->Unit(benchmark::kMillisecond);
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
