#pragma once
// The whole program on the headless back end: a fresh data folder with the installation
// marker, the controller with its main window, and helpers that wait for the workers,
// drop files on the window and answer the modal dialogs that come up.
#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "Controller.h"
#include "MediaFixture.h"
#include "ui/UiTestEnv.h"

namespace mwtest {

// Stands in for the desktop's opener for as long as it lives: a program named xdg-open,
// first on PATH, writes every path or address the program opens to a log.
class OpenerSpy {
public:
    OpenerSpy();
    ~OpenerSpy();
    OpenerSpy(const OpenerSpy&) = delete;
    OpenerSpy& operator=(const OpenerSpy&) = delete;
    // What was opened, once at least count opens are logged or the time is up.
    std::vector<std::string> Opened(std::size_t count = 1, int seconds = 10) const;

private:
    bvtest::TempDir m_dir;
    std::string m_oldPath;
};

// What a modal dialog showed: every text of its window tree, in tree order.
struct SeenDialog {
    std::vector<std::wstring> texts;
    bool Has(const std::wstring& text) const;
};

class ProgramTest : public uitest::UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the product module's settings and has them read again.
    void SetProductSettings(const std::string& ini);
    // Builds the controller and its windows (the first start of the program).
    void StartProgram();
    // Destroys the controller (settings saved) as shutdown does.
    void StopProgram();
    CBllMain& Ctl() { return *GetController(); }
    HWND MainHwnd();

    // Pumps (and moves the virtual clock) until done() or the time runs out.
    bool WaitFor(const std::function<bool()>& done, int seconds = 60);
    // Every modal dialog that opens from now on is read and ended with answer; onDialog,
    // when set, runs once for each dialog read, before it is ended.
    void AnswerDialogs(int answer);
    void CheckDialogs();
    // Drops paths on a point of the main window's client area.
    void DropAt(const std::vector<std::wstring>& paths, POINT client);
    // Drops on the welcome field or, when the list shows, on the task list.
    void Drop(const std::vector<std::wstring>& paths);
    // Clicks a control of the main window by name.
    void ClickNamed(const wchar_t* name);
    bool AnalysisIdle();
    bool BatchIdle();

    std::wstring File(const std::string& name) const;
    std::string FileA(const std::string& name) const { return dir.File(name); }

    bvtest::TempDir dir;
    bvtest::TempDir data;
    std::string oldDataHome;
    std::vector<SeenDialog> seen;
    int answer = 1;
    std::function<void()> onDialog;
    void* lastTop = nullptr;  // the dialog read last, so it is read once
    bool ended = false;       // the dialog read last has been ended
    OpenerSpy opener;
    std::thread watcher;      // posts the dialog check every few milliseconds
    std::atomic<bool> watching{false};
};

}  // namespace mwtest
