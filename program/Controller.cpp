// The application controller.
//
//   construction and destruction
//   IMdlCtrlr: formats and the file check
//   windows and the message loop
//   intake and analysis results
//   batches: start, stop, task states, pool idle, summary
#include "Controller.h"

#include "DlgTipChina.h"
#include "FileIntake.h"
#include "FileOps.h"
#include "MainWindow.h"
#include "ModalDialogRegistry.h"
#include "PathUtil.h"
#include "ProductInfoProvider.h"
#include "ProgressDialogs.h"
#include "TaskList.h"
#include "UsageEvents.h"
#include "core/SApplication.h"
#include "jobs/TaskAudioBase.h"
#include "jobs/TaskAudioProcess.h"
#include "win32/Windows.h"

namespace {
CBllMain* g_controller = nullptr;
bool g_shutDown = false;

const wchar_t* const kTitleTip = L"提示";

// Opens the folder that holds a file the batch wrote.
void OpenFolderOf(const std::wstring& file)
{
    const std::wstring folder = GetPathFolder(file);
    if (folder.empty()) return;
    ::ShellExecuteW(ModalDialogRegistry::Instance().TopModalOwner(), L"open", folder.c_str(), nullptr, nullptr, SW_SHOW);
}
}  // namespace

CBllMain* GetController()
{
    if (!g_controller && !g_shutDown) g_controller = new CBllMain();
    return g_controller;
}

void DestroyController()
{
    g_shutDown = true;
    IMdlCtrlr* doomed = g_controller;
    g_controller = nullptr;
    delete doomed;
}

void ResetControllerForTests()
{
    DestroyController();
    g_shutDown = false;
}

bool OpenSupportPage()
{
    auto& product = ProductInfoProvider::Instance();
    product.OpenMakerPage(ProductFolderName, L"pc_button", 0, product.AppServerUrl());
    return false;
}

// ---- construction and destruction -----------------------------------------------------------------
CBllMain::CBllMain()
    : m_scan(std::make_unique<CIntakeScan>()),
      m_analysisPool(std::make_unique<CMgrTasksAnalysis>()),
      m_processPool(std::make_unique<CMgrTasksProcess>()),
      m_files(std::make_unique<CFileList>()),
      m_adapter(std::make_unique<CAdtrFileList>(*m_files)),
      m_settings(std::make_unique<CFileArg>())
{
    m_files->SetMode(m_settings->outputMode);
    m_mainWindow = std::make_shared<SDlgMain>();
    m_mainThreadTasks = std::make_shared<CMgrMainThreadTask>();
    (void)ClearTempFolder();
}

CBllMain::~CBllMain()
{
    // The walk's worker ends first: nothing of it may arrive while the rest goes.
    m_scan.reset();
    m_processPool->StopAll(true);
    m_analysisPool->StopAll(true);
    m_mainThreadTasks.reset();
    (void)ClearTempFolder();
    m_settings.reset();
    if (m_mainWindow && m_mainWindow->m_hWnd) {
        ModalDialogRegistry::Instance().RemoveOwner(m_mainWindow->m_hWnd);
        if (CMainThreadDispatcher::Instance().GetMainWindow() == m_mainWindow->m_hWnd)
            CMainThreadDispatcher::Instance().SetMainWindow(nullptr);
        m_mainWindow->DestroyWindow();
    }
    if (m_progress && m_progress->m_hWnd) m_progress->DestroyWindow();
    m_adapter.reset();
    m_files.reset();
    m_processPool.reset();
    m_analysisPool.reset();
    m_unreadable.clear();
    m_mainWindow.reset();
    m_progress.reset();
}

// ---- IMdlCtrlr ----------------------------------------------------------------------------------------
std::vector<FormatInfo>& CBllMain::GetFormatList(std::vector<FormatInfo>& list, bool input)
{
    const bool audioMode = IsAudioMode(m_settings->outputMode);
    if (input) list = GetInputFormats(audioMode ? 2 : 1);
    else list = GetOutputFormats(audioMode ? 0 : 1);
    return list;
}

