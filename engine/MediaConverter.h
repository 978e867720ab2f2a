#pragma once
// The engine's front door: one operation per file, run on the calling thread.
// Progress goes to the caller's IProgressHandler; a caller on another thread
// cancels by clearing m_runFlag, after which the running operation stops at its
// next step and returns 0 (or the code of a failure recorded before). An
// operation that fails deletes the output file it created; a stopped one leaves
// it to the caller.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConvertStateMachine.h"
#include "EngineError.h"
#include "JobOptions.h"
#include "SegMentHook.h"

// Implemented by the caller; called on the converting thread. Not deleted
// through this interface.
class IProgressHandler {
public:
    // position and duration in microseconds of the input.
    virtual bool OnReadProgress(const std::wstring& name, int64_t position, int64_t duration) = 0;
    // done <= total: microseconds written of the input's duration, or 100/100 at the end.
    virtual bool OnProgress(const std::wstring& name, int64_t done, int64_t total) = 0;
    // Called by the merge operation only.
    virtual void OnMergeStep(int32_t inputIndex, int32_t nextState) = 0;

protected:
    ~IProgressHandler() = default;
};

class MediaConverter {
public:
    MediaConverter() = default;
    ~MediaConverter();
    MediaConverter(const MediaConverter&) = delete;
    MediaConverter& operator=(const MediaConverter&) = delete;

    // Converts input to output (UTF-8 paths) as the options say. 0 on success
    // (and after a stop), else the negative code of the run's error record; the
    // line "input: message (step)" then goes to standard output, and an output
    // file the run created is deleted. Each call runs a new machine; the last
    // one is kept (for GetError) until the next call or Release.
    int Convert(const std::string& input, const std::string& output, const JobOptions& options);
    // Keeps the job's time ranges (all of the input when it lists none) and
    // joins them into the output, re-encoded. Failures are not printed.
    int Cut(const std::string& input, const std::string& output, const JobOptions& options);
    // Writes inputs[startIndex...] one after the other into the output, each
    // 100 ms after the one before; the end of the job's first time range, when
    // it has one, ends the output. A failure's message and step go to standard
    // output, or to logPath when one is given (standard output itself is put
    // back afterwards). An empty list does nothing and returns 0.
    // Writes each of the job's time ranges into its own file, named by nameFn
    // (null: DefaultSegmentName) with the extension (null: "mp4"). A part's
    // file that exists already stops the operation. Failures are not printed.
    int Segment(const std::string& input, const SegmentNaming& naming, const char* extension, void* callerData,
                SegmentNameFn nameFn, const JobOptions& options);
    // Puts the first picture at or after the job's still time of its title
    // file in front of the input, shown for the title duration. The operation
    // prints the times of the frames it passes. Failures are not printed.
    int TitlePage(const std::string& input, const std::string& output, const JobOptions& options);
    // Converts as Convert does; an input without sound gets a silent track in
    // the job's (or the container's default) audio codec. Failures are printed.
    int PadAudio(const std::string& input, const std::string& output, const JobOptions& options);
    int Merge(const std::vector<std::string>& inputs, const std::string& output, const JobOptions& options,
              int startIndex = 0, const std::string& logPath = std::string());
    // Deletes the machine and the hook of the last operation. Returns 0.
    int Release();
    // A copy of the last machine's record; a blank one without a machine.
    EngineErrorRecord GetError() const;

    // Pass progress to the listener unless it would go backwards, the run flag
    // is clear, or total is not positive. done is clamped into [0, total].
    bool ReportProgress(const std::wstring& name, int64_t done, int64_t total);
    bool ReportReadProgress(const std::wstring& name, int64_t position, int64_t duration);

    std::atomic<uint8_t> m_runFlag{1};
    IProgressHandler* m_listener = nullptr;
    std::wstring m_displayName;
    int64_t m_lastDone = 0, m_lastTotal = 1;
    int64_t m_lastReadPosition = 0, m_lastReadDuration = 1;
    JobOptions m_options;
    std::unique_ptr<ConvertStateMachine> m_machine;
    std::unique_ptr<IStateMachineHook> m_hook;

private:
    using HookFactory = std::function<std::unique_ptr<IStateMachineHook>(ConvertStateMachine&)>;
    // The steps every operation shares: a new machine and hook in place of the
    // last operation's, the run, the failure print, the final 100 %.
    int RunOperation(const std::string& input, const std::string& output, const JobOptions& options,
                     const HookFactory& makeHook, bool printFailure);
};
