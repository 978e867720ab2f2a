// A second process for the cross-process window tests. It creates one top-level
// window of the class and title on its command line, reports "ready" on stdout and
// then one line per request that reaches it, until its window is closed.
//   bv_win32_peer <class> <title> [minimized] [paint] [frames] [timer] [post] [msgbox]
// timer: a 50 ms timer reports "tick" once; post: a worker thread posts a message
// after 100 ms, reported as "posted" (both show that the loop wakes for them);
// msgbox: a message box "Peer box" whose answer is reported as "msgbox <id>", with a
// timer that must keep running while it is up ("tick during box"); droptarget: the
// window takes file drops and reports "drag enter", "drag leave" and "drop <path>";
// choose=<folder>: the file chooser opens there (filter "*.wav"), reporting
// "chose <result> <path>..." with a timer that keeps running ("tick during chooser").
// frames: the window paints #00CC33, and at each click the next colour (#3366FF, then
// #FF3300 at 300 x 200), reporting "painted <n> segment <id>" (the System V shared
// memory segment holding the window's pixels, -1 for none); once the window has been
// resized, "segment <id> gone" when its former segment has been destroyed.
// workarea: reports "workarea <n> <left> <top> <right> <bottom>" of its monitor once
// shown and at each click (n counts from 0).
// large: the window is 640 x 480 (200 x 120 otherwise) and, once made, reports
// "segments made <id>..." (the System V segments the process has mapped); resizefirst:
// it is then made 720 x 520 before it first shows, and reports "segments resized <id>...".
// As a plain GTK drag source of one file, for drop tests on a real X server:
//   bv_win32_peer --dragsource <path>   (a 100 x 100 window at (400, 40))
// or, as the second instance that looks for the first one and brings it forward:
//   bv_win32_peer --activate <class> <title>
// or, as a window manager's check window and work area (see FakeWindowManager.h):
//   bv_win32_peer --wm <left> <top> <width> <height>
// or, to show that requests about another client's window that goes meanwhile fail
// by their result and the process lives on ("<request> <result> gone" each, then
// "alive"):
//   bv_win32_peer --gone
#include <cairo.h>
#include <gtk/gtk.h>
#include <sys/shm.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "DropFiles.h"
#include "FakeWindowManager.h"
#include "GoneWindows.h"
#include "win32/Unicode.h"
#include "win32/Windows.h"

// In sanitizer builds, what GTK's start-up keeps for the life of the process (D-Bus,
// GLib caches) is not this program's leak.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
           "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libfontconfig.so\n";
}

namespace {

bool g_paint = false;
bool g_frames = false;
bool g_workArea = false;
int g_frame = 0;
std::wstring g_chooseFolder;

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The System V shared memory segment mapped at the address, from the process's map
// (its inode is the segment's id); -1 when the address lies elsewhere.
long SegmentAt(const void* address)
{
    const auto at = reinterpret_cast<unsigned long>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms, offset, device, name;
        long inode = 0;
        in >> range >> perms >> offset >> device >> inode >> name;
        const unsigned long from = std::stoul(range, nullptr, 16), to = std::stoul(range.substr(range.find('-') + 1), nullptr, 16);
        if (at >= from && at < to) return name.rfind("/SYSV", 0) == 0 ? inode : -1;
    }
    return -1;
}

