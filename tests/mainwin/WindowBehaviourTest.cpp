// The main window's own behaviour: the drop highlight (asked for again after a drop), re-picking the output format, and
// handlers that run when the controller is gone.
#include "MainWindow.h"
#include "MainWindowEnv.h"
#include "ModalDialogRegistry.h"
#include "PartCaption.h"
#include "TaskList.h"
#include "TextUtil.h"
#include "controls/SComboBoxEx.h"
#include "window/SEvents.h"

using namespace mwtest;
using namespace bvtest;

namespace {

SOUI::SWindow* Named(CBllMain& c, const wchar_t* name) { return c.MainWindow()->FindChildByName(name); }

// Picks an item as the user does: the selection, then its change event.
void Pick(SOUI::SComboBoxEx* combo, int index)
{
    ASSERT_LT(index, combo->GetCount());
    combo->SetCurSel(index);  // false when it is the selection already
    SOUI::EventCBSelChange evt(combo, index);
    combo->FireEvent(evt);
}

struct Dependents {
    int channels, sampleRate, quality, fps, width, height;
    std::wstring codec;
    bool operator==(const Dependents&) const = default;
};

Dependents Of(const OutputOptions& o) { return {o.channels, o.sampleRate, o.quality, o.fps, o.width, o.height, o.audioCodec}; }

}  // namespace

class Window : public ProgramTest {};

