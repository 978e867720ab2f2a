// Windows, queues, posting and sending, timers and loops on the headless back end.
#include <atomic>
#include <cstring>
#include <thread>
#include <gtest/gtest.h>
#include "TestWindow.h"
#include "win32/Backend.h"

using namespace wintest;

namespace {

// Exercises windows, queues, sends, timers and nested loops on the headless back end inside one
// process. A test makes windows on its own thread, posts or sends to them, runs a loop or Pump(),
// and then reads what the shared recorder Rec() saw. A hook on the recorder can answer a message
// itself by setting *handled; otherwise its return value is not the answer. The recorder outlives
// a single test, so SetUp clears its records and hook before each one. Windows made through Make
// are destroyed in TearDown on the thread that owns them.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bv::headless::IsHeadless());
        Rec().Clear();
        Rec().hook = nullptr;
    }
    void TearDown() override
    {
        // A test may have destroyed some of these windows already. The list still holds their
        // handles, and because handles are not reused, a stale one cannot hit a newer window.
        for (HWND h : made) DestroyWindow(h);
        Pump();
        Rec().hook = nullptr;
    }
    // Registers the window for TearDown, even if creation failed and the handle is null. Use
    // MakeWindow directly for a window owned by another thread or one whose creation is meant to
    // fail. The default style is visible, so tests that want no show or activation traffic pass
    // WS_POPUP alone.
    HWND Make(RECT r, DWORD style = WS_POPUP | WS_VISIBLE, DWORD ex = 0, HWND parent = nullptr, const wchar_t* title = L"test")
    {
        HWND h = MakeWindow(r, style, ex, parent, title);
        made.push_back(h);
        return h;
    }
    std::vector<HWND> made;
};

