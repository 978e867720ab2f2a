// The headless back end: windows are off-screen surfaces, time is a virtual clock,
// and tests script input, drops and the file chooser (win32/Headless.h).
#include <atomic>
#include <cairo.h>
#include <map>
#include <memory>
#include <mutex>
#include "window/Internal.h"
#include "window/Registry.h"
#include "win32/Headless.h"
#include "win32/MessageBox.h"
#include "win32/Paint.h"

namespace bv::win32 {

namespace {

// Stands in for a desktop by recording, per window, what the core asks of its back end, and by
// letting tests drive input and read those records. Core calls land in a map of NativeState
// guarded by one mutex; the bv::headless functions reach the same object through a global pointer
// set when the back end is created. Time moves only through AdvanceClock, which wakes the message
// queues, and Pump then dispatches what is waiting. Where both locks are needed, the core's is
// taken before the back end's.
struct NativeState {
    bool visible = false;
    bool translucent = false;
    // What the screen shows of the window: its pixels as last handed over by Present.
    std::shared_ptr<cairo_surface_t> shown;
    int cursor = 0;
    RECT ime{};
    int presents = 0;
    int activations = 0;
    int moveDrags = 0;
    int resizeEdge = 0;
    bool noTaskbar = false;
};

class HeadlessBackend final : public Backend {
public:
    const char* Name() const override { return "headless"; }
    // No thread belongs to this back end and there is no native event loop, which is why
    // dispatching, waiting and waking are empty here.
    bool OwnsCallingThread() const override { return false; }
    void DispatchPending() override {}
    void WaitEvents(int) override {}
    void Wake() override {}
    bool RealTimeClock() const override { return false; }
    std::uint64_t NowMs() const override { return clock_.load(); }

    void Create(HWND hwnd, const NativeParams& p) override
    {
        std::lock_guard<std::mutex> g(m_);
        // Starts from a fresh record, so counters and pixels kept under a reused handle value do
        // not carry over.
        state_[hwnd] = {};
        // Decided once at creation: a later SetCompositing changes only windows created after it.
        state_[hwnd].translucent = (p.exStyle & WS_EX_LAYERED) && compositing_;
    }
    void Destroy(HWND hwnd) override { std::lock_guard<std::mutex> g(m_); state_.erase(hwnd); }
    // Like the other setters, this uses operator[], so a handle without a record gets one with
    // default values.
    void Show(HWND hwnd, bool visible, bool) override { std::lock_guard<std::mutex> g(m_); state_[hwnd].visible = visible; }
    void SetBounds(HWND, const RECT&) override {}
    void SetTitle(HWND, const std::wstring&) override {}
    void SetIconic(HWND, bool) override {}
    void SetTopmost(HWND, bool) override {}
    void Raise(HWND) override {}
    void Activate(HWND hwnd) override { std::lock_guard<std::mutex> g(m_); ++state_[hwnd].activations; }
    void PresentNow(HWND) override {}  // Present hands the pixels over at once
    // Copies only the dirty rectangle from the window's surface into the shown copy. Pixels
    // outside it keep their earlier value, so something drawn but not presented does not show up
    // in ShownPixel.
    void Present(HWND hwnd, const RECT& dirty) override
    {
        auto w = FindWnd(hwnd);
        // The core's lock first, as everywhere the core calls the back end.
        std::lock_guard<std::recursive_mutex> core(Core().lock);
        std::lock_guard<std::mutex> g(m_);
        NativeState& st = state_[hwnd];
        // Counted before the surface check, so a present of a window without a surface still
        // raises PresentCount.
        ++st.presents;
        if (!w || !w->surface) return;
        const int width = cairo_image_surface_get_width(w->surface), height = cairo_image_surface_get_height(w->surface);
        // A new size starts from nothing shown, as a newly sized native window does.
        if (!st.shown || cairo_image_surface_get_width(st.shown.get()) != width ||
            cairo_image_surface_get_height(st.shown.get()) != height)
            st.shown.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
        cairo_t* cr = cairo_create(st.shown.get());
        // Cairo takes a width and height, not a right and bottom edge: dirty {10, 10, 30, 20}
        // becomes a 20 by 10 rectangle at (10, 10).
        cairo_rectangle(cr, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top);
        cairo_clip(cr);
        // SOURCE replaces the old pixels, alpha included. The default operator would blend, and a
        // half-transparent pixel presented twice would come out more opaque than it is.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, w->surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // ShownPixel reads the image memory directly, which cairo requires to be flushed first.
        cairo_surface_flush(st.shown.get());
    }
    bool Translucent(HWND hwnd) const override
    {
        std::lock_guard<std::mutex> g(m_);
        // A lookup that does not insert, as the method is const; an unknown window counts as
        // opaque.
        auto it = state_.find(hwnd);
        return it != state_.end() && it->second.translucent;
    }
    void SetCursorShape(HWND hwnd, int shape) override { std::lock_guard<std::mutex> g(m_); state_[hwnd].cursor = shape; }
    void SetCaptureNative(HWND) override {}
    void SetImeRect(HWND hwnd, const RECT& r) override { std::lock_guard<std::mutex> g(m_); state_[hwnd].ime = r; }
    void BeginMoveDrag(HWND hwnd) override { std::lock_guard<std::mutex> g(m_); ++state_[hwnd].moveDrags; }
    void BeginResizeDrag(HWND hwnd, int hit) override { std::lock_guard<std::mutex> g(m_); state_[hwnd].resizeEdge = hit; }
    // The cursor position lives in the core, so the core's lock guards it and not m_.
    POINT CursorPos() const override { std::lock_guard<std::recursive_mutex> g(Core().lock); return Core().cursor; }
    std::vector<MonitorDesc> Monitors() const override { std::lock_guard<std::mutex> g(m_); return monitors_; }

