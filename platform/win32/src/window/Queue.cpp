// Message queues: posting, sending across threads, the loop and timers.
// Each thread gets a queue on first use. Retrieval order is Windows': sent messages
// first, then posted ones (input included) in order, then WM_QUIT, then WM_PAINT,
// then WM_TIMER.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include "window/Internal.h"
#include "window/Registry.h"
#include "win32/Input.h"
#include "win32/Paint.h"

namespace bv::win32 {

// Gives each thread a message queue, carries messages between threads and hands them out in order.
// A post is appended to the target's list; a send to another thread goes into its sent list and
// blocks the sender, which meanwhile answers sends made to itself. GetMessageW notes wakeSeq,
// looks once with PeekOnce and sleeps in WaitForWork only if the count has not moved, so new work
// must be stored before the queue is woken. Where both are needed, Core().lock is taken before a
// queue's mutex.
void ThreadQueue::Wake()
{
    {
        std::lock_guard<std::mutex> g(m);
        // The count lets a thread notice a wake that came between its look at the queue and its
        // wait; the notification alone would be lost then.
        ++wakeSeq;
    }
    cv.notify_all();
    // The back end's thread sleeps in WaitEvents rather than on cv, so it needs its own wake-up.
    if (backendThread) GetBackend().Wake();
}

namespace {

// Owns the thread's queue and closes it when the thread ends. Windows and senders may hold the
// queue longer, which is why alive is cleared: posts and sends check it under the same mutex, so
// nothing can be added after the lists are emptied.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> q;
    ~QueueHolder()
    {
        if (!q) return;
        std::deque<std::shared_ptr<SentMessage>> pending;
        {
            std::lock_guard<std::mutex> g(q->m);
            q->alive = false;
            // Swapped out so that the senders' mutexes are taken below without holding this one.
            pending.swap(q->sent);
            q->posted.clear();
        }
        // Senders waiting on a thread that ended get 0 rather than waiting for ever.
        for (auto& s : pending) {
            // A message from SendNotifyMessageW has no sender, so nobody waits for it.
            if (!s->sender) continue;
            {
                std::lock_guard<std::mutex> g(s->sender->m);
                s->done = true;
            }
            s->sender->Wake();
        }
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        Core().queues.erase(q->threadId);
    }
};
thread_local QueueHolder t_queue;

// The windows a filter admits: the window and its descendants. Computed before a
// queue's mutex is taken, since the window table's lock always comes first.
struct Filter {
    HWND hwnd = nullptr;
    std::vector<HWND> family;
    UINT lo = 0, hi = 0;
    Filter(HWND h, UINT l, UINT u) : hwnd(h), lo(l), hi(u)
    {
        // A null handle admits every window and -1 admits only messages without a window; neither
        // needs the family list.
        if (!h || h == reinterpret_cast<HWND>(-1)) return;
        family.push_back(h);
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        for (auto& [k, w] : Core().windows)
            if (w->child && IsChild(h, w->handle)) family.push_back(w->handle);
    }
    bool Window(HWND m) const
    {
        if (hwnd == reinterpret_cast<HWND>(-1)) return m == nullptr;
        if (!hwnd) return true;
        return std::find(family.begin(), family.end(), m) != family.end();
    }
    // Both limits zero means no limit; otherwise the range includes both ends, so lo = hi =
    // WM_PAINT admits WM_PAINT alone.
    bool Message(UINT msg) const { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }
    bool operator()(const MSG& m) const { return Window(m.hwnd) && Message(m.message); }
};

// Runs the messages other threads sent to this one. Returns whether any ran.
bool RunSentMessages(const std::shared_ptr<ThreadQueue>& q)
{
    bool any = false;
    for (;;) {
        std::shared_ptr<SentMessage> s;
        {
            std::lock_guard<std::mutex> g(q->m);
            if (q->sent.empty()) return any;
            s = q->sent.front();
            // Taken off the list before it runs, with the mutex released during the call, so the
            // procedure can itself send, post or run a nested loop that continues with the next
            // entry.
            q->sent.pop_front();
        }
        any = true;
        LRESULT r = 0;
        ++q->inSend;
        if (s->call) {
            // RunOnWindowThread supplies a function, SendNotifyMessageW the bare message. If the
            // window has gone by now, the latter is dropped with result 0.
            r = s->call();
        } else if (auto w = FindWnd(s->hwnd)) {
            r = CallProc(w, s->msg, s->wParam, s->lParam);
        }
        --q->inSend;
        if (s->sender) {
            {
                // The result and done are written under the sender's mutex because
                // RunOnWindowThread tests done under it, and they must be set before the wake.
                std::lock_guard<std::mutex> g(s->sender->m);
                s->result = r;
                s->done = true;
            }
            s->sender->Wake();
        }
    }
}

// Finds a window of this thread that needs painting.
HWND FindPaint(DWORD tid, const Filter& f)
{
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    HWND best = nullptr;
    for (auto& [k, w] : c.windows) {
        if (w->threadId != tid || w->destroyed || w->foreign || RectEmpty(w->invalid) || !w->visible || w->iconic) continue;
        if (!f.Window(w->handle) || f.hwnd == reinterpret_cast<HWND>(-1)) continue;
        // The lowest handle wins, so the choice does not depend on the order of the table.
        if (!best || w->handle < best) best = w->handle;
    }
    return best;
}

// Takes the first due timer in list order that the filter admits. With remove set, its next time
// counts from now: a 100 ms timer due at 1000 and fetched at 1350 is next due at 1450, and the
// missed ticks are not made up. Without remove it stays due and is found again.
bool FindTimer(const std::shared_ptr<ThreadQueue>& q, const Filter& f, bool remove, MSG* out)
{
    std::uint64_t now = NowMs();
    std::lock_guard<std::mutex> g(q->m);
    for (auto& t : q->timers) {
        if (t.due > now) continue;
        if (!f.Window(t.hwnd)) continue;
        *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), {}, 0};
        // A late timer fires once and then keeps its rhythm from now, as Windows coalesces.
        if (remove) t.due = now + std::max<UINT>(t.interval, 1);
        return true;
    }
    return false;
}