void SayWorkArea(HWND hwnd)
{
    static int n = 0;
    MONITORINFO mi{sizeof mi, {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT& w = mi.rcWork;
    Say("workarea " + std::to_string(n++) + " " + std::to_string(w.left) + " " + std::to_string(w.top) + " " +
        std::to_string(w.right) + " " + std::to_string(w.bottom));
}

// Every System V segment the process has mapped: "segments <when> <id>...".
void SaySegments(const std::string& when)
{
    std::ifstream maps("/proc/self/maps");
    std::string line, said = "segments " + when;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms, offset, device, name;
        long inode = 0;
        in >> range >> perms >> offset >> device >> inode >> name;
        if (name.rfind("/SYSV", 0) == 0) said += " " + std::to_string(inode);
    }
    Say(said);
}

// Reports when the segment no longer exists: neither this process nor the X server
// keeps it.
void ReportWhenGone(long segment)
{
    std::thread([segment] {
        for (int i = 0; i < 6000; ++i) {
            shmid_ds ds;
            if (shmctl(static_cast<int>(segment), IPC_STAT, &ds) != 0) {
                Say("segment " + std::to_string(segment) + " gone");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }).detach();
}

void PaintFrame(HWND hwnd)
{
    static const double kColours[][3] = {{0.0, 0.8, 0.2}, {0.2, 0.4, 1.0}, {1.0, 0.2, 0.0}};
    static long previous = -1;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    cairo_t* cr = GetPaintCairo(dc);
    const double* c = kColours[g_frame % 3];
    cairo_set_source_rgb(cr, c[0], c[1], c[2]);
    cairo_paint(cr);
    EndPaint(hwnd, &ps);
    const long segment = SegmentAt(cairo_image_surface_get_data(GetWindowSurface(hwnd)));
    Say("painted " + std::to_string(g_frame) + " segment " + std::to_string(segment));
    if (previous >= 0 && previous != segment) ReportWhenGone(previous);
    previous = segment;
}

LRESULT PeerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_SYSCOMMAND: Say("syscommand " + std::to_string(wp & 0xFFF0)); break;
    case WM_ACTIVATE: if (LOWORD(wp) != WA_INACTIVE) Say("activated"); break;
    case WM_SETFOCUS: Say("focus"); break;
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
        std::string text(static_cast<const char*>(cds->lpData), cds->cbData);
        Say("copydata " + std::to_string(cds->dwData) + " " + text);
        return 77;
    }
    case WM_LBUTTONDOWN:
        Say("click " + std::to_string(GET_X_LPARAM(lp)) + " " + std::to_string(GET_Y_LPARAM(lp)));
        if (g_workArea) SayWorkArea(hwnd);
        if (g_frames && ++g_frame == 2) SetWindowPos(hwnd, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
        if (g_frames) InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case WM_KEYDOWN: Say("key " + std::to_string(wp)); break;
    case WM_CHAR: Say("char " + std::to_string(wp)); break;
    case WM_PAINT:
        if (g_frames) {
            PaintFrame(hwnd);
            return 0;
        }
        if (g_paint) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            cairo_t* cr = GetPaintCairo(dc);
            cairo_set_source_rgb(cr, 0.0, 0.8, 0.2);  // #00CC33
            cairo_paint(cr);
            EndPaint(hwnd, &ps);
            Say("painted");
            return 0;
        }
        break;
    case WM_TIMER:
        if (wp == 5) { KillTimer(hwnd, 5); Say("tick"); return 0; }
        if (wp == 6) { KillTimer(hwnd, 6); Say("tick during box"); return 0; }
        if (wp == 8) { KillTimer(hwnd, 8); Say("tick during chooser"); return 0; }
        break;
    case WM_USER + 7: Say("posted " + std::to_string(wp)); return 0;
    case WM_USER + 9: {
        SetTimer(hwnd, 8, 50, nullptr);
        FileDialogRequest req;
        req.owner = hwnd;
        req.title = L"Peer chooser";
        req.initialFolder = g_chooseFolder;
        req.multiSelect = true;
        req.filters = {{L"Wave", L"*.wav"}};
        std::vector<std::wstring> out;
        int r = RunFileDialog(req, &out);
        std::string line = "chose " + std::to_string(r);
        for (auto& p : out) {
            line += " ";
            for (wchar_t c : p) line += static_cast<char>(c);
        }
        Say(line);
        return 0;
    }
    case WM_USER + 8: {
        SetTimer(hwnd, 6, 50, nullptr);
        int r = MessageBoxW(hwnd, L"Proceed?", L"Peer box", MB_OKCANCEL);
        Say("msgbox " + std::to_string(r));
        return 0;
    }
    case WM_CLOSE: Say("close"); break;
    case WM_DESTROY: PostQuitMessage(0); break;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Reports what the drop target sees; the files come as an HDROP.
struct PeerDropTarget final : IDropTarget {
    HRESULT QueryInterface(REFIID riid, void** o) override
    {
        if (riid == IID_IUnknown || riid == IID_IDropTarget) { *o = this; return S_OK; }
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // Every position the target sees, in screen coordinates ("drag at X Y"): a test
    // releases the button only once the target has seen the last one, so the source
    // has its answer that the target takes the drop.
    HRESULT DragEnter(IDataObject*, DWORD, POINTL pt, DWORD* effect) override
    {
        Say("drag enter");
        Say("drag at " + std::to_string(pt.x) + " " + std::to_string(pt.y));
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINTL pt, DWORD* effect) override
    {
        Say("drag at " + std::to_string(pt.x) + " " + std::to_string(pt.y));
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragLeave() override { Say("drag leave"); return S_OK; }
    HRESULT Drop(IDataObject* data, DWORD, POINTL, DWORD*) override
    {
        std::vector<std::wstring> paths;
        if (!bvtest::DroppedFiles(data, paths)) return S_FALSE;
        for (const auto& path : paths) Say("drop " + Utf8Encode(path.data(), path.size()));
        return S_OK;
    }
};
PeerDropTarget g_dropTarget;

int DragSource(const char* path)
{
    gtk_init(nullptr, nullptr);
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(win), "Drag source");
    gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
    gtk_window_move(GTK_WINDOW(win), 400, 40);
    gtk_window_set_default_size(GTK_WINDOW(win), 100, 100);
    GtkTargetEntry uri{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(win, GDK_BUTTON1_MASK, &uri, 1, GDK_ACTION_COPY);
    static std::string uriText;
    gchar* u = g_filename_to_uri(path, nullptr, nullptr);
    uriText = u ? u : "";
    g_free(u);
    auto dataGet = +[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
        gchar* uris[] = {const_cast<gchar*>(uriText.c_str()), nullptr};
        gtk_selection_data_set_uris(data, uris);
    };
    g_signal_connect(win, "drag-data-get", G_CALLBACK(dataGet), nullptr);
    // Numbered, so that a test can tell whether the drag it started began.
    static int begins = 0;
    g_signal_connect(win, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) {
        Say("drag begin " + std::to_string(++begins));
    }), nullptr);
    g_signal_connect(win, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { Say("drag end"); }), nullptr);
    gtk_widget_show_all(win);
    Say("source ready");
    gtk_main();
    return 0;
}

std::wstring Widen(const char* s)
{
    std::wstring out;
    for (; *s; ++s) out += static_cast<wchar_t>(static_cast<unsigned char>(*s));
    return out;
}

}  // namespace

