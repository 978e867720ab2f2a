/*
 * Runs each media operation as a state machine steered by a hook. The public operations differ
 * mainly in the factory they pass to RunOperation, which builds the machine, lets the factory make
 * and fill the hook, runs both on the calling thread and turns the machine's error record into the
 * result. A factory can refuse a job by recording an error and setting the end state before the
 * run starts. Hooks get this object as m_owner, and the progress methods filter what reaches the
 * listener.
 */
#include "MediaConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "ConvertHook.h"
#include "CutHook.h"
#include "MergeHook.h"
#include "PadAudio.h"
#include "SegMentHook.h"
#include "TitlePageHook.h"
#include "UpEndHook.h"
#include "MCString.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

namespace {

// Shared by both kinds of progress: drops reports that would go backwards.
bool Forward(int64_t& lastDone, int64_t& lastTotal, int64_t done, int64_t total)
{
    if (total <= 0)
        return false;  // an unknown or empty duration has no fraction
    // A position past the end counts as complete: 105 of 100 is passed on as 100 of 100.
    done = std::clamp<int64_t>(done, 0, total);
    // Fractions are compared because the total may change between reports: after 50 of 100, a
    // report of 60 of 200 is dropped (0.5 > 0.3). An equal fraction passes. lastTotal is never 0,
    // as it starts at 1 and only positive totals replace it.
    if (double(lastDone) / double(lastTotal) > double(done) / double(total))
        return false;
    lastDone = done;
    lastTotal = total;
    return true;
}

} // namespace

MediaConverter::~MediaConverter() { Release(); }

int MediaConverter::RunOperation(const std::string& input, const std::string& output, const JobOptions& options,
                                 const HookFactory& makeHook, bool printFailure)
{
    // Every call runs its own job. Running the machine of an earlier call again
    // would answer that call's result and write nothing for this one.
    Release();
    // Without this reset the 100/100 of an earlier job would hold back the new job's reports. The
    // totals start at 1 because Forward divides by them.
    m_lastDone = m_lastReadPosition = 0;
    m_lastTotal = m_lastReadDuration = 1;
    m_machine = std::make_unique<ConvertStateMachine>(options, input, output);
    // The factory needs the finished machine, since it may record a refusal in it, and must run
    // before Run.
    m_hook = makeHook(*m_machine);
    m_machine->SetHook(m_hook.get());
    const int ret = m_machine->Run();
    const EngineErrorRecord& error = m_machine->m_error;
    // The record's message, not ret, decides whether the job failed. The machine is kept, so
    // GetError can still read the record afterwards.
    if (!error.message.empty()) {
        if (printFailure) {
            // One line per failed file: which file, why, and the step that failed.
            std::printf("%s: %s (%s)\n", input.c_str(), error.message.c_str(), error.where.c_str());
            std::fflush(stdout);
        }
        return error.code;
    }
    // After a stop this reports nothing, because ReportProgress checks the run flag.
    ReportProgress(MCUtf8ToWide(input), 100, 100);
    return ret;
}

int MediaConverter::Convert(const std::string& input, const std::string& output, const JobOptions& options)
{
    avdevice_register_all();
    // Capturing by reference is sound because RunOperation calls the factory before it returns.
    return RunOperation(input, output, options, [&](ConvertStateMachine&) -> std::unique_ptr<IStateMachineHook> {
        if (options.edits.reverse) {
            auto hook = std::make_unique<UpEndHook>();
            hook->m_owner = this;
            return hook;
        }
        auto hook = std::make_unique<ConvertHook>();
        hook->m_owner = this;
        return hook;
    }, true);
}

int MediaConverter::Cut(const std::string& input, const std::string& output, const JobOptions& options)
{
    return RunOperation(input, output, options, [&](ConvertStateMachine& machine) -> std::unique_ptr<IStateMachineHook> {
        auto hook = std::make_unique<CutHook>();
        hook->m_owner = this;
        // With no ranges in the job the hook keeps its own initial m_ranges, and the check below
        // then applies to those.
        if (!options.timeRanges.empty())
            hook->m_ranges = options.timeRanges;
        // Ranges that are empty or run backwards would cut nothing sensible.
        if (CheckTimeRanges(hook->m_ranges) != 0) {
            machine.m_error.SetError(AVERROR(EINVAL), "MediaConverter::Cut");
            machine.m_nextState = kStateEnd;
        }
        return hook;
    }, false);
}

