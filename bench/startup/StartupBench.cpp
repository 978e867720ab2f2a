// Start-up time of the program as a user meets it: from the exec of build/bin/brevindo
// to its main window on the screen, that is mapped and showing its whole first frame
// (every pixel of every 8th row as in the settled window, read back from the X server),
// in a private Xvfb with fresh folders. The first start goes through the README's run
// command, which installs the program; it is not timed and gives the settled frame.
// Prints every run, then the median and the maximum of both moments. The goal is 300 ms
// to the frame.
//
// Usage: bench_startup [runs]   (default 15)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "MediaFixture.h"
#include "ProgramRun.h"
#include "XClient.h"
#include "XServer.h"

using namespace bvtest;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kTitle = "Orvelle";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The rows a run looks at: every 8th, enough to see the whole frame, and cheap enough to
// poll every few milliseconds.
std::vector<int> SampleRows(int height)
{
    std::vector<int> rows;
    for (int y = 4; y < height; y += 8) rows.push_back(y);
    return rows;
}

// Share of the pixels that equal the reference.
double Matching(const XPixels& now, const XPixels& ref)
{
    return 1.0 - now.Changed(ref, {0, 0, ref.width, ref.height});
}

// The window's sampled frame once two looks half a second apart agree.
bool Settled(const XClient& x, unsigned long window, const std::vector<int>& rows, XPixels& frame)
{
    XPixels last;
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!x.CaptureRows(window, rows, frame)) continue;
        if (Matching(frame, last) == 1.0) return true;
        last = frame;
    }
    return false;
}

bool WaitGone(const XClient& x, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!x.TopLevels(kTitle).empty()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void Report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::printf("%-28s median %7.1f ms   max %7.1f ms   (%zu runs)\n", what, median, ms.back(), n);
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string build = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string();
    Xvfb server;
    XClient x;
    if (!server.Start(1600, 1000) || !x.Open(server.Display())) {
        std::fprintf(stderr, "bench_startup: Xvfb does not start\n");
        return 1;
    }
    TempDir root("bvstartup");
    ProgramRun run(root.Path(), server.Display(), build, BV_SOURCE_DIR);

    const int install = run.Start();
    unsigned long window = x.WaitTopLevel(kTitle, 60000);
    XPixels reference;
    XRect bounds;
    std::vector<int> rows;
    if (window && x.Geometry(window, bounds)) rows = SampleRows(bounds.height);
    if (!window || rows.empty() || !Settled(x, window, rows, reference)) {
        std::fprintf(stderr, "bench_startup: the main window does not show\n%s\n", run.Log().c_str());
        return 1;
    }
    run.Kill(install);
    WaitGone(x, 10000);

    std::vector<double> mapped, framed;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const int s = run.StartProgram();
        window = 0;
        while (!window && Ms(Clock::now() - start) < 30000) {
            const auto found = x.TopLevels(kTitle);
            if (!found.empty()) window = found.front();
            else std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const auto map = Clock::now();
        XPixels now;
        bool shown = false;
        while (window && !shown && Ms(Clock::now() - start) < 30000) {
            shown = x.CaptureRows(window, rows, now) && Matching(now, reference) >= 0.999;
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto frame = Clock::now();
        run.Kill(s);
        if (!window || !shown) {
            std::fprintf(stderr, "bench_startup: run %d: the main window %s\n%s\n", i + 1,
                         window ? "never showed its frame" : "did not show", run.Log().c_str());
            return 1;
        }
        WaitGone(x, 10000);
        mapped.push_back(Ms(map - start));
        framed.push_back(Ms(frame - start));
        std::printf("run %2d: mapped %7.1f ms, first frame %7.1f ms\n", i + 1, mapped.back(), framed.back());
    }
    Report("exec to window mapped", mapped);
    Report("exec to first frame shown", framed);
    std::printf("goal: first frame within 300 ms\n");
    return 0;
}