// Finds the window, restores and activates it, the way a second instance hands over.
int Activate(const std::wstring& cls, const std::wstring& title)
{
    HWND h = FindWindowW(cls.c_str(), title.c_str());
    if (!h) { Say("not found"); return 1; }
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    Say("found " + std::to_string(pid));
    ShowWindow(h, SW_SHOW);
    if (IsIconic(h)) SendMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    Say(SetForegroundWindow(h) ? "activate sent" : "activate failed");
    SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    wchar_t text[64] = {};
    GetWindowTextW(h, text, 64);
    std::string narrow;
    for (const wchar_t* p = text; *p; ++p) narrow += static_cast<char>(*p);
    Say("title " + narrow);
    char payload[] = "from second";
    COPYDATASTRUCT cds{7, sizeof payload - 1, payload};
    Say("copydata result " + std::to_string(SendMessageW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds))));
    return 0;
}

int Gone()
{
    const struct { const char* name; BOOL (*call)(HWND); } kRequests[] = {
        {"activate", [](HWND h) { return SetForegroundWindow(h); }},
        {"raise", [](HWND h) { return BringWindowToTop(h); }},
        {"lower", [](HWND h) { return SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
        {"restore", [](HWND h) { return PostMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0); }},
        {"minimize", [](HWND h) { return PostMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
        {"close", [](HWND h) { return PostMessageW(h, WM_CLOSE, 0, 0); }},
    };
    for (const auto& request : kRequests) {
        const std::string title = std::string("Gone ") + request.name;
        const unsigned long xid = peer::MapOtherClientWindow("BvGoneCls", title);
        if (!xid) { Say("no display"); return 2; }
        HWND h = nullptr;
        for (int i = 0; i < 100 && !h; ++i) {
            h = FindWindowW(L"BvGoneCls", Widen(title.c_str()).c_str());
            if (!h) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!h) { Say("not found"); return 1; }
        peer::DestroyAfterNextCheck(xid);
        const BOOL result = request.call(h);
        peer::SyncBackend();
        Say(std::string(request.name) + " " + std::to_string(result) + (peer::DestroyedAfterCheck() ? " gone" : " there"));
    }
    Say("alive");
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 2 && !std::strcmp(argv[1], "--gone")) return Gone();
    if (argc == 4 && !std::strcmp(argv[1], "--activate")) return Activate(Widen(argv[2]), Widen(argv[3]));
    if (argc == 3 && !std::strcmp(argv[1], "--dragsource")) return DragSource(argv[2]);
    if (argc == 6 && !std::strcmp(argv[1], "--wm"))
        return peer::PretendWindowManager(std::atol(argv[2]), std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
    if (argc < 3) return 2;
    std::wstring cls = Widen(argv[1]), title = Widen(argv[2]);
    bool minimized = false, timer = false, post = false, box = false, drops = false, large = false, resizeFirst = false;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "minimized")) minimized = true;
        if (!std::strcmp(argv[i], "paint")) g_paint = true;
        if (!std::strcmp(argv[i], "frames")) g_frames = true;
        if (!std::strcmp(argv[i], "timer")) timer = true;
        if (!std::strcmp(argv[i], "post")) post = true;
        if (!std::strcmp(argv[i], "msgbox")) box = true;
        if (!std::strcmp(argv[i], "droptarget")) drops = true;
        if (!std::strcmp(argv[i], "large")) large = true;
        if (!std::strcmp(argv[i], "workarea")) g_workArea = true;
        if (!std::strcmp(argv[i], "resizefirst")) resizeFirst = true;
        if (!std::strncmp(argv[i], "choose=", 7)) g_chooseFolder = Widen(argv[i] + 7);
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = cls.c_str();
    RegisterClassExW(&wc);
    HWND h = CreateWindowExW(0, cls.c_str(), title.c_str(), WS_POPUP, 40, 40, large ? 640 : 200, large ? 480 : 120, nullptr,
                             nullptr, nullptr, nullptr);
    if (!h) return 3;
    if (large) SaySegments("made");
    if (large && resizeFirst) {
        SetWindowPos(h, nullptr, 0, 0, 720, 520, SWP_NOMOVE | SWP_NOZORDER);
        SaySegments("resized");
    }
    ShowWindow(h, minimized ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
    Say("ready " + std::to_string(GetCurrentProcessId()));
    if (g_workArea) SayWorkArea(h);
    if (timer) SetTimer(h, 5, 50, nullptr);
    if (box) PostMessageW(h, WM_USER + 8, 0, 0);
    if (drops) RegisterDragDrop(h, &g_dropTarget);
    if (!g_chooseFolder.empty()) PostMessageW(h, WM_USER + 9, 0, 0);
    std::thread poster;
    if (post)
        poster = std::thread([h] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            PostMessageW(h, WM_USER + 7, 42, 0);
        });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (poster.joinable()) poster.join();
    Say("bye");
    return 0;
}
