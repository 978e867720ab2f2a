#pragma once
// The task list's adapter: the row views of the controller's file list (the current
// mode's files), built from the row template of "LAYOUT:part_task_list". The row buttons
// call the controller. UI thread only; the workers write only each item's atomic
// percentage, which the main window's 400 ms timer makes visible through the change
// notification.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/SMcAdapterBaseEx.h"
#include "jobs/FileList.h"

namespace SOUI {
class EventArgs;
}

class CAdtrFileList : public SOUI::SMcAdapterBaseEx {
public:
    // Shows files, which must outlive the adapter; every change of it repaints the list.
    explicit CAdtrFileList(CFileList& files);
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

    CFileList& Files() { return m_files; }

    bool OnControlButton(SOUI::EventArgs* evt);
    bool OnOpenFolderButton(SOUI::EventArgs* evt);
    bool OnDeleteButton(SOUI::EventArgs* evt);

private:
    CFileList& m_files;
    std::vector<SOUI::SStringW> m_columnNames;
};

// The skin of the row's control button for each item state.
const std::map<int32_t, std::wstring>& TaskStateButtons();
