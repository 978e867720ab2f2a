// Main-thread dispatch: waiting for the main window, cancelling, owner destruction,
// foreign messages, synchronous items, and message boxes asked for on any thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MainThreadDispatch.h"
#include "PumpWindow.h"
#include "SingleExe.h"
#include "win32/Headless.h"
#include "win32/MessageBox.h"

namespace {

// A main window that hands message 31027 to the dispatcher and flushes on WM_INITDIALOG,
// as the dialog base does. Unregisters itself from the dispatcher when the test ends.
class MainWindow {
public:
    MainWindow()
        : m_window([](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
              if (msg == WM_INITDIALOG) CMainThreadDispatcher::Instance().FlushPending();
              if (msg == MainThreadTaskMessage) CMainThreadDispatcher::Instance().OnMessage(hwnd, msg, wParam, lParam);
          })
    {
    }
    // The dispatcher is shared by all tests in the process, so it must let go of this window
    // before m_window is destroyed. The wait limit is put back to 30 seconds because one test
    // shortens it.
    ~MainWindow()
    {
        CMainThreadDispatcher::Instance().SetMainWindow(nullptr);
        CMainThreadDispatcher::Instance().SetSyncWaitLimit(std::chrono::seconds(30));
    }
    HWND hwnd() const { return m_window.hwnd(); }
    // Kept apart from the constructor so that tests can post while the dispatcher knows no window.
    // The window is set before WM_INITDIALOG is sent, because that message triggers the flush,
    // which needs a window to deliver to.
    void Register()
    {
        CMainThreadDispatcher::Instance().SetMainWindow(hwnd());
        SendMessageW(hwnd(), WM_INITDIALOG, 0, 0);
    }

private:
    PumpWindow m_window;
};

// Records what ran and on which thread. Both vectors are filled under one lock, so threads[i]
// belongs to codes[i].
struct Log {
    std::mutex lock;
    std::vector<std::uint32_t> codes;
    std::vector<std::thread::id> threads;
    void Add(std::uint32_t code)
    {
        std::lock_guard<std::mutex> hold(lock);
        codes.push_back(code);
        threads.push_back(std::this_thread::get_id());
    }
    // Returns a copy, so a test can compare it without holding the lock.
    std::vector<std::uint32_t> Codes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return codes;
    }
};

// The function keeps a reference to the log. The tests therefore declare the Log before the owner:
// an owner runs its pending items when destroyed, and the log must still exist then.
MainThreadFunction Recorder(Log& log)
{
    return [&log](std::uint32_t code, std::uint64_t, std::int64_t) {
        log.Add(code);
        return 0;
    };
}

// The object counterpart of Recorder. It also keeps the last two parameters, so a test can check
// that they arrive unchanged.
class CountingCallback : public IMainThreadCallback {
public:
    explicit CountingCallback(Log& log) : m_log(log) {}
    int OnMainThread(std::uint32_t code, std::uint64_t wParam, std::int64_t lParam) override
    {
        m_log.Add(code);
        lastW = wParam;
        lastL = lParam;
        return 1;
    }
    std::uint64_t lastW = 0;
    std::int64_t lastL = 0;

private:
    Log& m_log;
};

}  // namespace

