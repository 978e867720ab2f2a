// The task list's model and row views.
#include "TaskList.h"

#include "Controller.h"
#include "MainWindow.h"
#include "ModalDialogRegistry.h"
#include "PathUtil.h"
#include "SouiWindowText.h"
#include "controls/SItemPanel.h"
#include "controls/SProgress.h"
#include "window/SEvents.h"
#include "window/SWindow.h"
#include "win32/Shell.h"

using namespace SOUI;

// Built on the first call and shared from then on. A state missing from the table has no skin, so
// callers must handle a failed find, as GetView does by leaving the button's skin alone.
const std::map<int32_t, std::wstring>& TaskStateButtons()
{
    static const std::map<int32_t, std::wstring> table{
        {FileItemNew, L"btn_task_start"},           {FileItemQueued, L"mds_btn_close_task"},
        {FileItemRunning, L"mds_btn_close_task"},   {FileItemStopping, L"mds_btn_close_task"},
        {FileItemFailed, L"mds_btn_restart_task"},  {FileItemDone, L"mds_btn_restart_task"},
    };
    return table;
}

CAdtrFileList::CAdtrFileList(CFileList& files) : m_files(files)
{
    // The handler captures this, and the list outlives the adapter, so the destructor has to clear
    // it; otherwise the next change of the list would call into a destroyed object.
    m_files.SetChangeHandler([this] { notifyDataSetChanged(); });
}

CAdtrFileList::~CAdtrFileList() { m_files.SetChangeHandler({}); }

int CAdtrFileList::getCount() { return m_files.Count(); }

// Takes the names from the children of the template's first child in document order, so column 0
// is the first of them. Clearing first keeps a second call from appending duplicates.
void CAdtrFileList::InitByTemplate(pugi::xml_node xmlTemplate)
{
    m_columnNames.clear();
    for (pugi::xml_node col : xmlTemplate.first_child().children())
        m_columnNames.push_back(S_CA2W(col.attribute("name").value()));
}

SStringW CAdtrFileList::GetColumnName(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_columnNames.size())) return SStringW();
    return m_columnNames[static_cast<std::size_t>(column)];
}

namespace {
struct StateView {
    bool controlEnabled;
    bool percentVisible;
    const wchar_t* statusSkin;  // null: unchanged and hidden
    const wchar_t* tip;
};

// FileItemDone has no case of its own: it takes the default, as an unknown state would, with the
// success skin and the restart tip.
StateView ViewOfState(int32_t state)
{
    switch (state) {
    case FileItemNew: return {true, true, nullptr, L"启动"};
    case FileItemQueued:
    case FileItemRunning: return {true, true, nullptr, L"停止"};
    case FileItemStopping: return {false, true, nullptr, L"停止"};
    case FileItemFailed: return {true, false, L"img_task_failed", L"重新启动"};
    default: return {true, false, L"img_task_success", L"重新启动"};
    }
}
}  // namespace

