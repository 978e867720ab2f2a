// The video options part: the custom size's starting values, a new container's empty
// soundtrack codec and the lists that wait for a codec while the picture's frame rate and
// size stay, a size no preset has, the saved options shown after a restart, and the
// lists filled once.
#include "MainViewEnv.h"

#include "MainWindow.h"
#include "PartOptions.h"
#include "TextUtil.h"
#include "controls/SComboBoxEx.h"
#include "formats/FormatTable.h"
#include "options/OutputOptions.h"
#include "window/SEvents.h"

using namespace mvtest;
using namespace SOUI;

namespace {

class VideoOptions : public MainViewTest {
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        Ctl().MainWindow()->SelectMode(L"btn_supress_vocals");
    }
    SComboBoxEx* List(const wchar_t* name)
    {
        return Named(L"part_option_video")->FindChildByName2<SComboBoxEx>(name);
    }
    OutputOptions& Video() { return Ctl().Settings().video; }
    // The format's first codec preset other than its automatic one (id 0).
    static AudioCodecPreset RealCodec(int formatId)
    {
        for (const auto& preset : FindFormatById(formatId).codecPresets)
            if (preset.id != 0) return preset;
        ADD_FAILURE() << "format " << formatId << " has no codec of its own";
        return AutomaticCodecPreset;
    }
    std::wstring Text(const wchar_t* name)
    {
        return Named(L"part_option_video")->FindChildByName(name)->GetWindowText().c_str();
    }
    // The text the list shows: its selected item's, empty when none is selected.
    std::wstring Shown(const wchar_t* name)
    {
        SComboBoxEx* list = List(name);
        return list->GetCurSel() < 0 ? L"" : list->GetLBText(list->GetCurSel()).c_str();
    }
    bool CustomRowShown()
    {
        return Named(L"part_option_video")->FindChildByName(L"wnd_custom_resolution")->IsVisible(FALSE) != 0;
    }
};

TEST_F(VideoOptions, CustomSizeStartsAtFullHdAndAutomaticForgetsIt)
{
    const struct {
        int width, height;
        int wantWidth, wantHeight;
    } kCases[] = {{-1, -1, 1920, 1080}, {-1, 720, 1920, 720}, {640, -1, 640, 1080}, {1280, 720, 1280, 720}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Video().customSize = false;
        Video().width = c.width;
        Video().height = c.height;
        Ctl().MainWindow()->VideoHandler()->LoadOptions(Video());
        PickData(List(L"cbx_video_dimension"), -2);
        EXPECT_TRUE(Video().customSize);
        EXPECT_EQ(Video().width, c.wantWidth);
        EXPECT_EQ(Video().height, c.wantHeight);
        EXPECT_TRUE(Named(L"part_option_video")->FindChildByName(L"wnd_custom_resolution")->IsVisible(FALSE));
        EXPECT_EQ(Text(L"edit_width"), std::to_wstring(c.wantWidth));
        EXPECT_EQ(Text(L"edit_height"), std::to_wstring(c.wantHeight));
        PickData(List(L"cbx_video_dimension"), -1);
        EXPECT_FALSE(Video().customSize);
        EXPECT_EQ(Video().width, -1);
        EXPECT_EQ(Video().height, -1);
        EXPECT_FALSE(Named(L"part_option_video")->FindChildByName(L"wnd_custom_resolution")->IsVisible(FALSE));
    }
}