    bool SetClipboardText(const std::wstring& text) override { std::lock_guard<std::mutex> g(m_); clip_ = text; hasClip_ = true; return true; }
    bool GetClipboardText(std::wstring* text) override
    {
        std::lock_guard<std::mutex> g(m_);
        // The flag tells an empty string on the clipboard from no text at all; on false, *text is
        // left untouched.
        if (!hasClip_) return false;
        *text = clip_;
        return true;
    }
    bool HasClipboardText() override { std::lock_guard<std::mutex> g(m_); return hasClip_; }

    int RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>* results) override
    {
        // The script is copied under the lock and run after its release. m_ is not recursive, so a
        // script that calls back into this back end, say to set the clipboard, would otherwise
        // deadlock.
        headless::FileDialogScript script;
        {
            std::lock_guard<std::mutex> g(m_);
            script = script_;
        }
        // With no script set, the result is -1 and results stays as it was.
        if (!script) return -1;
        return script(request, results);
    }
    void CancelFileDialog() override {}

    int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        headless::MessageBoxScript script;
        {
            std::lock_guard<std::mutex> g(m_);
            script = boxScript_;
        }
        if (script) return script(owner, text, caption, type);
        // Without a script the default button answers. Rows follow the low four bits of type,
        // columns the default-button digit; rows with fewer than three buttons repeat the last.
        // MB_YESNO | MB_DEFBUTTON2 is 0x104, giving row 4, column 1: IDNO.
        static const int kButtons[6][3] = {{IDOK, IDOK, IDOK}, {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
                                           {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO}, {IDRETRY, IDCANCEL, IDCANCEL}};
        UINT kind = type & 0xF;
        UINT def = (type >> 8) & 0xF;
        // A kind beyond the table is answered as a plain OK box, and a default beyond the third
        // button falls back to the first.
        if (kind > 5) kind = 0;
        if (def > 2) def = 0;
        return kButtons[kind][def];
    }
    // Stored inverted, so that a new record means the window has its taskbar entry; TaskbarEntry
    // turns it back.
    void SetTaskbarEntry(HWND hwnd, bool shown) override { std::lock_guard<std::mutex> g(m_); state_[hwnd].noTaskbar = !shown; }

    std::vector<ForeignWindow> ForeignWindows() override { return RegistryList(); }
    LRESULT ForeignCall(const ForeignWindow& target, ForeignOp op, LONG_PTR arg, const std::vector<unsigned char>& bytes,
                        std::wstring* text, std::wstring* text2, UINT timeoutMs) override
    {
        return RegistryCall(target, op, arg, bytes, text, text2, timeoutMs);
    }

    // Test controls.
    void Advance(unsigned ms) { clock_ += ms; }
    void SetMonitors(const std::vector<MonitorDesc>& m) { std::lock_guard<std::mutex> g(m_); monitors_ = m; }
    void SetCompositing(bool on) { std::lock_guard<std::mutex> g(m_); compositing_ = on; }
    void SetScript(headless::FileDialogScript s) { std::lock_guard<std::mutex> g(m_); script_ = std::move(s); }
    void SetBoxScript(headless::MessageBoxScript s) { std::lock_guard<std::mutex> g(m_); boxScript_ = std::move(s); }
    // Returns a copy, so callers read it without the lock; an unknown handle yields default values
    // and adds no record. The copied shown pointer still shares its pixels.
    NativeState State(HWND hwnd) { std::lock_guard<std::mutex> g(m_); auto it = state_.find(hwnd); return it == state_.end() ? NativeState{} : it->second; }
    // Returns the premultiplied ARGB value of one pixel. 0 stands for an unknown window, nothing
    // presented yet or a point outside, and is also what a fully transparent pixel gives.
    std::uint32_t ShownPixel(HWND hwnd, int x, int y)
    {
        std::lock_guard<std::mutex> g(m_);
        auto it = state_.find(hwnd);
        if (it == state_.end() || !it->second.shown) return 0;
        cairo_surface_t* s = it->second.shown.get();
        if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s)) return 0;
        // The stride is in bytes and may exceed width * 4, so the row is found by byte address
        // before the cast to pixels.
        const unsigned char* row = cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }

private:
    mutable std::mutex m_;
    std::atomic<std::uint64_t> clock_{10000};
    std::map<HWND, NativeState> state_;
    std::vector<MonitorDesc> monitors_{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true}};
    bool compositing_ = true;
    std::wstring clip_;
    bool hasClip_ = false;
    headless::FileDialogScript script_;
    headless::MessageBoxScript boxScript_;
};

