// The main window.
//
//   SViewMain: binding, mode texts, counters, the start button
//   SDlgMain: messages, events, commands
//   drops
#include "MainWindow.h"

#include "Controller.h"
#include "DlgTipChina.h"
#include "ModalDialogRegistry.h"
#include "NameTables.h"
#include "PartCaption.h"
#include "PartOptions.h"
#include "PartWindow.h"
#include "ProcessSetup.h"
#include "TaskList.h"
#include "UsageEvents.h"
#include "controls/SButton.h"
#include "controls/SMCListViewEx.h"
#include "window/SEvents.h"
#include "win32/Windows.h"

using namespace SOUI;

namespace {
bool Is(const SStringW& name, const wchar_t* wanted) { return name == SStringW(wanted); }
}  // namespace

// ---- SViewMain ------------------------------------------------------------------------------------
SViewMain::SViewMain() : SDlgBaseWnd(ResourceNameTable.LAYOUT.XML_MAINWND) {}

// The handlers come from new in BindChildren and are deleted here.
SViewMain::~SViewMain()
{
    delete m_caption;
    delete m_bottom;
    delete m_audio;
    delete m_video;
}

// Looks up the controls that the other methods work through, so it has to run before
// ApplyModeTexts and UpdateTaskCounter. Those test the pointers before use, because a layout may
// lack a control.
void SViewMain::BindChildren()
{
    const auto& n = ControlNames;
    m_taskCounter = FindChildByName(n.task_num);
    m_taskList = FindChildByName2<SMCListViewEx>(n.splt_task_list);
    m_dropArea = FindChildByName(n.btn_area_identify_file);
    m_clearButton = FindChildByName(n.btn_task_clear);
    m_startButton = FindChildByName(n.btn_task_start_all);
    m_accompButton = FindChildByName(n.btn_select_accomp);
    m_vocalsButton = FindChildByName(n.btn_select_vocals);
    m_supressAccompButton = FindChildByName(n.btn_supress_accomp);
    m_supressVocalsButton = FindChildByName(n.btn_supress_vocals);
    m_captionPart = FindChildByName2<SCtrlPart>(n.part_caption);
    m_bottomPart = FindChildByName2<SCtrlPart>(n.part_bottom);
    m_audioPart = FindChildByName2<SCtrlPart>(n.part_option_audio);
    m_videoPart = FindChildByName2<SCtrlPart>(n.part_option_video);
    m_welcomeWnd = FindChildByName(n.none_task_wnd);
    m_taskWnd = FindChildByName(n.task_wnd);

    if (m_captionPart) AddMessageReceiver(m_captionPart);
    if (m_bottomPart) AddMessageReceiver(m_bottomPart);
    if (m_captionPart) {
        m_caption = new SPartCaption(this, m_captionPart);
        m_captionPart->SetHandler(m_caption);
    }
    if (m_bottomPart) {
        m_bottom = new SPartBottom(this, m_bottomPart);
        m_bottomPart->SetHandler(m_bottom);
    }
    if (m_audioPart) m_audio = new SPartOptionAudio(this, m_audioPart);
    if (m_videoPart) m_video = new SPartOptionVideo(this, m_videoPart);
    // An option handler is made only when its part was found, so testing the handler covers both
    // pointers.
    if (m_audio) m_audioPart->SetHandler(m_audio);
    if (m_video) m_videoPart->SetHandler(m_video);
}

// Makes the window show one mode. The four mode buttons are cleared first, so at most one is
// checked afterwards. ModeExtractVocals, for example, checks m_vocalsButton, shows the audio
// options and hides the video options. A mode that is neither audio nor video leaves the four
// unchecked and the texts and option parts as they were.
void SViewMain::ApplyModeTexts(CFileArg& settings)
{
    const int mode = settings.outputMode;
    for (SWindow* b : {m_accompButton, m_vocalsButton, m_supressAccompButton, m_supressVocalsButton})
        if (b) b->SetCheck(FALSE);
    auto show = [](SWindow* w, bool visible) {
        // SetVisible is called only on a change, so going from one audio mode to another touches
        // neither option part.
        if (w && (w->IsVisible(FALSE) != 0) != visible) w->SetVisible(visible ? TRUE : FALSE, TRUE);
    };
    if (IsAudioMode(mode)) {
        // Any audio mode other than ModeExtractVocals checks the accompaniment button.
        if (SWindow* b = mode == ModeExtractVocals ? m_vocalsButton : m_accompButton) b->SetCheck(TRUE);
        if (m_startButton) m_startButton->SetWindowText(L"开始提取");
        if (m_dropArea)
            m_dropArea->SetToolTipText(L"支持识别mp3, wav, ogg...音频格式文件，及mp4、avi、mkv...视频格式文件");
        show(m_audioPart, true);
        show(m_videoPart, false);
    } else if (IsVideoMode(mode)) {
        if (SWindow* b = mode == ModeRemoveVocalsFromVideo ? m_supressVocalsButton : m_supressAccompButton)
            b->SetCheck(TRUE);
        if (m_dropArea) m_dropArea->SetToolTipText(L"支持识别mp4、avi、mkv...视频格式文件");
        if (m_startButton) m_startButton->SetWindowText(L"开始消除");
        show(m_audioPart, false);
        show(m_videoPart, true);
    }
    SetReportFunctionModule(mode);
}

