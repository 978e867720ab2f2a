// The import progress popup and the summary dialog, and the modal base's own duties.
#include <algorithm>

#include "DlgTipChina.h"
#include "ModalDialogRegistry.h"
#include "NameTables.h"
#include "ProgressDialogs.h"
#include "controls/SProgress.h"
#include "ui/UiTestEnv.h"

namespace {

using uitest::UiTest;
using namespace SOUI;

// Drives the progress popup and the summary dialog through an owner window, input and timers, then
// reads back what they show. Popup tests keep one hidden SDlgTipInitialize over a plain main
// window and check its texts, bar and visibility, and whether main is enabled. Summary tests run
// their dialog modally: DoModal blocks, so the checks are queued with RunLater beforehand, and the
// queued body has to end the dialog. Values it captures by reference are mostly asserted after
// DoModal has returned.
LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// The class is registered on each call; a repeat fails because the name is taken, and the window
// is then created from the class already there, so the result is ignored. The caller destroys the
// window. The width of 900 is what the mask test's 914 is derived from.
HWND MainStandIn()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &PlainProc;
    wc.lpszClassName = L"UiTestMain";
    RegisterClassExW(&wc);
    HWND h = CreateWindowExW(0, L"UiTestMain", L"", WS_POPUP, 200, 200, 900, 600, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(h, SW_SHOWNORMAL);
    return h;
}

class ProgressPopup : public UiTest {
protected:
    // The environment comes up before the windows. The popup is created with zero size and hidden
    // explicitly, so a test starts with it invisible and main enabled. A failed ASSERT here skips
    // the test body, but TearDown still runs.
    void SetUp() override
    {
        UiTest::SetUp();
        main = MainStandIn();
        popup = std::make_unique<SDlgTipInitialize>(main);
        ASSERT_TRUE(popup->CreateEx(main, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0));
        popup->ShowWindow(SW_HIDE);
    }
    // Undoes SetUp in reverse: the popup goes before the main window it was built on, and the
    // environment goes last.
    void TearDown() override
    {
        popup.reset();
        DestroyWindow(main);
        UiTest::TearDown();
    }
    HWND main = nullptr;
    std::unique_ptr<SDlgTipInitialize> popup;
};

TEST_F(ProgressPopup, RefreshWritesCountsAndTheBar)
{
    auto* bar = popup->FindChildByName2<SProgress>(ControlNames.pgrs_process);
    ASSERT_NE(bar, nullptr);
    // A total of 0 would make an empty range, so the text follows the counts while the bar keeps
    // its upper end of 100.
    popup->SetTotal(0);
    popup->SetDone(0, false);
    popup->Refresh();
    EXPECT_STREQ(popup->FindChildByName(ControlNames.txt_nmb)->GetWindowText().c_str(), L"0/0");
    int lo = 0, hi = 0;
    bar->GetRange(&lo, &hi);
    EXPECT_EQ(hi, 100) << "a total of 0 keeps the range";
    popup->SetTotal(11);
    // The flag selects one of two tallies and does not overwrite the other: 3 with false and 2
    // with true show as 5 of 11.
    popup->SetDone(3, false);
    popup->SetDone(2, true);
    popup->Refresh();
    EXPECT_STREQ(popup->FindChildByName(ControlNames.txt_nmb)->GetWindowText().c_str(), L"5/11");
    bar->GetRange(&lo, &hi);
    EXPECT_EQ(hi, 11);
    EXPECT_EQ(bar->GetValue(), 5);
}

// Refresh is not called here, so the text can change only through the popup's own handling. The
// same 150 ms is waited twice, hidden and then shown, which makes visibility the one difference.
TEST_F(ProgressPopup, TheTimerRefreshesOnlyWhileVisible)
{
    popup->SetTotal(4);
    popup->SetDone(1, false);
    Advance(150);
    EXPECT_STRNE(popup->FindChildByName(ControlNames.txt_nmb)->GetWindowText().c_str(), L"1/4");
    popup->Show(true);
    Advance(150);
    EXPECT_STREQ(popup->FindChildByName(ControlNames.txt_nmb)->GetWindowText().c_str(), L"1/4");
}

TEST_F(ProgressPopup, ShownWithoutActivationItDisablesTheMainWindow)
{
    // Main has to be active beforehand, or the later comparisons could not tell whether showing
    // the popup moved the activation.
    SetActiveWindow(main);
    popup->Show(true);
    EXPECT_TRUE(popup->IsWindowVisible());
    EXPECT_FALSE(IsWindowEnabled(main));
    EXPECT_EQ(GetActiveWindow(), main) << "the popup never takes the activation";
    popup->Show(false);
    EXPECT_FALSE(popup->IsWindowVisible());
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(GetActiveWindow(), main);
}

// The callback's answer decides the outcome. True hides the popup and enables main again; false
// leaves the popup visible and main disabled. With "no" and false, for example, asked is 1 and the
// popup stays up. Each way of closing must ask exactly once.
TEST_F(ProgressPopup, EveryWayOfClosingAsksTheCallback)
{
    const struct {
        const char* how;
        bool answer;
    } kCases[] = {{"esc", false}, {"esc", true}, {"close", true}, {"no", false}, {"no", true}, {"wm_close", true}};
    for (const auto& c : kCases) {
        int asked = 0;
        popup->SetFinishCallback([&] {
            ++asked;
            return c.answer;
        });
        popup->Show(true);
        Pump();
        // Copied to a string so that == compares text; on two char pointers it would compare
        // addresses.
        const std::string how = c.how;
        if (how == "esc") {
            // The popup takes keys once the user has clicked into it.
            const CPoint pt = popup->FindChildByName(ControlNames.txt_nmb)->GetWindowRect().CenterPoint();
            Click(popup->m_hWnd, POINT{pt.x, pt.y});
            Key(VK_ESCAPE);
        } else if (how == "wm_close") {
            popup->SendMessage(WM_CLOSE);
        } else {
            SWindow* b = popup->FindChildByName(how == "close" ? ControlNames.btn_close : ControlNames.btn_no);
            const CPoint pt = b->GetWindowRect().CenterPoint();
            Click(popup->m_hWnd, POINT{pt.x, pt.y});
        }
        EXPECT_EQ(asked, 1) << how;
        EXPECT_EQ(popup->IsWindowVisible() == FALSE, c.answer) << how;
        EXPECT_EQ(IsWindowEnabled(main) != FALSE, c.answer) << how;
        EXPECT_TRUE(popup->IsWindow()) << "closing hides, never destroys";
        // The callback refers to locals of this iteration, so it is cleared before they go out of
        // scope. Hiding afterwards resets the cases that answered false, so the next one starts
        // from a hidden popup.
        popup->SetFinishCallback(nullptr);
        popup->Show(false);
    }
}

class Summary : public UiTest {
protected:
    // The body is queued first because DoModal does not return until the dialog ends. The result
    // is the code the dialog ended with, and there is no owner window.
    INT_PTR Run(SDlgTaskFinished& dlg, std::function<void()> inside)
    {
        RunLater(std::move(inside));
        return dlg.DoModal(nullptr);
    }
};

TEST_F(Summary, EmptyCancelTextShowsOnlyOkAndLongTextsGetPadding)
{
    SDlgTaskFinished dlg(L"提示", L"前往导出文件夹", L"");
    dlg.SetIconSkin(L"img_failed");
    dlg.SetBigTitle(L"处理失败");
    dlg.AddText(L"成功0个，失败2个");
    // Starts as true, the opposite of what is expected, so the test fails if the queued body never
    // runs.
    bool noVisible = true;
    RECT padding{};
    SStringW big;
    const INT_PTR code = Run(dlg, [&] {
        noVisible = dlg.FindChildByName(ControlNames.btn_no)->IsVisible() != FALSE;
        SWindow* ok = dlg.FindChildByName(ControlNames.btn_ok);
        padding = ok->GetStyle().padding.toPixelRect(100);
        big = dlg.FindChildByName(ControlNames.edit_big_title)->GetWindowText();
        EXPECT_TRUE(dlg.IsInitialised());
        // Enter acts as the OK button and ends the dialog with 1.
        Key(VK_RETURN, L'\r');
    });
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(noVisible);
    EXPECT_EQ(padding.left, 10);
    EXPECT_EQ(padding.top, 8);
    EXPECT_STREQ(big.c_str(), L"处理失败");
}

// The message lines become texts of wnd_tip, in order, below the headline; an empty
// line adds nothing.
struct LineProbe : SDlgTaskFinished {
    LineProbe() : SDlgTaskFinished(L"提示", L"确定", L"") {}
    using SDlgTaskFinished::AddLine;
};

TEST_F(Summary, MessageLinesAreAddedInOrderAndEmptyOnesSkipped)
{
    LineProbe dlg;
    dlg.AddText(L"成功3个").AddText(L"").AddText(L"失败1个");
    std::vector<std::wstring> texts;
    std::wstring extra = L"(none)";
    // A non-null start value that is never dereferenced: the final nullptr check passes only if
    // AddLine really returned null.
    SWindow* none = reinterpret_cast<SWindow*>(1);
    Run(dlg, [&] {
        SWindow* tip = dlg.FindChildByName(ControlNames.wnd_tip);
        for (SWindow* c = tip->GetWindow(SWindow::GSW_FIRSTCHILD); c; c = c->GetWindow(SWindow::GSW_NEXTSIBLING))
            texts.emplace_back(c->GetWindowText().c_str());
        // The texts were collected before this call, so the extra line is not among the three
        // expected ones. AddLine returns the window it made, or null for an empty text.
        if (SWindow* made = dlg.AddLine(L"再来一行")) extra = made->GetWindowText().c_str();
        none = dlg.AddLine(L"");
        dlg.EndDialog(1);
    });
    // The headline (empty: no big title) first, then the two non-empty lines.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"", L"成功3个", L"失败1个"}));
    EXPECT_EQ(extra, L"再来一行");
    EXPECT_EQ(none, nullptr);
}

// Both ways out give 8, which callers can tell apart from the 1 that OK returns.
TEST_F(Summary, CloseAndEscapeGiveEightNotOkOrCancel)
{
    for (bool byKey : {false, true}) {
        SDlgTaskFinished dlg(L"提示", L"确定", L"取消");
        const INT_PTR code = Run(dlg, [&] {
            if (byKey) {
                Key(VK_ESCAPE);
            } else {
                const CPoint pt = dlg.FindChildByName(ControlNames.btn_close)->GetWindowRect().CenterPoint();
                Click(dlg.m_hWnd, POINT{pt.x, pt.y});
            }
        });
        EXPECT_EQ(code, 8) << byKey;
    }
}

// 192 dpi is twice 96, hence scale 200. The size checks are lower bounds, 640 + 28 = 668 by 408 +
// 28 = 436, so larger content still passes. The suggested rectangle starts at 100; a centre at 960
// shows that the dialog places itself again after resizing.
TEST_F(Summary, ADpiChangeRefitsToTheScaledMinimum)
{
    SDlgTaskFinished dlg(L"提示", L"确定", L"");
    CRect before, after;
    Run(dlg, [&] {
        before = dlg.GetWindowRect();
        RECT suggested{100, 100, 100 + before.Width() * 2, 100 + before.Height() * 2};
        // SendMessage returns after the handler has run, so the rectangle read next is already the
        // new one.
        dlg.SendMessage(WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
        after = dlg.GetWindowRect();
        dlg.EndDialog(1);
    });
    EXPECT_EQ(dlg.GetRoot()->GetScale(), 200);
    EXPECT_GE(after.Width(), 640 + 28);
    EXPECT_GE(after.Height(), 408 + 28);
    EXPECT_NEAR((after.left + after.right) / 2, 960, 1) << "centred again";
}

// ---- the modal base -------------------------------------------------------------------------------
// Owned by the dialog's tree (destroyed with it): it records into the test's vector.
struct CountingReceiver : SWindow {
    explicit CountingReceiver(std::vector<WPARAM>* out) : timers(out) {}
    BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& r) override
    {
        if (msg == WM_TIMER) timers->push_back(wParam);
        r = 0;
        return FALSE;  // never handles: the next receiver and the host see it too
    }
    // Borrowed from the test; the receiver never frees it.
    std::vector<WPARAM>* timers;
};

TEST_F(Summary, TimersOtherThanTheMaskTimerReachTheReceiversAndCloseYieldsHundred)
{
    SDlgTaskFinished dlg(L"提示", L"确定", L"");
    std::vector<WPARAM> timers;
    auto* rec = new CountingReceiver(&timers);
    INT_PTR closed = 0;
    const INT_PTR code = Run(dlg, [&] {
        dlg.GetRoot()->InsertChild(rec);
        // Being a child gives the receiver an owner but no messages; it has to be added to the
        // receivers as well.
        dlg.AddMessageReceiver(rec);
        dlg.SetTimer(77, 100);
        // 510 ms covers five periods of the 100 ms timer, though fewer messages may arrive.
        Advance(510);
        closed = static_cast<IDlgRecall&>(dlg).Close();
    });
    EXPECT_EQ(closed, 100);
    EXPECT_EQ(code, 100);
    // Pending timer messages coalesce, as on Windows: at least one arrived.
    EXPECT_GE(std::count(timers.begin(), timers.end(), 77u), 1);
    EXPECT_GE(std::count(timers.begin(), timers.end(), static_cast<WPARAM>(MaskFollowTimer)), 1)
        << "without a mask the follow timer goes on to the receivers";
}

// The queued body looks at the desktop while the dialog is up, and the owner must be enabled again
// once DoModal returns.
TEST_F(Summary, MaskDimsTheOwnerWhileTheDialogRuns)
{
    HWND owner = MainStandIn();
    SDlgTipChina dlg(L"提示", L"确定", L"");
    dlg.AddText(L"带遮罩的提示");
    dlg.SetShowMask(true);
    bool ownerDisabled = false;
    int visibleMasks = 0;
    // Queued directly, since Run passes no owner and a mask needs one to cover.
    RunLater([&] {
        ownerDisabled = !IsWindowEnabled(owner);
        EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                // A mask is recognised by being visible, owned and layered, then by its width: 900
                // + 7 + 7 = 914. The enumeration carries on after a match, so a second mask would
                // be counted too.
                if (IsWindowVisible(h) && GetWindow(h, GW_OWNER) != nullptr && (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_LAYERED)) {
                    RECT rc{};
                    GetWindowRect(h, &rc);
                    if (rc.right - rc.left == 914) ++*reinterpret_cast<int*>(p);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&visibleMasks));
        dlg.EndDialog(1);
    });
    EXPECT_EQ(dlg.DoModal(owner), 1);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(visibleMasks, 1) << "a mask 7 pixels larger than the owner on every side";
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

}  // namespace
