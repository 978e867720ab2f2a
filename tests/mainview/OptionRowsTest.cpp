// The option column's rows and headings: a row the user's choice brings out below the
// column's visible part is scrolled into view, the custom folder's field shows its cue
// text while it holds no folder, and the tag panel's heading is its picture.
#include "MainViewEnv.h"

#include <functional>

#include "MainWindow.h"
#include "PartOptions.h"
#include "TextUtil.h"
#include "controls/SComboBoxEx.h"
#include "controls/SStatic.h"
#include "jobs/FileInfo.h"
#include "controls/SPanel.h"
#include "options/OutputOptions.h"
#include "window/SEvents.h"

using namespace mvtest;
using namespace SOUI;

namespace {

class OptionRows : public MainViewTest {
protected:
    // Chooses the mode (a button's name) and lists a file: the mode's column shows beside
    // the task list.
    void ShowColumn(const wchar_t* mode)
    {
        Ctl().MainWindow()->SelectMode(mode);
        AddRow("clip.mp4", FileItemNew, 0);
        Refresh();
    }
    SWindow* InPart(const wchar_t* part, const wchar_t* name) { return Named(part)->FindChildByName(name); }
    // Picks the item with that data in a part's list, then paints.
    void PickData(const wchar_t* part, const wchar_t* name, int data)
    {
        MainViewTest::PickData(dynamic_cast<SComboBoxEx*>(InPart(part, name)), data);
        UpdateWindow(MainHwnd());
        Pump();
    }
    // The first window below w (w included) for which found is true.
    static SWindow* Find(SWindow* w, const std::function<bool(SWindow*)>& found)
    {
        if (!w || found(w)) return w;
        for (SWindow* c = w->GetWindow(SWindow::GSW_FIRSTCHILD); c; c = c->GetWindow(SWindow::GSW_NEXTSIBLING))
            if (SWindow* hit = Find(c, found)) return hit;
        return nullptr;
    }
    // Pixels inside w brighter than its dark field: the strokes of its text or cue text.
    int LitPixels(SWindow* w)
    {
        UpdateWindow(MainHwnd());
        Pump();
        const CRect rc = w->GetWindowRect();
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) {
                const uint32_t p = Pixel(MainHwnd(), x, y);
                if ((p & 0xFF) > 0x90 && ((p >> 8) & 0xFF) > 0x90 && ((p >> 16) & 0xFF) > 0x90) ++n;
            }
        return n;
    }
};

TEST_F(OptionRows, TheCustomFolderRowChosenBelowTheVisibleRowsIsScrolledIntoView)
{
    ShowColumn(L"btn_supress_vocals");
    OutputOptions& video = Ctl().Settings().video;
    video.customSize = true;
    video.width = 1280;
    video.height = 720;
    video.keepSourceFolder = true;
    Ctl().MainWindow()->VideoHandler()->LoadOptions(video);
    UpdateWindow(MainHwnd());
    Pump();
    SWindow* row = InPart(L"part_option_video", L"custom_output");
    SScrollView* view = nullptr;
    for (SWindow* w = row->GetParent(); w && !view; w = w->GetParent()) view = dynamic_cast<SScrollView*>(w);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetViewOrigin().y, 0);
    PickData(L"part_option_video", L"combo_output_dir", 0);
    EXPECT_FALSE(video.keepSourceFolder);
    ASSERT_TRUE(row->IsVisible(TRUE));
    // More rows than the column holds: the column scrolled to bring the row out whole.
    ASSERT_GT(view->GetViewSize().cy, view->GetClientRect().Height());
    const CRect shown = view->GetClientRect(), rc = row->GetWindowRect();
    EXPECT_GE(rc.top, shown.top);
    EXPECT_LE(rc.bottom, shown.bottom) << "the custom folder's row is cut at the column's bottom";
    // Its field shows the folder in white.
    EXPECT_GT(BrightPixels(InPart(L"part_option_video", L"edit_custom_output_dir")), 40);
    // The sources' folders hide the row again.
    PickData(L"part_option_video", L"combo_output_dir", 1);
    EXPECT_FALSE(row->IsVisible(TRUE));
}

TEST_F(OptionRows, TheCustomFolderFieldShowsItsCueTextWhileEmpty)
{
    const struct {
        const wchar_t* part;
        const wchar_t* mode;
    } kParts[] = {{L"part_option_audio", L"btn_select_accomp"}, {L"part_option_video", L"btn_supress_vocals"}};
    for (const auto& p : kParts) {
        SCOPED_TRACE(WideToUtf8(p.part));
        ShowColumn(p.mode);
        OutputOptions& options = Ctl().Settings().GetCurrentOptions();
        options.keepSourceFolder = false;
        options.customFolder.clear();
        if (std::wstring(p.part) == L"part_option_audio") Ctl().MainWindow()->AudioHandler()->LoadOptions(options);
        else Ctl().MainWindow()->VideoHandler()->LoadOptions(options);
        SWindow* field = InPart(p.part, L"edit_custom_output_dir");
        ASSERT_TRUE(field->IsVisible(TRUE));
        EXPECT_GT(LitPixels(field), 20) << "no cue text";
        // A folder replaces the cue text by its path in white.
        options.customFolder = L"/tmp/out/";
        if (std::wstring(p.part) == L"part_option_audio") Ctl().MainWindow()->AudioHandler()->LoadOptions(options);
        else Ctl().MainWindow()->VideoHandler()->LoadOptions(options);
        EXPECT_GT(BrightPixels(field), 20);
    }
}

TEST_F(OptionRows, TheTagPanelsHeadingIsItsPictureWithTheTitle)
{
    ShowColumn(L"btn_select_accomp");
    UpdateWindow(MainHwnd());
    Pump();
    SWindow* heading = Find(Named(L"part_option_audio"), [](SWindow* w) {
        auto* img = dynamic_cast<SImageWnd*>(w);
        return img && img->GetSkin() && img->GetSkin() == GETSKIN(L"img_id3tag", w->GetScale());
    });
    ASSERT_NE(heading, nullptr);
    const CRect rc = heading->GetWindowRect();
    EXPECT_EQ(rc.Width(), 164);
    EXPECT_EQ(rc.Height(), 22);
    // The muted tag icon at its left, the title "ID3信息" in white right of it.
    EXPECT_EQ(BrightPixels(heading, rc.left, rc.left + 24), 0);
    EXPECT_GT(BrightPixels(heading, rc.left + 24, rc.right), 40);
}

}  // namespace
