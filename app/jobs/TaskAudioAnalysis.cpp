/*
 * Runs file analysis as pool tasks and passes each result to a controller callback.
 * QueueAnalysisTask gives the task a completion, Run fills in the code, media and cover, and the
 * destructor calls the completion. DeliverAnalysisResult then copies the data into a heap record
 * that the callback takes over.
 */
#include "jobs/TaskAudioAnalysis.h"

#include <algorithm>
#include <thread>

CqTaskAudioAnalysis::CqTaskAudioAnalysis() = default;

// Reports only if the task did run and is still marked running, so one stopped earlier ends
// silently. The members are still alive here, but the pointers passed are valid only during the
// call.
CqTaskAudioAnalysis::~CqTaskAudioAnalysis()
{
    if (IsRunning() && m_ran && completion)
        completion(code, sourcePath, media.get(), cover.get(), key, this);
}

bool CqTaskAudioAnalysis::Run()
{
    if (!IsRunning()) return false;
    m_ran = true;
    code = AnalyseInput(sourcePath, media, readCover ? &cover : nullptr);
    // The record keeps what it learnt; a prepared temporary input is no longer needed.
    if (media) DeletePreparedInput(media->path, sourcePath);
    return false;
}

int32_t JobPoolWorkers(unsigned hardwareThreads)
{
    // Half the hardware threads, held between 1 and 2: 2 threads give 1, 8 give 2. A reported 0,
    // meaning unknown, gives 1.
    return std::max<int32_t>(1, std::min<int32_t>(2, static_cast<int32_t>(hardwareThreads / 2)));
}

CMgrTasksAnalysis::CMgrTasksAnalysis() { Counter().SetMaximum(JobPoolWorkers(std::thread::hardware_concurrency())); }

bool CMgrTasksAnalysis::CancelFileTask(const std::shared_ptr<CFileInfo>& item)
{
    return item && CancelTask(item->path);
}

void QueueAnalysisTask(CMgrTasksAnalysis& pool, const std::shared_ptr<CFileInfo>& carrier,
                       const ControllerCallback& callback)
{
    if (!carrier) return;
    auto task = std::make_shared<CqTaskAudioAnalysis>();
    task->sourcePath = carrier->path;
    task->key = carrier->Key();
    // The callback is captured by value because the task can outlive this call.
    task->completion = [callback](int code, const std::wstring& path, const MCMedia* media, const CoverPicture* cover,
                                  uint64_t key, CqTaskAudioAnalysis* self) {
        return DeliverAnalysisResult(callback, code, path, media, cover, key, self->LastError());
    };
    pool.AddTask(carrier->path, task);
}

int DeliverAnalysisResult(const ControllerCallback& callback, int code, const std::wstring& path,
                          const MCMedia* media, const CoverPicture* cover, uint64_t key, const std::wstring& error)
{
    auto result = std::make_unique<AnalysisResult>();
    result->code = code;
    result->key = key;
    result->path = path;
    result->error = error;
    if (media) result->media = std::make_unique<MCMedia>(*media);
    if (cover) result->cover = std::make_unique<CoverPicture>(*cover);
    // Without a callback the unique_ptr still owns the record and frees it.
    if (!callback) return 0;
    // The receiving handler takes the record over.
    return callback(0, 0, reinterpret_cast<int64_t>(result.release()));
}