// Stays null unless CreateHeadlessBackend runs; the test functions then do nothing or return
// false, 0 or an empty rectangle.
HeadlessBackend* g_headless = nullptr;

HeadlessBackend* Headless()
{
    GetBackend();  // makes the choice
    return g_headless;
}

// Gathers strong references under the core's lock and wakes the queues after releasing it, so Wake
// does not run under that lock and no queue can vanish meanwhile. Queues whose owner is gone are
// skipped.
void WakeAll()
{
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        for (auto& [id, q] : Core().queues)
            if (auto s = q.lock()) queues.push_back(s);
    }
    for (auto& q : queues) q->Wake();
}

}  // namespace

Backend* CreateHeadlessBackend()
{
    g_headless = new HeadlessBackend;
    return g_headless;
}

}  // namespace bv::win32

namespace bv::headless {

using namespace bv::win32;

bool IsHeadless() { return Headless() != nullptr; }

void AdvanceClock(unsigned ms)
{
    if (auto* h = Headless()) {
        // The clock moves before the wake, so a woken thread already sees the new time.
        h->Advance(ms);
        WakeAll();
    }
}

std::uint64_t Now() { return GetBackend().NowMs(); }

void SetMonitors(const std::vector<MonitorDesc>& monitors)
{
    if (auto* h = Headless()) h->SetMonitors(monitors);
}

void SetCompositing(bool on)
{
    if (auto* h = Headless()) h->SetCompositing(on);
}

// Dispatches until the queue is empty, including messages posted by the handlers themselves, and
// returns how many were dispatched.
int Pump()
{
    int n = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // The first peek does not remove, so WM_QUIT stays queued for the program's own loop and
        // is not counted.
        if (msg.message == WM_QUIT) break;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++n;
    }
    return n;
}

static MouseButton ToCore(Button b)
{
    return b == Button::Left ? MouseButton::Left : b == Button::Right ? MouseButton::Right : MouseButton::Middle;
}

void MouseMove(POINT screen) { InputMouseMove(nullptr, screen); }
// Moves the pointer to the point before pressing, as a real mouse would; MouseUp sends no move of
// its own.
void MouseDown(Button b, POINT screen) { InputMouseMove(nullptr, screen); InputMouseButton(nullptr, ToCore(b), true, screen); }
void MouseUp(Button b, POINT screen) { InputMouseButton(nullptr, ToCore(b), false, screen); }
void Click(Button b, POINT screen) { MouseDown(b, screen); MouseUp(b, screen); }
void Wheel(int delta, POINT screen) { InputMouseWheel(nullptr, delta, false, screen); }
void KeyDown(UINT vk, wchar_t ch) { InputKey(vk, true, ch, 0, false); }
void KeyUp(UINT vk) { InputKey(vk, false, 0, 0, false); }
void TypeText(const std::wstring& text) { InputText(text); }

// The paths are given only here; DragOver, and the Drop or DragLeave that ends the drag, pass
// none.
DWORD DragEnter(const std::vector<std::wstring>& paths, POINT screen, DWORD keyState) { return DropEnter(nullptr, paths, screen, keyState); }
DWORD DragOver(POINT screen, DWORD keyState) { return DropOver(nullptr, screen, keyState); }
void DragLeave() { DropLeave(); }
DWORD Drop(POINT screen, DWORD keyState) { return DropPerform(nullptr, screen, keyState); }

void SetFileDialogScript(FileDialogScript script)
{
    if (auto* h = Headless()) h->SetScript(std::move(script));
}

void SetMessageBoxScript(MessageBoxScript script)
{
    if (auto* h = Headless()) h->SetBoxScript(std::move(script));
}

bool TaskbarEntry(HWND hwnd) { auto* h = Headless(); return h ? !h->State(hwnd).noTaskbar : false; }

int CursorShape(HWND hwnd) { auto* h = Headless(); return h ? h->State(hwnd).cursor : 0; }
RECT ImeRect(HWND hwnd) { auto* h = Headless(); return h ? h->State(hwnd).ime : RECT{}; }
int PresentCount(HWND hwnd) { auto* h = Headless(); return h ? h->State(hwnd).presents : 0; }
std::uint32_t ShownPixel(HWND hwnd, int x, int y) { auto* h = Headless(); return h ? h->ShownPixel(hwnd, x, y) : 0; }
int ActivateCount(HWND hwnd) { auto* h = Headless(); return h ? h->State(hwnd).activations : 0; }
int MoveDragCount(HWND hwnd) { auto* h = Headless(); return h ? h->State(hwnd).moveDrags : 0; }
int LastResizeEdge(HWND hwnd) { auto* h = Headless(); return h ? h->State(hwnd).resizeEdge : 0; }

// Writes the surface the window draws on and not the shown copy, so it does not depend on Present.
// False when there is no surface or the file cannot be written.
bool SavePng(HWND hwnd, const std::string& path)
{
    cairo_surface_t* s = GetWindowSurface(hwnd);
    if (!s) return false;
    cairo_surface_flush(s);
    return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace bv::headless