int CBllMain::CheckFile(const std::wstring& path)
{
    if (m_files->ContainsPath(path)) return -5;
    const FormatInfo format = FindFormatByExtension(GetPathExtension(path));
    if (format.id == FormatIdNone || !format.input) return -4;
    if (IsVideoMode(m_settings->outputMode) && format.id < FirstVideoFormatId) return -4;
    return 0;
}

// ---- windows and the message loop -----------------------------------------------------------------
void CBllMain::CreateWindows()
{
    if (m_mainWindow->m_hWnd) return;
    // Creating a window initialises it (WM_INITDIALOG): a second initialisation would bind
    // the parts again, and every command would then be handled twice.
    m_mainWindow->Create(nullptr, 0, 0, 0, 0);
    CMainThreadDispatcher::Instance().SetMainWindow(m_mainWindow->m_hWnd);
    m_mainWindow->CenterWindow(::GetDesktopWindow());
    m_mainWindow->ShowWindow(SW_SHOWNORMAL);
    m_analysisPool->SetNotifyWindow(m_mainWindow->m_hWnd);
    m_processPool->SetNotifyWindow(m_mainWindow->m_hWnd);
}

// The progress popup is made when files are first queued, not with the main window: it
// shows only while files are read, and making it costs start-up time.
SDlgTipInitialize* CBllMain::Progress()
{
    if (m_progress || !m_mainWindow || !m_mainWindow->m_hWnd) return m_progress.get();
    m_progress = std::make_shared<SDlgTipInitialize>(m_mainWindow->m_hWnd);
    m_progress->Create(m_mainWindow->m_hWnd, 0, 0, 0, 0);
    m_progress->ShowWindow(SW_HIDE);
    m_progress->SetFinishCallback([this] { return CancelAnalysis(); });
    return m_progress.get();
}

int CBllMain::Run(SOUI::SApplication& app)
{
    CreateWindows();
    return app.Run(m_mainWindow->m_hWnd);
}

// ---- intake and analysis results --------------------------------------------------------------------
ControllerCallback CBllMain::AnalysisCallback()
{
    return [this](uint32_t code, uint64_t wParam, int64_t lParam) { return PostAnalysisResult(code, wParam, lParam); };
}

ControllerCallback CBllMain::StatusCallback()
{
    return [this](uint32_t code, uint64_t wParam, int64_t lParam) { return PostTaskStatus(code, wParam, lParam); };
}

void CBllMain::QueueAnalysis(const std::vector<std::wstring>& paths)
{
    // Nothing queued changes nothing: the drop field keeps the highlight that the pointer
    // still over it asked for.
    if (paths.empty()) return;
    SDlgTipInitialize* progress = Progress();
    if (progress) {
        progress->SetDone(0, false);
        progress->SetTotal(static_cast<int>(paths.size()));
        progress->Show(true);
        progress->Refresh();
    }
    for (const auto& path : paths) {
        m_analysing.insert(path);
        auto carrier = std::make_shared<CFileInfo>(path);
        QueueAnalysisTask(*m_analysisPool, carrier, AnalysisCallback());
    }
    if (m_mainWindow) m_mainWindow->UpdateTaskCounter(*m_adapter);
}

int CBllMain::AddFiles(bool folder)
{
    if (IntakeScanning() || !CheckNotProcessing()) return 0;
    std::vector<std::wstring> paths;
    if (!folder) {
        (void)SelectInputFiles(*this, paths);
        QueueAnalysis(paths);
        return 0;
    }
    if (PickInputFolders(paths)) StartIntake(std::move(paths));
    return 0;
}

int CBllMain::AddDroppedFiles(HDROP drop)
{
    // The drag source (a file manager) waits until the drop is finished: a message that
    // the drop brings is shown from the loop, after the drop has returned.
    if (m_processPool->IsBusy()) {
        PostToLoop([this] { (void)CheckNotProcessing(); });
        return 0;
    }
    if (IntakeScanning()) return 0;
    StartIntake(DroppedPaths(drop));
    return 0;
}

bool CBllMain::IntakeScanning() const { return m_scan->Running(); }

