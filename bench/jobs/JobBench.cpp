// bench_jobs [seconds [rate]]: a separation job of a generated stereo MP3 (five minutes
// at 44.1 kHz by default) to MP3 at the same rate, against `ffmpeg` transcoding the same
// file with the same settings. Goals: at most 3 times ffmpeg's time, at most 300 MB peak
// memory for the job. At a rate other than 44.1 or 48 kHz the separation runs converted
// to 44.1 kHz and back, so the job also pays for the two conversions.
//
// The input is made by the ffmpeg program in a child process, so this process's peak
// memory is the job's own.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TextUtil.h"
#include "jobs/TaskAudioProcess.h"
#include "options/FileArg.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 44100;
    if (seconds <= 0 || rate < 8000 || rate > 192000) {
        std::fprintf(stderr, "usage: bench_jobs [seconds [rate]]\n");
        return 2;
    }
    const std::string r = std::to_string(rate);
    char folderTemplate[] = "/tmp/bench_jobs_XXXXXX";
    if (!mkdtemp(folderTemplate)) return 1;
    const std::string folder = folderTemplate;
    const std::string input = folder + "/song.mp3";
    const std::string d = std::to_string(seconds);
    // A stereo song stand-in: two tones panned apart, a pulsing chord and noise.
    if (!RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                     "sine=f=220:d=" + d + ",volume=0.3", "-f", "lavfi", "-i",
                     "sine=f=330:d=" + d + ",volume='0.2*(1+sin(2*PI*t))':eval=frame", "-f", "lavfi", "-i",
                     "anoisesrc=d=" + d + ":a=0.03:c=pink", "-filter_complex",
                     "[0][1]join=inputs=2:channel_layout=stereo[s];[2]pan=stereo|c0=c0|c1=c0[n];"
                     "[s][n]amix=inputs=2:normalize=0",
                     "-ar", r, "-c:a", "libmp3lame", "-b:a", "192k", input})) {
        std::fprintf(stderr, "could not make the input with ffmpeg\n");
        return 1;
    }

    // ffmpeg transcoding with the job's settings.
    auto t0 = std::chrono::steady_clock::now();
    if (!RunProgram({"ffmpeg", "-v", "error", "-y", "-i", input, "-c:a", "libmp3lame", "-b:a", "192k", "-ar", r,
                     "-ac", "2", folder + "/ffmpeg.mp3"})) {
        std::fprintf(stderr, "ffmpeg transcoding failed\n");
        return 1;
    }
    const double ffmpegTime = Seconds(std::chrono::steady_clock::now() - t0);

    // The separation job, as the processing pool runs it.
    int32_t state = 0;
    t0 = std::chrono::steady_clock::now();
    {
        CqTaskAudioProcess task;
        task.sourcePath = Utf8ToWide(input);
        task.outputPath = Utf8ToWide(folder + "/separated.mp3");
        task.percent = std::make_shared<std::atomic<int32_t>>(0);
        task.options.formatId = 0;
        task.options.quality = 192000;
        task.options.sampleRate = rate;
        task.options.channels = 2;
        task.options.effects.flags = EffectVolume | EffectSeparation;
        task.options.effects.separateType = 0;
        task.options.effects.modelPath = GetSeparationModelFolder();
        task.statusCallback = [&state](uint32_t, uint64_t, int64_t l) {
            state = reinterpret_cast<const TaskStatus*>(l)->state;
            return 0;
        };
        task.Run();
    }
    const double jobTime = Seconds(std::chrono::steady_clock::now() - t0);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = usage.ru_maxrss / 1024.0;

    std::printf("input: %d s stereo MP3, 192 kbit/s, %d Hz\n", seconds, rate);
    std::printf("ffmpeg transcode:        %.2f s\n", ffmpegTime);
    std::printf("separation job:          %.2f s (final state %d), %.1f times real time\n", jobTime, state,
                seconds / jobTime);
    std::printf("ratio job / ffmpeg:      %.2f (goal <= 3)\n", jobTime / ffmpegTime);
    std::printf("job peak memory:         %.1f MB (goal <= 300)\n", peakMb);
    RunProgram({"rm", "-rf", folder});
    return state == 2 ? 0 : 1;
}