// Returns the earliest due time, or 0 when there are no timers.
std::uint64_t NextTimerDue(const std::shared_ptr<ThreadQueue>& q)
{
    std::uint64_t best = 0;
    std::lock_guard<std::mutex> g(q->m);
    for (auto& t : q->timers)
        if (!best || t.due < best) best = t.due;
    return best;
}

// One look at the queue. Returns true with *out set when a message is there.
bool PeekOnce(const std::shared_ptr<ThreadQueue>& q, MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove)
{
    RunSentMessages(q);
    if (q->backendThread) {
        // The back end's pending events may post input or lead to more sends, so they are
        // dispatched before the posted list is read, and sent messages are run once more
        // afterwards.
        GetBackend().DispatchPending();
        RunSentMessages(q);
    }
    CheckHover();
    Filter f(hwnd, lo, hi);
    {
        std::lock_guard<std::mutex> g(q->m);
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (!f(*it)) continue;
            *out = *it;
            if (remove) q->posted.erase(it);
            return true;
        }
        // Reached only when no posted message matches the filter, so WM_QUIT does not overtake
        // matching messages already in the list.
        if (q->quitPosted && f.Message(WM_QUIT)) {
            *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, static_cast<DWORD>(NowMs()), {}, 0};
            if (remove) q->quitPosted = false;
            return true;
        }
    }
    if (f.Message(WM_PAINT)) {
        if (HWND p = FindPaint(q->threadId, f)) {
            *out = MSG{p, WM_PAINT, 0, 0, static_cast<DWORD>(NowMs()), {}, 0};
            return true;
        }
    }
    if (f.Message(WM_TIMER)) {
        if (FindTimer(q, f, remove, out)) return true;
    }
    return false;
}

