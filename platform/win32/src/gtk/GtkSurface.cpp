// The GTK back end: window surfaces in memory shared with the X server (MIT-SHM).
// A frame then reaches the window as copies inside the server; without this, cairo
// copies the whole window's pixels into an upload buffer of its own first, and on a
// window's first frame that buffer is fresh memory, which both processes must fault in
// while the user waits.
#include "gtk/GtkBackend.h"

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <cairo-xlib.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

namespace bv::win32 {

// A surface's shared memory and the server's pixmap over it.
struct GtkBackend::SharedPixels {
    GtkBackend* owner = nullptr;
    Display* display = nullptr;
    XShmSegmentInfo segment{};
    Pixmap pixmap = 0;
    cairo_surface_t* source = nullptr;  // the pixmap, as what a draw copies from
    GC gc = nullptr;                    // for copies straight to the window
    // The last request that reads the pixels, while the server may not have done it:
    // drawing into them meanwhile would show a frame half old, half new.
    unsigned long readSerial = 0;
    bool reading = false;
    bool painted = false;  // until the first paint the pixels are blank
};

namespace {

const cairo_user_data_key_t kSharedKey{};

}  // namespace

bool GtkBackend::SharedPixelsAvailable()
{
    if (sharedChecked_) return sharedUsable_;
    sharedChecked_ = true;
    Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    int opcode = 0, event = 0, error = 0, major = 0, minor = 0;
    Bool pixmaps = False;
    sharedUsable_ = XQueryExtension(d, "MIT-SHM", &opcode, &event, &error) &&
                    XShmQueryVersion(d, &major, &minor, &pixmaps) && pixmaps && XShmPixmapFormat(d) == ZPixmap;
    return sharedUsable_;
}

cairo_surface_t* GtkBackend::CreateWindowSurface(HWND hwnd, int width, int height)
{
    if (!OwnsCallingThread()) return nullptr;
    FreeReleasedPixels();
    GtkWidget* w = Widget(hwnd);
    SharedPixels* p = nullptr;
    std::unique_ptr<PixelsAhead> ahead = TakePreparedPixels(hwnd, &p);
    const size_t bytes = static_cast<size_t>(width) * 4 * height;
    if (p && ahead->Bytes() == bytes) {
        ahead->Release();  // p holds the same segment
    } else {
        if (p) FreeServerSide(p);
        p = nullptr;
        if (!w || !SharedPixelsAvailable()) return nullptr;
        if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) != width * 4) return nullptr;
        const int shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shmid < 0) return nullptr;
        void* address = shmat(shmid, nullptr, 0);
        if (address != reinterpret_cast<void*>(-1)) {
            // The first paint writes every page of this fresh memory. Asking the kernel
            // to map all of them at once is far cheaper than a fault per page (about half
            // the first fill where faults are dear, as on virtual machines); a kernel
            // without the request maps them one by one as before.
            madvise(address, bytes, MADV_POPULATE_WRITE);
            p = Attach(w, shmid, static_cast<char*>(address), width, height);
            if (!p) shmdt(address);
        }
        // Gone once both sides have let go of it.
        shmctl(shmid, IPC_RMID, nullptr);
        if (!p) return nullptr;
    }
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(p->segment.shmaddr),
                                                             CAIRO_FORMAT_ARGB32, width, height, width * 4);
    cairo_surface_set_user_data(s, &kSharedKey, p, ReleasePixels);
    return s;
}

