#pragma once
// The listed source files: kept apart for the audio modes (1, 2) and the video modes
// (3, 4), each list in the order the files were added, with an index of their paths so
// that the intake can tell at once whether a path is listed. The controller owns the
// list; the task list's adapter shows the current mode's files and is told of every
// change through the change handler. UI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KeyedVector.h"
#include "jobs/FileInfo.h"

using FileItemList = KeyedVector<uint64_t, std::shared_ptr<CFileInfo>>;

class CFileList {
public:
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    void SetCurrentRow(int row) { m_currentRow = row; }
    // The item at the current row; empty for no row or a row beyond the end.
    std::shared_ptr<CFileInfo> GetCurrentItem();
    FileItemList& CurrentFiles();
    // The current files in row order, as a copy.
    std::vector<std::shared_ptr<CFileInfo>> CurrentItems();
    int Count();
    void AddFile(const std::shared_ptr<CFileInfo>& item);
    // Appends the items in order with one change notice for all of them.
    void AddFiles(const std::vector<std::shared_ptr<CFileInfo>>& items);
    void RemoveAt(int row);
    void RemoveByKey(uint64_t key);
    void Clear();
    bool ContainsPath(const std::wstring& path);
    // The item at a row; empty when the row is outside the list.
    std::shared_ptr<CFileInfo> ItemAt(int row);
    // How many current files have each extension (lower case, without the dot; "" for a
    // file without one).
    std::map<std::wstring, int> ExtensionCounts();
    // Called after every addition or removal (empty: nobody is told).
    void SetChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

    // The kind key of a mode: AudioKind, VideoKind, 0 for anything else.
    static constexpr int32_t AudioKind = 1;
    static constexpr int32_t VideoKind = 3;
    static int32_t KindOfMode(int mode);

private:
    std::map<std::wstring, bool>& CurrentPaths();
    void Changed();

    int32_t m_mode = 2;
    std::map<int32_t, std::map<std::wstring, bool>> m_paths;
    std::map<int32_t, FileItemList> m_files;
    int32_t m_currentRow = -1;
    std::function<void()> m_changed;
};