// Sleeps until the queue is woken or the next timer or hover time is due. seq must have been read
// before the caller looked at the queue; if wakeSeq has moved on since, it returns at once.
void WaitForWork(const std::shared_ptr<ThreadQueue>& q, std::uint64_t seq)
{
    auto& b = GetBackend();
    int timeout = -1;
    std::uint64_t due = NextTimerDue(q);
    std::uint64_t hover = NextHoverDue();
    if (hover && (!due || hover < due)) due = hover;
    // Without a real-time clock, due times give no timeout and only a wake ends the wait.
    if (due && b.RealTimeClock()) {
        std::uint64_t now = NowMs();
        // The cap of 1000000 ms keeps the value within int; a wait cut short by it only makes
        // GetMessageW look again.
        timeout = due <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(due - now, 1000000));
    }
    if (q->backendThread) {
        {
            std::lock_guard<std::mutex> g(q->m);
            if (q->wakeSeq != seq) return;
        }
        b.WaitEvents(timeout);
        return;
    }
    std::unique_lock<std::mutex> lk(q->m);
    auto ready = [&] { return q->wakeSeq != seq; };
    if (timeout < 0) q->cv.wait(lk, ready);
    else q->cv.wait_for(lk, std::chrono::milliseconds(timeout), ready);
}

std::uint64_t CurrentSeq(const std::shared_ptr<ThreadQueue>& q)
{
    std::lock_guard<std::mutex> g(q->m);
    return q->wakeSeq;
}

}  // namespace

// Creates the queue on the thread's first call. The thread-local holder owns it, while the table
// keeps a weak reference that QueueOf has to lock, so a lookup yields null once the queue is gone.
std::shared_ptr<ThreadQueue> CurrentQueue()
{
    if (t_queue.q) return t_queue.q;
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = GetCurrentThreadId();
    q->backendThread = GetBackend().OwnsCallingThread();
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        Core().queues[q->threadId] = q;
    }
    t_queue.q = q;
    return q;
}

std::shared_ptr<ThreadQueue> QueueOf(DWORD threadId)
{
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    auto it = Core().queues.find(threadId);
    return it == Core().queues.end() ? nullptr : it->second.lock();
}

std::uint64_t NowMs() { return GetBackend().NowMs(); }

bool PostToQueue(const std::shared_ptr<ThreadQueue>& q, const MSG& msg)
{
    if (!q) return false;
    {
        std::lock_guard<std::mutex> g(q->m);
        // Checked under the mutex that the ending thread takes to clear alive, so a message cannot
        // slip into a dead queue.
        if (!q->alive) return false;
        q->posted.push_back(msg);
    }
    q->Wake();
    return true;
}

// Runs fn on the thread that owns the window and waits for its result. On the owner's own thread
// it is a direct call without any queueing. A missing or foreign window, an ended thread or a
// timeout returns 0 with *ok false, so ok is what tells a failure from a genuine 0. A timeout of
// 0xFFFFFFFF waits without limit.
LRESULT RunOnWindowThread(HWND hwnd, std::function<LRESULT()> fn, UINT timeoutMs, bool* ok)
{
    auto w = FindWnd(hwnd);
    if (ok) *ok = false;
    if (!w || w->foreign) return 0;
    auto me = CurrentQueue();
    if (w->threadId == me->threadId) {
        if (ok) *ok = true;
        return fn();
    }
    auto target = w->queue;
    auto s = std::make_shared<SentMessage>();
    s->hwnd = hwnd;
    s->call = std::move(fn);
    s->sender = me;
    {
        std::lock_guard<std::mutex> g(target->m);
        if (!target->alive) return 0;
        target->sent.push_back(s);
    }
    target->Wake();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // While waiting, this thread still answers what others send to it, so two
        // threads that send to each other cannot lock up.
        RunSentMessages(me);
        std::unique_lock<std::mutex> lk(me->m);
        if (s->done) {
            if (ok) *ok = true;
            return s->result;
        }
        // A send may have arrived after RunSentMessages returned and before the lock was taken; it
        // is served before sleeping.
        if (!me->sent.empty()) continue;
        if (timeoutMs == 0xFFFFFFFFu) {
            me->cv.wait(lk, [&] { return s->done || !me->sent.empty(); });
        } else if (!me->cv.wait_until(lk, deadline, [&] { return s->done || !me->sent.empty(); })) {
            // Too late: the target may still run it, and then sets done and wakes this
            // queue once more, which is harmless. s->sender stays as it was: the target
            // reads it without this queue's lock.
            lk.unlock();
            std::lock_guard<std::mutex> g(target->m);
            auto& v = target->sent;
            v.erase(std::remove(v.begin(), v.end(), s), v.end());
            return 0;
        }
    }
}

}  // namespace bv::win32

