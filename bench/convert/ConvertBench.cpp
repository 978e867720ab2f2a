// Converts the same generated inputs with MediaConverter::Convert and with the
// ffmpeg program, with the same settings, and prints the wall times, the peak
// resident memory of each and their ratios (goal: time ratio <= 1.1).
//
//   bench_convert [--rounds R]      (BV_KEEP_TEMP=1 keeps the files)
// Cases: a 5-minute stereo WAV to MP3 at 192 kbit/s; a 1-minute 720p H.264/AAC
// MP4 re-encoded to MP4 (H.264 at quality 23, AAC at 128 kbit/s).
//
// Each conversion runs in a fresh child process (this program started again
// with --child); the engine's time is the time of the Convert call measured
// inside the child, ffmpeg's the life time of its process. Peak memory is the
// child's own high-water mark (VmHWM), sampled every few milliseconds while it
// runs: rusage would report the parent's size, which a spawned child inherits
// until it executes. The best time of R rounds counts.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "MediaConverter.h"
#include "MediaFixture.h"

extern "C" {
#include <libavutil/log.h>
}

extern char** environ;

namespace {

struct Run {
    double seconds = -1;  // wall time
    long peakKb = 0;      // peak resident set of the process
};

struct Case {
    const char* name;
    const char* input;
    const char* output;
    std::vector<std::string> ffmpegArgs;  // between the input and the output
};

JobOptions OptionsFor(const std::string& name)
{
    JobOptions job;
    job.allowStreamCopy = 0;
    if (name == "wav-to-mp3") {
        job.audioBitRate = 192;
    } else {
        job.audioBitRate = 128;
        job.quality = 2;  // crf 23
    }
    return job;
}

long HighWaterKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Starts argv, waits, and returns its wall time and peak memory; a pipe may
// carry the child's own timing back.
Run Spawn(const std::vector<std::string>& args, double* reported)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return {};
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string out;
    long peakKb = 0;
    int status = 0;
    for (;;) {
        char buf[256];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        peakKb = std::max(peakKb, HighWaterKb(pid));
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", args[0].c_str(), out.c_str());
        return {};
    }
    Run r;
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.peakKb = peakKb;
    if (reported)
        *reported = std::atof(out.c_str());
    return r;
}

int Child(const std::string& name, const std::string& in, const std::string& out)
{
    av_log_set_level(AV_LOG_QUIET);
    MediaConverter converter;
    const auto t0 = std::chrono::steady_clock::now();
    const int ret = converter.Convert(in, out, OptionsFor(name));
    const auto t1 = std::chrono::steady_clock::now();
    if (ret != 0)
        return 1;
    std::printf("%.6f\n", std::chrono::duration<double>(t1 - t0).count());
    return 0;
}

bool MakeInputs(const bvtest::TempDir& dir)
{
    std::string err;
    bvtest::Mix music;
    music.Add(bvtest::Sine(220).LevelDb(-14).For(300).Panned(-0.4))
        .Add(bvtest::Chirp(300, 3000, true).LevelDb(-20).For(300).Panned(0.5))
        .Add(bvtest::Noise(bvtest::NoiseColour::Pink).LevelDb(-30).For(300));
    if (!bvtest::WriteMedia(dir.File("five-minutes.wav"), music, {}, &err)) {
        std::fprintf(stderr, "wav: %s\n", err.c_str());
        return false;
    }
    bvtest::Mix clip;
    clip.Add(bvtest::Sine(440).LevelDb(-12).For(60)).Add(bvtest::Noise().LevelDb(-36).For(60));
    bvtest::WriteOptions v;
    v.withVideo = true;
    v.video.width = 1280;
    v.video.height = 720;
    v.video.fps = 25;
    v.video.pattern = bvtest::VideoPattern::MovingSquare;
    v.video.bitRate = 4000000;
    if (!bvtest::WriteMedia(dir.File("one-minute-720p.mp4"), clip, v, &err)) {
        std::fprintf(stderr, "mp4: %s\n", err.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && !std::strcmp(argv[1], "--child"))
        return Child(argv[2], argv[3], argv[4]);
    int rounds = 3;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    av_log_set_level(AV_LOG_ERROR);
    bvtest::TempDir dir("bvconvertbench");
    std::printf("generating inputs in %s ...\n", dir.Path().c_str());
    std::fflush(stdout);
    if (!MakeInputs(dir))
        return 1;
    const std::string self = "/proc/self/exe";
    char exe[4096] = {};
    if (readlink(self.c_str(), exe, sizeof exe - 1) <= 0)
        return 1;

    const Case kCases[] = {
        {"wav-to-mp3", "five-minutes.wav", "out.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
        {"mp4-720p-reencode", "one-minute-720p.mp4", "out.mp4",
         {"-c:v", "libx264", "-crf", "23", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k"}},
    };
    std::printf("%-20s %12s %12s %8s %12s %12s %8s\n", "case", "engine s", "ffmpeg s", "ratio", "engine MiB",
                "ffmpeg MiB", "ratio");
    for (const Case& c : kCases) {
        const std::string in = dir.File(c.input);
        Run best, bestFf;
        double bestCall = -1;
        for (int r = 0; r < rounds; ++r) {
            double call = -1;
            const Run ours = Spawn({exe, "--child", c.name, in, dir.File(std::string("engine-") + c.output)}, &call);
            std::vector<std::string> ff = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", in};
            ff.insert(ff.end(), c.ffmpegArgs.begin(), c.ffmpegArgs.end());
            ff.push_back(dir.File(std::string("ffmpeg-") + c.output));
            const Run theirs = Spawn(ff, nullptr);
            if (ours.seconds < 0 || theirs.seconds < 0)
                return 1;
            if (bestCall < 0 || call < bestCall)
                bestCall = call;
            best.peakKb = std::max(best.peakKb, ours.peakKb);
            if (bestFf.seconds < 0 || theirs.seconds < bestFf.seconds)
                bestFf.seconds = theirs.seconds;
            bestFf.peakKb = std::max(bestFf.peakKb, theirs.peakKb);
        }
        std::printf("%-20s %12.3f %12.3f %8.3f %12.1f %12.1f %8.3f\n", c.name, bestCall, bestFf.seconds,
                    bestCall / bestFf.seconds, best.peakKb / 1024.0, bestFf.peakKb / 1024.0,
                    double(best.peakKb) / double(bestFf.peakKb));
        std::fflush(stdout);
    }
    return 0;
}