TEST_F(CoreTest, CreateAndDestroySendTheirMessagesInOrder)
{
    HWND h = Make({10, 20, 110, 70}, WS_POPUP);
    ASSERT_NE(h, nullptr);
    std::vector<UINT> want{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE};
    EXPECT_EQ(Rec().Sequence(h), want);
    auto size = Rec().Of(WM_SIZE).at(0);
    EXPECT_EQ(size.wParam, static_cast<WPARAM>(SIZE_RESTORED));
    // The rectangle holds edges, not a size: 110 - 10 gives a width of 100 in the low word, and 70
    // - 20 gives a height of 50 in the high word.
    EXPECT_EQ(LOWORD(size.lParam), 100);
    EXPECT_EQ(HIWORD(size.lParam), 50);
    EXPECT_FALSE(IsWindowVisible(h));
    Rec().Clear();
    HWND child = Make({5, 5, 25, 25}, WS_CHILD | WS_VISIBLE, 0, h);
    ASSERT_NE(child, nullptr);
    Rec().Clear();
    ASSERT_TRUE(DestroyWindow(h));
    // Parent's WM_DESTROY first, then the child's; WM_NCDESTROY child first.
    std::vector<Seen> order;
    // Other messages may arrive during destruction, so just these two kinds are kept and their
    // order compared across both windows.
    for (auto& s : Rec().all)
        if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.push_back(s);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_TRUE(order[0].hwnd == h && order[0].msg == WM_DESTROY);
    EXPECT_TRUE(order[1].hwnd == child && order[1].msg == WM_DESTROY);
    EXPECT_TRUE(order[2].hwnd == child && order[2].msg == WM_NCDESTROY);
    EXPECT_TRUE(order[3].hwnd == h && order[3].msg == WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(IsWindow(child));
    // Handles are not reused, so a stale handle stays dead.
    HWND again = Make({0, 0, 10, 10}, WS_POPUP);
    EXPECT_NE(again, h);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(CoreTest, CreateFailsForUnknownClassAndRefusingProcedure)
{
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    // WM_NCCREATE passes through unhandled, so creation gets as far as WM_CREATE, where the answer
    // -1 makes it fail.
    Rec().hook = [](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        if (m != WM_CREATE) return 0;
        *handled = true;
        return -1;
    };
    HWND h = MakeWindow({0, 0, 10, 10}, WS_POPUP);
    EXPECT_EQ(h, nullptr);
    // The caller gets null from a failed creation, so the recorded WM_NCDESTROY is the one place
    // to learn the handle and check that it is dead.
    auto d = Rec().Of(WM_NCDESTROY);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FALSE(IsWindow(d[0].hwnd));
}

TEST_F(CoreTest, WindowDataTextAndLongs)
{
    HWND h = Make({0, 0, 50, 50}, WS_POPUP, WS_EX_TOOLWINDOW, nullptr, L"Hello");
    wchar_t buf[64];
    EXPECT_EQ(GetWindowTextW(h, buf, 64), 5);
    EXPECT_STREQ(buf, L"Hello");
    EXPECT_EQ(GetWindowTextW(h, buf, 3), 2);  // truncated, terminated
    EXPECT_STREQ(buf, L"He");
    EXPECT_TRUE(SetWindowTextW(h, L"Other"));
    EXPECT_EQ(GetWindowTextLengthW(h), 5);
    // The call returns the previous value, so 0 here means that the slot was still empty, not that
    // the call failed.
    EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 1234);
    EXPECT_TRUE(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE);
    ShowWindow(h, SW_SHOWNA);
    EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(GetClassNameW(h, buf, 64), 9);
    EXPECT_STREQ(buf, L"BvTestRec");
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(h, &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, GetCurrentProcessId());
    EXPECT_TRUE(AttachThreadInput(1, 2, TRUE));
}

TEST_F(CoreTest, FindWindowMatchesClassAndTitleEitherMayBeNull)
{
    HWND a = Make({0, 0, 10, 10}, WS_POPUP, 0, nullptr, L"Alpha window");
    HWND b = Make({0, 0, 10, 10}, WS_POPUP, 0, nullptr, L"Beta window");
    const struct { const wchar_t* cls; const wchar_t* title; HWND want; } cases[] = {
        {L"BvTestRec", L"Alpha window", a},
        {nullptr, L"Beta window", b},
        {L"bvtestrec", L"Beta window", b},   // class names ignore case
        {L"BvTestRec", L"beta window", nullptr},  // titles do not
        {L"OtherClass", nullptr, nullptr},
        {nullptr, L"Nope", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindWindowW(c.cls, c.title), c.want) << (c.title ? "title set" : "no title");
    // Both null: the first top-level window in z-order, which is the newest here.
    EXPECT_EQ(FindWindowW(L"BvTestRec", nullptr), b);
}

TEST_F(CoreTest, PostedMessagesFromManyThreadsArriveInOrderPerThread)
{
    HWND h = Make({0, 0, 10, 10}, WS_POPUP);
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::vector<int>> got(kThreads);
    // wParam carries the sender's index and lParam its running count. However the four threads
    // interleave, got[t] must then read 0, 1, 2 up to 499.
    Rec().hook = [&](HWND, UINT m, WPARAM wp, LPARAM lp, bool* handled) -> LRESULT {
        if (m == WM_USER + 1) { got.at(wp).push_back(static_cast<int>(lp)); *handled = true; }
        if (m == WM_USER + 2) { PostQuitMessage(7); *handled = true; }
        return 0;
    };
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes t while earlier threads are still
    // running.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) ASSERT_TRUE(PostMessageW(h, WM_USER + 1, t, i));
            // A thread counts itself finished after its last post. Whoever brings the count to 4
            // therefore knows that all 2000 numbered messages are queued ahead of this one, and
            // the quit cannot cut any of them off.
            if (++finished == kThreads) PostMessageW(h, WM_USER + 2, 0, 0);
        });
    MSG msg;
    int r;
    while ((r = GetMessageW(&msg, nullptr, 0, 0)) > 0) DispatchMessageW(&msg);
    for (auto& th : threads) th.join();
    // GetMessageW gives 0 for WM_QUIT and -1 for an error. Both end the loop, so the value is
    // checked.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(got[t].size(), static_cast<size_t>(kEach)) << t;
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(got[t][i], i) << "thread " << t;
    }
}