using namespace bv::win32;

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
    auto w = FindWnd(hwnd);
    if (!w) { SetLastError(1400); return FALSE; }
    if (w->foreign) {
        // Only the requests that may cross processes are carried; nothing waits for them.
        ForeignOp op;
        LONG_PTR arg = 0;
        // The low four bits of a WM_SYSCOMMAND code are reserved for the system and are masked
        // off: 0xF012 becomes 0xF010.
        if (msg == WM_CLOSE) op = ForeignOp::Close;
        else if (msg == WM_SYSCOMMAND) { op = ForeignOp::SysCommand; arg = static_cast<LONG_PTR>(wParam & 0xFFF0); }
        else { SetLastError(ERROR_ACCESS_DENIED); return FALSE; }
        std::wstring t, k;
        // A window whose process is gone (or that refused the request) answers 0: the
        // post failed, as a post to a destroyed window does.
        if (!GetBackend().ForeignCall(w->foreignInfo, op, arg, {}, &t, &k, 5000)) { SetLastError(1400); return FALSE; }
        return TRUE;
    }
    POINT pt;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        pt = Core().cursor;
    }
    MSG m{hwnd, msg, wParam, lParam, static_cast<DWORD>(NowMs()), pt, 0};
    if (!PostToQueue(w->queue, m)) { SetLastError(1444 /* ERROR_INVALID_THREAD_ID */); return FALSE; }
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto q = QueueOf(threadId);
    // Posting does not create a queue: the target thread must have used its own at least once.
    if (!q) { SetLastError(1444); return FALSE; }
    POINT pt;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        pt = Core().cursor;
    }
    MSG m{nullptr, msg, wParam, lParam, static_cast<DWORD>(NowMs()), pt, 0};
    return PostToQueue(q, m) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode)
{
    auto q = CurrentQueue();
    {
        std::lock_guard<std::mutex> g(q->m);
        // Kept as a flag rather than a posted message, so PeekOnce can hold it back behind the
        // posted ones. A second call before it is fetched replaces the exit code.
        q->quitPosted = true;
        q->quitCode = exitCode;
    }
    q->Wake();
}