void CBllMain::StartIntake(std::vector<std::wstring> entries)
{
    // A folder can take long to walk: the popup is up meanwhile, counting the files met,
    // and its cancel button stops the walk. Files alone are examined in a moment.
    bool folders = false;
    for (const auto& entry : entries) folders = folders || IsDirectory(entry);
    SDlgTipInitialize* progress = folders ? Progress() : nullptr;
    if (progress) {
        progress->SetDone(0, false);
        progress->SetTotal(0);
        progress->Show(true);
        progress->Refresh();
    }
    m_scan->Start(
        std::move(entries), [this](std::function<void()> work) { PostToLoop(std::move(work)); },
        [this](int found) {
            if (!m_progress) return;
            m_progress->SetTotal(found);
            m_progress->Refresh();
        },
        [this](IntakeFinds finds) { FinishIntake(finds); });
}

void CBllMain::FinishIntake(const IntakeFinds& finds)
{
    std::vector<std::wstring> paths;
    IntakeCounters counters;
    CheckFoundFiles(finds, *this, paths, counters);
    if (paths.empty() && m_progress && m_progress->IsWindowVisible() && !AnalysisRunning()) m_progress->Show(false);
    QueueAnalysis(paths);
    ShowIntakeResult(counters, true);
}

void CBllMain::PostToLoop(std::function<void()> work)
{
    // While the controller goes, the notices still queued run as its task list ends: what
    // they would post then has no loop left to run in.
    if (!m_mainThreadTasks) return;
    m_mainThreadTasks->PostFunction(
        [work = std::move(work)](uint32_t, uint64_t, int64_t) {
            work();
            return 0;
        },
        0, 0, 0);
}

int CBllMain::PostAnalysisResult(uint32_t, uint64_t, int64_t lParam)
{
    std::unique_ptr<AnalysisResult> result(reinterpret_cast<AnalysisResult*>(lParam));
    if (!result) return 0;
    bool first = false;
    {
        std::lock_guard<std::mutex> hold(m_resultsLock);
        first = m_results.empty();
        m_results.push_back(std::move(result));
    }
    // One pass at a time waits on the UI thread and takes whatever has arrived by then:
    // a message per result would keep the loop busy with list changes, and the popup's
    // count and the user's 取消 would wait behind all of them.
    if (first && m_mainThreadTasks)
        m_mainThreadTasks->PostFunction([this](uint32_t, uint64_t, int64_t) { return OnAnalysisResults(); }, 0, 0, 0);
    return 0;
}

int CBllMain::PostTaskStatus(uint32_t code, uint64_t wParam, int64_t lParam)
{
    (void)code;
    (void)wParam;
    const auto* given = reinterpret_cast<const TaskStatus*>(lParam);
    auto* copy = given ? new TaskStatus(*given) : nullptr;
    ++m_statusesPending;
    m_mainThreadTasks->PostFunction([this](uint32_t c, uint64_t w, int64_t l) { return OnTaskStatus(c, w, l); }, 0,
                                    0, reinterpret_cast<int64_t>(copy));
    return 0;
}

int CBllMain::OnAnalysisResults()
{
    std::vector<std::unique_ptr<AnalysisResult>> arrived;
    {
        std::lock_guard<std::mutex> hold(m_resultsLock);
        arrived.swap(m_results);
    }
    if (arrived.empty()) return 0;
    std::vector<std::shared_ptr<CFileInfo>> readable;
    for (const auto& result : arrived) {
        // A result that no intake waits for (the user cancelled it) is dropped.
        if (m_analysing.erase(result->path) == 0) continue;
        if (result->code == -1) {
            m_unreadable.push_back(result->path);
        } else if (result->code == 0) {
            auto item = std::make_shared<CFileInfo>(result->path);
            item->SetMediaInfo(result->media.get());
            readable.push_back(std::move(item));
        }
    }
    arrived.clear();
    if (!readable.empty()) {
        m_files->AddFiles(readable);
        if (SDlgTipInitialize* progress = Progress()) {
            progress->SetDone(static_cast<int>(readable.size()), true);
            if (!progress->IsWindowVisible()) progress->Show(true);
            progress->Refresh();
            // Results may come faster than the loop takes them, and its paints come after
            // its messages: the new count is shown now, not once the import has ended.
            ::UpdateWindow(progress->m_hWnd);
        }
    }
    if (m_mainWindow) m_mainWindow->UpdateTaskCounter(*m_adapter);
    return 0;
}