TEST_F(VideoOptions, AnotherContainerEmptiesTheCodecAndItsListsWaitForOne)
{
    SComboBoxEx* format = List(L"combo_output_ext");
    SComboBoxEx* codec = List(L"cbx_audio_decoder");
    ASSERT_GE(format->GetCount(), 2);
    PickData(format, static_cast<int>(format->GetItemData(0)));
    // A codec with options of its own is chosen first: its three lists are enabled.
    PickData(codec, RealCodec(Video().formatId).id);
    ASSERT_FALSE(Video().audioCodec.empty());
    for (const wchar_t* name : {L"cbbx_out_samplerate", L"cbbx_out_channel", L"cbbx_out_quality"})
        EXPECT_FALSE(List(name)->IsDisabled(TRUE)) << WideToUtf8(name);
    EXPECT_GT(List(L"cbbx_out_samplerate")->GetCount(), 1);

    PickData(format, static_cast<int>(format->GetItemData(1)));
    EXPECT_EQ(Video().formatId, static_cast<int>(format->GetItemData(1)));
    EXPECT_TRUE(Video().audioCodec.empty());
    EXPECT_EQ(Video().sampleRate, -1);
    EXPECT_EQ(Video().channels, -1);
    EXPECT_EQ(Video().quality, -1);
    ASSERT_GE(codec->GetCurSel(), 0);
    EXPECT_EQ(static_cast<int>(codec->GetItemData(codec->GetCurSel())), 0) << "the container's own choice, 自动";
    for (const wchar_t* name : {L"cbbx_out_samplerate", L"cbbx_out_channel", L"cbbx_out_quality"}) {
        SComboBoxEx* list = List(name);
        EXPECT_TRUE(list->IsDisabled(TRUE)) << WideToUtf8(name);
        ASSERT_EQ(list->GetCount(), 1) << WideToUtf8(name);
        EXPECT_EQ(static_cast<int>(list->GetItemData(0)), -1) << "only 自动";
    }

    // Picking a codec for the new container enables the lists again.
    const AudioCodecPreset second = RealCodec(Video().formatId);
    PickData(codec, second.id);
    EXPECT_EQ(Video().audioCodec, second.encoder);
    EXPECT_FALSE(List(L"cbbx_out_samplerate")->IsDisabled(TRUE));
    EXPECT_FALSE(List(L"cbbx_out_channel")->IsDisabled(TRUE));
    EXPECT_FALSE(List(L"cbbx_out_quality")->IsDisabled(TRUE));
}

// Every container offers the same frame rates and sizes: picking another one keeps them,
// shown as they were, while its soundtrack starts again from the container's own codec.
TEST_F(VideoOptions, AnotherContainerKeepsTheFrameRateAndTheSize)
{
    const struct {
        int width, height;
        bool custom;
        const wchar_t* shown;  // by the resolution list
    } kCases[] = {{1280, 720, true, L"自定义"},
                  {1280, 720, false, L"1280x720(720P)"},
                  {-1, -1, false, L"自动"},
                  // A size that no preset has, stored without the custom flag: no item.
                  {1000, 700, false, L""}};
    SComboBoxEx* format = List(L"combo_output_ext");
    ASSERT_GE(format->GetCount(), 3);
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.custom ? " custom" : ""));
        PickData(format, static_cast<int>(format->GetItemData(0)));
        Video().fps = 30;
        Video().width = c.width;
        Video().height = c.height;
        Video().customSize = c.custom;
        Ctl().MainWindow()->VideoHandler()->LoadOptions(Video());
        for (int other : {1, 2}) {
            PickData(format, static_cast<int>(format->GetItemData(other)));
            EXPECT_EQ(Video().formatId, static_cast<int>(format->GetItemData(other)));
            EXPECT_EQ(Video().fps, 30);
            EXPECT_EQ(Video().width, c.width);
            EXPECT_EQ(Video().height, c.height);
            EXPECT_EQ(Video().customSize, c.custom);
            EXPECT_EQ(Shown(L"cbx_video_fps"), L"30 FPS");
            EXPECT_EQ(Shown(L"cbx_video_dimension"), c.shown);
            EXPECT_EQ(CustomRowShown(), c.custom);
            if (c.custom) {
                EXPECT_EQ(Text(L"edit_width"), std::to_wstring(c.width));
                EXPECT_EQ(Text(L"edit_height"), std::to_wstring(c.height));
            }
        }
    }
}