TEST_F(CoreTest, SendMessageFromAnotherThreadRunsOnTheOwnerAndWaits)
{
    HWND h = Make({0, 0, 10, 10}, WS_POPUP);
    DWORD ui = GetCurrentThreadId();
    std::atomic<DWORD> ranOn{0};
    Rec().hook = [&](HWND, UINT m, WPARAM wp, LPARAM, bool* handled) -> LRESULT {
        if (m != WM_USER + 5) return 0;
        *handled = true;
        ranOn = GetCurrentThreadId();
        return static_cast<LRESULT>(wp * 2);
    };
    std::atomic<LRESULT> result{0};
    std::thread worker([&] {
        // Blocks until the owner's loop has run the hook, which answers 21 * 2 = 42.
        result = SendMessageW(h, WM_USER + 5, 21, 0);
        // Posted after the send has returned, so the result is already stored when the loop below
        // sees this message and stops.
        PostMessageW(h, WM_USER + 6, 0, 0);
    });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_USER + 6) break;
        DispatchMessageW(&msg);
    }
    worker.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(ranOn.load(), ui);
    // On the owner's own thread it is a direct call.
    EXPECT_EQ(SendMessageW(h, WM_USER + 5, 5, 0), 10);
}

TEST_F(CoreTest, SendsCrossingBetweenTwoThreadsDoNotLockUp)
{
    HWND ui = Make({0, 0, 10, 10}, WS_POPUP);
    std::atomic<HWND> workerWnd{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<LRESULT> answer{0};
    // The value goes round twice. The worker sends 3, the UI window asks the worker's window with
    // the same 3 and gets 3 * 10 = 30, then adds 1 and answers 31. This works because a thread
    // waiting in SendMessageW still serves sends that come in to it.
    Rec().hook = [&](HWND hwnd, UINT m, WPARAM wp, LPARAM, bool* handled) -> LRESULT {
        if (m == WM_USER + 10 && hwnd == ui) {
            *handled = true;
            // While the worker waits for us, we ask it something back.
            return SendMessageW(workerWnd.load(), WM_USER + 11, wp, 0) + 1;
        }
        if (m == WM_USER + 11) { *handled = true; return static_cast<LRESULT>(wp * 10); }
        return 0;
    };
    std::thread worker([&] {
        // MakeWindow rather than Make: the fixture would destroy the window from the test thread,
        // which does not own it.
        HWND w = MakeWindow({0, 0, 5, 5}, WS_POPUP);
        // Must be stored before the send, because the hook on the UI thread reads it while
        // answering.
        workerWnd = w;
        answer = SendMessageW(ui, WM_USER + 10, 3, 0);
        PostMessageW(ui, WM_USER + 12, 0, 0);
        // Keeps the worker and its window alive until the UI loop is over; the window is then
        // destroyed on its own thread.
        while (!stop) { bv::headless::Pump(); std::this_thread::yield(); }
        DestroyWindow(w);
    });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_USER + 12) break;
        DispatchMessageW(&msg);
    }
    // Has to come before the join, or the worker would keep pumping and the join would never
    // return.
    stop = true;
    worker.join();
    EXPECT_EQ(answer.load(), 31);
}