bool CBllMain::CancelAnalysis()
{
    m_scan->Stop();
    m_analysisPool->StopAll(false);
    // Results already on their way are dropped when they come, and the files that could
    // not be read are no longer reported: the user has ended this intake.
    m_analysing.clear();
    m_unreadable.clear();
    return true;
}

bool CBllMain::CheckNotProcessing()
{
    if (!m_processPool->IsBusy()) return true;
    SDlgTipChina dlg(kTitleTip, L"确定", L"");
    dlg.AddText(L"当前正在处理中！ ").AddText(L"请在处理完成过后再执行此操作。");
    dlg.DoModal(ModalDialogRegistry::Instance().TopModalOwner());
    return false;
}

int CBllMain::RefreshList()
{
    if (m_mainWindow) m_mainWindow->UpdateTaskCounter(*m_adapter);
    return 0;
}

// ---- batches ------------------------------------------------------------------------------------------
int CBllMain::StartOrStopAll(bool start)
{
    if (start) {
        m_firstSuccessOutput.clear();
        const auto items = m_files->CurrentItems();
        QueueProcessTasks(*m_processPool, items, *m_settings, StatusCallback());
        m_processPool->AddState(CMgrTasksProcess::BatchRunning);
        EndIfNothingRuns(items);
        return 0;
    }
    SDlgTipChina dlg(kTitleTip, L"确定", L"取消");
    dlg.AddText(L"结束全部任务");
    if (dlg.DoModal(ModalDialogRegistry::Instance().TopModalOwner()) != 1) return 0;
    for (const auto& item : m_files->CurrentItems())
        if (m_processPool->HasTask(item->path)) item->state = FileItemStopping;
    m_processPool->StopAll(false);
    return 0;
}

int CBllMain::StartOrStopTask(const std::shared_ptr<CFileInfo>& item, bool start)
{
    if (!item) return 102;
    if (start) {
        QueueProcessTask(*m_processPool, item, *m_settings, StatusCallback());
        EndIfNothingRuns({item});
    } else {
        if (!m_processPool->HasTask(item->path)) return 102;
        item->state = FileItemStopping;
        CancelProcessTask(*m_processPool, item);
    }
    if (m_mainWindow) m_mainWindow->UpdateTaskCounter(*m_adapter);
    return 0;
}

void CBllMain::EndIfNothingRuns(const std::vector<std::shared_ptr<CFileInfo>>& queued)
{
    for (const auto& item : queued)
        if (item->state == FileItemFailed && !m_processPool->HasTask(item->path)) ++m_started;
    // The failures' own notices are queued already, so the batch ends after them.
    if (!BatchRunning()) PostToLoop([this] { FinishBatch(); });
}

int CBllMain::OnTaskStatus(uint32_t, uint64_t, int64_t lParam)
{
    std::unique_ptr<TaskStatus> status(reinterpret_cast<TaskStatus*>(lParam));
    // The pool's idle notice may have come before this one: the batch ends after it.
    if (--m_statusesPending == 0 && !BatchRunning()) PostToLoop([this] { FinishBatch(); });
    if (!status) return 0;
    auto& files = m_files->CurrentFiles();
    if (!files.Contains(status->key)) return 0;
    auto item = files.Get(status->key);
    switch (status->state) {
    case TaskStateRunning:
        item->state = FileItemRunning;
        ++m_started;
        break;
    case TaskStateDone:
        item->state = FileItemDone;
        if (m_succeeded++ == 0) {
            m_firstSuccessKey = item->Key();
            m_firstSuccessOutput = status->outputPath;
        }
        break;
    case TaskStateStopped:
    case TaskStateFailed:
        item->state = FileItemFailed;
        ++m_failed;
        break;
    default:
        break;
    }
    return 0;
}

