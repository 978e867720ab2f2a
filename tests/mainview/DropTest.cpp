// Files dropped anywhere on the task list, also on a row, are taken like files dropped on
// the welcome field; the highlight of the drop field ends with the drop.
#include "MainViewEnv.h"

#include <unistd.h>

#include "MainWindow.h"
#include "MediaFixture.h"
#include "SongFile.h"
#include "TaskList.h"
#include "TextUtil.h"
#include "controls/SMCListViewEx.h"
#include "jobs/FileInfo.h"
#include "win32/Headless.h"

using namespace mvtest;

// Plays a file drag over the task list through the headless platform and waits until the import
// has listed the file. DropAt sends enter, over and drop in that order, and WaitForRows then pumps
// until the analysis is idle and the row count fits.
class DropOnList : public MainViewTest {
protected:
    void DropAt(const std::wstring& path, POINT client)
    {
        const POINT screen = Screen(MainHwnd(), client);
        bv::headless::DragEnter({path}, screen);
        // Pumped after each step, so the window has handled one event before the next arrives.
        Pump();
        bv::headless::DragOver(screen);
        Pump();
        bv::headless::Drop(screen);
        Pump();
    }
    bool WaitForRows(int rows)
    {
        // At most 3000 rounds of 10 ms, about 30 s. The count must match exactly, so a surplus row
        // also ends in false.
        for (int i = 0; i < 3000; ++i) {
            Pump();
            if (!Ctl().AnalysisPool().IsBusy() && Ctl().Adapter().getCount() == rows) return true;
            bv::headless::AdvanceClock(10);
            ::usleep(10000);
        }
        return false;
    }
};

TEST_F(DropOnList, AFileDroppedOnARowIsListed)
{
    bvtest::QuietFfmpegLog();
    AddRow("listed.mp3", FileItemNew, 0);
    Refresh();
    ASSERT_TRUE(bvtest::WriteSong(dir.File("dropped.wav")));
    const SOUI::CRect row = Ctl().MainWindow()->TaskListView()->GetItemRect(0);
    const SOUI::CRect list = Ctl().MainWindow()->TaskListView()->GetWindowRect();
    ASSERT_FALSE(row.IsRectEmpty());
    // Half the row's height down, so the drop lands on the listed row and not on the empty list
    // below it.
    DropAt(Utf8ToWide(dir.File("dropped.wav")), POINT{list.left + 200, row.top + row.Height() / 2});
    ASSERT_TRUE(WaitForRows(2));
    EXPECT_TRUE(Ctl().Files().ContainsPath(Utf8ToWide(dir.File("dropped.wav"))));
    EXPECT_EQ(std::wstring(Named(L"task_num")->GetWindowText().c_str()), L"2");
    EXPECT_FALSE(Named(L"btn_area_identify_file")->IsChecked());
}
