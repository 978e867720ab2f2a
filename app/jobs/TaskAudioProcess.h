#pragma once
// Separation of one source on a worker of the processing pool: the input is prepared and
// probed again, the output options become the engine's job options (FillJobOptions),
// and MediaConverter::Convert runs with the effect chain that carries the separation.
// Progress goes into the file item's percent cell; the state goes to the controller as a
// TaskStatus once when the run starts and once, with the outcome, when the task is
// destroyed.
//
// The outcome is fixed once, under the task's outcome lock, when the run ends: done,
// failed, or stopped when a stop came first. A stop that arrives later changes nothing,
// so a finished output is never deleted. Every run that does not end done deletes its
// output (the reserved empty file, or what the engine wrote).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "JobOptions.h"
#include "MediaConverter.h"
#include "jobs/TaskAudioAnalysis.h"
#include "jobs/TaskAudioBase.h"
#include "options/OutputOptions.h"

enum TaskState : int32_t {
    TaskStateNone = 0,
    TaskStateRunning = 1,
    TaskStateDone = 2,
    TaskStateStopped = 3,
    TaskStateFailed = 4,
};

// Handed to the status callback by pointer; the receiver copies it before it returns.
struct TaskStatus {
    std::wstring path;
    uint64_t key = 0;
    const void* task = nullptr;  // identifies the sender only
    int32_t state = TaskStateNone;
    std::wstring error;          // why a failed run failed, when known
    std::wstring outputPath;     // the output this task wrote (or would have written)
};

class CqTaskAudioProcess : public CqTaskAudioBase, public IProgressHandler {
public:
    CqTaskAudioProcess();
    ~CqTaskAudioProcess() override;  // sends the final state; a task that never ran: 3

    bool Run() override;
    // UI thread: stops the preparation and the conversion, unless the run has already
    // fixed its outcome. true.
    bool Stop() override;

    bool OnReadProgress(const std::wstring& name, int64_t position, int64_t duration) override { return true; }
    // Writes done / total as a percentage into the cell; never above 100, never back.
    bool OnProgress(const std::wstring& name, int64_t done, int64_t total) override;
    void OnMergeStep(int32_t inputIndex, int32_t nextState) override {}

    ControllerCallback statusCallback;
    OutputOptions options;
    uint64_t key = 0;
    std::wstring sourcePath;
    std::wstring outputPath;
    std::shared_ptr<std::atomic<int32_t>> percent;
    MediaConverter converter;
    JobOptions jobOptions;
    TaskStatus status;

private:
    void Report();
    // Fixes the outcome (3 when a stop came first) and deletes the output unless done.
    void Finish(int32_t state, const std::wstring& error);

    std::mutex m_outcomeLock;
    bool m_finished = false;
};

// Fills the job options for a probed input and the output options. True.
bool FillJobOptions(JobOptions& job, MCMedia& media, const OutputOptions& options);
