/*
 * Builds a real main window around each test on a throwaway data folder, and gives the tests
 * helpers to list rows, pick list items and count painted pixels. SetUp has to redirect
 * XDG_DATA_HOME and write the ini files before the controller comes up, and TearDown drops the
 * controller before it puts the variable back. The helpers ask for the current controller on each
 * call, so they keep working after a test has reset it and created the windows again.
 */
#include "MainViewEnv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "MainWindow.h"
#include "ModalDialogRegistry.h"
#include "TaskList.h"
#include "TextUtil.h"
#include "controls/SComboBoxEx.h"
#include "window/SEvents.h"

namespace mvtest {

void MainViewTest::SetUp()
{
    UiTest::SetUp();
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome = old;
    ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    std::filesystem::create_directories(data.Path() + "/Brevindo");
    std::ofstream(data.Path() + "/Brevindo/config.ini") << "[Main]\n";
    // Advertisements allowed, but their page lies where nothing answers (no network): the
    // window must work and the advertisement view stay hidden. The product module reads
    // this once per process, in the first test.
    std::ofstream(data.Path() + "/Brevindo/product.ini") << "[product]\nAds=1\nAdPage=" << kUnreachablePage << "\n";
    ResetControllerForTests();
    // A fatal failure here skips the test body, but TearDown still runs and restores the
    // environment.
    ASSERT_NE(GetController(), nullptr);
    Ctl().CreateWindows();
    Pump();
}

void MainViewTest::TearDown()
{
    ModalDialogRegistry::Instance().CloseAll();
    // The reset saves the settings, so it has to come while XDG_DATA_HOME still names the
    // temporary folder.
    ResetControllerForTests();
    Pump();
    if (oldDataHome.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    UiTest::TearDown();
}

HWND MainViewTest::MainHwnd() { return Ctl().MainWindow()->m_hWnd; }

SOUI::SWindow* MainViewTest::Named(const wchar_t* name) { return Ctl().MainWindow()->FindChildByName(name); }

void MainViewTest::PickData(SOUI::SComboBoxEx* list, int data)
{
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->GetCount(); ++i)
        if (static_cast<int>(list->GetItemData(i)) == data) {
            // SetCurSel is followed by an explicit event carrying the same index, so the
            // subscribed handlers run for this choice.
            list->SetCurSel(i);
            SOUI::EventCBSelChange evt(list, i);
            list->FireEvent(evt);
            return;
        }
    FAIL() << "no item with data " << data;
}

std::shared_ptr<CFileInfo> MainViewTest::AddRow(const std::string& name, int32_t state, int percent, double seconds)
{
    const std::string path = dir.File(name);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // CFileInfo gets its path. The name's length varies the size: "song.mp3" has 8 characters and
    // gives 3145728 + 8000 = 3153728 bytes.
    std::ofstream(path) << std::string(3 * 1024 * 1024 + 1000 * name.size(), 'x');
    auto item = std::make_shared<CFileInfo>(Utf8ToWide(path));
    item->state = state;
    item->percent->store(percent);
    item->duration = seconds;
    Ctl().Files().AddFile(item);
    Ctl().MainWindow()->UpdateTaskCounter(Ctl().Adapter());
    return item;
}

void MainViewTest::Refresh()
{
    Ctl().Adapter().notifyDataSetChanged();
    UpdateWindow(MainHwnd());
    Pump();
}

int MainViewTest::BrightPixels(SOUI::SWindow* w)
{
    const SOUI::CRect rc = w->GetWindowRect();
    return BrightPixels(w, rc.left, rc.right);
}

int MainViewTest::BrightPixels(SOUI::SWindow* w, int left, int right)
{
    UpdateWindow(MainHwnd());
    Pump();
    const SOUI::CRect rc = w->GetWindowRect();
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint32_t p = Pixel(MainHwnd(), x, y);
            // All three channels must exceed 220: white (255) counts, the cue grey #bbbbbb (187)
            // does not.
            if ((p & 0xFF) > 220 && ((p >> 8) & 0xFF) > 220 && ((p >> 16) & 0xFF) > 220) ++n;
        }
    return n;
}

}  // namespace mvtest