// The server's side of a window's memory: attached, a pixmap over it, and read once
// (TouchInServer). Null where the window's pixels are not 32 bits each or the server
// cannot attach it; the memory stays the caller's then.
GtkBackend::SharedPixels* GtkBackend::Attach(GtkWidget* w, int shmid, char* address, int width, int height)
{
    GdkVisual* visual = gtk_widget_get_visual(w);
    const int depth = gdk_visual_get_depth(visual);
    // The window's pixels are 32 bits each, as cairo's: an opaque window shows the
    // colour bits, a translucent one the alpha too.
    if (depth != 24 && depth != 32) return nullptr;
    auto* p = new SharedPixels;
    p->owner = this;
    p->display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(w));
    p->segment.shmid = shmid;
    p->segment.shmaddr = address;
    p->segment.readOnly = False;
    GdkDisplay* gd = gtk_widget_get_display(w);
    gdk_x11_display_error_trap_push(gd);
    XShmAttach(p->display, &p->segment);
    p->pixmap = XShmCreatePixmap(p->display, DefaultRootWindow(p->display), address, &p->segment, width, height, depth);
    // The first attach shows whether the server shares this machine's memory; later
    // ones are checked when their requests come back.
    bool failed = false;
    if (!sharedAttached_) {
        failed = gdk_x11_display_error_trap_pop(gd) != 0;
        sharedAttached_ = !failed;
        sharedUsable_ = !failed;
    } else {
        gdk_x11_display_error_trap_pop_ignored(gd);
    }
    if (failed) {
        delete p;
        return nullptr;
    }
    p->source = cairo_xlib_surface_create(p->display, p->pixmap, GDK_VISUAL_XVISUAL(visual), width, height);
    // Memory dropped before the server came to attach it is gone by then: its requests
    // fail, and only those.
    gdk_x11_display_error_trap_push(gd);
    TouchInServer(p, width, height, depth);
    gdk_x11_display_error_trap_pop_ignored(gd);
    return p;
}

// A top-level window that has not asked for its pixels yet gets its memory made ready
// while it is laid out (small windows gain nothing: they are ready in no time), and the
// server attaches and reads it meanwhile too. A window whose size changes meanwhile
// gets memory of the new size.
void GtkBackend::PreparePixels(HWND hwnd, const RECT& r)
{
    constexpr size_t kWorthIt = 1 << 20;
    auto it = windows_.find(hwnd);
    if (it == windows_.end() || it->second.surfaced || !sharedUsable_) return;
    const int width = std::max<int>(1, r.right - r.left), height = std::max<int>(1, r.bottom - r.top);
    const size_t bytes = static_cast<size_t>(width) * 4 * height;
    Native& n = it->second;
    if (n.ahead && n.ahead->Bytes() == bytes) return;
    DropPrepared(n);
    if (bytes < kWorthIt) return;
    n.ahead = std::make_unique<PixelsAhead>(bytes);
    if (n.ahead->Ready()) n.attached = Attach(n.widget, n.ahead->Id(), n.ahead->Address(), width, height);
    if (!n.attached) n.ahead.reset();
}

std::unique_ptr<PixelsAhead> GtkBackend::TakePreparedPixels(HWND hwnd, SharedPixels** attached)
{
    *attached = nullptr;
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return nullptr;
    it->second.surfaced = true;
    *attached = it->second.attached;
    it->second.attached = nullptr;
    return std::move(it->second.ahead);
}

void GtkBackend::DropPrepared(Native& n)
{
    if (n.attached) FreeServerSide(n.attached);
    n.attached = nullptr;
    n.ahead.reset();
}

// The server maps the memory when it first reads it, page by page, and on some machines
// (virtual ones especially) each first touch is costly. It reads a pixel of every page
// now, while the window draws its first frame into the memory, rather than all of them
// when it copies the finished frame to the screen: columns of pixels 1000 apart (4000
// bytes, less than a page) meet every page.
void GtkBackend::TouchInServer(SharedPixels* p, int width, int height, int depth)
{
    const int columns = width / 1000 + 1;
    const Pixmap scratch = XCreatePixmap(p->display, p->pixmap, static_cast<unsigned>(columns), static_cast<unsigned>(height),
                                         static_cast<unsigned>(depth));
    XGCValues v{};
    v.graphics_exposures = False;
    GC gc = XCreateGC(p->display, scratch, GCGraphicsExposures, &v);
    for (int i = 0; i < columns; ++i)
        XCopyArea(p->display, p->pixmap, scratch, gc, std::min(i * 1000, width - 1), 0, 1, static_cast<unsigned>(height), i, 0);
    XFreeGC(p->display, gc);
    XFreePixmap(p->display, scratch);
    XFlush(p->display);
}

