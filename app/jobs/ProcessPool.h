#pragma once
// The processing pool and the functions that put files on it: one separation task per
// file item, each with its own copy of the current output options (tags replaced by the
// item's), and an output name decided and reserved on the UI thread when the task is
// queued: <output folder><source title><mode suffix>.<output extension>, made unique by a
// counter in brackets.
#include <memory>
#include <string>
#include <vector>

#include "StateUtil.h"
#include "TaskManager.h"
#include "jobs/FileInfo.h"
#include "jobs/TaskAudioAnalysis.h"
#include "options/FileArg.h"

class CMgrTasksProcess : public CStateUtil, public CTaskManager {
public:
    // The pool's state bit: a batch started by the controller is running.
    static constexpr int32_t BatchRunning = 1;
    CMgrTasksProcess();
};

// Queues every item in list order.
void QueueProcessTasks(CMgrTasksProcess& pool, const std::vector<std::shared_ptr<CFileInfo>>& items,
                       CFileArg& settings, const ControllerCallback& statusCallback);
// Queues one item. An item whose source already has a task in the pool is left as it is
// (no state change, no name reserved). When no output name can be reserved, the item
// fails at once and the callback hears state 4 with the reason.
void QueueProcessTask(CMgrTasksProcess& pool, const std::shared_ptr<CFileInfo>& item, CFileArg& settings,
                      const ControllerCallback& statusCallback);
// Stops the item's task; a queued one leaves the pool at once.
void CancelProcessTask(CMgrTasksProcess& pool, const std::shared_ptr<CFileInfo>& item);
// Decides and reserves the output name (an empty file). When the folder beside the source
// cannot take it (a read-only disc), the custom folder is used. Empty, with the reason in
// *error, when no name can be reserved.
std::wstring BuildOutputPath(const std::wstring& sourcePath, CFileArg& settings, std::wstring* error = nullptr);
// Cuts a file name's title so that title + tail fits the file system's 255 bytes, with
// room for the counter MakeUniqueFileName may add; the cut falls on a UTF-8 boundary.
std::wstring FitFileTitle(const std::wstring& title, const std::wstring& tail);