// Carries the few messages that a window of another process accepts. *ok only says whether the
// message is of a supported kind; a call that returns 0 still leaves it true.
static LRESULT SendForeign(const std::shared_ptr<Wnd>& w, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeout, bool* ok)
{
    std::wstring t, k;
    *ok = true;
    auto& b = GetBackend();
    switch (msg) {
    case WM_CLOSE: return b.ForeignCall(w->foreignInfo, ForeignOp::Close, 0, {}, &t, &k, timeout);
    case WM_SYSCOMMAND:
        return b.ForeignCall(w->foreignInfo, ForeignOp::SysCommand, static_cast<LONG_PTR>(wParam & 0xFFF0), {}, &t, &k, timeout);
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!cds) break;
        // The data is copied into a byte buffer, since a pointer means nothing in another process.
        std::vector<unsigned char> bytes;
        if (cds->cbData && cds->lpData) {
            auto* p = static_cast<const unsigned char*>(cds->lpData);
            bytes.assign(p, p + cds->cbData);
        }
        return b.ForeignCall(w->foreignInfo, ForeignOp::CopyData, static_cast<LONG_PTR>(cds->dwData), bytes, &t, &k, timeout);
    }
    case WM_GETTEXT: {
        b.ForeignCall(w->foreignInfo, ForeignOp::Query, 0, {}, &t, &k, timeout);
        auto* buf = reinterpret_cast<wchar_t*>(lParam);
        int size = static_cast<int>(wParam);
        if (!buf || size <= 0) return 0;
        // One place is kept for the terminator: a 10-character title and a buffer of 5 give 4
        // characters and a zero, and the result is 4.
        int n = std::min<int>(static_cast<int>(t.size()), size - 1);
        std::wmemcpy(buf, t.data(), static_cast<size_t>(n));
        buf[n] = 0;
        return n;
    }
    default: break;
    }
    *ok = false;
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result)
{
    auto w = FindWnd(hwnd);
    if (result) *result = 0;
    if (!w) { SetLastError(1400); return 0; }
    bool ok = false;
    LRESULT r;
    if (w->foreign) {
        r = SendForeign(w, msg, wParam, lParam, timeoutMs, &ok);
    } else {
        // The lambda holds the shared pointer, so the Wnd stays alive until the call has run, even
        // if the sender has given up by then.
        r = RunOnWindowThread(hwnd, [w, msg, wParam, lParam] { return CallProc(w, msg, wParam, lParam); }, timeoutMs, &ok);
    }
    if (!ok) { SetLastError(ERROR_TIMEOUT); return 0; }
    // The procedure's answer goes out through result, because the return value only says whether
    // the message was handled in time.
    if (result) *result = static_cast<DWORD_PTR>(r);
    return 1;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWnd(hwnd);
    if (!w) { SetLastError(1400); return 0; }
    if (w->foreign) {
        bool ok;
        return SendForeign(w, msg, wParam, lParam, 0xFFFFFFFFu, &ok);
    }
    if (w->threadId == GetCurrentThreadId()) return CallProc(w, msg, wParam, lParam);
    bool ok;
    return RunOnWindowThread(hwnd, [w, msg, wParam, lParam] { return CallProc(w, msg, wParam, lParam); }, 0xFFFFFFFFu, &ok);
}

// On the window's own thread the procedure runs before this returns. For another thread the
// message joins the sent list without a sender, so it runs ahead of posted messages and its result
// is discarded.
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return FALSE;
    if (w->threadId == GetCurrentThreadId()) { CallProc(w, msg, wParam, lParam); return TRUE; }
    auto s = std::make_shared<SentMessage>();
    s->hwnd = hwnd; s->msg = msg; s->wParam = wParam; s->lParam = lParam;
    {
        std::lock_guard<std::mutex> g(w->queue->m);
        if (!w->queue->alive) return FALSE;
        w->queue->sent.push_back(s);
    }
    w->queue->Wake();
    return TRUE;
}

// True only inside a call made by RunSentMessages; a direct call on the same thread does not
// count.
BOOL InSendMessage() { return CurrentQueue()->inSend > 0 ? TRUE : FALSE; }

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT removeFlags)
{
    if (!msg) return FALSE;
    auto q = CurrentQueue();
    if (!PeekOnce(q, msg, hwnd, lo, hi, (removeFlags & PM_REMOVE) != 0)) return FALSE;
    if (removeFlags & PM_REMOVE) {
        // Only a removed message is passed on and remembered; a mere peek must not change what
        // GetMessageTime and GetMessagePos report.
        BeforeMouseDispatch(*msg);
        q->last = *msg;
    }
    return TRUE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT lo, UINT hi)
{
    if (!msg) return -1;
    auto q = CurrentQueue();
    for (;;) {
        // Must be read before the look: anything arriving during or after PeekOnce then moves the
        // count, and WaitForWork returns at once.
        std::uint64_t seq = CurrentSeq(q);
        if (PeekOnce(q, msg, hwnd, lo, hi, true)) {
            BeforeMouseDispatch(*msg);
            q->last = *msg;
            return msg->message == WM_QUIT ? 0 : 1;
        }
        WaitForWork(q, seq);
    }
}

