// The whole program on the headless back end: the window, intake by drops, batches in
// every mode, stopping and restarting, the summary and the settings between starts.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "FileIntake.h"
#include "MainWindow.h"
#include "MainWindowEnv.h"
#include "ModalDialogRegistry.h"
#include "PartOptions.h"
#include "ProgressDialogs.h"
#include "SongFile.h"
#include "TextUtil.h"
#include "TaskList.h"
#include "controls/SComboBoxEx.h"
#include "controls/SListView.h"
#include "options/OutputOptions.h"
#include "win32/Profile.h"

using namespace mwtest;
using namespace bvtest;

namespace {

// The window tests put sample files in the fixture's folder, start the program and act through
// clicks and drops; WaitFor then pumps messages until the workers are idle and the expected
// dialogs are in seen. AnswerDialogs has to run before a step that opens a modal dialog, because
// the test itself never ends one. Its checks run inside the message pump, so clearing seen just
// before a step needs no lock and leaves index 0 for that step's first dialog. The list test and
// the two plain tests at the end need no window.
SOUI::SWindow* Named(CBllMain& c, const wchar_t* name) { return c.MainWindow()->FindChildByName(name); }

}  // namespace

class MainWindow : public ProgramTest {};

// The fixture's fresh data folder stores no output mode, so the mode found here is the built-in
// default.
TEST_F(MainWindow, EmptyWindowShowsTheWelcomeFieldAndTheStoredMode)
{
    StartProgram();
    CBllMain& c = Ctl();
    EXPECT_EQ(c.Settings().outputMode, 2);  // the default mode
    EXPECT_TRUE(Named(c, L"btn_select_accomp")->IsChecked());
    EXPECT_FALSE(Named(c, L"btn_select_vocals")->IsChecked());
    EXPECT_EQ(std::wstring(Named(c, L"btn_task_start_all")->GetWindowText().c_str()), L"开始提取");
    EXPECT_TRUE(Named(c, L"btn_task_start_all")->IsDisabled(TRUE));
    // With TRUE the parents' state counts too, so the welcome field must really show. With FALSE
    // only the window's own flag is read, so task_wnd itself must be hidden.
    EXPECT_TRUE(Named(c, L"none_task_wnd")->IsVisible(TRUE));
    EXPECT_FALSE(Named(c, L"task_wnd")->IsVisible(FALSE));
    EXPECT_FALSE(SavePng(MainHwnd(), "main_empty").empty());
}

TEST_F(MainWindow, ModeAndOptionsComeBackAtTheNextStart)
{
    StartProgram();
    ClickNamed(L"btn_supress_vocals");
    EXPECT_EQ(Ctl().Settings().outputMode, 3);
    EXPECT_EQ(Ctl().Settings().video.effects.separateType, 1);
    // Set straight on the settings object, without telling any control: the values must reach the
    // file from there when the program stops.
    Ctl().Settings().audio.formatId = FindFormatByExtension(L"flac").id;
    Ctl().Settings().audio.effects.volume = 150;
    StopProgram();  // saves
    // The choices are in the settings file, where the next start reads them.
    const std::wstring ini = Utf8ToWide(data.Path() + "/Brevindo/option_output.ini");
    // The -1 stands for a missing key and comes back as a huge unsigned number, so a setting that
    // was not saved cannot pass for the expected one.
    EXPECT_EQ(::GetPrivateProfileIntW(L"Main", L"output_mdl", -1, ini.c_str()), 3u);
    EXPECT_EQ(::GetPrivateProfileIntW(L"Audio", L"output_fmt", -1, ini.c_str()),
              static_cast<UINT>(FindFormatByExtension(L"flac").id));
    EXPECT_EQ(::GetPrivateProfileIntW(L"Audio", L"filter_volume", -1, ini.c_str()), 150u);

    StartProgram();
    // Taken only after the second start, which replaces the controller; a reference from the first
    // start would dangle.
    CBllMain& c = Ctl();
    EXPECT_EQ(c.Settings().outputMode, 3);
    EXPECT_TRUE(Named(c, L"btn_supress_vocals")->IsChecked());
    EXPECT_EQ(std::wstring(Named(c, L"btn_task_start_all")->GetWindowText().c_str()), L"开始消除");
    EXPECT_TRUE(Named(c, L"part_option_video")->IsVisible(FALSE));
    EXPECT_FALSE(Named(c, L"part_option_audio")->IsVisible(FALSE));
    EXPECT_EQ(c.Settings().audio.formatId, FindFormatByExtension(L"flac").id);
    EXPECT_EQ(c.Settings().audio.effects.volume, 150);
    // The audio part shows the stored format once its mode is chosen.
    ClickNamed(L"btn_select_vocals");
    auto* audioPart = Named(c, L"part_option_audio");
    auto* format = audioPart->FindChildByName2<SOUI::SComboBoxEx>(L"combo_output_ext");
    ASSERT_NE(format, nullptr);
    // GetCurSel gives -1 when nothing is selected, and that must not be used as an item index
    // below.
    ASSERT_GE(format->GetCurSel(), 0);
    // The item's data holds the format id, so the check does not depend on the order of the
    // formats in the box.
    EXPECT_EQ(static_cast<int>(format->GetItemData(format->GetCurSel())), FindFormatByExtension(L"flac").id);
}

