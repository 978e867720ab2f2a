// Work items from worker threads run through the main window's base; the tooltip's
// message filter follows its own host only.
#include <thread>

#include "DlgBase.h"
#include "MainThreadDispatch.h"
#include "NameTables.h"
#include "Tooltip.h"
#include "ui/UiTestEnv.h"

namespace {

using uitest::UiTest;

// Checks two paths that messages take. A function posted from a worker thread must run once, on
// the UI thread, after messages are pumped; it travels through the dispatcher to the main window,
// which is set before posting and cleared before that window is destroyed. A tooltip's filter is
// then fed hand-made mouse moves, and test time is advanced to see whether the tip appears.
class MainWindowBase : public UiTest {};

TEST_F(MainWindowBase, WorkItemsRunOnTheUiThreadThroughTheMainWindow)
{
    SDlgBaseWnd main(ResourceNameTable.LAYOUT.dlg_tip_initialize);
    ASSERT_TRUE(main.CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
    CMainThreadDispatcher::Instance().SetMainWindow(main.m_hWnd);
    {
        CMgrMainThreadTask owner;
        const std::thread::id ui = std::this_thread::get_id();
        std::thread::id ranOn;
        int runs = 0;
        std::thread worker([&] {
            owner.PostFunction(
                [&](std::uint32_t, std::uint64_t, std::int64_t) {
                    ranOn = std::this_thread::get_id();
                    ++runs;
                    return 0;
                },
                7, 0, 0);
        });
        // Joining before pumping makes sure the item has been posted, and the captured locals are
        // then touched by one thread at a time.
        worker.join();
        Pump();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(ranOn, ui);
    }
    CMainThreadDispatcher::Instance().SetMainWindow(nullptr);
    main.DestroyWindow();
}

class TooltipFilter : public UiTest {};

TEST_F(TooltipFilter, OnlyTheOwnersMessagesScheduleTheTip)
{
    SDlgBaseWnd a(ResourceNameTable.LAYOUT.dlg_tip_initialize), b(ResourceNameTable.LAYOUT.dlg_tip_initialize);
    ASSERT_TRUE(a.CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
    ASSERT_TRUE(b.CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
    auto* tipA = dynamic_cast<SMgrTooltip*>(a.m_pTipCtrl);
    ASSERT_NE(tipA, nullptr);
    STooltipCmn* common = tipA->Common();
    common->UpdateTip(SOUI::TIPID{1, 0}, SOUI::CRect(0, 0, 100, 100), L"甲窗口的提示", 100);
    MSG m{};
    // The point 10,10 lies inside the tip's rectangle of 0 to 100, so the window handle is what
    // decides between the two runs below.
    m.message = WM_MOUSEMOVE;
    m.lParam = MAKELPARAM(10, 10);
    m.hwnd = b.m_hWnd;
    EXPECT_FALSE(common->PreTranslateMessage(&m));
    Advance(400);
    EXPECT_FALSE(IsWindowVisible(common->m_hWnd)) << "a move over another window means nothing here";
    m.hwnd = a.m_hWnd;
    EXPECT_FALSE(common->PreTranslateMessage(&m)) << "the filter never consumes a message";
    Advance(400);
    EXPECT_TRUE(IsWindowVisible(common->m_hWnd));
    a.DestroyWindow();
    b.DestroyWindow();
}

}  // namespace