void CBllMain::OnTaskPoolIdle(void* pool)
{
    const bool analysis = pool == static_cast<CTaskManager*>(m_analysisPool.get());
    if (!analysis && pool != static_cast<CTaskManager*>(m_processPool.get())) return;
    if (analysis ? AnalysisRunning() : BatchRunning()) return;
    // A pool can fall idle while files are still being queued; a task that ran after that
    // has its results queued behind this notice (a task's last result comes when it is
    // destroyed, which may be on this thread). The work ends after all of them.
    m_mainThreadTasks->PostFunction(
        [this, analysis](uint32_t, uint64_t, int64_t) {
            if (analysis) FinishAnalysis();
            else FinishBatch();
            return 0;
        },
        0, 0, 0);
}

bool CBllMain::AnalysisRunning() const { return m_analysisPool->IsBusy() || m_analysisPool->TaskCount() > 0; }

void CBllMain::FinishAnalysis()
{
    if (AnalysisRunning()) return;
    if (m_progress) m_progress->Show(false);
    if (m_unreadable.empty()) return;
    SDlgTipChina dlg(kTitleTip, L"联系客服", L"确定");
    dlg.AddText(L"读取该文件失败，如需要帮助请联系客服！");
    dlg.SetLineLimit(4);
    dlg.SetOkCallback(OpenSupportPage);
    // "联系客服" keeps the box open: Return and Space answer "确定", which closes it.
    dlg.SetCancelDefault();
    for (const auto& path : m_unreadable) dlg.AddText(path);
    m_unreadable.clear();
    dlg.DoModal(ModalDialogRegistry::Instance().TopModalOwner());
}

bool CBllMain::BatchRunning() const
{
    // A task queued just now counts before its worker has started.
    return m_processPool->IsBusy() || m_processPool->TaskCount() > 0;
}

void CBllMain::FinishBatch()
{
    // A later notice of the same idle pool finds the batch already ended, or still ending
    // while its summary is open.
    if (m_finishing || BatchRunning() || m_statusesPending > 0) return;
    if (m_started == 0 && m_succeeded == 0 && m_failed == 0 && !m_processPool->HasState(CMgrTasksProcess::BatchRunning)) return;
    m_finishing = true;
    m_processPool->RemoveState(CMgrTasksProcess::BatchRunning);
    // The window shows the batch's end (the start button, the rows' last states) before
    // the summary comes over it.
    if (m_mainWindow) {
        m_mainWindow->UpdateStartButton(*m_processPool, *m_settings);
        m_mainWindow->UpdateTaskCounter(*m_adapter);
        ::UpdateWindow(m_mainWindow->m_hWnd);
    }
    ShowFinishedSummary();
    ReportTasksFinished(m_files->ExtensionCounts(), *m_settings, m_started, m_succeeded, m_failed);
    m_started = m_succeeded = m_failed = 0;
    m_firstSuccessKey = 0;
    // The next batch (also a restart of single rows) opens only a folder it wrote to.
    m_firstSuccessOutput.clear();
    m_finishing = false;
}

void CBllMain::ShowFinishedSummary()
{
    if (m_started == 0) return;
    const HWND owner = ModalDialogRegistry::Instance().TopModalOwner();
    if (m_started == 1 && m_succeeded != 1) {
        SDlgTaskFinished dlg(kTitleTip, L"联系客服", L"取消");
        dlg.SetBigTitle(L"处理失败");
        dlg.SetIconSkin(L"img_failed");
        if (dlg.DoModal(owner) == 1) (void)OpenSupportPage();
        return;
    }
    SDlgTaskFinished dlg(kTitleTip, L"前往导出文件夹", L"");
    dlg.SetBigTitle(L"处理完成");
    dlg.SetIconSkin(L"img_finished");
    if (m_started >= 2) {
        wchar_t line[96];
        swprintf(line, 96, L"成功%u个，失败%u个", static_cast<unsigned>(m_succeeded), static_cast<unsigned>(m_failed));
        dlg.AddText(line);
    }
    // The folder of the batch's first output, as it was written: recomputing it from the
    // current options could name (and create) a folder the batch never used.
    const std::wstring output = m_firstSuccessOutput;
    if (dlg.DoModal(owner) == 1 && !output.empty()) OpenFolderOf(output);
}