// The saved video options after a restart in an audio mode: the lists that are filled
// once FFmpeg is loaded (after the first frame) still show the video record, and a
// switch to a video mode shows what the batch will use.
TEST_F(VideoOptions, TheSavedOptionsAreShownAfterARestartInAnAudioMode)
{
    Ctl().MainWindow()->SelectMode(L"btn_select_accomp");
    const AudioCodecPreset aac = FindAudioCodecPreset(L"aac");
    ASSERT_EQ(aac.id, 7);
    Video().formatId = 60;
    Video().fps = 25;
    Video().customSize = true;
    Video().width = 1920;
    Video().height = 1080;
    Video().audioCodec = aac.encoder;
    Video().sampleRate = 44100;
    ResetControllerForTests();  // saves the settings; the next controller reads them
    Ctl().CreateWindows();
    Pump();
    ASSERT_EQ(Ctl().Settings().outputMode, 2);
    // What the start-up does once FFmpeg is loaded.
    Ctl().MainWindow()->AudioHandler()->Reload();
    Ctl().MainWindow()->VideoHandler()->Reload();
    Ctl().MainWindow()->SelectMode(L"btn_supress_vocals");
    Pump();
    EXPECT_EQ(Shown(L"combo_output_ext"), FindFormatById(60).name);
    EXPECT_EQ(Shown(L"cbx_video_fps"), L"25 FPS");
    EXPECT_EQ(Shown(L"cbx_video_dimension"), L"自定义");
    EXPECT_TRUE(CustomRowShown());
    EXPECT_EQ(Text(L"edit_width"), L"1920");
    EXPECT_EQ(Text(L"edit_height"), L"1080");
    EXPECT_EQ(Shown(L"cbx_audio_decoder"), L"aac");
    EXPECT_EQ(Shown(L"cbbx_out_samplerate"), L"44100HZ");
    // The audio part shows the audio record likewise.
    auto* audioFormat = Named(L"part_option_audio")->FindChildByName2<SComboBoxEx>(L"combo_output_ext");
    ASSERT_GE(audioFormat->GetCurSel(), 0);
    EXPECT_EQ(static_cast<int>(audioFormat->GetItemData(audioFormat->GetCurSel())), Ctl().Settings().audio.formatId);
    // Picking the custom size again changes nothing of the soundtrack.
    PickData(List(L"cbx_video_dimension"), -2);
    EXPECT_EQ(Video().audioCodec, aac.encoder);
    EXPECT_EQ(Shown(L"cbx_audio_decoder"), L"aac");
    EXPECT_EQ(Video().width, 1920);
    EXPECT_EQ(Video().height, 1080);
}

TEST_F(VideoOptions, FormatAndFolderListsAreFilledWholeAndOnce)
{
    const struct {
        const wchar_t* part;
        int kind;
    } kParts[] = {{L"part_option_audio", 0}, {L"part_option_video", 1}};
    for (const auto& p : kParts) {
        SCOPED_TRACE(WideToUtf8(p.part));
        auto* format = Named(p.part)->FindChildByName2<SComboBoxEx>(L"combo_output_ext");
        auto* folder = Named(p.part)->FindChildByName2<SComboBoxEx>(L"combo_output_dir");
        ASSERT_NE(format, nullptr);
        ASSERT_NE(folder, nullptr);
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                // Filling again rebuilds the lists; nothing is doubled.
                if (p.kind == 0) {
                    Ctl().MainWindow()->AudioHandler()->FillFormatCombo();
                    Ctl().MainWindow()->AudioHandler()->FillFolderCombo();
                } else {
                    Ctl().MainWindow()->VideoHandler()->FillFormatCombo();
                    Ctl().MainWindow()->VideoHandler()->FillFolderCombo();
                }
            }
            const auto formats = GetOutputFormats(p.kind);
            ASSERT_EQ(format->GetCount(), static_cast<int>(formats.size()));
            for (int i = 0; i < format->GetCount(); ++i) {
                EXPECT_EQ(static_cast<int>(format->GetItemData(i)), formats[static_cast<std::size_t>(i)].id);
                EXPECT_EQ(std::wstring(format->GetLBText(i).c_str()), formats[static_cast<std::size_t>(i)].name);
            }
            EXPECT_EQ(static_cast<int>(format->GetUserData()), 97);
            ASSERT_EQ(folder->GetCount(), 2);
            EXPECT_EQ(std::wstring(folder->GetLBText(0).c_str()), L"原文件目录");
            EXPECT_EQ(static_cast<int>(folder->GetItemData(0)), 1);
            EXPECT_EQ(std::wstring(folder->GetLBText(1).c_str()), L"自定义目录");
            EXPECT_EQ(static_cast<int>(folder->GetItemData(1)), 0);
        }
    }
}

}  // namespace