// Fills one row. A panel can come back already built, so its children are made only once, while
// texts, visibility and the buttons' row numbers are set again for the position at hand.
void CAdtrFileList::GetView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate)
{
    if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);
    auto item = m_files.ItemAt(position);
    if (!item) return;
    SWindow* fileName = pItem->FindChildByName(L"filename");
    SWindow* fileSize = pItem->FindChildByName(L"filesize");
    SWindow* duration = pItem->FindChildByName(L"musicduration");
    SWindow* percentText = pItem->FindChildByName(L"taskprogressVal");
    SWindow* icon = pItem->FindChildByName(L"icon_file");
    SWindow* status = pItem->FindChildByName(L"taskstatus");
    auto* progress = pItem->FindChildByName2<SProgress>(L"taskprogress");
    SWindow* control = pItem->FindChildByName(L"btn_task_control");
    SWindow* openFolder = pItem->FindChildByName(L"btn_open_input_folder");
    SWindow* remove = pItem->FindChildByName(L"btn_task_delete");
    // A template lacking even one of these children leaves the row unfilled, so renaming one there
    // needs the same change here.
    if (!fileName || !fileSize || !duration || !percentText || !icon || !status || !progress || !control ||
        !openFolder || !remove)
        return;

    icon->SetAttribute(L"class", item->format.id >= FirstVideoFormatId ? L"mdcls_list_video" : L"mdcls_list_audio", FALSE);
    // An item without a percentage counter shows 0%.
    const int percent = item->percent ? item->percent->load() : 0;
    progress->SetValue(percent);
    percentText->SetWindowText((std::to_wstring(percent) + L"%").c_str());
    fileSize->SetWindowText(item->GetSizeText().c_str());
    duration->SetWindowText(item->GetDurationText().c_str());
    // The label gets a shortened name; the tooltip keeps it whole.
    fileName->SetWindowText(EllipsizeText(fileName, item->fileName).c_str());
    fileName->SetToolTipText(item->fileName.c_str());

    const StateView view = ViewOfState(item->state);
    control->EnableWindow(view.controlEnabled ? TRUE : FALSE, TRUE);
    percentText->SetVisible(view.percentVisible ? TRUE : FALSE, FALSE);
    status->SetVisible(view.statusSkin ? TRUE : FALSE, FALSE);
    if (view.statusSkin) status->SetAttribute(L"skin", view.statusSkin, FALSE);
    const auto skin = TaskStateButtons().find(item->state);
    if (skin != TaskStateButtons().end()) control->SetAttribute(L"skin", skin->second.c_str(), FALSE);
    control->SetToolTipText(view.tip);

    // Rows alternate: positions 0 and 2 get #1F2130, positions 1 and 3 get #222435.
    pItem->SetAttribute(L"colorNormal", position % 2 ? L"#222435" : L"#1F2130", FALSE);

    control->GetEventSet()->subscribeEvent(EVT_CMD, &CAdtrFileList::OnControlButton, this);
    openFolder->GetEventSet()->subscribeEvent(EVT_CMD, &CAdtrFileList::OnOpenFolderButton, this);
    remove->GetEventSet()->subscribeEvent(EVT_CMD, &CAdtrFileList::OnDeleteButton, this);
    // The click handlers find their item by this number alone, so it has to be renewed whenever
    // the panel is filled.
    for (SWindow* button : {control, openFolder, remove}) button->SetUserData(static_cast<ULONG_PTR>(position));
}

// Start applies to new, failed and done items, stop to queued and running ones; a stopping item is
// left alone. The state changes here only when the controller answers 0: a running item stopped
// that way becomes FileItemFailed, so its button then offers a restart.
bool CAdtrFileList::OnControlButton(EventArgs* evt)
{
    // The row comes from the button; a row that no longer exists (the list changed since
    // the row was drawn) is checked before its item is touched.
    auto item = m_files.ItemAt(static_cast<int>(evt->Sender()->GetUserData()));
    CBllMain* controller = GetController();
    if (!item || !controller) return false;
    if (item->state == FileItemNew || item->state == FileItemFailed || item->state == FileItemDone) {
        if (controller->StartOrStopTask(item, true) == 0) item->state = FileItemQueued;
    } else if (item->state == FileItemQueued || item->state == FileItemRunning) {
        if (controller->StartOrStopTask(item, false) == 0) item->state = FileItemFailed;
    }
    notifyDataSetChanged();
    return false;
}

bool CAdtrFileList::OnOpenFolderButton(EventArgs* evt)
{
    auto item = m_files.ItemAt(static_cast<int>(evt->Sender()->GetUserData()));
    if (!item) return false;
    const std::wstring folder = GetPathFolder(item->path);
    ::ShellExecuteW(ModalDialogRegistry::Instance().TopModalOwner(), L"explore", folder.c_str(), nullptr,
                    folder.c_str(), SW_SHOW);
    return true;
}

// Nothing is removed unless CheckNotProcessing agrees. The item is fetched before RemoveAt because
// its path is needed afterwards to cancel its analysis, and the counter is updated last so that it
// sees the shortened list.
bool CAdtrFileList::OnDeleteButton(EventArgs* evt)
{
    CBllMain* controller = GetController();
    if (!controller || !controller->CheckNotProcessing()) return false;
    const int row = static_cast<int>(evt->Sender()->GetUserData());
    auto item = m_files.ItemAt(row);
    if (!item) return false;
    m_files.RemoveAt(row);
    controller->AnalysisPool().CancelTask(item->path);
    if (SDlgMain* main = controller->MainWindow()) main->UpdateTaskCounter(*this);
    return true;
}
