#pragma once
// The owner the job layer reports to, standing in for the controller and main window:
// a headless main window that runs main-thread work items and records the pools' idle
// notices, and callbacks that copy each report and post it through main-thread dispatch,
// as the controller does. Everything it records is recorded on the test's (UI) thread.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "MainThreadDispatch.h"
#include "PumpWindow.h"
#include "TaskManager.h"
#include "jobs/TaskAudioAnalysis.h"
#include "jobs/TaskAudioProcess.h"

class JobOwner {
public:
    JobOwner()
        : m_window([this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
              if (msg == WM_INITDIALOG) CMainThreadDispatcher::Instance().FlushPending();
              if (msg == MainThreadTaskMessage) CMainThreadDispatcher::Instance().OnMessage(hwnd, msg, wParam, lParam);
              if (msg == TaskManagerIdleMessage) idleNotices.push_back(lParam);
          })
    {
        CMainThreadDispatcher::Instance().SetMainWindow(m_window.hwnd());
        SendMessageW(m_window.hwnd(), WM_INITDIALOG, 0, 0);
    }
    ~JobOwner()
    {
        m_posts.reset();
        CMainThreadDispatcher::Instance().SetMainWindow(nullptr);
    }

    HWND Window() const { return m_window.hwnd(); }

    // The controller's status entry: the record is copied before the call returns.
    ControllerCallback StatusCallback()
    {
        CMgrMainThreadTask* posts = m_posts.get();
        return [this, posts](uint32_t, uint64_t, int64_t lParam) {
            auto* copy = new TaskStatus(*reinterpret_cast<const TaskStatus*>(lParam));
            posts->PostFunction(
                [this](uint32_t, uint64_t, int64_t item) {
                    std::unique_ptr<TaskStatus> status(reinterpret_cast<TaskStatus*>(item));
                    statuses[status->path].push_back(*status);
                    return 0;
                },
                0, 0, reinterpret_cast<int64_t>(copy));
            return 0;
        };
    }
    // The controller's analysis entry: the record belongs to the receiving handler.
    ControllerCallback AnalysisCallback()
    {
        CMgrMainThreadTask* posts = m_posts.get();
        return [this, posts](uint32_t, uint64_t, int64_t lParam) {
            posts->PostFunction(
                [this](uint32_t, uint64_t, int64_t item) {
                    results.emplace_back(reinterpret_cast<AnalysisResult*>(item));
                    return 0;
                },
                0, 0, lParam);
            return 0;
        };
    }

    // Runs the UI thread's messages until done() holds; `tick` runs on every round.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120),
                   const std::function<void()>& tick = nullptr)
    {
        return PumpWindow::PumpUntil(
            [&] {
                if (tick) tick();
                return done();
            },
            limit);
    }

    std::map<std::wstring, std::vector<TaskStatus>> statuses;
    std::vector<std::unique_ptr<AnalysisResult>> results;
    std::vector<LPARAM> idleNotices;

private:
    PumpWindow m_window;
    std::unique_ptr<CMgrMainThreadTask> m_posts = std::make_unique<CMgrMainThreadTask>();
};
