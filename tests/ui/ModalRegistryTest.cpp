// The modal registry: stack order, closing what lies above a popped dialog, owners kept
// disabled while any dialog runs, the parent for new dialogs; and real nested dialogs
// ended out of order.
#include <vector>

#include "DlgTipChina.h"
#include "ModalDialogRegistry.h"
#include "ProgressDialogs.h"
#include "ui/UiTestEnv.h"

namespace {

using uitest::UiTest;

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

HWND PlainWindow(bool visible = true)
{
    static bool registered = false;
    // The window class is registered once per process, since registering the same name again would
    // fail.
    if (!registered) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &PlainProc;
        wc.lpszClassName = L"UiTestPlain";
        RegisterClassExW(&wc);
        registered = true;
    }
    HWND h = CreateWindowExW(0, L"UiTestPlain", L"", WS_POPUP, 100, 100, 300, 200, nullptr, nullptr, nullptr, nullptr);
    if (visible) ShowWindow(h, SW_SHOWNOACTIVATE);
    return h;
}

// A dialog stand-in: closing it pops it, as a real dialog's end does.
struct FakeDlg : IDlgRecall {
    explicit FakeDlg(HWND hwnd) : h(hwnd) {}
    INT_PTR Close() override
    {
        // The count lets a test tell a dialog that the registry closed from one that was merely
        // popped.
        ++closed;
        // This calls back into the registry while its own Pop or CloseAll may still be closing
        // dialogs, so the registry has to cope with the stack changing under it.
        ModalDialogRegistry::Instance().Pop(this);
        return 100;
    }
    HWND GetHwnd() override { return h; }
    HWND h;
    int closed = 0;
};

class ModalRegistry : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        owner = PlainWindow();
        reg.AddOwner(owner);
    }
    void TearDown() override
    {
        reg.RemoveOwner(owner);
        // ModeOneRemovesOnlyThePoppedDialog changes the mode, and the shared registry would carry
        // it into later tests.
        reg.SetMode(0);
        ASSERT_TRUE(reg.IsEmpty()) << "a test left a dialog registered";
        DestroyWindow(owner);
        UiTest::TearDown();
    }
    ModalDialogRegistry& reg = ModalDialogRegistry::Instance();
    HWND owner = nullptr;
};

TEST_F(ModalRegistry, PopInTheMiddleClosesWhatLiesAboveAndKeepsOwnersDisabled)
{
    FakeDlg a(PlainWindow()), b(PlainWindow()), c(PlainWindow());
    EXPECT_EQ(reg.Push(&a), 101);
    EXPECT_FALSE(IsWindowEnabled(owner));
    reg.Push(&b);
    reg.Push(&c);
    // The stack is a, b, c from the bottom. Popping b first closes c, which lies above it, and
    // then removes b without calling its Close, since b is the one already ending. Only a remains.
    EXPECT_EQ(reg.Pop(&b), 100);
    EXPECT_EQ(reg.Count(), 1);
    EXPECT_EQ(c.closed, 1);
    EXPECT_EQ(b.closed, 0);
    EXPECT_FALSE(IsWindowEnabled(owner)) << "A is still open";
    reg.Pop(&a);
    EXPECT_TRUE(IsWindowEnabled(owner));
    for (HWND h : {a.h, b.h, c.h}) DestroyWindow(h);
}

TEST_F(ModalRegistry, DialogsWithoutWindowAreNotClosedAgain)
{
    FakeDlg a(PlainWindow()), gone(nullptr);
    reg.Push(&a);
    // This entry lies above a but has no window, so popping a drops it from the stack without a
    // Close call.
    reg.Push(&gone);
    reg.Pop(&a);
    EXPECT_EQ(gone.closed, 0);
    EXPECT_TRUE(reg.IsEmpty());
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(a.h);
}

TEST_F(ModalRegistry, PopOfAnUnknownDialogChangesNothing)
{
    FakeDlg a(PlainWindow()), stranger(PlainWindow());
    // The result is 100 for an unknown dialog too, so it does not tell whether anything was
    // removed. The count and the owner's state do.
    EXPECT_EQ(reg.Pop(&stranger), 100);
    EXPECT_TRUE(IsWindowEnabled(owner));
    reg.Push(&a);
    EXPECT_EQ(reg.Pop(&stranger), 100);
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_EQ(reg.Count(), 1);
    reg.Pop(&a);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(a.h);
    DestroyWindow(stranger.h);
}

TEST_F(ModalRegistry, NullPushAppendsNothingButDisablesWhileADialogIsOpen)
{
    EXPECT_EQ(reg.Push(nullptr), 101);
    EXPECT_TRUE(reg.IsEmpty());
    EXPECT_TRUE(IsWindowEnabled(owner));
    FakeDlg a(PlainWindow());
    reg.Push(&a);
    // The owner is enabled by hand so that the null push has something to undo: it adds no entry
    // but applies the disabling again.
    EnableWindow(owner, TRUE);
    EXPECT_EQ(reg.Push(nullptr), 101);
    EXPECT_EQ(reg.Count(), 1);
    EXPECT_FALSE(IsWindowEnabled(owner));
    reg.Pop(&a);
    DestroyWindow(a.h);
}

TEST_F(ModalRegistry, OwnersRegisterOnceAndLateOwnersAreDisabledAtOnce)
{
    reg.AddOwner(owner);  // a second time: still one entry
    // One removal must be enough after two registrations. If the owner had been stored twice, it
    // would be disabled by the push below.
    reg.RemoveOwner(owner);
    FakeDlg a(PlainWindow());
    reg.Push(&a);
    EXPECT_TRUE(IsWindowEnabled(owner)) << "the single entry was removed";
    reg.AddOwner(owner);
    EXPECT_FALSE(IsWindowEnabled(owner)) << "an owner registered during a dialog is disabled at once";
    reg.Pop(&a);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(a.h);
}