TEST_F(CoreTest, SendToAWindowOfAnEndedThreadReturnsAtOnce)
{
    HWND orphan = nullptr;
    // The thread ends without destroying its window, which leaves a handle whose owner can no
    // longer read a queue.
    std::thread t([&] { orphan = MakeWindow({0, 0, 5, 5}, WS_POPUP); });
    t.join();
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(SendMessageW(orphan, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(orphan, WM_USER, 0, 0));
    DWORD_PTR r = 99;
    EXPECT_EQ(SendMessageTimeoutW(orphan, WM_USER, 0, 0, SMTO_ABORTIFHUNG, 100, &r), 0);
}

TEST_F(CoreTest, SendMessageTimeoutGivesUpOnABusyThread)
{
    HWND h = Make({0, 0, 10, 10}, WS_POPUP);
    // Starts at a value the call is not expected to give, so the 0 checked below must have been
    // written by the timed-out send.
    std::atomic<LRESULT> r{-5};
    std::thread worker([&] {
        DWORD_PTR out = 0;
        r = SendMessageTimeoutW(h, WM_USER, 0, 0, SMTO_ABORTIFHUNG, 50, &out);
    });
    worker.join();  // this thread never reads its queue meanwhile
    EXPECT_EQ(r.load(), 0);
    // The abandoned send may still run later without harm.
    Pump();
}

TEST_F(CoreTest, AnAnswerThatComesAfterTheTimeOutIsDroppedAndTheNextSendIsAnsweredRightly)
{
    HWND h = Make({0, 0, 10, 10}, WS_POPUP);
    std::atomic<bool> gaveUp{false}, done{false};
    Rec().hook = [&](HWND, UINT m, WPARAM wp, LPARAM, bool* handled) -> LRESULT {
        if (m == WM_USER + 20) {
            *handled = true;
            // Answers only once the sender has stopped waiting for it.
            while (!gaveUp) std::this_thread::yield();
            return 5;
        }
        if (m == WM_USER + 21) { *handled = true; return static_cast<LRESULT>(wp + 1); }
        return 0;
    };
    // Plain variables are enough here: the worker writes them, and this thread reads them after
    // the join.
    LRESULT first = -1, firstOut = -1, second = -1;
    std::thread worker([&] {
        // Preset to a non-zero value, so the 0 expected later shows that the timed-out call
        // cleared the result.
        DWORD_PTR out = 77;
        first = SendMessageTimeoutW(h, WM_USER + 20, 0, 0, SMTO_NORMAL, 200, &out);
        firstOut = static_cast<LRESULT>(out);
        gaveUp = true;
        // The hook adds 1 to 41. If the late 5 were matched to this send, the result would be 5
        // instead of 42.
        second = SendMessageW(h, WM_USER + 21, 41, 0);
        done = true;
    });
    // Pump() runs the hook on this thread, where it spins until the worker's 200 ms wait has
    // expired. Once released, the same loop serves the second send.
    while (!done) { Pump(); std::this_thread::yield(); }
    worker.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(firstOut, 0);       // the late 5 never reaches the caller's result
    EXPECT_EQ(second, 42);        // nor is it taken for the next answer
}

TEST_F(CoreTest, TimersFireOnTheVirtualClock)
{
    HWND h = Make({0, 0, 10, 10}, WS_POPUP);
    ASSERT_EQ(SetTimer(h, 7, 100, nullptr), 7u);
    Pump();
    EXPECT_TRUE(Rec().Of(WM_TIMER).empty());
    // 99 of the 100 units have passed, so nothing may fire; the single unit added next reaches the
    // due time exactly.
    bv::headless::AdvanceClock(99);
    Pump();
    EXPECT_TRUE(Rec().Of(WM_TIMER).empty());
    bv::headless::AdvanceClock(1);
    Pump();
    auto t = Rec().Of(WM_TIMER);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].wParam, 7u);
    // A long jump gives one WM_TIMER, not a burst, as Windows coalesces them.
    bv::headless::AdvanceClock(1000);
    Pump();
    EXPECT_EQ(Rec().Of(WM_TIMER).size(), 2u);
    // The clock goes from 1100 to 1200, one full period after the long jump, and brings one more
    // message. The missed periods are not made up later.
    bv::headless::AdvanceClock(100);
    Pump();
    EXPECT_EQ(Rec().Of(WM_TIMER).size(), 3u);
    EXPECT_TRUE(KillTimer(h, 7));
    EXPECT_FALSE(KillTimer(h, 7));
    bv::headless::AdvanceClock(500);
    Pump();
    EXPECT_EQ(Rec().Of(WM_TIMER).size(), 3u);
}

// The timer procedure is a plain function pointer and cannot capture a local, so the count lives
// at namespace scope and the test resets it.
std::atomic<int> g_procCalls{0};
void CALLBACK_TimerProc(HWND, UINT msg, UINT_PTR, DWORD) { if (msg == WM_TIMER) ++g_procCalls; }