BOOL WaitMessage()
{
    auto q = CurrentQueue();
    std::uint64_t seq = CurrentSeq(q);
    MSG m;
    if (PeekOnce(q, &m, nullptr, 0, 0, false)) return TRUE;
    WaitForWork(q, seq);
    return TRUE;
}

DWORD GetMessageTime() { return CurrentQueue()->last.time; }
DWORD GetMessagePos()
{
    const POINT& p = CurrentQueue()->last.pt;
    // x goes into the low word and y into the high one: (300, 200) gives 200 * 65536 + 300 =
    // 13107500.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

BOOL TranslateMessage(const MSG* msg)
{
    // lPrivate carries the key's character. PostMessageW sets it to 0, so key messages posted that
    // way produce none.
    if (!msg || !msg->lPrivate) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    auto q = CurrentQueue();
    MSG ch = *msg;
    ch.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    ch.wParam = msg->lPrivate;
    ch.lPrivate = 0;
    {
        // The character comes next, before anything posted after the key.
        std::lock_guard<std::mutex> g(q->m);
        q->posted.push_front(ch);
    }
    q->Wake();
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        // A window destroyed after its timer message was fetched no longer gets the callback.
        if (msg->hwnd && !FindWnd(msg->hwnd)) return 0;
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (!msg->hwnd) return 0;
    auto w = FindWnd(msg->hwnd);
    // A window's procedure runs only on the thread that owns it.
    if (!w || w->foreign || w->threadId != GetCurrentThreadId()) return 0;
    LRESULT r = CallProc(w, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A window procedure that did not paint still gets its area validated, or the
        // loop would hand out WM_PAINT for ever.
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        w->invalid = RECT{};
    }
    return r;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        auto w = FindWnd(hwnd);
        if (!w || w->foreign || w->threadId != GetCurrentThreadId()) { SetLastError(1400); return 0; }
        q = w->queue;
    } else {
        q = CurrentQueue();
    }
    // Windows clamps intervals to at least 10 ms.
    UINT interval = std::max<UINT>(elapseMs, 10);
    std::uint64_t due = NowMs() + interval;
    std::lock_guard<std::mutex> g(q->m);
    if (!hwnd) {
        // A timer without a window keeps its id only if it replaces an existing one; otherwise it
        // gets a fresh id, starting at 0x7FF1.
        bool exists = id && std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; });
        if (!exists) {
            static std::atomic<UINT_PTR> next{0x7FF0};
            id = ++next;
        }
    }
    for (auto& t : q->timers) {
        if (t.hwnd == hwnd && t.id == id) {
            // Setting an existing timer again restarts its full interval.
            t.interval = interval; t.due = due; t.proc = proc;
            return hwnd ? 1 : id;
        }
    }
    q->timers.push_back(Timer{hwnd, id, interval, due, proc});
    // Done by hand because Wake would lock q->m, which is already held here and is not recursive.
    ++q->wakeSeq;
    q->cv.notify_all();
    // 0 would mean failure, so a window timer with id 0 reports 1.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        auto w = FindWnd(hwnd);
        if (!w || w->foreign) return FALSE;
        q = w->queue;
    } else {
        q = CurrentQueue();
    }
    std::lock_guard<std::mutex> g(q->m);
    auto& t = q->timers;
    // Both window and id must match, so equal ids on different windows stay independent.
    auto it = std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    bool found = it != t.end();
    t.erase(it, t.end());
    // A WM_TIMER already queued for it is dropped too.
    q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) {
        return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; }), q->posted.end());
    return found ? TRUE : FALSE;
}

namespace bv::win32 {
void ProcessIncomingSends() { RunSentMessages(CurrentQueue()); }

// Pumps messages until done returns true. done is tested only between messages, so whatever
// changes its answer must also cause a message if the loop is to notice.
bool ModalLoop(const std::function<bool()>& done)
{
    MSG msg;
    while (!done()) {
        BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        if (r <= 0) {
            // GetMessageW has used up the quit request, so it is posted again with the same exit
            // code for the outer loop to end as well.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}
}