// Five paths are dropped. The pipe is refused at intake (1 filtered), the folder yields deep.mp3,
// and broken.mp3 passes intake but fails its analysis. That leaves three rows and two dialogs, the
// intake's message first. The clip counts as a row too, since the default audio mode accepts it as
// a source.
TEST_F(MainWindow, DroppedFilesAndFoldersBecomeRowsOrAreReportedTogether)
{
    ASSERT_TRUE(WriteSong(FileA("song.wav"), 1.0));
    ASSERT_TRUE(WriteSong(FileA("clip.mp4"), 1.0, true));
    std::filesystem::create_directories(FileA("folder/inner"));
    ASSERT_TRUE(WriteSong(FileA("folder/inner/deep.mp3"), 1.0));
    // A link back up the tree: the scan must end.
    std::filesystem::create_directory_symlink(FileA("folder"), FileA("folder/inner/loop"));
    ASSERT_EQ(::mkfifo(FileA("pipe.mp3").c_str(), 0600), 0);
    ASSERT_TRUE(WriteGarbage(FileA("broken.mp3"), 4096, 3));

    StartProgram();
    // The progress popup is made when files are first queued, owned by the main window.
    EXPECT_EQ(Ctl().ProgressPopup(), nullptr);
    AnswerDialogs(2);
    Drop({File("song.wav"), File("clip.mp4"), File("folder"), File("pipe.mp3"), File("broken.mp3")});
    // Neither condition implies the other: the second dialog may still be unread when the pool
    // goes idle, and a read dialog does not mean that all files are analysed.
    ASSERT_TRUE(WaitFor([&] { return AnalysisIdle() && seen.size() >= 2; }));

    CBllMain& c = Ctl();
    ASSERT_NE(c.ProgressPopup(), nullptr);
    EXPECT_EQ(::GetWindow(c.ProgressPopup()->m_hWnd, GW_OWNER), MainHwnd());
    EXPECT_EQ(c.Adapter().getCount(), 3);
    EXPECT_TRUE(c.Files().ContainsPath(File("song.wav")));
    EXPECT_TRUE(c.Files().ContainsPath(File("clip.mp4")));
    EXPECT_TRUE(c.Files().ContainsPath(File("folder/inner/deep.mp3")));
    // The FIFO was refused without being opened; the broken file was reported as unreadable.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(seen[0].Has(L"已为您过滤1个无法识别或已经存在的文件！"));
    EXPECT_TRUE(seen[1].Has(L"读取该文件失败"));
    EXPECT_TRUE(seen[1].Has(File("broken.mp3")));
    // The drop highlight is off after the drop, and the list shows.
    EXPECT_FALSE(Named(c, L"btn_area_identify_file")->IsChecked());
    EXPECT_TRUE(Named(c, L"task_wnd")->IsVisible(TRUE));
    EXPECT_EQ(std::wstring(Named(c, L"task_num")->GetWindowText().c_str()), L"3");

    // The same file again is reported alone as already listed.
    seen.clear();
    // The list has rows now, so Drop aims at the task list instead of the welcome field.
    Drop({File("song.wav")});
    ASSERT_TRUE(WaitFor([&] { return !seen.empty(); }, 10));
    EXPECT_TRUE(seen[0].Has(L"列表中已存在该文件！"));
}

