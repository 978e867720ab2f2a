#pragma once
// The application controller: a process-wide singleton on the UI thread that owns the
// main window, the import progress popup, the two job pools, the listed files, the task-list adapter and
// the output settings. It turns the main window's commands into analysis and
// separation tasks and brings their results back as list rows, counters and dialogs.
// Results from workers arrive through the main-thread dispatch (MainThreadTaskMessage).
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "MainThreadDispatch.h"
#include "StateUtil.h"
#include "formats/FormatTable.h"
#include "jobs/FileInfo.h"
#include "jobs/FileList.h"
#include "jobs/ProcessPool.h"
#include "jobs/TaskAudioAnalysis.h"
#include "options/FileArg.h"
#include "win32/Types.h"

class SDlgMain;
class SDlgTipInitialize;
class CIntakeScan;
struct IntakeFinds;
class CAdtrFileList;
namespace SOUI {
class SApplication;
}

// What the intake routines ask of the controller.
class IMdlCtrlr {
public:
    virtual ~IMdlCtrlr() = default;
    // Input (input = true) or output formats of the current mode's family.
    virtual std::vector<FormatInfo>& GetFormatList(std::vector<FormatInfo>& list, bool input) = 0;
    virtual int GetMaxFileCount() = 0;
    // 0 may be added; -5 already listed; -4 not an input format of the current mode.
    virtual int CheckFile(const std::wstring& path) = 0;
};

template <class T>
class CSingleton {};

class CBllMain : public CStateUtil, public IMdlCtrlr, public CSingleton<CBllMain> {
public:
    CBllMain();
    ~CBllMain() override;
    CBllMain(const CBllMain&) = delete;
    CBllMain& operator=(const CBllMain&) = delete;

    // IMdlCtrlr
    std::vector<FormatInfo>& GetFormatList(std::vector<FormatInfo>& list, bool input) override;
    int GetMaxFileCount() override { return INT_MAX; }
    int CheckFile(const std::wstring& path) override;

    // Creates and shows the main window and runs the message loop; answers its exit code.
    int Run(SOUI::SApplication& app);
    // Creates the windows without running the loop (Run and the tests).
    void CreateWindows();

    int AddFiles(bool folder);
    int AddDroppedFiles(HDROP drop);
    int StartOrStopAll(bool start);
    // 102 when a stop is asked for a file without a task in the process pool.
    int StartOrStopTask(const std::shared_ptr<CFileInfo>& item, bool start);
    // true when no batch runs; otherwise tells the user and answers false.
    bool CheckNotProcessing();
    void OnTaskPoolIdle(void* pool);
    // Ends the batch once the pool is idle and every task's results are in: the summary,
    // the usage event, the start button.
    void FinishBatch();
    // A task of the pool is listed (queued or running) or a worker runs.
    bool BatchRunning() const;
    bool AnalysisRunning() const;
    // Dropped or chosen folders are being walked (the progress popup is up meanwhile).
    bool IntakeScanning() const;
    // Ends an intake once its pool is idle and every result is in: the progress popup
    // goes, the unreadable files are reported together.
    void FinishAnalysis();
    void ShowFinishedSummary();
    int RefreshList();
    // The progress popup's finish callback: stops the walk of an intake and its analysis
    // at once; what they would still bring is not listed. true.
    bool CancelAnalysis();

    // Any thread: takes the analysis result (lParam, an AnalysisResult) over. The results
    // that arrive before the UI thread comes to them are taken together (OnAnalysisResults).
    int PostAnalysisResult(uint32_t code, uint64_t wParam, int64_t lParam);
    int PostTaskStatus(uint32_t code, uint64_t wParam, int64_t lParam);
    // Lists the readable files of every result that has arrived, in one pass: one change
    // of the list, one new count in the popup, shown at once. 0.
    int OnAnalysisResults();
    int OnTaskStatus(uint32_t code, uint64_t wParam, int64_t lParam);

    // The listed files, and the task list's view of them.
    CFileList& Files() { return *m_files; }
    CAdtrFileList& Adapter() { return *m_adapter; }
    CFileArg& Settings() { return *m_settings; }
    CMgrTasksProcess& ProcessPool() { return *m_processPool; }
    CMgrTasksAnalysis& AnalysisPool() { return *m_analysisPool; }
    SDlgMain* MainWindow() const { return m_mainWindow.get(); }
    // The progress popup, once files were queued (none before).
    SDlgTipInitialize* ProgressPopup() const { return m_progress.get(); }
    int Started() const { return m_started; }
    int Succeeded() const { return m_succeeded; }
    int Failed() const { return m_failed; }

private:
    void QueueAnalysis(const std::vector<std::wstring>& paths);
    // Walks dropped or chosen entries on a worker; the files found are then asked about,
    // queued and reported (FinishIntake). The drop or the dialog has returned by then.
    void StartIntake(std::vector<std::wstring> entries);
    void FinishIntake(const IntakeFinds& finds);
    SDlgTipInitialize* Progress();  // made on first use
    // Runs work on the UI thread from the loop, once what runs now has returned.
    void PostToLoop(std::function<void()> work);
    // After files were queued for processing: counts those whose output could not be
    // created as started (they failed at once), and ends the batch from the loop when no
    // task runs at all, since the pool then never falls idle.
    void EndIfNothingRuns(const std::vector<std::shared_ptr<CFileInfo>>& queued);
    ControllerCallback AnalysisCallback();
    ControllerCallback StatusCallback();

    std::shared_ptr<SDlgTipInitialize> m_progress;
    std::shared_ptr<SDlgMain> m_mainWindow;
    std::shared_ptr<CMgrMainThreadTask> m_mainThreadTasks;
    std::vector<std::wstring> m_unreadable;
    std::unique_ptr<CIntakeScan> m_scan;
    // The paths of the current intake whose analysis results are still to come: a result
    // of a cancelled intake is not listed.
    std::set<std::wstring> m_analysing;
    // Analysis results that arrived from the workers and wait for OnAnalysisResults,
    // which is queued on the UI thread whenever this list stops being empty.
    std::mutex m_resultsLock;
    std::vector<std::unique_ptr<AnalysisResult>> m_results;
    std::unique_ptr<CMgrTasksAnalysis> m_analysisPool;
    std::unique_ptr<CMgrTasksProcess> m_processPool;
    int m_started = 0;
    int m_succeeded = 0;
    int m_failed = 0;
    bool m_finishing = false;  // FinishBatch runs (its summary may be open)
    // Task notices posted to the loop and not yet read: a batch ends only after the last
    // of them, even when its pool fell idle before they were read.
    std::atomic<int> m_statusesPending{0};
    uint64_t m_firstSuccessKey = 0;
    std::wstring m_firstSuccessOutput;  // the output of the first file that succeeded
    std::unique_ptr<CFileList> m_files;
    std::unique_ptr<CAdtrFileList> m_adapter;  // shows m_files
    std::unique_ptr<CFileArg> m_settings;
};

// The controller, created on first use. Null once shutdown has destroyed it: handlers
// that run during shutdown must then do nothing (they never build a second one).
CBllMain* GetController();
// Destroys the controller (shutdown); afterwards GetController answers null.
void DestroyController();
// Tests only: the next GetController may create a controller again.
void ResetControllerForTests();

// Opens the maker's support page; false keeps a dialog open.
bool OpenSupportPage();