// Brings the window in line with the number of files. With 0 the start button is disabled and the
// welcome page replaces the task page; with 3 the button is enabled, the task page shows and the
// counter reads "3".
void SViewMain::UpdateTaskCounter(CAdtrFileList& adapter)
{
    const int count = adapter.getCount();
    // Also takes away the highlight that a drag left on the drop field.
    if (m_dropArea) m_dropArea->SetCheck(FALSE);
    if (m_startButton) m_startButton->EnableWindow(count > 0 ? TRUE : FALSE, TRUE);
    if (m_welcomeWnd) m_welcomeWnd->SetVisible(count <= 0 ? TRUE : FALSE, TRUE);
    if (m_taskWnd) m_taskWnd->SetVisible(count > 0 ? TRUE : FALSE, TRUE);
    // An empty list keeps the old number in the counter, which is on no visible page then.
    if (count <= 0) return;
    if (m_taskCounter) m_taskCounter->SetWindowText(std::to_wstring(count).c_str());
    // The tags are filled only while the audio options show, so ApplyModeTexts has to run first
    // when the mode changes.
    if (m_audio && m_audioPart && m_audioPart->IsVisible(FALSE)) m_audio->ShowTags(adapter.Files().GetCurrentItem());
    adapter.notifyDataSetChanged();
}

// A running batch overrides the label of the start button. Otherwise ApplyModeTexts puts the label
// of the current mode back, along with the mode buttons and option parts.
void SViewMain::UpdateStartButton(CMgrTasksProcess& pool, CFileArg& settings)
{
    if (pool.HasState(CMgrTasksProcess::BatchRunning)) {
        if (m_startButton) m_startButton->SetWindowText(L"结束任务");
    } else {
        ApplyModeTexts(settings);
    }
}

// ---- SDlgMain -------------------------------------------------------------------------------------
BOOL SDlgMain::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID)
{
    if (dwMsgMapID != 0) return FALSE;
    // Cases that break go on to the base class after the work here; those that return TRUE end
    // here.
    switch (uMsg) {
    case WM_CREATE:
        OnCreate();
        break;
    case WM_INITDIALOG:
        // The host sends it when the window is created and the controller once more:
        // the window binds its parts once, or every handler would be made (and
        // subscribed) twice.
        if (!m_initialised) OnInitDialog();
        break;
    // Not passed on to the base: the answer to the question in OnClose decides whether the program
    // ends.
    case WM_CLOSE:
        OnClose();
        lResult = 0;
        return TRUE;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam));
        break;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        break;
    // lParam carries the pointer that the controller receives.
    case TaskManagerIdleMessage:
        // During shutdown the controller is gone; the message then changes nothing.
        if (CBllMain* controller = GetController()) controller->OnTaskPoolIdle(reinterpret_cast<void*>(lParam));
        lResult = 0;
        return TRUE;
    default:
        break;
    }
    return SViewMain::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgMain::OnCreate()
{
    // Before the window lays out its texts (the toolkit does it next): the fonts loaded
    // meanwhile on a thread of their own.
    (void)UseWarmedFonts();
    // A failed registration is only reported; the window is still created, and files can be added
    // with the buttons.
    if (FAILED(RegisterDropDispatcher())) ::MessageBoxW(nullptr, L"Error:主窗口无法注册拖拽", L"提示", MB_OK);
}

void SDlgMain::OnInitDialog()
{
    BindChildren();
    // One target serves both the drop field and the task list, so a drop on either reaches
    // OnDropFiles.
    auto* target = new CDropTarget(this);
    // The drop field is the button with the picture and texts laid over it: the box that
    // holds them all takes the drop.
    if (SWindow* area = FindChildByName(ControlNames.btn_area_identify_file))
        RegisterDropTargetTree(this, area->GetParent() ? area->GetParent() : area, target);
    if (SWindow* list = FindChildByName(ControlNames.part_task_list)) RegisterDropTargetTree(this, list, target);
    // This method gives up its own reference only after both registrations, so the target stays
    // alive while they are made.
    target->Release();
    CBllMain* controller = GetController();
    if (!controller) return;
    if (m_taskList) m_taskList->SetAdapter(&controller->Adapter());
    ApplyModeTexts(controller->Settings());
    UpdateTaskCounter(controller->Adapter());
    // Comes after ApplyModeTexts, which writes the mode's label: a batch that is already running
    // must replace it.
    UpdateStartButton(controller->ProcessPool(), controller->Settings());
    SetTimer(TaskListRefreshTimer, 400);
    // Set last, so OnSize ignores the sizes that arrive while the window is still being bound.
    m_initialised = 1;
}