// Modes 1 and 2 work on one list and modes 3 and 4 on another. The source is therefore dropped
// only in modes 1 and 3, and modes 2 and 4 process the row that is already there.
TEST_F(MainWindow, ABatchRunsInEachModeAndEveryRowEndsDone)
{
    ASSERT_TRUE(WriteSong(FileA("a.wav"), 1.5));
    ASSERT_TRUE(WriteSong(FileA("v.mp4"), 1.5, true));
    StartProgram();
    AnswerDialogs(2);
    const struct {
        const wchar_t* button;
        int mode;
        std::wstring source;
        const wchar_t* suffix;
    } kModes[] = {
        {L"btn_select_vocals", 1, File("a.wav"), L"_提取人声"},
        {L"btn_select_accomp", 2, File("a.wav"), L"_提取伴奏"},
        {L"btn_supress_vocals", 3, File("v.mp4"), L"_消除人声"},
        {L"btn_supress_accomp", 4, File("v.mp4"), L"_消除背景音"},
    };
    bool audioAdded = false, videoAdded = false;
    for (const auto& m : kModes) {
        SCOPED_TRACE(m.mode);
        ClickNamed(m.button);
        CBllMain& c = Ctl();
        ASSERT_EQ(c.Settings().outputMode, m.mode);
        // A reference, so that setting added below marks the list for the second mode of the pair;
        // dropping the file again would only raise the duplicate message.
        bool& added = m.mode <= 2 ? audioAdded : videoAdded;
        if (!added) {
            Drop({m.source});
            ASSERT_TRUE(WaitFor([&] { return AnalysisIdle() && c.Adapter().getCount() == 1; }));
            added = true;
        }
        // Removes the dialogs of the previous mode, whose completion message would otherwise
        // satisfy the wait at once.
        seen.clear();
        ClickNamed(L"btn_task_start_all");
        // State 1 marks a batch begun with the start-all button. It is up as soon as the click
        // returns, and BatchIdle holds only after it is gone.
        EXPECT_TRUE(c.ProcessPool().HasState(1));
        EXPECT_EQ(std::wstring(Named(c, L"btn_task_start_all")->GetWindowText().c_str()), L"结束任务");
        ASSERT_TRUE(WaitFor([&] { return BatchIdle() && !seen.empty(); }, 240));
        auto item = c.Files().ItemAt(0);
        ASSERT_TRUE(item);
        // In modes 2 and 4 the row was already done from the batch before, so the search for an
        // output file below is what ties the result to this mode.
        EXPECT_EQ(item->state, FileItemDone);
        EXPECT_TRUE(seen.back().Has(L"处理完成"));
        const std::string folder = dir.Path() + "/" + WideToUtf8(ProductFolderName);
        bool found = false;
        // Outputs of earlier modes stay in the folder. No suffix is contained in another, so only
        // a file of the current mode can match. Empty files do not count.
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().find(WideToUtf8(m.suffix)) != std::string::npos && e.file_size() > 0)
                found = true;
        EXPECT_TRUE(found) << "no output with the mode's suffix";
        EXPECT_EQ(std::wstring(Named(c, L"btn_task_start_all")->GetWindowText().c_str()),
                  m.mode <= 2 ? L"开始提取" : L"开始消除");
    }
}

