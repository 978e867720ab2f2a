#pragma once
// One source file as the system lists it: a row of the task list, the carrier of an
// analysis request, and the source of a separation task, which copies its key, path and
// tags and shares only its percent cell. Created on the UI thread and never copied;
// held through shared pointers.
//
// The item does not keep its source open: a folder of thousands of files would run the
// process out of file descriptors. Its key is a process-wide counter, so every item,
// readable or not, has a key of its own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "MCMedia.h"
#include "MediaTagSet.h"
#include "formats/FormatTable.h"

enum FileItemState : int32_t {
    FileItemNew = 0,
    FileItemQueued = 1,
    FileItemRunning = 2,
    FileItemStopping = 3,
    FileItemFailed = 4,  // failed or stopped
    FileItemDone = 5,
};

class CFileInfo {
public:
    explicit CFileInfo(const std::wstring& path);
    CFileInfo(const CFileInfo&) = delete;
    CFileInfo& operator=(const CFileInfo&) = delete;

    // Takes the duration and the five tag texts of a probed record (null: nothing).
    void SetMediaInfo(const MCMedia* media);
    // "%.2lfKB" up to 1048576 bytes, "%.2lfMB" above.
    std::wstring GetSizeText() const;
    // "hh:mm:ss" of the whole seconds; a negative or unknown duration shows "00:00:00".
    std::wstring GetDurationText() const;

    uint64_t Key() const { return key; }

    uint64_t key = 0;
    int32_t state = FileItemNew;
    MediaTagSet tags;
    std::wstring path;
    std::wstring folder;
    std::wstring fileName;
    uint64_t size = 0;
    std::shared_ptr<std::atomic<int32_t>> percent;
    double duration = 0;
    MCMedia media;
    FormatInfo format;
};
