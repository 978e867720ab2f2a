#pragma once
// The task list's model: the listed file items, kept apart for the audio modes (1, 2)
// and the video modes (3, 4), and the row views built from the row template of
// "LAYOUT:part_task_list". The row buttons call the controller. UI thread only; the
// workers write only each item's atomic percentage, which the main window's 400 ms
// timer makes visible through the change notification.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KeyedVector.h"
#include "controls/SMcAdapterBaseEx.h"
#include "jobs/FileInfo.h"

namespace SOUI {
class EventArgs;
}

using FileItemList = KeyedVector<uint64_t, std::shared_ptr<CFileInfo>>;

class CAdtrFileList : public SOUI::SMcAdapterBaseEx {
public:
    CAdtrFileList();
    ~CAdtrFileList() override;

    // IMcAdapterEx
    int getCount() override;
    void GetView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override;
    void InitByTemplate(pugi::xml_node xmlTemplate) override;
    SOUI::SStringW GetColumnName(int column) const override;
    // Shift-click and a selection frame select no rows in the task list.
    void SelectRange(int) override {}
    void ExtendSelection(int) override {}
    // A dragged row changes no order; the list only repaints.
    bool CanMove(int, const std::vector<int>&) override { return true; }
    virtual int ColumnCount() const { return static_cast<int>(m_columnNames.size()); }

    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    void SetCurrentRow(int row) { m_currentRow = row; }
    // The item at the current row; empty for no row or a row beyond the end.
    std::shared_ptr<CFileInfo> GetCurrentItem();
    FileItemList& CurrentFiles();
    // The current files in row order, as a copy.
    std::vector<std::shared_ptr<CFileInfo>> CurrentItems();
    void AddFile(const std::shared_ptr<CFileInfo>& item);
    void RemoveAt(int row);
    void RemoveByKey(uint64_t key);
    void Clear();
    bool ContainsPath(const std::wstring& path);
    // The item at a row; empty when the row is outside the list.
    std::shared_ptr<CFileInfo> ItemAt(int row);

    bool OnControlButton(SOUI::EventArgs* evt);
    bool OnOpenFolderButton(SOUI::EventArgs* evt);
    bool OnDeleteButton(SOUI::EventArgs* evt);

    // The kind key of a mode: 1 audio modes, 3 video modes, 0 anything else.
    static int32_t KindOfMode(int mode);

private:
    std::map<std::wstring, bool>& CurrentPaths();

    int32_t m_mode = 2;
    std::map<int32_t, std::map<std::wstring, bool>> m_paths;
    std::map<int32_t, FileItemList> m_files;
    std::vector<SOUI::SStringW> m_columnNames;
    int32_t m_currentRow = -1;
};

// The skin of the row's control button for each item state.
const std::map<int32_t, std::wstring>& TaskStateButtons();
