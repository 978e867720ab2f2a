// bench_jobs_memory [clips] [seconds]: a batch of video jobs (four 20-second clips by
// default) in mode 3 to mp4 at the custom size 1920x1080, run on the processing pool as
// the program runs it. Prints this process's resident memory before the batch, its peak
// during the batch and what it keeps once the batch has ended and its tasks are gone.
// Goals: peak at most 900 MB, at most 150 MB kept above the size before the batch.
//
// The clips are made by the ffmpeg program in child processes, so the peak is the
// batch's own.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RunProgram.h"
#include "TextUtil.h"
#include "jobs/ProcessPool.h"
#include "jobs/TaskAudioProcess.h"
#include "options/FileArg.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double PeakMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    const int clips = argc > 1 ? std::atoi(argv[1]) : 4;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    char folderTemplate[] = "/tmp/bench_jobs_memory_XXXXXX";
    if (!mkdtemp(folderTemplate)) return 1;
    const std::string folder = folderTemplate;
    const std::string d = std::to_string(seconds);
    std::vector<std::shared_ptr<CFileInfo>> items;
    for (int i = 0; i < clips; ++i) {
        const std::string clip = folder + "/clip" + std::to_string(i) + ".mp4";
        if (!RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=" + d, "-f",
                         "lavfi", "-i", "sine=f=" + std::to_string(220 + 55 * i) + ":d=" + d, "-ac", "2", "-c:v",
                         "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest", clip})) {
            std::fprintf(stderr, "could not make the clips with ffmpeg\n");
            return 1;
        }
        items.push_back(std::make_shared<CFileInfo>(Utf8ToWide(clip)));
    }

    CFileArg settings(Utf8ToWide(folder + "/option_output.ini"));
    settings.outputMode = ModeRemoveVocalsFromVideo;
    OutputOptions& o = settings.GetCurrentOptions();
    o.formatId = 60;
    o.width = 1920;
    o.height = 1080;
    o.keepSourceFolder = false;
    o.customFolder = Utf8ToWide(folder + "/out/");
    o.effects.flags = EffectVolume | EffectSeparation;
    o.effects.separateType = 1;
    o.effects.modelPath = GetSeparationModelFolder();

    const double before = ResidentMb();
    std::atomic<int> done {0}, failed {0};
    const auto t0 = std::chrono::steady_clock::now();
    {
        CMgrTasksProcess pool;
        QueueProcessTasks(pool, items, settings, [&](uint32_t, uint64_t, int64_t l) {
            const int32_t state = reinterpret_cast<const TaskStatus*>(l)->state;
            if (state == TaskStateDone) ++done;
            if (state == TaskStateFailed || state == TaskStateStopped) ++failed;
            return 0;
        });
        while (pool.IsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double batchTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double after = ResidentMb();
    const double peak = PeakMb();

    std::printf("batch: %d clips of %d s, 640x360 to mp4 at 1920x1080, mode 3\n", clips, seconds);
    std::printf("jobs done / failed:      %d / %d in %.1f s\n", done.load(), failed.load(), batchTime);
    std::printf("resident before batch:   %.1f MB\n", before);
    std::printf("peak during batch:       %.1f MB (goal <= 900)\n", peak);
    std::printf("resident after batch:    %.1f MB (goal <= before + 150)\n", after);
    RunProgram({"rm", "-rf", folder});
    return done.load() == clips ? 0 : 1;
}