TEST_F(MainWindow, StopAllThenRestartOneFile)
{
    // Forty seconds of sound keep the workers busy long enough for the stop to meet a running
    // task.
    ASSERT_TRUE(WriteSong(FileA("long1.wav"), 40));
    ASSERT_TRUE(WriteSong(FileA("long2.wav"), 40));
    StartProgram();
    AnswerDialogs(1);  // "结束全部任务": yes
    ClickNamed(L"btn_select_vocals");
    Drop({File("long1.wav"), File("long2.wav")});
    CBllMain& c = Ctl();
    ASSERT_TRUE(WaitFor([&] { return AnalysisIdle() && c.Adapter().getCount() == 2; }));
    ClickNamed(L"btn_task_start_all");
    ASSERT_TRUE(WaitFor([&] { return c.Started() >= 1; }, 60));
    seen.clear();
    ClickNamed(L"btn_task_start_all");  // asks, then stops everything
    // Two dialogs are expected: the question, which the answer 1 confirms, and the closing report.
    ASSERT_TRUE(WaitFor([&] { return BatchIdle() && seen.size() >= 2; }, 120));
    EXPECT_TRUE(seen[0].Has(L"结束全部任务"));
    EXPECT_TRUE(seen.back().Has(L"失败"));
    // Both rows must end as failed, although the wait above guarantees only that one of them had
    // started.
    for (int row = 0; row < 2; ++row) EXPECT_EQ(c.Files().ItemAt(row)->state, FileItemFailed) << row;
    // No partial output is left behind by a stopped task.
    const std::string folder = dir.Path() + "/" + WideToUtf8(ProductFolderName);
    // The folder may not exist after a stop, and iterating a missing folder would throw.
    if (std::filesystem::exists(folder))
        for (const auto& e : std::filesystem::directory_iterator(folder)) ADD_FAILURE() << e.path();

    // Restart one file through its row: it runs alone and ends done.
    seen.clear();
    auto item = c.Files().ItemAt(0);
    // 0 means that the start was accepted. A single task does not raise the batch state, which the
    // next line checks.
    ASSERT_EQ(c.StartOrStopTask(item, true), 0);
    EXPECT_FALSE(c.ProcessPool().HasState(1));
    ASSERT_TRUE(WaitFor([&] { return item->state == FileItemDone && BatchIdle() && !seen.empty(); }, 240));
    EXPECT_TRUE(seen.back().Has(L"处理完成"));
    EXPECT_EQ(c.StartOrStopTask(c.Files().ItemAt(1), false), 102);  // nothing to stop
}

// The mode click and the drop each raise their own dialog, hence two. Afterwards the mode is still
// 1 and the list still has its one row.
TEST_F(MainWindow, RunningBatchRefusesIntakeAndModeChanges)
{
    ASSERT_TRUE(WriteSong(FileA("long.wav"), 40));
    ASSERT_TRUE(WriteSong(FileA("other.wav"), 1));
    StartProgram();
    AnswerDialogs(2);
    ClickNamed(L"btn_select_vocals");
    Drop({File("long.wav")});
    CBllMain& c = Ctl();
    ASSERT_TRUE(WaitFor([&] { return AnalysisIdle() && c.Adapter().getCount() == 1; }));
    ClickNamed(L"btn_task_start_all");
    ASSERT_TRUE(WaitFor([&] { return c.Started() >= 1; }, 60));
    EXPECT_FALSE(SavePng(MainHwnd(), "main_running").empty());
    seen.clear();
    ClickNamed(L"btn_supress_accomp");
    Drop({File("other.wav")});
    ASSERT_TRUE(WaitFor([&] { return seen.size() >= 2; }, 20));
    EXPECT_TRUE(seen[0].Has(L"请在处理完成过后再执行此操作。"));
    EXPECT_EQ(c.Settings().outputMode, 1);
    EXPECT_EQ(c.Adapter().getCount(), 1);
    // Stopped on the pool directly, so the test need not wait for the long song to finish.
    c.ProcessPool().StopAll(false);
    ASSERT_TRUE(WaitFor([&] { return BatchIdle(); }, 60));
}