TEST_F(CoreTest, ThreadTimerCallsItsProcedure)
{
    g_procCalls = 0;
    // Without a window the system picks the id, so the returned value is the one that KillTimer
    // needs.
    UINT_PTR id = SetTimer(nullptr, 0, 50, CALLBACK_TimerProc);
    ASSERT_NE(id, 0u);
    bv::headless::AdvanceClock(50);
    Pump();
    EXPECT_EQ(g_procCalls.load(), 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
    bv::headless::AdvanceClock(50);
    Pump();
    EXPECT_EQ(g_procCalls.load(), 1);
}

TEST_F(CoreTest, AdvancingTheClockFromAnotherThreadWakesABlockedLoop)
{
    HWND h = Make({0, 0, 10, 10}, WS_POPUP);
    SetTimer(h, 1, 30, nullptr);
    // The real delay gives the main thread time to block in GetMessageW first. If the clock moves
    // earlier, the timer is simply due already and the test still holds.
    std::thread ticker([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); bv::headless::AdvanceClock(30); });
    MSG msg;
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    ticker.join();
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(msg.hwnd, h);
    KillTimer(h, 1);
}

TEST_F(CoreTest, QuitComesAfterThePostedMessages)
{
    HWND h = Make({0, 0, 10, 10}, WS_POPUP);
    // Quit is requested before the post, yet it is held back until the queue has no posted message
    // left.
    PostQuitMessage(3);
    PostMessageW(h, WM_USER + 1, 0, 0);
    MSG msg;
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 3u);
    // The quit request is used up by the GetMessageW that returned 0, so it is not reported again.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(CoreTest, PeekFiltersByWindowAndRange)
{
    HWND a = Make({0, 0, 10, 10}, WS_POPUP);
    HWND b = Make({0, 0, 10, 10}, WS_POPUP);
    PostMessageW(a, WM_USER + 1, 1, 0);
    PostMessageW(b, WM_USER + 2, 2, 0);
    // A thread message belongs to no window and arrives with a null hwnd.
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 3, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 2u);
    // PM_NOREMOVE leaves the message queued, and the next peek finds it again.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, nullptr);
    // The handle value -1 selects messages without a window, so the older message for a is passed
    // over.
    ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
}