TEST(MainThreadDispatch, ItemsWaitForTheMainWindowAndRunInOrder)
{
    CMainThreadDispatcher::Instance();  // this thread is the main thread
    MainWindow window;
    Log log;
    CMgrMainThreadTask owner;
    std::thread worker([&] {
        for (std::uint32_t i = 1; i <= 5; ++i) owner.PostFunction(Recorder(log), i, i * 10, -std::int64_t(i));
    });
    // Joining first guarantees that all five items are posted before the pump runs. The empty log
    // then means they are held back for want of a window, not that they are late.
    worker.join();
    PumpWindow::PumpFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(log.Codes().empty());  // no main window yet
    EXPECT_EQ(owner.PendingCount(), 5u);
    window.Register();
    ASSERT_TRUE(PumpWindow::PumpUntil([&] { return log.Codes().size() == 5; }));
    EXPECT_EQ(log.Codes(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    // The items were posted by the worker but must have run on this thread.
    for (auto id : log.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(owner.PendingCount(), 0u);
    // Posted now that the window is known: delivered through the queue.
    owner.PostFunction(Recorder(log), 6, 0, 0);
    // Posting from the main thread does not run the item on the spot; it needs a turn of the
    // message loop.
    EXPECT_EQ(log.Codes().size(), 5u);
    ASSERT_TRUE(PumpWindow::PumpUntil([&] { return log.Codes().size() == 6; }));
}

TEST(MainThreadDispatch, CancelledItemsNeverRun)
{
    MainWindow window;
    window.Register();
    Log log;
    auto owner = std::make_unique<CMgrMainThreadTask>();
    auto callback = std::make_shared<CountingCallback>(log);
    // The last argument selects a synchronous call; false queues the item and returns its id at
    // once.
    std::uint32_t keep = owner->PostCallback(callback, 1, 7, 8, false);
    std::uint32_t drop = owner->PostFunction(Recorder(log), 2, 0, 0);
    // Zero reports success. The item is cancelled before any message is pumped, so it cannot have
    // run yet.
    EXPECT_EQ(owner->Cancel(drop), 0);
    EXPECT_FALSE(owner->IsPending(drop));
    EXPECT_TRUE(owner->IsPending(keep));
    PumpWindow::PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(log.Codes(), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(callback->lastW, 7u);
    EXPECT_EQ(callback->lastL, 8);
    owner.reset();  // the cancelled item goes with its owner, unrun
    EXPECT_EQ(log.Codes(), (std::vector<std::uint32_t>{1}));
}

TEST(MainThreadDispatch, OwnerDestructionRunsPendingOnceOnItsThread)
{
    MainWindow window;
    window.Register();
    Log log;
    auto owner = std::make_unique<CMgrMainThreadTask>();
    // The window is known and nothing is pumped, so all three are still pending when the owner is
    // reset. Its destructor has to run them itself, in posting order, before it returns.
    for (std::uint32_t i = 1; i <= 3; ++i) owner->PostFunction(Recorder(log), i, 0, 0);
    // Their messages are queued; the owner goes first.
    owner.reset();
    EXPECT_EQ(log.Codes(), (std::vector<std::uint32_t>{1, 2, 3}));
    PumpWindow::PumpFor(std::chrono::milliseconds(50));  // the queued messages find no owner
    EXPECT_EQ(log.Codes().size(), 3u);
}

TEST(MainThreadDispatch, ItemsOfAGoneOwnerAreDroppedAtFlush)
{
    MainWindow window;
    Log log;
    auto gone = std::make_unique<CMgrMainThreadTask>();
    CMgrMainThreadTask stays;
    // Without a window both items are held for the later flush. The flush must skip item 1, whose
    // owner has already run it, and still deliver item 2.
    gone->PostFunction(Recorder(log), 1, 0, 0);
    stays.PostFunction(Recorder(log), 2, 0, 0);
    gone.reset();  // runs its item once, now
    EXPECT_EQ(log.Codes(), (std::vector<std::uint32_t>{1}));
    window.Register();
    ASSERT_TRUE(PumpWindow::PumpUntil([&] { return log.Codes().size() == 2; }));
    // Pumps on after the expected count is reached, so that a second run of item 1 would show up.
    PumpWindow::PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(log.Codes(), (std::vector<std::uint32_t>{1, 2}));
}

TEST(MainThreadDispatch, ForeignAndStaleMessagesDoNothing)
{
    MainWindow window;
    window.Register();
    PumpWindow other;
    Log log;
    CMgrMainThreadTask owner;
    // The window is registered, so a genuine message for this item is already queued. The direct
    // OnMessage calls below must leave the item for it.
    std::uint32_t id = owner.PostFunction(Recorder(log), 1, 0, 0);
    // The task message carries the owner id in wParam and the item id in lParam.
    auto ownerW = static_cast<WPARAM>(owner.OwnerId());
    // The right ids, but the wrong window; an unknown owner; an unknown item.
    CMainThreadDispatcher::Instance().OnMessage(other.hwnd(), MainThreadTaskMessage, ownerW, id);
    CMainThreadDispatcher::Instance().OnMessage(window.hwnd(), MainThreadTaskMessage, 999999, id);
    CMainThreadDispatcher::Instance().OnMessage(window.hwnd(), MainThreadTaskMessage, ownerW, 0x7FFFFFF0);
    // Window and ids are right here, but the message number is one too high.
    CMainThreadDispatcher::Instance().OnMessage(window.hwnd(), MainThreadTaskMessage + 1, ownerW, id);
    EXPECT_TRUE(owner.IsPending(id));
    ASSERT_TRUE(PumpWindow::PumpUntil([&] { return log.Codes().size() == 1; }));
    // The same message again, after the item ran: nothing, and nothing freed is read.
    PostMessageW(window.hwnd(), MainThreadTaskMessage, ownerW, id);
    PumpWindow::PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(log.Codes().size(), 1u);
}

TEST(MainThreadDispatch, SynchronousFromAWorkerWaitsForTheWindow)
{
    MainWindow window;
    Log log;
    CMgrMainThreadTask owner;
    auto callback = std::make_shared<CountingCallback>(log);
    // Written by the worker while this thread polls, hence atomic. The worker stores the count
    // before it sets returned, so the count is valid once returned reads true.
    std::atomic<bool> returned{false};
    std::atomic<std::size_t> seenAtReturn{0};
    std::thread worker([&] {
        owner.PostCallback(callback, 42, 0, 0, true);
        seenAtReturn = log.Codes().size();
        returned = true;
    });
    // Pumping alone must not release the worker: with no main window, the synchronous post has
    // nowhere to run its item.
    PumpWindow::PumpFor(std::chrono::milliseconds(150));
    EXPECT_FALSE(returned.load());
    // Sets the window without sending WM_INITDIALOG, so no flush takes place. The waiting post has
    // to notice the window by itself.
    CMainThreadDispatcher::Instance().SetMainWindow(window.hwnd());
    // This thread must pump before it joins. The item runs here, so joining first would stall both
    // threads until the wait limit passed.
    ASSERT_TRUE(PumpWindow::PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(seenAtReturn.load(), 1u);  // the item had run when the post returned
    EXPECT_EQ(log.Codes(), (std::vector<std::uint32_t>{42}));
    EXPECT_EQ(log.threads[0], std::this_thread::get_id());
}

TEST(MainThreadDispatch, SynchronousWaitIsBoundedWhenNoWindowAppears)
{
    MainWindow window;
    // Must be set before the worker posts, otherwise the wait would last the usual 30 seconds.
    CMainThreadDispatcher::Instance().SetSyncWaitLimit(std::chrono::milliseconds(200));
    Log log;
    CMgrMainThreadTask owner;
    auto callback = std::make_shared<CountingCallback>(log);
    std::uint32_t id = 0;
    std::thread worker([&] { id = owner.PostCallback(callback, 5, 0, 0, true); });
    // Nothing is pumped during this join, so the 200 ms limit is what lets the post return. The
    // join also makes it right to read id without a lock.
    worker.join();  // returns although no window ever came
    EXPECT_TRUE(log.Codes().empty());
    // Running out of time does not drop the item. The post still returns a usable id, and the item
    // waits for a window like a queued one.
    EXPECT_TRUE(owner.IsPending(id));
    window.Register();  // delivered later, once
    ASSERT_TRUE(PumpWindow::PumpUntil([&] { return log.Codes().size() == 1; }));
    PumpWindow::PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(log.Codes().size(), 1u);
}

TEST(MainThreadDispatch, SynchronousOnTheMainThreadWithoutWindowRunsAtOnce)
{
    Log log;
    CMgrMainThreadTask owner;
    auto callback = std::make_shared<CountingCallback>(log);
    // No MainWindow exists in this test. Waiting for one on the main thread would block the very
    // thread that has to run the item, so the call is made directly.
    std::uint32_t id = owner.PostCallback(callback, 9, 0, 0, true);
    EXPECT_EQ(log.Codes(), (std::vector<std::uint32_t>{9}));
    EXPECT_FALSE(owner.IsPending(id));
    // Clear drops items without running them.
    owner.PostFunction(Recorder(log), 10, 0, 0);
    EXPECT_EQ(owner.PendingCount(), 1u);
    EXPECT_TRUE(owner.Clear());
    EXPECT_EQ(owner.PendingCount(), 0u);
    // The owner is empty by now, so removing an id it does not hold counts as success too.
    EXPECT_TRUE(owner.Remove(12345));
}

// The crash catcher's failure is shown in a message box on the UI thread, also when the
// helper is made on another thread (which goes on without waiting for the answer).
TEST(MainThreadMessage, TheCatchHelpersFailureShowsOnTheUiThread)
{
    MainWindow window;
    window.Register();
    struct Box {
        HWND owner;
        std::wstring text, caption;
        UINT type;
        std::thread::id thread;
    };
    // The script may be called on whichever thread shows the box. Guarding the vector keeps the
    // test sound even when the box comes up on the wrong thread, which the check at the end then
    // reports.
    std::mutex lock;
    std::vector<Box> boxes;
    // Stands in for the real message box and answers OK. It holds references to locals of this
    // test, so it has to be unset before they go out of scope.
    bv::headless::SetMessageBoxScript([&](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
        std::lock_guard<std::mutex> hold(lock);
        boxes.push_back({owner, text, caption, type, std::this_thread::get_id()});
        return IDOK;
    });
    auto shown = [&] {
        std::lock_guard<std::mutex> hold(lock);
        return boxes.size();
    };
    // The box must be shown from within the constructor, as nothing is pumped before the count is
    // checked.
    CCatchHelperDll here;
    EXPECT_EQ(shown(), 1u) << "not shown at once on the UI thread";
    std::thread worker([] { CCatchHelperDll there; });
    // This thread does not pump while it joins. The join therefore ends only if the helper on the
    // worker goes on without an answer from the UI thread; the box appears in the pump that
    // follows.
    worker.join();
    EXPECT_TRUE(PumpWindow::PumpUntil([&] { return shown() == 2; }));
    bv::headless::SetMessageBoxScript(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    for (const Box& b : boxes) {
        // The box has no owner window even though a main window is registered.
        EXPECT_EQ(b.owner, nullptr);
        EXPECT_EQ(b.text, L"无法加载DLL,catchhelper.dll");
        EXPECT_EQ(b.caption, L"提示");
        EXPECT_EQ(b.type, static_cast<UINT>(MB_OK));
        EXPECT_EQ(b.thread, std::this_thread::get_id());
    }
}