TEST_F(MainWindow, SummaryAfterABatch)
{
    ASSERT_TRUE(WriteSong(FileA("s1.wav"), 1));
    ASSERT_TRUE(WriteSong(FileA("s2.wav"), 1));
    StartProgram();
    ClickNamed(L"btn_select_vocals");
    AnswerDialogs(2);
    Drop({File("s1.wav"), File("s2.wav")});
    CBllMain& c = Ctl();
    ASSERT_TRUE(WaitFor([&] { return AnalysisIdle() && c.Adapter().getCount() == 2; }));
    seen.clear();
    ClickNamed(L"btn_task_start_all");
    // The counters are printed on a timeout to show whether the tasks or the closing dialog did
    // not arrive.
    ASSERT_TRUE(WaitFor([&] { return BatchIdle() && !seen.empty(); }, 60))
        << c.Started() << " " << c.Succeeded() << " " << c.Failed() << " busy " << c.ProcessPool().IsBusy() << " flag "
        << c.ProcessPool().HasState(1) << " seen " << seen.size();
    EXPECT_TRUE(seen.back().Has(L"处理完成"));
    EXPECT_TRUE(seen.back().Has(L"成功2个，失败0个"));
}

// Works on a bare list and adapter without starting the program. The files need not exist, as only
// their paths are used.
TEST_F(MainWindow, TaskListChecksRowsAndKeepsModesApart)
{
    CFileList files;
    CAdtrFileList list(files);
    files.SetMode(1);
    auto a = std::make_shared<CFileInfo>(File("x.mp3"));
    files.AddFile(a);
    // With one row only index 0 is valid; -1 and 1 give an empty pointer.
    EXPECT_FALSE(files.ItemAt(-1));
    EXPECT_FALSE(files.ItemAt(1));
    files.SetCurrentRow(5);
    EXPECT_FALSE(files.GetCurrentItem());
    files.RemoveAt(7);  // outside: nothing happens
    EXPECT_EQ(list.getCount(), 1);
    files.SetMode(2);
    EXPECT_EQ(list.getCount(), 1);  // both audio modes share a list
    files.SetMode(3);
    EXPECT_EQ(list.getCount(), 0);
    // Clears the list of mode 3 only: back in mode 1 the row is still there.
    files.Clear();
    files.SetMode(1);
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_TRUE(files.ContainsPath(File("x.mp3")));
    // Paths are compared with case, as file names on Linux are.
    EXPECT_FALSE(files.ContainsPath(File("X.mp3")));
}

TEST_F(MainWindow, HandlersFindNoControllerDuringShutdown)
{
    StartProgram();
    // From here on Ctl() must not be used, since it dereferences the null pointer that
    // GetController returns. The reset at the end lets later tests build a controller again.
    DestroyController();
    EXPECT_EQ(GetController(), nullptr);  // no second controller is built
    ResetControllerForTests();
}

// A side is held between 2 and 5000 and rounded down to an even number: 641 gives 640, 3 gives 2,
// and 0 is raised to 2.
TEST(VideoSide, TypedSizesAreClampedAndEven)
{
    const struct {
        int typed, want;
    } kCases[] = {{0, 2}, {1, 2}, {3, 2}, {641, 640}, {1920, 1920}, {5000, 5000}, {5001, 5000}, {99999, 5000}};
    for (const auto& c : kCases) EXPECT_EQ(ClampVideoSide(c.typed), c.want) << c.typed;
}

// An empty text means there is nothing to report. A single refused file gets its exact reason.
// With the folder flag the refusals are summed up, so {2, 3, 0} reports 3 filtered, and finding
// nothing at all is a message of its own.
TEST(Intake, ResultTexts)
{
    const struct {
        IntakeCounters counters;
        bool folder;
        const wchar_t* want;
    } kCases[] = {
        {{0, 1, 0}, false, L"不支持此文件格式！"},
        {{0, 0, 1}, false, L"列表中已存在该文件！"},
        {{1, 0, 0}, false, L""},
        {{2, 3, 0}, true, L"已为您过滤3个无法识别或已经存在的文件！"},
        {{2, 0, 0}, true, L""},
        {{0, 0, 0}, true, L"文件夹中没有可识别的文件格式！"},
        {{0, 0, 0}, false, L""},
    };
    for (const auto& c : kCases) EXPECT_EQ(IntakeResultText(c.counters, c.folder), c.want);
}
