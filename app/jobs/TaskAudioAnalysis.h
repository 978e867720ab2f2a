#pragma once
// Analysis of every added file on a worker: its input is prepared and probed
// (CqTaskAudioBase::AnalyseInput) and the outcome travels to the controller as an
// AnalysisResult, built from copies when the finished task is destroyed. A stopped task,
// and one that never ran, delivers nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "TaskManager.h"
#include "jobs/FileInfo.h"
#include "jobs/TaskAudioBase.h"

// The controller's entry: (code, wParam, lParam) -> int; the results come as lParam.
using ControllerCallback = std::function<int(uint32_t code, uint64_t wParam, int64_t lParam)>;

// Posted to the controller; owned by the handler that receives it.
struct AnalysisResult {
    std::unique_ptr<CoverPicture> cover;
    uint64_t key = 0;
    std::unique_ptr<MCMedia> media;
    std::wstring path;
    uint64_t reserved = 0;
    int code = 0;       // 0 usable, -1 unreadable or refused, 102 stopped
    std::wstring error; // why a source was refused, when known
};

class CqTaskAudioAnalysis;
using AnalysisCompletion = std::function<int(int code, const std::wstring& path, const MCMedia* media,
                                             const CoverPicture* cover, uint64_t key, CqTaskAudioAnalysis* task)>;

class CqTaskAudioAnalysis : public CqTaskAudioBase {
public:
    CqTaskAudioAnalysis();
    ~CqTaskAudioAnalysis() override;  // delivers when the task ran and was not stopped

    bool Run() override;

    bool readCover = false;
    uint64_t key = 0;
    std::wstring sourcePath;
    AnalysisCompletion completion;
    MediaRecordPtr media;
    std::unique_ptr<CoverPicture> cover;
    int code = 0;

private:
    bool m_ran = false;
};

// The analysis pool: at most max(1, min(2, hardware threads / 2)) workers at once.
class CMgrTasksAnalysis : public CTaskManager {
public:
    CMgrTasksAnalysis();
    // Cancels the analysis of the item's source path (its task id), when the pool holds
    // one; true when a task was cancelled. A null item cancels nothing.
    bool CancelFileTask(const std::shared_ptr<CFileInfo>& item);
};

// Workers of a job pool for a number of hardware threads.
int32_t JobPoolWorkers(unsigned hardwareThreads);

// Queues the analysis of the carrier's path (one task per path: a second request for a
// path still in the pool is dropped without a result).
void QueueAnalysisTask(CMgrTasksAnalysis& pool, const std::shared_ptr<CFileInfo>& carrier,
                       const ControllerCallback& callback);
// Builds the AnalysisResult from copies and hands it to the callback (code 0, wParam 0).
int DeliverAnalysisResult(const ControllerCallback& callback, int code, const std::wstring& path,
                          const MCMedia* media, const CoverPicture* cover, uint64_t key, const std::wstring& error);