// Shows either the restore or the maximise button. Other kinds, such as SIZE_MINIMIZED, change
// nothing, so the pair keeps its state while the window is minimised.
void SDlgMain::OnSize(UINT kind)
{
    if (!m_initialised) return;
    SWindow* restore = FindChildByName(ControlNames.btn_restore);
    SWindow* max = FindChildByName(ControlNames.btn_max);
    if (!restore || !max) return;
    if (kind == SIZE_MAXIMIZED) {
        restore->SetVisible(TRUE, TRUE);
        max->SetVisible(FALSE, TRUE);
    } else if (kind == SIZE_RESTORED) {
        restore->SetVisible(FALSE, TRUE);
        max->SetVisible(TRUE, TRUE);
    }
}

void SDlgMain::OnTimer(UINT_PTR id)
{
    if (id != TaskListRefreshTimer) return;
    // Runs every 400 ms, so the list picks up changes in its files without a message for each one.
    if (CBllMain* controller = GetController()) controller->Adapter().notifyDataSetChanged();
}

// Routes events by control name. A known name returns TRUE even when there is no controller, so
// the click is used up without effect; an unknown one returns FALSE.
BOOL SDlgMain::HandleEvent(EventArgs* pEvt)
{
    const auto& n = ControlNames;
    if (pEvt->GetID() == EVT_LV_SELCHANGED && Is(pEvt->nameFrom, n.splt_task_list)) {
        OnListSelChanged();
        return TRUE;
    }
    if (pEvt->GetID() != EVT_CMD) return FALSE;
    const SStringW& name = pEvt->nameFrom;
    CBllMain* controller = GetController();
    // Same path as WM_CLOSE, so the button asks the same question. The three window buttons below
    // go through WM_SYSCOMMAND; the WM_SIZE that follows lets OnSize swap the maximise and restore
    // buttons.
    if (Is(name, n.btn_close)) OnClose();
    else if (Is(name, n.btn_min)) SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    else if (Is(name, n.btn_max)) SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    else if (Is(name, n.btn_restore)) SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    else if (Is(name, n.btn_add_file) || Is(name, n.btn_area_identify_file)) {
        if (controller) controller->AddFiles(false);
    } else if (Is(name, n.btn_add_folder)) {
        if (controller) controller->AddFiles(true);
    } else if (Is(name, n.btn_task_start_all)) StartStopAll();
    else if (Is(name, n.btn_task_clear)) ClearList();
    else if (Is(name, n.btn_select_accomp) || Is(name, n.btn_select_vocals) || Is(name, n.btn_supress_accomp) ||
             Is(name, n.btn_supress_vocals))
        SelectMode(name);
    else return FALSE;
    return TRUE;
}

// Asks before quitting, unless the updater has been started. Any answer other than 1 leaves the
// window open. WM_QUIT is posted, not sent, so the current message is finished before the loop
// sees it.
void SDlgMain::OnClose()
{
    const bool updaterStarted = m_caption && m_caption->UpdaterStarted();
    if (!updaterStarted) {
        SDlgTipChina dlg(L"提示", L"确定", L"取消");
        dlg.AddText(L"是否关闭客户端？");
        if (dlg.DoModal(m_hWnd) != 1) return;
    }
    ::PostMessageW(m_hWnd, WM_QUIT, 0, 0);
}

void SDlgMain::StartStopAll()
{
    CBllMain* controller = GetController();
    if (!controller) return;
    // The argument is the opposite of the present state: true starts when no batch runs, false
    // stops a running one.
    controller->StartOrStopAll(!controller->ProcessPool().HasState(CMgrTasksProcess::BatchRunning));
    // The state is read again, so the label follows what the pool really does, also when the start
    // did not take place.
    UpdateStartButton(controller->ProcessPool(), controller->Settings());
}

void SDlgMain::ClearList()
{
    CBllMain* controller = GetController();
    // Checked before the question, so the user is not asked about a list that cannot be cleared
    // now.
    if (!controller || !controller->CheckNotProcessing()) return;
    SDlgTipChina dlg(L"提示", L"确定", L"取消");
    dlg.AddText(L"是否清空列表！");
    if (dlg.DoModal(ModalDialogRegistry::Instance().TopModalOwner()) != 1) return;
    controller->Files().Clear();
    UpdateTaskCounter(controller->Adapter());
}

