// Start-up time of the program as a user meets it: from the exec of build/bin/brevindo
// to its main window on the screen, that is mapped and showing its whole first frame
// (every pixel of every 8th row as in the settled window, read back from the X server),
// in a private Xvfb with fresh folders. An absolute time says little on a shared
// machine, so a minimal GTK 3 program that links the same libraries and shows one
// window of the same size (bench_startup_gtk_reference) is timed the same way in the
// same run, its starts taking turns with the program's, and the ratio of the medians is
// the figure. The first start of each goes untimed and gives its settled frame, which
// must be a painted one (not black, not of one colour); the program's goes through the
// README's run command, which installs it.
// Prints every run, then the median and the maximum of both moments for each, their
// ratios, the processor time each had used by its first frame (all its threads: on a
// machine of few cores that work is what the wait is made of) and the load average
// before and after. The goal is a ratio of at most 1.3.
//
// Usage: bench_startup [runs]   (default 15)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unistd.h>

#include "MediaFixture.h"
#include "ProgramRun.h"
#include "XClient.h"
#include "XServer.h"

using namespace bvtest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoalRatio = 1.3;
constexpr size_t kPaintedColours = 8;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The processor time a process has used so far, user and system, all its threads; -1
// when it cannot be read.
double CpuMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t end = stat.rfind(')');  // the name may hold spaces
    if (end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    double user = -1, system = -1;
    // After the name: state is field 3, utime 14 and stime 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::atof(field.c_str());
        if (i == 15) system = std::atof(field.c_str());
    }
    if (user < 0 || system < 0) return -1;
    return (user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// What is timed: how it starts and the title its window carries.
struct Subject {
    Subject(const char* l, std::string t, std::function<int()> s) : label(l), title(std::move(t)), start(std::move(s)) {}
    const char* label;
    std::string title;
    std::function<int()> start;
    std::vector<int> rows;   // the rows a run looks at
    XPixels reference;       // its settled frame
    std::vector<double> mapped, framed, cpu;
};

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

// Whether a settled frame is a painted one: a window left black, or of any single
// colour, settles at once and would make any start look fast. A painted window shows
// text at least, so it holds several colours, and it is not mostly black.
struct Colours {
    size_t distinct = 0;
    double commonest = 1.0;  // share of the pixels of the commonest colour
    double black = 1.0;      // share of the black pixels
};

Colours Count(const XPixels& frame)
{
    std::unordered_map<uint32_t, size_t> counts;
    for (uint32_t c : frame.rgb) ++counts[c & 0xffffff];
    Colours result;
    if (frame.rgb.empty()) return result;
    size_t commonest = 0;
    for (const auto& [colour, n] : counts) commonest = std::max(commonest, n);
    const double total = static_cast<double>(frame.rgb.size());
    result.distinct = counts.size();
    result.commonest = commonest / total;
    result.black = counts.count(0) ? counts[0] / total : 0.0;
    return result;
}

bool Painted(const Colours& c) { return c.distinct >= kPaintedColours && c.black < 0.5; }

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

bool WaitGone(const XClient& x, const std::string& title, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!x.TopLevels(title).empty()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The untimed first start: the window's rows and settled frame.
bool Prepare(const XClient& x, ProgramRun& run, Subject& s)
{
    const int start = s.start();
    const unsigned long window = x.WaitTopLevel(s.title, 60000);
    XRect bounds;
    if (window && x.Geometry(window, bounds)) s.rows = SampleRows(bounds.height);
    const bool ok = window && !s.rows.empty() && Settled(x, window, s.rows, s.reference);
    run.Kill(start);
    WaitGone(x, s.title, 10000);
    if (!ok) {
        std::fprintf(stderr, "bench_startup: the %s's window does not show\n%s\n", s.label, run.Log().c_str());
        return false;
    }
    const Colours c = Count(s.reference);
    std::printf("%s's settled frame: %zu colours, the commonest on %.1f %%, black on %.1f %%\n", s.label, c.distinct,
                100 * c.commonest, 100 * c.black);
    std::fflush(stdout);
    if (!Painted(c)) {
        std::fprintf(stderr, "bench_startup: the %s's window settles unpainted (it needs %zu colours at least "
                             "and black on less than half)\n",
                     s.label, kPaintedColours);
        return false;
    }
    return true;
}

// One timed start: exec to the window mapped, and to its whole first frame.
bool TimeOne(const XClient& x, ProgramRun& run, Subject& s)
{
    const auto start = Clock::now();
    const int id = s.start();
    unsigned long window = 0;
    while (!window && Ms(Clock::now() - start) < 30000) {
        const auto found = x.TopLevels(s.title);
        if (!found.empty()) window = found.front();
        else std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto map = Clock::now();
    XPixels now;
    bool shown = false;
    while (window && !shown && Ms(Clock::now() - start) < 30000) {
        shown = x.CaptureRows(window, s.rows, now) && Matching(now, s.reference) >= 0.999;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto frame = Clock::now();
    const double cpu = CpuMs(run.Pid(id));
    run.Kill(id);
    if (!window || !shown) {
        std::fprintf(stderr, "bench_startup: the %s's window %s\n%s\n", s.label,
                     window ? "never showed its frame" : "did not show", run.Log().c_str());
        return false;
    }
    WaitGone(x, s.title, 10000);
    s.mapped.push_back(Ms(map - start));
    s.framed.push_back(Ms(frame - start));
    s.cpu.push_back(cpu);
    return true;
}

double Median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

void Report(const char* what, const std::vector<double>& ms)
{
    std::printf("%-44s median %7.1f ms   max %7.1f ms   (%zu runs)\n", what, Median(ms),
                *std::max_element(ms.begin(), ms.end()), ms.size());
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::string build = bin.parent_path().string();
    Xvfb server;
    XClient x;
    if (!server.Start(1600, 1000) || !x.Open(server.Display())) {
        std::fprintf(stderr, "bench_startup: Xvfb does not start\n");
        return 1;
    }
    TempDir root("bvstartup");
    ProgramRun run(root.Path(), server.Display(), build, BV_SOURCE_DIR);
    const std::string referencePath = (bin / "bench_startup_gtk_reference").string();
    const std::string loadBefore = LoadAverage();

    Subject program{"program", "Orvelle", [&] { return run.StartProgram(); }};
    Subject reference{"GTK reference", "GTK reference window", [&] { return run.StartExecutable(referencePath); }};
    // The program's first start installs it, through the run command.
    Subject install = program;
    install.start = [&] { return run.Start(); };
    if (!Prepare(x, run, install) || !Prepare(x, run, reference)) return 1;
    program.rows = install.rows;
    program.reference = install.reference;

    for (int i = 0; i < runs; ++i) {
        if (!TimeOne(x, run, program) || !TimeOne(x, run, reference)) return 1;
        std::printf("run %2d: program mapped %7.1f ms, first frame %7.1f ms; GTK reference mapped %7.1f ms, "
                    "first frame %7.1f ms\n",
                    i + 1, program.mapped.back(), program.framed.back(), reference.mapped.back(),
                    reference.framed.back());
    }
    Report("program: exec to window mapped", program.mapped);
    Report("program: exec to first frame shown", program.framed);
    Report("GTK reference: exec to window mapped", reference.mapped);
    Report("GTK reference: exec to first frame shown", reference.framed);
    std::printf("ratio program / GTK reference: mapped %.2f, first frame %.2f (goal: first frame <= %.1f)\n",
                Median(program.mapped) / Median(reference.mapped), Median(program.framed) / Median(reference.framed),
                kGoalRatio);
    std::printf("processor time by the first frame, median: program %.0f ms, GTK reference %.0f ms\n",
                Median(program.cpu), Median(reference.cpu));
    std::printf("load average: %s before, %s after (%u cores)\n", loadBefore.c_str(), LoadAverage().c_str(),
                std::thread::hardware_concurrency());
    return 0;
}