// A modal loop as the toolkit runs one: until its flag is set or WM_QUIT comes.
void ModalLoop(bool* ended)
{
    MSG msg;
    // The flag is read between messages. If it is set from a loop nested inside DispatchMessageW,
    // this loop notices it after that dispatch returns.
    while (!*ended) {
        int r = GetMessageW(&msg, nullptr, 0, 0);
        // This loop has consumed the quit, so it is posted again with the same exit code;
        // otherwise the loop outside would wait on.
        if (r <= 0) { PostQuitMessage(static_cast<int>(msg.wParam)); return; }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

TEST_F(CoreTest, NestedModalLoopEndedFromInsideAnotherEndsWhenItsTurnComes)
{
    HWND h = Make({0, 0, 10, 10}, WS_POPUP);
    bool outerEnded = false, innerEnded = false;
    std::vector<std::string> trace;
    Rec().hook = [&](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        if (m == WM_USER + 1) {  // opens the outer dialog
            *handled = true;
            trace.push_back("outer open");
            // Queued before the modal loop starts, because ModalLoop does not return until
            // something it dispatches sets its flag.
            PostMessageW(h, WM_USER + 2, 0, 0);
            ModalLoop(&outerEnded);
            trace.push_back("outer closed");
        } else if (m == WM_USER + 2) {  // opens the inner dialog
            *handled = true;
            trace.push_back("inner open");
            PostMessageW(h, WM_USER + 3, 0, 0);
            ModalLoop(&innerEnded);
            trace.push_back("inner closed");
        } else if (m == WM_USER + 3) {  // inside the inner one, the outer one is ended first
            *handled = true;
            // The outer loop is further up the call stack, inside the dispatch that opened the
            // inner one. It cannot return yet, which is why "inner closed" comes before "outer
            // closed" in the trace.
            outerEnded = true;
            PostMessageW(h, WM_USER + 4, 0, 0);
        } else if (m == WM_USER + 4) {
            *handled = true;
            innerEnded = true;
        }
        return 0;
    };
    PostMessageW(h, WM_USER + 1, 0, 0);
    Pump();
    std::vector<std::string> want{"outer open", "inner open", "inner closed", "outer closed"};
    EXPECT_EQ(trace, want);
}

TEST_F(CoreTest, QuitInsideANestedLoopEndsItAndTheOuterLoop)
{
    HWND h = Make({0, 0, 10, 10}, WS_POPUP);
    // Stays false throughout, so WM_QUIT is what ends the inner loop.
    bool never = false;
    bool innerReturned = false;
    Rec().hook = [&](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        if (m == WM_USER + 1) {
            *handled = true;
            PostQuitMessage(9);
            ModalLoop(&never);
            innerReturned = true;
        }
        return 0;
    };
    PostMessageW(h, WM_USER + 1, 0, 0);
    MSG msg;
    int r;
    while ((r = GetMessageW(&msg, nullptr, 0, 0)) > 0) DispatchMessageW(&msg);
    EXPECT_TRUE(innerReturned);
    // The 9 arrives by way of ModalLoop: the inner loop takes the first quit and posts it again,
    // and the loop in this test receives the second.
    EXPECT_EQ(msg.wParam, 9u);
}

TEST_F(CoreTest, CopyDataRunsBeforeSendReturns)
{
    HWND h = Make({0, 0, 10, 10}, WS_POPUP);
    std::string seen;
    ULONG_PTR code = 0;
    Rec().hook = [&](HWND, UINT m, WPARAM, LPARAM lp, bool* handled) -> LRESULT {
        if (m != WM_COPYDATA) return 0;
        *handled = true;
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
        code = cds->dwData;
        // Copied during the call because the sender's buffer need not outlive the send. The length
        // is passed explicitly since the data carries no terminating null.
        seen.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        return 1;
    };
    char payload[] = "run this";
    // The size leaves out the terminating null, so 8 bytes travel for "run this".
    COPYDATASTRUCT cds{20002, sizeof payload - 1, payload};
    EXPECT_EQ(SendMessageW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
    EXPECT_EQ(seen, "run this");
    EXPECT_EQ(code, 20002u);
    // From a worker thread the receiver still runs on its own thread before the send returns.
    seen.clear();
    std::atomic<LRESULT> r{0};
    // The marker is posted after the send has returned, so the loop below cannot stop before the
    // copy data has been handled.
    std::thread t([&] { r = SendMessageW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)); PostMessageW(h, WM_USER + 9, 0, 0); });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != WM_USER + 9) DispatchMessageW(&msg);
    t.join();
    EXPECT_EQ(r.load(), 1);
    EXPECT_EQ(seen, "run this");
}

TEST_F(CoreTest, DestroyFromAnotherThreadIsRefused)
{
    HWND h = Make({0, 0, 10, 10}, WS_POPUP);
    // Starts as TRUE so that the FALSE checked below must come from the refused call.
    BOOL r = TRUE;
    std::thread t([&] { r = DestroyWindow(h); });
    t.join();
    EXPECT_FALSE(r);
    EXPECT_TRUE(IsWindow(h));
}

}  // namespace

// A window that the window system activated (a click, the window manager, another
// process) becomes the active window without the window system being asked again: such
// a second request can arrive after a newer focus change and take the focus back.
TEST_F(CoreTest, ActivationByTheWindowSystemIsNotAskedBack)
{
    HWND a = Make({0, 0, 100, 100});
    HWND b = Make({200, 0, 300, 100});
    SetActiveWindow(a);
    EXPECT_EQ(GetActiveWindow(), a);
    const int aAsked = bv::headless::ActivateCount(a);
    // A lower bound, since creating the visible window may already have asked for activation.
    EXPECT_GE(aAsked, 1) << "the program's own activation asks the window system";
    // Taken as a baseline because b was created visible; the test compares against it instead of
    // assuming zero.
    const int before = bv::headless::ActivateCount(b);
    Rec().Clear();
    // Stands for the window system reporting an activation, as opposed to SetActiveWindow, where
    // the program asks for one.
    bv::win32::InputActivated(b, true);
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(Rec().Of(WM_ACTIVATE).size(), 2u) << "a is deactivated, b activated";
    EXPECT_EQ(bv::headless::ActivateCount(b), before);
    // Losing activation leaves no active window. The earlier window a is not brought back, and its
    // request count stays as it was.
    bv::win32::InputActivated(b, false);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(bv::headless::ActivateCount(a), aAsked);
}