void GtkBackend::ReleasePixels(void* data)
{
    auto* p = static_cast<SharedPixels*>(data);
    shmdt(p->segment.shmaddr);
    p->segment.shmaddr = nullptr;
    // The server's side goes on the thread that talks to it.
    GtkBackend* b = p->owner;
    {
        std::lock_guard<std::mutex> g(b->releasedMutex_);
        b->released_.push_back(p);
    }
    if (b->OwnsCallingThread()) b->FreeReleasedPixels();
}

void GtkBackend::FreeReleasedPixels()
{
    std::vector<SharedPixels*> gone;
    {
        std::lock_guard<std::mutex> g(releasedMutex_);
        gone.swap(released_);
    }
    for (SharedPixels* p : gone) FreeServerSide(p);
}

void GtkBackend::FreeServerSide(SharedPixels* p)
{
    // The memory of a window that never painted may be gone before the server attached
    // it (see Attach).
    GdkDisplay* gd = gdk_x11_lookup_xdisplay(p->display);
    if (gd) gdk_x11_display_error_trap_push(gd);
    cairo_surface_destroy(p->source);
    if (p->gc) XFreeGC(p->display, p->gc);
    XFreePixmap(p->display, p->pixmap);
    XShmDetach(p->display, &p->segment);
    if (gd) gdk_x11_display_error_trap_pop_ignored(gd);
    delete p;
}

void GtkBackend::BeforeSurfaceDraw(cairo_surface_t* surface)
{
    auto* p = surface ? static_cast<SharedPixels*>(cairo_surface_get_user_data(surface, &kSharedKey)) : nullptr;
    if (!p) return;
    p->painted = true;
    if (!p->reading || !OwnsCallingThread()) return;
    p->reading = false;
    if (LastKnownRequestProcessed(p->display) < p->readSerial) XSync(p->display, False);
}

cairo_surface_t* GtkBackend::DrawSource(cairo_surface_t* surface)
{
    auto* p = static_cast<SharedPixels*>(cairo_surface_get_user_data(surface, &kSharedKey));
    return p ? p->source : surface;
}

void GtkBackend::AfterDrawFrom(cairo_surface_t* surface)
{
    auto* p = static_cast<SharedPixels*>(cairo_surface_get_user_data(surface, &kSharedKey));
    if (!p || !p->painted) return;
    p->readSerial = NextRequest(p->display) - 1;
    p->reading = true;
}

bool GtkBackend::PresentShared(GtkWidget* w, cairo_surface_t* surface, const RECT& dirty)
{
    auto* p = surface ? static_cast<SharedPixels*>(cairo_surface_get_user_data(surface, &kSharedKey)) : nullptr;
    GdkWindow* window = gtk_widget_get_window(w);
    if (!p || !window || !gtk_widget_get_mapped(w)) return false;
    // One copy inside the server, of the finished pixels: nothing half drawn can show,
    // which is what GTK's frame (a fresh buffer cleared, then drawn) would also ensure.
    if (!p->gc) {
        XGCValues v{};
        v.graphics_exposures = False;
        p->gc = XCreateGC(p->display, p->pixmap, GCGraphicsExposures, &v);
    }
    XCopyArea(p->display, p->pixmap, GDK_WINDOW_XID(window), p->gc, dirty.left, dirty.top,
              static_cast<unsigned>(dirty.right - dirty.left), static_cast<unsigned>(dirty.bottom - dirty.top), dirty.left,
              dirty.top);
    AfterDrawFrom(surface);
    XFlush(p->display);
    return true;
}

}  // namespace bv::win32
