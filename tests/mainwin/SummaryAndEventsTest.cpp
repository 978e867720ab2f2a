// After a batch: the window shows the batch's end before the summary, the summary's way
// to the export folder, and the usage event.
#include <chrono>
#include <filesystem>
#include <thread>

#include "LoopbackHttp.h"
#include "MainWindow.h"
#include "MainWindowEnv.h"
#include "ModalDialogRegistry.h"
#include "ProductInfoProvider.h"
#include "SongFile.h"
#include "TaskManager.h"
#include "TaskList.h"
#include "TextUtil.h"
#include "controls/SMCListViewEx.h"

using namespace mwtest;
using namespace bvtest;

namespace {

std::string Texts(const SeenDialog& d)
{
    std::string all;
    for (const auto& t : d.texts) all += WideToUtf8(t) + " | ";
    return all;
}

}  // namespace

class AfterABatch : public ProgramTest {
protected:
    // Runs the listed rows as a batch and waits for its summary.
    void RunBatch()
    {
        seen.clear();
        ClickNamed(L"btn_task_start_all");
        ASSERT_TRUE(WaitFor([&] { return BatchIdle() && !seen.empty(); }, 120));
        EXPECT_TRUE(seen.back().Has(L"处理完成"));
    }
    void AddRows(const std::vector<std::string>& names)
    {
        std::vector<std::wstring> paths;
        for (const auto& n : names) {
            ASSERT_TRUE(WriteSong(FileA(n), 1));
            paths.push_back(File(n));
        }
        Drop(paths);
        ASSERT_TRUE(WaitFor([&] { return AnalysisIdle() && Ctl().Adapter().getCount() == static_cast<int>(names.size()); }));
    }
};

TEST_F(AfterABatch, TheWindowShowsTheBatchsEndBeforeTheSummary)
{
    StartProgram();
    AnswerDialogs(2);
    ClickNamed(L"btn_select_vocals");
    AddRows({"e1.wav", "e2.wav"});
    // What the window shows when the summary is there.
    std::wstring startText;
    std::vector<int> rowsNotShownDone;
    onDialog = [&] {
        SDlgMain* main = Ctl().MainWindow();
        startText = main->FindChildByName(L"btn_task_start_all")->GetWindowText().c_str();
        auto* list = main->FindChildByName2<SOUI::SMCListViewEx>(L"splt_task_list");
        for (int row = 0; row < 2; ++row) {
            SOUI::SItemPanel* panel = list ? list->GetItemPanel(row) : nullptr;
            SOUI::SWindow* status = panel ? panel->FindChildByName(L"taskstatus") : nullptr;
            SOUI::SWindow* percent = panel ? panel->FindChildByName(L"taskprogressVal") : nullptr;
            if (!status || !status->IsVisible(TRUE) || !percent || percent->IsVisible(TRUE)) rowsNotShownDone.push_back(row);
        }
    };
    RunBatch();
    onDialog = nullptr;
    EXPECT_EQ(WideToUtf8(startText), "开始提取") << "the start button still said the batch runs";
    EXPECT_TRUE(rowsNotShownDone.empty()) << "rows without their last state: " << rowsNotShownDone.size();
}

TEST_F(AfterABatch, GoToTheExportFolderOpensTheFolderTheBatchWrote)
{
    StartProgram();
    AnswerDialogs(1);  // "前往导出文件夹"
    ClickNamed(L"btn_select_vocals");
    AddRows({"s1.wav", "s2.wav"});
    CBllMain& c = Ctl();
    // The options name another folder once the batch is under way: the summary still
    // leads to where the outputs are, and the other folder is never made.
    const std::string elsewhere = data.Path() + "/elsewhere/";
    seen.clear();
    ClickNamed(L"btn_task_start_all");
    c.Settings().audio.keepSourceFolder = false;
    c.Settings().audio.customFolder = Utf8ToWide(elsewhere);
    ASSERT_TRUE(WaitFor([&] { return BatchIdle() && !seen.empty(); }, 120));
    EXPECT_TRUE(seen.back().Has(L"成功2个，失败0个"));
    const auto opened = opener.Opened(1);
    ASSERT_EQ(opened.size(), 1u);
    const std::string written = dir.Path() + "/" + WideToUtf8(ProductFolderName);
    EXPECT_TRUE(std::filesystem::equivalent(opened[0], written)) << opened[0];
    EXPECT_FALSE(std::filesystem::exists(elsewhere));

    // Rows restarted one by one that write nothing have no folder to open, and certainly
    // not the last batch's.
    std::filesystem::remove(FileA("s1.wav"));
    std::filesystem::remove(FileA("s2.wav"));
    c.Settings().audio.keepSourceFolder = true;
    WaitFor([&] { return ModalDialogRegistry::Instance().IsEmpty(); }, 10);
    seen.clear();
    // Each row fails at once. As on a slow machine, the first has ended and the loop has
    // read the pool's idle notice before the second is restarted, and the second has ended
    // too before the loop reads what that notice left behind.
    auto waitPoolIdle = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (c.ProcessPool().IsBusy() || c.ProcessPool().TaskCount() > 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::yield();
        }
        return true;
    };
    ASSERT_EQ(c.StartOrStopTask(c.Files().ItemAt(0), true), 0);
    ASSERT_TRUE(waitPoolIdle());
    for (MSG msg{}; ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);) {
        ::DispatchMessageW(&msg);
        if (msg.message == TaskManagerIdleMessage) break;
    }
    ASSERT_EQ(c.StartOrStopTask(c.Files().ItemAt(1), true), 0);
    ASSERT_TRUE(waitPoolIdle());
    ASSERT_TRUE(WaitFor([&] { return BatchIdle() && !seen.empty(); }, 120));
    ASSERT_EQ(seen.size(), 1u);  // one summary for both rows
    EXPECT_TRUE(seen.back().Has(L"成功0个，失败2个")) << Texts(seen.back());
    EXPECT_EQ(opener.Opened(2, 2).size(), 1u);
}

TEST_F(AfterABatch, AUsageEventIsSentOnlyWhenItsSwitchIsOn)
{
    for (const char* onOff : {"1", "0"}) {
        SCOPED_TRACE(onOff);
        LoopbackHttp server;
        server.AddPage("/usage", "ok", "text/plain");
        ASSERT_TRUE(server.Start());
        SetProductSettings(std::string("UsageReport=") + onOff + "\nUsageServer=" + server.Url("/usage") + "\n");
        StartProgram();
        AnswerDialogs(2);
        ClickNamed(L"btn_select_vocals");
        AddRows({std::string("e") + onOff + ".wav"});
        RunBatch();
        // Every event given is sent before the sink stops.
        ProductInfoProvider::Instance().Release();
        const auto requests = server.Requests();
        if (onOff[0] == '1') {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].path, "/usage");
            EXPECT_NE(requests[0].body.find("type=1"), std::string::npos) << requests[0].body;
            EXPECT_NE(requests[0].body.find("process"), std::string::npos) << requests[0].body;
        } else {
            EXPECT_TRUE(requests.empty());
        }
        StopProgram();
    }
}
