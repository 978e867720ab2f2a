// Pictures of the main window as a user sees it: empty, with a batch whose rows are in
// every state, and with the summary over it. The PNGs go to BV_UI_PNG_DIR.
#include "MainViewEnv.h"

#include "jobs/FileInfo.h"
#include "MainWindow.h"
#include "PartOptions.h"
#include "TaskList.h"
#include "controls/SMCListViewEx.h"

using namespace mvtest;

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
