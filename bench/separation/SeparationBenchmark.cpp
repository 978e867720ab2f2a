// Throughput and memory of the streaming separator.
//
// A ten-minute stereo song is streamed through the separator in 4096-sample blocks,
// pulling after every push as the effect chain does. Reported counters:
//   x_realtime   seconds of audio separated per second of CPU time (one core)
//   peak_rss_MB  the process's peak resident memory after the run
//   buffers_MB   what the separator itself holds
// The song is a ten-second pattern (tones, noise bursts and a gliding voice-like tone)
// looped, built once, so making it costs nothing during the measurement.

#include "separation/Separator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string ModelFolder()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, size_t(n)) : std::string("./x");
    return std::filesystem::path(exe).parent_path().string() + "/models/2stems";
}

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

std::vector<std::vector<float>> Pattern(int channels, int rate)
{
    const size_t n = size_t(rate) * 10;
    std::vector<std::vector<float>> x(channels, std::vector<float>(n));
    uint32_t seed = 1;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / rate;
        double note = 220.0 * std::pow(2.0, double(int(t * 2) % 5) / 12.0);
        double inst = 0.2 * std::sin(2 * M_PI * note * t) * std::exp(-3 * std::fmod(t, 0.5));
        seed = seed * 1664525u + 1013904223u;
        double noise = (std::fmod(t, 0.25) < 0.03) ? 0.1 * (double(seed >> 8) / double(1 << 24) - 0.5) : 0.0;
        double f0 = 200 + 40 * std::sin(2 * M_PI * 0.3 * t);
        double voice = 0.15 * std::sin(2 * M_PI * f0 * t) + 0.05 * std::sin(4 * M_PI * f0 * t);
        for (int c = 0; c < channels; ++c)
            x[c][i] = float(voice + (c == 0 ? inst : noise) + 0.3 * (c == 0 ? noise : inst));
    }
    return x;
}

void Separate(benchmark::State& state, int channels, double minutes)
{
    const int rate = 44100;
    auto pattern = Pattern(channels, rate);
    const size_t total = size_t(minutes * 60 * rate);
    std::vector<std::vector<float>> out(channels, std::vector<float>(4096));
    std::vector<float*> op(channels);
    std::vector<const float*> ip(channels);
    for (int c = 0; c < channels; ++c)
        op[c] = out[c].data();
    double cpu = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        QAE::sep::Separator s;
        if (!s.Open(ModelFolder()) || !s.Prepare(channels, rate)) {
            state.SkipWithError(s.Error().c_str());
            return;
        }
        double c0 = CpuSeconds();
        size_t pulled = 0;
        for (size_t pos = 0; pos < total;) {
            size_t at = pos % pattern[0].size();
            int n = int(std::min<size_t>({4096, total - pos, pattern[0].size() - at}));
            for (int c = 0; c < channels; ++c)
                ip[c] = pattern[c].data() + at;
            s.Push(ip.data(), n);
            pos += size_t(n);
            int got;
            while ((got = s.Pull(op.data(), 4096)) > 0)
                pulled += size_t(got);
            benchmark::DoNotOptimize(out[0].data());
        }
        s.Drain();
        int got;
        while ((got = s.Pull(op.data(), 4096)) > 0)
            pulled += size_t(got);
        cpu += CpuSeconds() - c0;
        bytes = s.BufferBytes();
        if (pulled != total)
            state.SkipWithError("the separator lost or added samples");
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["x_realtime"] = minutes * 60 * double(state.iterations()) / cpu;
    state.counters["peak_rss_MB"] = ru.ru_maxrss / 1024.0;
    state.counters["buffers_MB"] = bytes / 1048576.0;
}

void BM_SeparateStereoTenMinutes(benchmark::State& state) { Separate(state, 2, 10.0); }
void BM_SeparateMonoTenMinutes(benchmark::State& state) { Separate(state, 1, 10.0); }

} // namespace

BENCHMARK(BM_SeparateStereoTenMinutes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SeparateMonoTenMinutes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