int MediaConverter::Merge(const std::vector<std::string>& inputs, const std::string& output, const JobOptions& options,
                          int startIndex, const std::string& logPath)
{
    // Returns before RunOperation, so GetError still answers for the operation before this one.
    if (inputs.empty())
        return 0;
    // The failure line goes to the log file for the length of the run; the
    // process's own standard output is kept aside and put back, never closed.
    int savedStdout = -1;
    if (!logPath.empty()) {
        // Text already buffered belongs to the old standard output and must leave before the
        // descriptor is switched.
        std::fflush(stdout);
        // An earlier log is emptied. If the file cannot be opened, the run goes on and prints to
        // standard output.
        const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            savedStdout = dup(STDOUT_FILENO);
            dup2(fd, STDOUT_FILENO);
            close(fd);
        }
    }
    // An index outside the list falls back to the first input just so that a machine can be built;
    // the factory then refuses the job.
    const bool validStart = startIndex >= 0 && size_t(startIndex) < inputs.size();
    const std::string& first = inputs[validStart ? size_t(startIndex) : 0];
    const int ret = RunOperation(first, output, options, [&](ConvertStateMachine& machine) -> std::unique_ptr<IStateMachineHook> {
        auto hook = std::make_unique<MergeHook>();
        hook->m_owner = this;
        hook->m_inputs = inputs;
        hook->m_output = output;
        hook->m_inputIndex = validStart ? startIndex : 0;
        // Only the first range matters here, and of it only the end is handed to the hook.
        if (!options.timeRanges.empty())
            hook->m_endLimit = options.timeRanges.front().end;
        if (!validStart || (!options.timeRanges.empty() && CheckTimeRanges({options.timeRanges.front()}) != 0)) {
            machine.m_error.SetError(AVERROR(EINVAL), "MediaConverter::Merge");
            machine.m_nextState = kStateEnd;
        }
        return hook;
    }, true);
    if (savedStdout >= 0) {
        // The failure line may still sit in the buffer; flushed after the switch back, it would
        // miss the log.
        std::fflush(stdout);
        dup2(savedStdout, STDOUT_FILENO);
        close(savedStdout);
    }
    return ret;
}

int MediaConverter::PadAudio(const std::string& input, const std::string& output, const JobOptions& options)
{
    return RunOperation(input, output, options, [&](ConvertStateMachine&) -> std::unique_ptr<IStateMachineHook> {
        auto hook = std::make_unique<PadAudioConvertHook>();
        hook->m_owner = this;
        return hook;
    }, true);
}

int MediaConverter::Segment(const std::string& input, const SegmentNaming& naming, const char* extension,
                            void* callerData, SegmentNameFn nameFn, const JobOptions& options)
{
    const std::string ext = extension ? extension : "mp4";
    const SegmentNameFn name = nameFn ? nameFn : &DefaultSegmentName;
    const bool valid = CheckTimeRanges(options.timeRanges) == 0;
    // front() needs a non-empty list, so this relies on CheckTimeRanges refusing an empty one.
    const TimeRange first = valid ? options.timeRanges.front() : TimeRange{0, 0};
    // The machine needs its output path at construction, so the first part is named here. The
    // callback therefore runs even for a refused job, with the range 0 to 0.
    const std::string firstOutput = name(callerData, input, naming.text, first.start, first.end, ext);
    return RunOperation(input, firstOutput, options, [&](ConvertStateMachine& machine) -> std::unique_ptr<IStateMachineHook> {
        auto hook = std::make_unique<SegMentHook>();
        hook->m_owner = this;
        hook->m_ranges = options.timeRanges;
        hook->m_callerData = callerData;
        hook->m_nameFn = name;
        hook->m_namingText = naming.text;
        hook->m_extension = ext;
        if (!valid) {
            // Parts are named from their ranges: without ranges there is nothing to write.
            machine.m_error.SetError(AVERROR(EINVAL), "MediaConverter::Segment");
            machine.m_nextState = kStateEnd;
        }
        return hook;
    }, false);
}

int MediaConverter::TitlePage(const std::string& input, const std::string& output, const JobOptions& options)
{
    return RunOperation(input, output, options, [&](ConvertStateMachine&) -> std::unique_ptr<IStateMachineHook> {
        auto hook = std::make_unique<TitlePageHook>();
        hook->m_owner = this;
        hook->m_stillTime = options.titlePage.stillTime;
        hook->m_titleDuration = std::max<int64_t>(0, options.titlePage.titleDuration);
        hook->m_keepAspect = options.titlePage.keepAspect;
        const double turn = options.titlePage.rotation;
        // Casting NaN or a value too large for int32_t is undefined, so such angles become 0.
        // Others lose their fraction: 90.7 gives 90, and 2000000 gives 0.
        hook->m_rotation = std::isfinite(turn) && std::fabs(turn) < 1e6 ? int32_t(turn) : 0;
        hook->m_titleFile = options.titlePage.titleFile;
        return hook;
    }, false);
}

int MediaConverter::Release()
{
    // The machine holds a plain pointer to the hook, so it goes first and never outlives it.
    m_machine.reset();
    m_hook.reset();
    return 0;
}

EngineErrorRecord MediaConverter::GetError() const
{
    return m_machine ? m_machine->m_error : EngineErrorRecord();
}

bool MediaConverter::ReportProgress(const std::wstring& name, int64_t done, int64_t total)
{
    // Forward comes last because it stores the new position: a report that has no listener or
    // comes after a stop leaves the marks unchanged.
    if (!m_listener || m_runFlag.load() == 0 || !Forward(m_lastDone, m_lastTotal, done, total))
        return false;
    return m_listener->OnProgress(m_displayName.empty() ? name : m_displayName, m_lastDone, m_lastTotal);
}

bool MediaConverter::ReportReadProgress(const std::wstring& name, int64_t position, int64_t duration)
{
    // Reading keeps its own pair of marks, so input read ahead of the writing does not suppress
    // the reports of ReportProgress.
    if (!m_listener || m_runFlag.load() == 0 || !Forward(m_lastReadPosition, m_lastReadDuration, position, duration))
        return false;
    return m_listener->OnReadProgress(m_displayName.empty() ? name : m_displayName, m_lastReadPosition,
                                      m_lastReadDuration);
}