TEST_F(ModalRegistry, ModeOneRemovesOnlyThePoppedDialog)
{
    reg.SetMode(1);
    FakeDlg a(PlainWindow()), b(PlainWindow());
    reg.Push(&a);
    reg.Push(&b);
    // In mode 0 popping the bottom dialog would also close b above it. In mode 1 b stays
    // registered and open, and the owner stays disabled until b is popped as well.
    reg.Pop(&a);
    EXPECT_EQ(b.closed, 0);
    EXPECT_EQ(reg.Count(), 1);
    reg.Pop(&b);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(a.h);
    DestroyWindow(b.h);
}

TEST_F(ModalRegistry, TopModalOwnerPicksTheTopVisibleWindow)
{
    ShowWindow(owner, SW_MINIMIZE);
    // With no dialog registered and the only owner minimized, the desktop window is the fallback.
    EXPECT_EQ(reg.TopModalOwner(), GetDesktopWindow());
    ShowWindow(owner, SW_RESTORE);
    EXPECT_EQ(reg.TopModalOwner(), owner);
    FakeDlg msg(PlainWindow()), hidden(PlainWindow(false)), file(nullptr);
    reg.Push(&msg);
    EXPECT_EQ(reg.TopModalOwner(), msg.h);
    reg.Push(&hidden);
    reg.Push(&file);  // a file dialog has no window of its own
    // The search goes down from the top and passes over the entry without a window and the one
    // whose window is hidden.
    EXPECT_EQ(reg.TopModalOwner(), msg.h);
    // The result is 101 when there were dialogs to close and 100 when the stack was already empty.
    EXPECT_EQ(reg.CloseAll(), 101);
    EXPECT_TRUE(reg.IsEmpty());
    EXPECT_EQ(reg.CloseAll(), 100);
    DestroyWindow(msg.h);
    DestroyWindow(hidden.h);
}

TEST_F(ModalRegistry, NestedDialogsEndedOutOfOrderUnwindInOrder)
{
    SDlgTipChina a(L"提示", L"第一层", L"", L"", L"确定", L"");
    SDlgTipChina b(L"提示", L"第二层", L"", L"", L"确定", L"取消");
    SDlgTaskFinished c(L"提示", L"确定", L"");
    std::vector<std::string> returned;
    INT_PTR codeB = -1, codeC = -1;
    bool ownerDisabledInside = false, aDisabledInside = false;
    // Each callback is queued just before the DoModal whose loop runs it. The three dialogs
    // therefore nest as three modal loops on one call stack, with C innermost.
    RunLater([&] {
        EXPECT_EQ(reg.TopModalOwner(), a.m_hWnd);
        RunLater([&] {
            RunLater([&] {
                ownerDisabledInside = !IsWindowEnabled(owner);
                aDisabledInside = !IsWindowEnabled(a.m_hWnd);
                EXPECT_EQ(reg.Count(), 3);
                a.EndDialog(1);  // the bottom one: B and C are closed with 100
            });
            codeC = c.DoModal(reg.TopModalOwner());
            // The order is noted after each DoModal returns. Although A is ended first, its call
            // cannot return before the loops of C and B inside it have unwound, which gives C, B,
            // A.
            returned.push_back("C");
        });
        codeB = b.DoModal(reg.TopModalOwner());
        returned.push_back("B");
    });
    const INT_PTR codeA = a.DoModal(reg.TopModalOwner());
    returned.push_back("A");
    EXPECT_EQ(codeA, 1);
    EXPECT_EQ(codeB, 100);
    EXPECT_EQ(codeC, 100);
    EXPECT_EQ(returned, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_TRUE(aDisabledInside) << "a dialog's parent takes no input while a dialog above it runs";
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(reg.IsEmpty());
}

TEST_F(ModalRegistry, ProgressPopupHiddenUnderAMessageKeepsTheOwnerDisabled)
{
    SDlgTipInitialize popup(owner);
    ASSERT_TRUE(popup.CreateEx(owner, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0));
    popup.Show(true);
    EXPECT_FALSE(IsWindowEnabled(owner));
    SDlgTipChina msg(L"提示", L"确定", L"");
    msg.AddText(L"分析完成前弹出的提示");
    bool enabledAfterHide = true;
    RunLater([&] {
        // Hiding the popup gives up its own hold on the owner, but the message dialog is still
        // registered, so the owner must not be enabled yet.
        popup.Show(false);  // the analysis ended while the message is up
        enabledAfterHide = IsWindowEnabled(owner) != FALSE;
        msg.EndDialog(1);
    });
    EXPECT_EQ(msg.DoModal(owner), 1);
    EXPECT_FALSE(enabledAfterHide);
    EXPECT_TRUE(IsWindowEnabled(owner)) << "the last dialog's end enables the owner";
}

TEST_F(ModalRegistry, AMessageEndingUnderAVisibleProgressPopupKeepsTheOwnerDisabled)
{
    SDlgTipInitialize popup(owner);
    ASSERT_TRUE(popup.CreateEx(owner, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0));
    popup.Show(true);
    SDlgTipChina msg(L"提示", L"确定", L"");
    msg.AddText(L"分析过程中的提示");
    // The reverse of the test above: here the message ends first and the popup is the last one
    // left, so the owner is enabled when the popup is hidden.
    RunLater([&] { msg.EndDialog(1); });
    EXPECT_EQ(msg.DoModal(owner), 1);
    EXPECT_FALSE(IsWindowEnabled(owner)) << "the popup still runs";
    popup.Show(false);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

}  // namespace