// Stores the mode that belongs to the clicked button, then passes it to the file list and the
// window. Nothing changes while CheckNotProcessing refuses.
void SDlgMain::SelectMode(const SStringW& sender)
{
    CBllMain* controller = GetController();
    if (!controller || !controller->CheckNotProcessing()) return;
    const auto& n = ControlNames;
    CFileArg& settings = controller->Settings();
    if (Is(sender, n.btn_select_vocals)) {
        settings.outputMode = ModeExtractVocals;
        // The values cross over between the two groups: extracting vocals and removing music both
        // use 0, extracting the accompaniment and removing vocals both use 1. Audio and video
        // settings are separate, so a choice in one group leaves the other's value alone.
        settings.audio.effects.separateType = 0;
    } else if (Is(sender, n.btn_select_accomp)) {
        settings.outputMode = ModeExtractAccompaniment;
        settings.audio.effects.separateType = 1;
    } else if (Is(sender, n.btn_supress_vocals)) {
        settings.outputMode = ModeRemoveVocalsFromVideo;
        settings.video.effects.separateType = 1;
    } else if (Is(sender, n.btn_supress_accomp)) {
        settings.outputMode = ModeRemoveMusicFromVideo;
        settings.video.effects.separateType = 0;
    }
    controller->Files().SetMode(settings.outputMode);
    // Before UpdateTaskCounter, which looks at whether the audio options are visible.
    ApplyModeTexts(settings);
    UpdateTaskCounter(controller->Adapter());
}

void SDlgMain::OnListSelChanged()
{
    CBllMain* controller = GetController();
    if (!controller || !m_taskList) return;
    // The row is set first, because UpdateTaskCounter shows the tags of the current item.
    controller->Files().SetCurrentRow(m_taskList->GetSel());
    UpdateTaskCounter(controller->Adapter());
}

// ---- drops ----------------------------------------------------------------------------------------
void SDlgMain::OnDropFiles(HDROP drop)
{
    // A disabled window, as behind a modal dialog, takes no files.
    if (!::IsWindowEnabled(m_hWnd)) return;
    if (CBllMain* controller = GetController()) controller->AddDroppedFiles(drop);
}

// Sets the highlight and tells the drop target whether a drop would be taken. While the window is
// disabled the answer is false and the highlight stays as it is.
bool SDlgMain::OnDragHover(bool hovering)
{
    if (!::IsWindowEnabled(m_hWnd)) return false;
    if (m_dropArea) m_dropArea->SetCheck(hovering ? TRUE : FALSE);
    return true;
}

HRESULT CDropTarget::QueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
        *object = static_cast<IDropTarget*>(this);
        // The caller gets a reference of its own and has to release it.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDropTarget::Release()
{
    // The count is copied, because the member no longer exists once the object is deleted.
    const int32_t left = --m_refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT CDropTarget::DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect)
{
    *effect = m_handler->OnDragHover(true) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

// Asks again on each move, so a window that becomes disabled during the drag shows the refusal at
// once.
HRESULT CDropTarget::DragOver(DWORD, POINTL, DWORD* effect)
{
    *effect = m_handler->OnDragHover(true) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT CDropTarget::DragLeave()
{
    m_handler->OnDragHover(false);
    return S_OK;
}

HRESULT CDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD*)
{
    // Asks for the file list as one block of global memory; -1 means the whole content.
    FORMATETC fe{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM sm{};
    if (!data || data->GetData(&fe, &sm) != S_OK) return S_FALSE;
    auto drop = static_cast<HDROP>(::GlobalLock(sm.hGlobal));
    // From a successful GetData on, the medium belongs to this method, so this early return
    // releases it too.
    if (!drop) {
        ::ReleaseStgMedium(&sm);
        return S_FALSE;
    }
    m_handler->OnDragHover(false);
    // The paths must be taken from drop during this call: the memory is unlocked and released
    // right after it.
    m_handler->OnDropFiles(drop);
    ::GlobalUnlock(sm.hGlobal);
    ::ReleaseStgMedium(&sm);
    // The pointer is still over the field: the highlight is asked for again. While the
    // hand-over keeps the window disabled (the import popup is up) it stays off; when
    // every path was refused it stays on until the counters are next updated.
    m_handler->OnDragHover(true);
    return S_OK;
}

// Registers the target for a window and everything below it, children before parents. A child with
// children is left to the recursive call, which registers it at its end, so each window is
// registered once. A box holding a button and a group of two texts gives five registrations:
// button, text, text, group, box.
void RegisterDropTargetTree(SHostWnd* host, SWindow* window, IDropTarget* target)
{
    for (SWindow* child = window->GetWindow(SWindow::GSW_FIRSTCHILD); child; child = child->GetWindow(SWindow::GSW_NEXTSIBLING)) {
        if (child->GetChildrenCount() > 0) RegisterDropTargetTree(host, child, target);
        else host->RegisterDragDrop(child->GetSwnd(), target);
    }
    host->RegisterDragDrop(window->GetSwnd(), target);
}