TEST_F(Window, TheDropHighlightEndsWithTheDropOrTheLeave)
{
    ASSERT_TRUE(WriteText(FileA("notes.txt"), "not media"));
    StartProgram();
    AnswerDialogs(1);
    SOUI::SWindow* area = Named(Ctl(), L"btn_area_identify_file");
    ASSERT_NE(area, nullptr);
    const SOUI::CRect rc = area->GetWindowRect();
    const POINT at = Screen(MainHwnd(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drop" : "leave");
        bv::headless::DragEnter({File("notes.txt")}, at);
        Pump();
        EXPECT_TRUE(area->IsChecked());
        bv::headless::DragOver(at);
        Pump();
        EXPECT_TRUE(area->IsChecked());
        if (drop) bv::headless::Drop(at);
        else bv::headless::DragLeave();
        Pump();
        // Leaving ends the highlight. After a drop it is asked for again, as the pointer
        // is still over the field: every path was refused, the window stayed enabled, so
        // it is on until the counters are next updated.
        EXPECT_EQ(area->IsChecked() != FALSE, drop);
    }
    // The dropped file was refused with its message; nothing was listed.
    ASSERT_TRUE(WaitFor([&] { return !seen.empty(); }, 10));
    EXPECT_TRUE(seen[0].Has(L"不支持此文件格式！"));
    EXPECT_EQ(Ctl().Adapter().getCount(), 0);
    Ctl().MainWindow()->UpdateTaskCounter(Ctl().Adapter());
    EXPECT_FALSE(area->IsChecked());
}

TEST_F(Window, RePickingTheChosenFormatKeepsItsOptions)
{
    StartProgram();
    const struct {
        const wchar_t* modeButton;
        const wchar_t* part;
        bool audio;
        std::vector<const wchar_t*> lists;
    } kCases[] = {
        {L"btn_select_vocals", L"part_option_audio", true,
         {L"cbbx_out_samplerate", L"cbbx_out_quality", L"cbbx_out_channel"}},
        {L"btn_supress_vocals", L"part_option_video", false,
         {L"cbx_video_fps", L"cbx_video_dimension", L"cbbx_out_samplerate", L"cbbx_out_channel"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(WideToUtf8(c.part));
        ClickNamed(c.modeButton);
        CFileArg& settings = Ctl().Settings();
        OutputOptions& options = c.audio ? settings.audio : settings.video;
        SOUI::SWindow* part = Named(Ctl(), c.part);
        ASSERT_NE(part, nullptr);
        auto* format = part->FindChildByName2<SOUI::SComboBoxEx>(L"combo_output_ext");
        ASSERT_NE(format, nullptr);
        ASSERT_GE(format->GetCount(), 2);
        Pick(format, 0);
        const Dependents automatic = Of(options);
        for (const wchar_t* name : c.lists) {
            auto* list = part->FindChildByName2<SOUI::SComboBoxEx>(name);
            ASSERT_NE(list, nullptr) << WideToUtf8(name);
            // An item with a value of its own (not "automatic", -1), other than the selection.
            for (int i = 0; i < list->GetCount(); ++i)
                if (i != list->GetCurSel() && static_cast<int>(list->GetItemData(i)) != -1) {
                    Pick(list, i);
                    break;
                }
        }
        const Dependents chosen = Of(options);
        ASSERT_NE(chosen, automatic);  // the options below the format were changed
        Pick(format, format->GetCurSel());
        EXPECT_EQ(Of(options), chosen);
        EXPECT_EQ(options.formatId, static_cast<int>(format->GetItemData(0)));
        Pick(format, 1);
        const Dependents other = Of(options);
        if (c.audio) {
            EXPECT_NE(other, chosen);  // another format starts its options afresh
        } else {
            // Another container starts its soundtrack afresh but keeps the picture's options.
            EXPECT_EQ(other.fps, chosen.fps);
            EXPECT_EQ(other.width, chosen.width);
            EXPECT_EQ(other.height, chosen.height);
        }
    }
}

TEST_F(Window, HandlersOfAWindowThatOutlivesTheControllerDoNothing)
{
    StartProgram();
    DestroyController();  // as shutdown does
    ASSERT_EQ(GetController(), nullptr);
    ASSERT_TRUE(WriteText(FileA("x.mp3"), "x"));
    SDlgMain window;
    ASSERT_NE(window.Create(nullptr, 0, 0, 0, 0), nullptr);
    Pump();
    AnswerDialogs(1);
    const HWND h = window.m_hWnd;
    auto click = [&](const wchar_t* name) {
        return [&window, name] {
            SOUI::SWindow* w = window.FindChildByName(name);
            ASSERT_NE(w, nullptr) << WideToUtf8(name);
            SOUI::EventCmd evt(w);
            window.HandleEvent(&evt);
        };
    };
    const std::wstring file = File("x.mp3");
    const struct {
        const char* what;
        std::function<void()> run;
    } kHandlers[] = {
        {"pool idle", [h] { ::SendMessageW(h, TaskManagerIdleMessage, 0, 0); }},
        {"list refresh", [h] { ::SendMessageW(h, WM_TIMER, TaskListRefreshTimer, 0); }},
        {"silent update check", [h] { ::SendMessageW(h, StartupUpdateCheckMessage, 0, 0); }},
        {"update command", [h] { ::SendMessageW(h, WM_COMMAND, MAKEWPARAM(UpdateCommandId, 0), 0); }},
        {"add files", click(L"btn_add_file")},
        {"add folder", click(L"btn_add_folder")},
        {"start all", click(L"btn_task_start_all")},
        {"clear", click(L"btn_task_clear")},
        {"mode", click(L"btn_select_vocals")},
        {"list selection", [&window] { window.OnListSelChanged(); }},
        {"drop",
         [&window, &file] {
             const wchar_t* paths[] = {file.c_str()};
             HGLOBAL memory = ::CreateHDrop(paths, 1, POINT{0, 0});
             window.OnDropFiles(static_cast<HDROP>(::GlobalLock(memory)));
             ::GlobalUnlock(memory);
             ::GlobalFree(memory);
         }},
    };
    for (const auto& handler : kHandlers) {
        SCOPED_TRACE(handler.what);
        seen.clear();
        handler.run();
        Pump();
        EXPECT_EQ(GetController(), nullptr);  // never a second controller
        EXPECT_TRUE(seen.empty());             // nothing asked or told
    }
    ModalDialogRegistry::Instance().RemoveOwner(h);
    window.DestroyWindow();
    Pump();
    EXPECT_EQ(GetController(), nullptr);
}
