// Pictures of the main window as a user sees it: empty, with a batch whose rows are in
// every state, and with the summary over it. The PNGs go to BV_UI_PNG_DIR.
#include "MainViewEnv.h"

#include <cairo.h>

#include "DlgBase.h"
#include "ModalDialogRegistry.h"
#include "jobs/TaskAudioProcess.h"
#include "win32/Window.h"

#include "jobs/FileInfo.h"
#include "MainWindow.h"
#include "PartOptions.h"
#include "TaskList.h"
#include "TextUtil.h"
#include "controls/SMCListViewEx.h"

using namespace mvtest;

namespace {

// The window's picture with the dialog's laid over it where it stands on the screen.
bool Compose(const std::string& mainPng, HWND mainWnd, const std::string& dialogPng, HWND dialog,
             const std::string& out)
{
    RECT m{}, d{};
    ::GetWindowRect(mainWnd, &m);
    ::GetWindowRect(dialog, &d);
    cairo_surface_t* base = cairo_image_surface_create_from_png(mainPng.c_str());
    cairo_surface_t* top = cairo_image_surface_create_from_png(dialogPng.c_str());
    bool ok = cairo_surface_status(base) == CAIRO_STATUS_SUCCESS && cairo_surface_status(top) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_t* cr = cairo_create(base);
        cairo_set_source_surface(cr, top, d.left - m.left, d.top - m.top);
        cairo_paint(cr);
        cairo_destroy(cr);
        ok = cairo_surface_write_to_png(base, out.c_str()) == CAIRO_STATUS_SUCCESS;
    }
    cairo_surface_destroy(top);
    cairo_surface_destroy(base);
    return ok;
}

}  // namespace

class Shots : public MainViewTest {};

TEST_F(Shots, EmptyAndRunning)
{
    EXPECT_FALSE(SavePng(MainHwnd(), "main_empty").empty());
    auto first = AddRow("Adele - Someone Like You (Live at the Royal Albert Hall).mp3", FileItemDone, 100);
    first->tags.SetTitle(L"Someone Like You");
    first->tags.SetArtist(L"Adele");
    first->tags.SetAlbum(L"Live at the Royal Albert Hall");
    first->tags.SetDate(L"2011");
    first->tags.SetGenre(L"Pop");
    AddRow("running.wav", FileItemRunning, 42);
    AddRow("queued.flac", FileItemQueued, 0);
    AddRow("stopping.ogg", FileItemStopping, 63);
    AddRow("failed.m4a", FileItemFailed, 17);
    AddRow("new.mp3", FileItemNew, 0);
    Refresh();
    Ctl().MainWindow()->TaskListView()->SetSel(0);
    Refresh();
    EXPECT_FALSE(SavePng(MainHwnd(), "main_running").empty());
}

TEST_F(Shots, VideoModeWithACustomSize)
{
    Ctl().Settings().video.customSize = true;
    Ctl().Settings().video.width = 1280;
    Ctl().Settings().video.height = 720;
    Ctl().MainWindow()->SelectMode(L"btn_supress_vocals");
    Ctl().MainWindow()->VideoHandler()->LoadOptions(Ctl().Settings().video);
    AddRow("clip.mp4", FileItemRunning, 55);
    AddRow("holiday.mkv", FileItemNew, 0);
    Refresh();
    EXPECT_FALSE(SavePng(MainHwnd(), "main_video").empty());
}

TEST_F(Shots, SummaryAfterABatch)
{
    std::vector<std::shared_ptr<CFileInfo>> items;
    for (const char* name : {"first.mp3", "second.wav", "third.flac"}) items.push_back(AddRow(name, FileItemQueued, 0));
    // The workers' reports, as they arrive on the UI thread: all ran, two wrote outputs.
    auto report = [&](const std::shared_ptr<CFileInfo>& item, int32_t state) {
        auto* status = new TaskStatus{item->path, item->Key(), nullptr, state, L"", item->path + L".out.mp3"};
        Ctl().OnTaskStatus(0, 0, reinterpret_cast<int64_t>(status));
    };
    for (const auto& item : items) report(item, TaskStateRunning);
    report(items[0], TaskStateDone);
    report(items[1], TaskStateDone);
    report(items[2], TaskStateFailed);
    items[0]->percent->store(100);
    items[1]->percent->store(100);
    items[2]->percent->store(37);
    Refresh();
    std::string mainPng, dialogPng;
    HWND dialog = nullptr;
    RunLater([&] {
        auto* dlg = dynamic_cast<SDlgBase*>(ModalDialogRegistry::Instance().Top());
        if (!dlg) return;
        dialog = dlg->m_hWnd;
        UpdateWindow(MainHwnd());
        mainPng = SavePng(MainHwnd(), "main_behind_summary");
        dialogPng = SavePng(dialog, "summary");
        ASSERT_TRUE(Compose(mainPng, MainHwnd(), dialogPng, dialog, mainPng.substr(0, mainPng.rfind('/')) + "/main_summary.png"));
        dlg->EndDialog(2);
    });
    Ctl().ShowFinishedSummary();
    EXPECT_NE(dialog, nullptr);
    EXPECT_FALSE(dialogPng.empty());
}

TEST_F(Shots, ALongListScrolls)
{
    for (int i = 0; i < 14; ++i) AddRow("track " + std::to_string(i) + ".mp3", i % 6, i * 7);
    Refresh();
    auto* list = Ctl().MainWindow()->TaskListView();
    ASSERT_TRUE(list->HasScrollBar(TRUE));
    // The bar starts below the header's texts.
    EXPECT_EQ(list->GetScrollBarRect(TRUE).top, list->GetClientRect().top + 60);
    EXPECT_FALSE(SavePng(MainHwnd(), "main_long_list").empty());
}

TEST_F(Shots, At150PercentTheEditsStillShowTheirTexts)
{
    // The window built again on a 150 % screen that holds it whole (a 150 % window on a
    // smaller screen is fitted to it, and its option rows then have less room).
    ModalDialogRegistry::Instance().CloseAll();
    ResetControllerForTests();
    Pump();
    bv::headless::SetMonitors({{{0, 0, 2880, 1620}, {0, 0, 2880, 1560}, 144, true}});
    Ctl().CreateWindows();
    Pump();
    auto item = AddRow("song.mp3", FileItemRunning, 30);
    item->tags.SetTitle(L"Title");
    Refresh();
    Ctl().MainWindow()->TaskListView()->SetSel(0);
    Refresh();
    EXPECT_FALSE(SavePng(MainHwnd(), "main_150").empty());
    // White strokes of the title and the volume inside their edits.
    for (const wchar_t* name : {L"edit_id3_title", L"edit_out_volume"})
        EXPECT_GT(BrightPixels(Named(name)), 30) << WideToUtf8(name);
}
