// The option parts with the program's own controls: the lists are the program's combo
// boxes, the volume and size fields edit2 edits whose typed values count when editing
// ends, and every edit paints its text (the tag edits show the selected file's tags).
#include "MainViewEnv.h"

#include "MainWindow.h"
#include "PartOptions.h"
#include "TextUtil.h"
#include "controls/SComboBoxEx.h"
#include "controls/SCtrlEditEx.h"
#include "controls/SMCListViewEx.h"
#include "controls/SProgress.h"
#include "formats/FormatTable.h"
#include "jobs/FileInfo.h"
#include "options/OutputOptions.h"

using namespace mvtest;
using namespace SOUI;

class OptionParts : public MainViewTest {
protected:
    // Both parts use the same names for many controls, combo_output_ext for one, so the search
    // starts at the part and not at the window. The part itself must exist, as its pointer is used
    // unchecked.
    SWindow* InPart(const wchar_t* part, const wchar_t* name) { return Named(part)->FindChildByName(name); }
    // Sends one key per character to whatever holds the focus, so the target has to be clicked
    // first.
    void Type(const std::wstring& text)
    {
        for (wchar_t c : text) Key(static_cast<UINT>(c), c);
    }
    void ClickOn(SWindow* w)
    {
        // The point is the centre of the control's present rectangle. A control that was just
        // shown or moved needs a Refresh first, or the click lands on its old place.
        const CRect rc = w->GetWindowRect();
        Click(MainHwnd(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    }
    // A click on the empty part of the window, which ends any editing.
    void ClickAway() { Click(MainHwnd(), POINT{400, 700}); }
};

TEST_F(OptionParts, ListsAndFieldsAreTheProgramsControls)
{
    // A dynamic_cast of a null pointer gives null, so a control missing from the part fails the
    // same check as one of the wrong class, and the message names it.
    for (const wchar_t* name : {L"combo_output_ext", L"cbbx_out_samplerate", L"cbbx_out_quality", L"cbbx_out_channel"})
        EXPECT_NE(dynamic_cast<SComboBoxExSwadSb*>(InPart(L"part_option_audio", name)), nullptr) << WideToUtf8(name);
    for (const wchar_t* name : {L"combo_output_ext", L"cbx_video_fps", L"cbx_video_dimension", L"cbx_audio_decoder",
                                L"cbbx_out_samplerate", L"cbbx_out_quality", L"cbbx_out_channel"})
        EXPECT_NE(dynamic_cast<SComboBoxExSwadSb*>(InPart(L"part_option_video", name)), nullptr) << WideToUtf8(name);
    for (const wchar_t* part : {L"part_option_audio", L"part_option_video"}) {
        // The folder list is the exception among the lists: it has to be a plain SComboBoxEx and
        // not the derived SComboBoxExSwadSb, and it holds just two entries.
        auto* folder = dynamic_cast<SComboBoxEx*>(InPart(part, L"combo_output_dir"));
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(dynamic_cast<SComboBoxExSwadSb*>(folder), nullptr);
        EXPECT_EQ(folder->GetCount(), 2);
        EXPECT_NE(dynamic_cast<SCtrlEditEx*>(InPart(part, L"edit_out_volume")), nullptr);
        EXPECT_NE(dynamic_cast<SSliderBar*>(InPart(part, L"sldr_out_volume")), nullptr);
    }
    EXPECT_NE(dynamic_cast<SCtrlEditEx*>(InPart(L"part_option_video", L"edit_width")), nullptr);
    EXPECT_NE(dynamic_cast<SCtrlEditEx*>(InPart(L"part_option_video", L"edit_height")), nullptr);
    // The stored format is selected in the format list.
    auto* format = static_cast<SComboBoxEx*>(InPart(L"part_option_audio", L"combo_output_ext"));
    // Fatal, because the next line uses the selection as an index and -1 means that nothing is
    // selected.
    ASSERT_GE(format->GetCurSel(), 0);
    EXPECT_EQ(static_cast<int>(format->GetItemData(format->GetCurSel())), Ctl().Settings().audio.formatId);
}

TEST_F(OptionParts, TagAndVolumeEditsPaintTheirTexts)
{
    SWindow* title = InPart(L"part_option_audio", L"edit_id3_title");
    SWindow* volume = InPart(L"part_option_audio", L"edit_out_volume");
    ASSERT_TRUE(title && volume);
    auto item = AddRow("song.mp3", FileItemNew, 0);
    // Set before any row is selected: the edit must not show this title until the file is chosen,
    // which makes the count taken next a baseline without it.
    item->tags.SetTitle(L"WWWWWWWW");
    Refresh();
    const int cueOnly = BrightPixels(title);  // no file selected: the cue text only
    // TRUE makes the check include the parents, so it holds whether the edit itself or a panel
    // around it is disabled.
    EXPECT_TRUE(title->IsDisabled(TRUE));
    Ctl().MainWindow()->TaskListView()->SetSel(0);
    Refresh();
    EXPECT_FALSE(title->IsDisabled(TRUE));
    EXPECT_EQ(std::wstring(title->GetWindowText().c_str()), L"WWWWWWWW");
    // Measured against the baseline and not against zero, so pixels that were already bright
    // without a title cannot pass for it: a baseline of 5 asks for at least 46.
    EXPECT_GT(BrightPixels(title), cueOnly + 40);
    EXPECT_EQ(std::wstring(volume->GetWindowText().c_str()), L"100");
    EXPECT_GT(BrightPixels(volume), 20);
}

// After a restart in a video mode, the lists filled once FFmpeg is loaded show the audio
// record in the audio part: a switch to an audio mode shows what the batch will use.
TEST_F(OptionParts, TheAudioPartShowsItsSavedOptionsAfterARestartInAVideoMode)
{
    Ctl().MainWindow()->SelectMode(L"btn_supress_vocals");
    // This reference belongs to the settings of the present controller. It must not be used after
    // the reset below, which is why the later checks ask Ctl() again.
    OutputOptions& audio = Ctl().Settings().audio;
    audio.formatId = 1;  // wav
    audio.sampleRate = 22050;
    audio.effects.volume = 150;
    ResetControllerForTests();  // saves the settings; the next controller reads them
    Ctl().CreateWindows();
    Pump();
    // Shows that the mode chosen above went through the saved settings. Without it the test would
    // no longer start from a video mode and the checks below would prove little.
    ASSERT_EQ(Ctl().Settings().outputMode, 3);
    // What the start-up does once FFmpeg is loaded.
    Ctl().MainWindow()->AudioHandler()->Reload();
    Ctl().MainWindow()->VideoHandler()->Reload();
    Ctl().MainWindow()->SelectMode(L"btn_select_vocals");
    // With no selection it returns an empty text instead of reading entry -1, so a list that
    // failed to find its stored value shows up as a plain mismatch.
    auto shown = [&](const wchar_t* name) -> std::wstring {
        auto* list = static_cast<SComboBoxEx*>(InPart(L"part_option_audio", name));
        return list->GetCurSel() < 0 ? L"" : list->GetLBText(list->GetCurSel()).c_str();
    };
    EXPECT_EQ(shown(L"combo_output_ext"), FindFormatById(1).name);
    EXPECT_EQ(shown(L"cbbx_out_samplerate"), L"22050HZ");
    EXPECT_EQ(std::wstring(InPart(L"part_option_audio", L"edit_out_volume")->GetWindowText().c_str()), L"150");
    EXPECT_TRUE(InPart(L"part_option_audio", L"cbbx_out_quality")->IsDisabled(TRUE)) << "wav has no quality";
}

// Follows one typed value from text to setting: 250 stays mere text until the click elsewhere ends
// editing, then it is limited to 200 and written to the setting, the field and the slider
// together.
TEST_F(OptionParts, TypedVolumeCountsWhenEditingEnds)
{
    // The option column shows beside a task list that has a row, so a file is listed before
    // anything in it is clicked.
    AddRow("song.mp3", FileItemNew, 0);
    auto* volume = static_cast<SCtrlEditEx*>(InPart(L"part_option_audio", L"edit_out_volume"));
    auto* slider = static_cast<SSliderBar*>(InPart(L"part_option_audio", L"sldr_out_volume"));
    ClickOn(volume);
    ASSERT_TRUE(volume->IsEditing());
    // Selects the whole text so that the typed digits replace the old 100 instead of being added
    // to it.
    volume->SetSel(0, -1);
    Type(L"250");
    EXPECT_EQ(Ctl().Settings().audio.effects.volume, 100);  // nothing while typing
    ClickAway();
    EXPECT_FALSE(volume->IsEditing());
    EXPECT_EQ(Ctl().Settings().audio.effects.volume, 200);
    EXPECT_EQ(std::wstring(volume->GetWindowText().c_str()), L"200");
    EXPECT_EQ(slider->GetValue(), 200);
    // 200 is the upper limit, so the step up is disabled there, while the step down still works
    // and gives 199.
    EXPECT_TRUE(InPart(L"part_option_audio", L"btn_volume_up")->IsDisabled(TRUE));
    ClickOn(InPart(L"part_option_audio", L"btn_volume_down"));
    EXPECT_EQ(Ctl().Settings().audio.effects.volume, 199);
    EXPECT_EQ(std::wstring(volume->GetWindowText().c_str()), L"199");
}

// Unlike the volume, the size reaches the options with every key, and only the end of editing
// corrects it. A half-typed number such as 1 is therefore stored for a moment, though it lies
// below the smallest size.
TEST_F(OptionParts, TypedSizeIsStoredAsTypedAndClampedWhenEditingEnds)
{
    OutputOptions& video = Ctl().Settings().video;
    video.customSize = true;
    video.width = 1280;
    video.height = 720;
    Ctl().MainWindow()->SelectMode(L"btn_supress_vocals");
    // Writing to the record does not touch the controls; LoadOptions copies it into them and
    // brings out the custom size row.
    Ctl().MainWindow()->VideoHandler()->LoadOptions(video);
    AddRow("clip.mp4", FileItemNew, 0);
    Refresh();
    auto* width = static_cast<SCtrlEditEx*>(InPart(L"part_option_video", L"edit_width"));
    ASSERT_TRUE(InPart(L"part_option_video", L"wnd_custom_resolution")->IsVisible(TRUE));
    EXPECT_EQ(std::wstring(width->GetWindowText().c_str()), L"1280");
    EXPECT_GT(BrightPixels(width), 20);
    ClickOn(width);
    ASSERT_TRUE(width->IsEditing());
    width->SetSel(0, -1);
    Type(L"1");
    EXPECT_EQ(video.width, 1);
    // Adds to the 1 already in the field, giving 127. The field must keep the odd number for now,
    // since rewriting it would disturb the typing.
    Type(L"27");
    EXPECT_EQ(video.width, 127);
    EXPECT_EQ(std::wstring(width->GetWindowText().c_str()), L"127");  // not rewritten while typed
    ClickAway();
    // Ending the edit rounds the odd 127 down to the even 126. The height was not edited and stays
    // at 720.
    EXPECT_EQ(video.width, 126);
    EXPECT_EQ(std::wstring(width->GetWindowText().c_str()), L"126");
    EXPECT_EQ(video.height, 720);
}

TEST_F(OptionParts, SizeButtonsStepByOnePixelWithin2To5000)
{
    OutputOptions& video = Ctl().Settings().video;
    Ctl().MainWindow()->SelectMode(L"btn_supress_vocals");
    AddRow("clip.mp4", FileItemNew, 0);
    // Each case is a starting size, one click and the size wanted. The step is taken first and
    // then limited to 2..5000: 0 + 1 = 1 becomes 2, 9999 - 1 = 9998 becomes 5000, and 0 - 1 = -1
    // becomes 2. Steps do not round to even numbers, so 1280 + 1 stays 1281, unlike a typed width.
    const struct {
        int width, height;
        const wchar_t* button;
        int wantWidth, wantHeight;
    } kCases[] = {
        {1280, 720, L"btn_width_up", 1281, 720},    {1280, 720, L"btn_width_down", 1279, 720},
        {1280, 720, L"btn_height_up", 1280, 721},   {1280, 720, L"btn_height_down", 1280, 719},
        {2, 2, L"btn_width_down", 2, 2},            {2, 2, L"btn_height_down", 2, 2},
        {5000, 5000, L"btn_width_up", 5000, 5000},  {5000, 5000, L"btn_height_up", 5000, 5000},
        {4999, 3, L"btn_width_up", 5000, 3},        {3, 3, L"btn_height_down", 3, 2},
        {0, 720, L"btn_width_up", 2, 720},          {9999, 720, L"btn_width_down", 5000, 720},
        {1280, 0, L"btn_height_down", 1280, 2},     {1280, 6000, L"btn_height_up", 1280, 5000},
    };
    auto* width = static_cast<SCtrlEditEx*>(InPart(L"part_option_video", L"edit_width"));
    auto* height = static_cast<SCtrlEditEx*>(InPart(L"part_option_video", L"edit_height"));
    // Each click changes the shared record, so every case sets both sizes anew and loads them into
    // the controls before it clicks.
    for (const auto& c : kCases) {
        SCOPED_TRACE(WideToUtf8(c.button) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height));
        video.customSize = true;
        video.width = c.width;
        video.height = c.height;
        Ctl().MainWindow()->VideoHandler()->LoadOptions(video);
        // Lays out and paints the row, so that ClickOn measures the button where it now is.
        Refresh();
        ASSERT_TRUE(InPart(L"part_option_video", L"wnd_custom_resolution")->IsVisible(TRUE));
        ClickOn(InPart(L"part_option_video", c.button));
        EXPECT_EQ(video.width, c.wantWidth);
        EXPECT_EQ(video.height, c.wantHeight);
        EXPECT_TRUE(video.customSize);
        // The fields are checked as well as the record, because a button has to update both.
        EXPECT_EQ(std::wstring(width->GetWindowText().c_str()), std::to_wstring(c.wantWidth));
        EXPECT_EQ(std::wstring(height->GetWindowText().c_str()), std::to_wstring(c.wantHeight));
    }
}

TEST_F(OptionParts, TagEditsHighlightWhileFocusedAndWriteTheSelectedFilesTags)
{
    auto first = AddRow("first.mp3", FileItemNew, 0);
    auto second = AddRow("second.mp3", FileItemNew, 0);
    // The second file gets an artist of its own, so a leak in either direction shows: "Band"
    // reaching this file or "Someone" reaching the first.
    second->tags.SetArtist(L"Someone");
    SWindow* artist = InPart(L"part_option_audio", L"edit_id3_artist");
    Ctl().MainWindow()->TaskListView()->SetSel(0);
    Refresh();
    ClickOn(artist);
    // The edit's checked state is its focus highlight: set by the click, cleared once the click
    // elsewhere takes the focus away.
    EXPECT_TRUE(artist->IsChecked());
    Type(L"Band");
    // Checked before the focus leaves, so the tag has to be written while typing and not only when
    // editing ends.
    EXPECT_EQ(first->tags.GetArtist(L""), L"Band");
    ClickAway();
    EXPECT_FALSE(artist->IsChecked());
    // Showing another file's tags writes nothing back into them.
    Ctl().MainWindow()->TaskListView()->SetSel(1);
    Refresh();
    EXPECT_EQ(std::wstring(artist->GetWindowText().c_str()), L"Someone");
    EXPECT_EQ(second->tags.GetArtist(L""), L"Someone");
    EXPECT_EQ(first->tags.GetArtist(L""), L"Band");
}
