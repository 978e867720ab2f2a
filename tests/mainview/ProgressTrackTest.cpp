// The task rows' progress track: an empty track stands out from the row it lies on, on
// the darker and the lighter rows alike, at every scale.
#include "MainViewEnv.h"

#include <algorithm>
#include <cstdlib>

#include "MainWindow.h"
#include "ModalDialogRegistry.h"
#include "controls/SItemPanel.h"
#include "controls/SMCListViewEx.h"
#include "jobs/FileInfo.h"
#include "win32/Headless.h"

using namespace mvtest;
using namespace SOUI;

namespace {

// How far apart two colours are: the largest difference of their channels.
int Distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift : {0, 8, 16}) d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return d;
}

class ProgressTrack : public MainViewTest {};

TEST_F(ProgressTrack, AnEmptyTrackStandsOutOnEveryRowAtEveryScale)
{
    const struct {
        int percent;
        bv::win32::MonitorDesc monitor;
    } kScales[] = {{100, {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true}},
                   {150, {{0, 0, 2880, 1620}, {0, 0, 2880, 1560}, 144, true}},
                   {200, {{0, 0, 3840, 2160}, {0, 0, 3840, 2080}, 192, true}}};
    for (const auto& s : kScales) {
        SCOPED_TRACE(std::to_string(s.percent) + " %");
        ModalDialogRegistry::Instance().CloseAll();
        ResetControllerForTests();
        Pump();
        bv::headless::SetMonitors({s.monitor});
        Ctl().CreateWindows();
        Pump();
        for (int i = 0; i < 2; ++i) AddRow("f" + std::to_string(i) + ".mp3", FileItemNew, 0);
        Refresh();
        UpdateWindow(MainHwnd());
        Pump();
        SMCListViewEx* list = Ctl().MainWindow()->TaskListView();
        for (int row = 0; row < 2; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            SItemPanel* panel = list->GetItemPanel(row);
            ASSERT_NE(panel, nullptr);
            SWindow* track = panel->FindChildByName(L"taskprogress");
            ASSERT_NE(track, nullptr);
            // The track in the window: its place in the row (panel coordinates) moved to
            // the row's place; its middle line, less the rounded ends.
            CRect rc = track->GetWindowRect();
            rc.OffsetRect(panel->GetItemRect().TopLeft());
            const int y = (rc.top + rc.bottom) / 2;
            const uint32_t rowColour = Pixel(MainHwnd(), rc.left - 4, y);
            int standing = 0, total = 0;
            for (int x = rc.left + rc.Height(); x < rc.right - rc.Height(); ++x, ++total)
                if (Distance(Pixel(MainHwnd(), x, y), rowColour) >= 16) ++standing;
            ASSERT_GT(total, 20);
            EXPECT_EQ(standing, total) << "the empty track does not stand out from its row";
        }
    }
}

}  // namespace
