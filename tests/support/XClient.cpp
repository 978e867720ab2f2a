// Driving another program's windows over the X protocol.
#include "XClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace bvtest {

namespace {

using Clock = std::chrono::steady_clock;

// False creates the atom when the server does not know it yet, so the name can be used at once for
// our own messages and properties.
Atom Intern(Display* d, const char* name) { return XInternAtom(d, name, False); }

// A property as bytes (format 8) or longs (format 32); empty when absent.
std::vector<unsigned char> Property(Display* d, Window w, Atom name, Atom* type = nullptr, int* format = nullptr)
{
    Atom actual = None;
    int fmt = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned char> out;
    // The length is counted in 32-bit units, so at most 256 KiB of a property is read.
    if (XGetWindowProperty(d, w, name, 0, 1 << 16, False, AnyPropertyType, &actual, &fmt, &count, &after, &data) ==
            Success &&
        data) {
        // Xlib hands format-32 items back as longs.
        const size_t unit = fmt == 32 ? sizeof(long) : fmt == 16 ? sizeof(short) : 1;
        // Where long has 8 bytes, two format-32 items take 16 bytes here, although the server
        // stores them in 8.
        out.assign(data, data + count * unit);
    }
    if (data) XFree(data);
    if (type) *type = actual;
    if (format) *format = fmt;
    return out;
}

// Gives 0 for a missing or too short property, which lets callers treat "absent" and "zero" alike.
// The copy avoids reading a long from a byte buffer that may not be aligned for it.
long FirstLong(const std::vector<unsigned char>& bytes)
{
    long v = 0;
    if (bytes.size() >= sizeof v) std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

// With an empty event mask the server delivers the event to the client that created the window,
// whatever events that client selected. The flush matters because a caller such as RequestClose
// makes no further request that would push the message out.
void SendClient(Display* d, Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, to, False, NoEventMask, &e);
    XFlush(d);
}

// Waits up to ms for the next event; false when none came.
bool NextEvent(Display* d, XEvent& e, int ms)
{
    // Xlib may already have read events into its own queue, where poll on the socket would not see
    // them, so the queue is asked first. Data that arrives without completing an event also gives
    // false, possibly before ms has passed; callers therefore loop against a deadline.
    if (XPending(d) == 0) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0 || XPending(d) == 0) return false;
    }
    XNextEvent(d, &e);
    return true;
}

// Never negative, because poll takes a negative timeout as "wait without end". Fractions are cut
// off, so less than a millisecond left counts as none.
int Remaining(Clock::time_point deadline)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
}

}  // namespace

// The share of differing pixels inside r, from 0 to 1. Pictures of different size, or an empty r,
// count as wholly changed. r is clipped at the right and bottom edges; if it lies completely
// beyond them nothing is compared and the result is 0.
double XPixels::Changed(const XPixels& other, const XRect& r) const
{
    if (other.width != width || other.height != height || r.width <= 0 || r.height <= 0) return 1.0;
    size_t differ = 0, all = 0;
    for (int y = r.y; y < r.y + r.height && y < height; ++y)
        for (int x = r.x; x < r.x + r.width && x < width; ++x, ++all)
            if (At(x, y) != other.At(x, y)) ++differ;
    return all ? static_cast<double>(differ) / static_cast<double>(all) : 0.0;
}

bool XPixels::SavePng(const std::string& path) const
{
    if (width <= 0 || height <= 0) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(s);
    unsigned char* base = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Copied row by row because cairo chooses its own stride, which may be longer than width * 4.
    // RGB24 keeps each pixel in a 32-bit word as 0xRRGGBB with the top byte unused, the same
    // layout as rgb.
    for (int y = 0; y < height; ++y)
        std::memcpy(base + static_cast<size_t>(y) * stride, &rgb[static_cast<size_t>(y) * width], width * 4u);
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// Does nothing when Open failed or was not called. Our own window is destroyed first, while the
// connection it belongs to is still open.
XClient::~XClient()
{
    if (!m_dpy) return;
    if (m_own) XDestroyWindow(m_dpy, m_own);
    XCloseDisplay(m_dpy);
}

namespace {

// One count for the whole process, because Xlib has a single error handler for all connections.
std::atomic<int> g_otherErrors{0};

// Another program's windows come and go between two requests about them: listed by one,
// destroyed before the next reads their attributes, title or pixels. That request fails
// with BadWindow (BadDrawable for an image, BadMatch once a window is unmapped), and the
// call reports it by its result, as a window that is not there. Xlib's default handler
// would end the whole test for it. Any other error is a fault of our own requests: it
// is shown and counted.
int OnXError(Display* d, XErrorEvent* e)
{
    if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch) return 0;
    char text[160] = {};
    XGetErrorText(d, e->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s (request %d.%d)\n", text, e->request_code, e->minor_code);
    ++g_otherErrors;
    return 0;
}

}  // namespace

// The count is not reset between tests, so a test that wants its own errors compares the values
// before and after.
int XClient::OtherErrors() { return g_otherErrors.load(); }

// The handler is in place before the first request can fail. The other methods use the connection
// unchecked, so they may be called only after this returned true.
bool XClient::Open(const std::string& display)
{
    XSetErrorHandler(OnXError);
    m_dpy = XOpenDisplay(display.c_str());
    return m_dpy != nullptr;
}

// Prefers the UTF-8 title and falls back to the older WM_NAME. Empty when the window has neither
// or is already gone.
std::string XClient::Title(unsigned long window) const
{
    auto name = Property(m_dpy, window, Intern(m_dpy, "_NET_WM_NAME"));
    if (name.empty()) name = Property(m_dpy, window, XA_WM_NAME);
    return std::string(name.begin(), name.end());
}

// Looks only at direct children of the root, so a window that a window manager has put in a frame
// is found only if the frame carries the title. Unmapped windows and our own are left out. The
// order is the server's stacking order, lowest first.
std::vector<unsigned long> XClient::TopLevels(const std::string& titlePrefix) const
{
    std::vector<unsigned long> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (children[i] == m_own || !XGetWindowAttributes(m_dpy, children[i], &a) || a.map_state != IsViewable)
            continue;
        // Searching back from position 0 tests the start of the title alone; an empty prefix
        // matches every title.
        if (Title(children[i]).rfind(titlePrefix, 0) == 0) found.push_back(children[i]);
    }
    if (children) XFree(children);
    return found;
}

// Looks once before it checks the clock, so a timeout of 0 still finds a window that is already
// there. Of several matches it gives the lowest in the stacking order, and 0 when time runs out.
unsigned long XClient::WaitTopLevel(const std::string& titlePrefix, int timeoutMs) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto found = TopLevels(titlePrefix);
        if (!found.empty()) return found.front();
        if (Clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool XClient::Geometry(unsigned long window, XRect& r) const
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_dpy, window, &a)) return false;
    Window child = 0;
    // The position in the attributes is relative to the parent, which may be a frame; translating
    // the window's own origin gives root coordinates.
    if (!XTranslateCoordinates(m_dpy, window, DefaultRootWindow(m_dpy), 0, 0, &r.x, &r.y, &child)) return false;
    r.width = a.width;
    r.height = a.height;
    return true;
}

namespace {

// A pixmap's image carries no colour masks: those of the visual it was drawn for are
// given then.
bool ReadImage(Display* d, Drawable from, int x, int y, int width, int height, XPixels& px,
               const Visual* drawnFor = nullptr)
{
    // Null when the drawable is gone or the rectangle does not fit in it, for instance after a
    // resize since the size was read. OnXError lets those errors pass, so they end here as false.
    XImage* img = XGetImage(d, from, x, y, width, height, AllPlanes, ZPixmap);
    if (!img) return false;
    if (drawnFor) {
        img->red_mask = drawnFor->red_mask;
        img->green_mask = drawnFor->green_mask;
        img->blue_mask = drawnFor->blue_mask;
    }
    px.width = width;
    px.height = height;
    px.rgb.resize(static_cast<size_t>(width) * height);
    // The common layout can be copied word by word, with the undefined top byte cleared. Any other
    // depth, mask or byte order goes through XGetPixel, which is slower but knows them all.
    const bool direct = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                        img->blue_mask == 0xFF && img->byte_order == LSBFirst;
    for (int row = 0; row < height; ++row) {
        uint32_t* out = &px.rgb[static_cast<size_t>(row) * width];
        if (direct) {
            const auto* in = reinterpret_cast<const uint32_t*>(img->data + static_cast<size_t>(row) * img->bytes_per_line);
            for (int col = 0; col < width; ++col) out[col] = in[col] & 0xFFFFFFu;
        } else {
            for (int col = 0; col < width; ++col) {
                const unsigned long p = XGetPixel(img, col, row);
                auto part = [p](unsigned long mask) {
                    if (!mask) return 0u;
                    int shift = 0;
                    while (!((mask >> shift) & 1)) ++shift;
                    // Scales a channel of any width to 0..255. For the mask 0xF800 the shift is 11
                    // and max is 31, so 31 becomes 255 and 16 becomes 131.
                    const unsigned long v = (p & mask) >> shift, max = mask >> shift;
                    return static_cast<unsigned>(v * 255 / max);
                };
                out[col] = part(img->red_mask) << 16 | part(img->green_mask) << 8 | part(img->blue_mask);
            }
        }
    }
    XDestroyImage(img);
    return true;
}

}  // namespace

bool XClient::Capture(unsigned long window, XPixels& px) const
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_dpy, window, &a) || a.map_state != IsViewable) return false;
    return ReadImage(m_dpy, window, 0, 0, a.width, a.height, px);
}

// Stacks the asked rows in the given order: rows {0, 10} of a window 300 wide give a picture of
// 300 by 2. Each row is a request of its own, so a window that is repainting may show different
// moments in them. On failure px holds just the rows read so far.
bool XClient::CaptureRows(unsigned long window, const std::vector<int>& rows, XPixels& px) const
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_dpy, window, &a) || a.map_state != IsViewable) return false;
    XPixels row;
    px.width = a.width;
    px.height = 0;
    px.rgb.clear();
    for (int y : rows) {
        if (y < 0 || y >= a.height || !ReadImage(m_dpy, window, 0, y, a.width, 1, row)) return false;
        px.rgb.insert(px.rgb.end(), row.rgb.begin(), row.rgb.end());
        ++px.height;
    }
    return true;
}

// Reads the root window instead of the window itself, so anything lying over it is in the picture
// too.
bool XClient::CaptureScreen(unsigned long window, XPixels& px) const
{
    XRect r;
    if (!Geometry(window, r)) return false;
    const int sw = DisplayWidth(m_dpy, DefaultScreen(m_dpy)), sh = DisplayHeight(m_dpy, DefaultScreen(m_dpy));
    // Clipped to the screen, since the server refuses a rectangle that leaves the root window. A
    // window 100 wide at x = -30 gives x = 0 and w = 70; one entirely off screen gives no positive
    // size and so false.
    const int x = std::max(r.x, 0), y = std::max(r.y, 0);
    const int w = std::min(r.x + r.width, sw) - x, h = std::min(r.y + r.height, sh) - y;
    return w > 0 && h > 0 && ReadImage(m_dpy, DefaultRootWindow(m_dpy), x, y, w, h, px);
}

// Reads the window's off-screen pixmap, so the picture shows its own contents even where other
// windows cover it.
bool XClient::CaptureOwn(unsigned long window, XPixels& px)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_dpy, window, &a) || a.map_state != IsViewable) return false;
    if (std::find(m_keptApart.begin(), m_keptApart.end(), window) == m_keptApart.end()) {
        int event = 0, error = 0, major = 0, minor = 2;
        if (!XCompositeQueryExtension(m_dpy, &event, &error) || !XCompositeQueryVersion(m_dpy, &major, &minor) ||
            (major == 0 && minor < 2))
            return false;  // naming a window's pixmap came with 0.2
        // Naming the pixmap works only for a redirected window. Automatic mode leaves it to the
        // server to go on painting the window on the screen. The list makes sure each window is
        // redirected once.
        XCompositeRedirectWindow(m_dpy, window, CompositeRedirectAutomatic);
        m_keptApart.push_back(window);
    }
    // The pixmap's name holds the contents of the window's present size; a new name
    // after each resize, so one per capture.
    const Pixmap own = XCompositeNameWindowPixmap(m_dpy, window);
    const bool read = ReadImage(m_dpy, own, 0, 0, a.width, a.height, px, a.visual);
    XFreePixmap(m_dpy, own);
    return read;
}

// Replaces an earlier window of ours, so an id returned before is no longer valid.
unsigned long XClient::ShowFocusedWindow(int x, int y)
{
    if (m_own) XDestroyWindow(m_dpy, m_own);
    XSetWindowAttributes sa{};
    // The window manager leaves such a window alone: it is mapped at once, without a frame, at the
    // exact place asked for.
    sa.override_redirect = True;
    sa.background_pixel = 0x336699;
    // StructureNotify brings the MapNotify awaited below; PropertyChange is what ServerTime waits
    // for, which would block without it.
    sa.event_mask = StructureNotifyMask | PropertyChangeMask;
    m_own = XCreateWindow(m_dpy, DefaultRootWindow(m_dpy), x, y, 120, 60, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &sa);
    XMapRaised(m_dpy, m_own);
    XEvent e;
    // Focus can go only to a viewable window. Set too early it would fail with BadMatch, which
    // OnXError passes over silently, and the focus would stay where it was.
    XWindowEvent(m_dpy, m_own, StructureNotifyMask, &e);
    while (e.type != MapNotify) XWindowEvent(m_dpy, m_own, StructureNotifyMask, &e);
    XSetInputFocus(m_dpy, m_own, RevertToParent, CurrentTime);
    // Returns only after the server has handled the focus change, so other programs can already
    // see it.
    XSync(m_dpy, False);
    return m_own;
}

// Focus often sits on an inner window, so this climbs from parent to parent until the next step
// would be the root. Gives 0 when nothing has the focus, when it follows the pointer, or when a
// window disappears on the way.
unsigned long XClient::FocusedTopLevel() const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_dpy, &focus, &revert);
    const Window rootWindow = DefaultRootWindow(m_dpy);
    if (focus == None || focus == PointerRoot) return 0;
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_dpy, focus, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == rootWindow || parent == None) return focus;
        focus = parent;
    }
}

// The root's child under a point in root coordinates, which may be a window manager's frame; 0
// over the bare root.
unsigned long XClient::TopLevelAt(int x, int y) const
{
    Window root = DefaultRootWindow(m_dpy), child = 0;
    int tx = 0, ty = 0;
    if (!XTranslateCoordinates(m_dpy, root, root, x, y, &tx, &ty, &child)) return 0;
    return child;
}

unsigned long XClient::ServerTime(unsigned long window) const
{
    // The time stamp of a property change on our own window is the server's "now".
    const Atom stamp = Intern(m_dpy, "BV_TIME_STAMP");
    // Appending nothing leaves the value as it is but still sends a PropertyNotify. The window
    // must have been created on this connection with PropertyChangeMask, or the wait below does
    // not end.
    XChangeProperty(m_dpy, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    do {
        XWindowEvent(m_dpy, window, PropertyChangeMask, &e);
    } while (e.xproperty.atom != stamp);
    return e.xproperty.time;
}

// Plays the source side of an XDND drag. It owns the drag selection, announces itself with enter
// and position, serves the file list when asked, drops once the target accepts, and waits for its
// finished message. x and y are root coordinates, and timeoutMs counts from the first position.
// Returns true only when the target reports an end that counts as taken; otherwise why, if given,
// gets the reason.
bool XClient::DropFiles(const std::vector<std::string>& paths, int x, int y, int timeoutMs, std::string* why)
{
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    const Window target = TopLevelAt(x, y);
    if (!target) return fail("no window at the point");
    const Atom aware = Intern(m_dpy, "XdndAware"), proxy = Intern(m_dpy, "XdndProxy");
    const long theirs = FirstLong(Property(m_dpy, target, aware));
    if (theirs < 3) return fail("the window under the point takes no drops (XdndAware missing)");
    // Speaks the lower of both versions, with 5 as our highest: a window announcing 3 gets 3, one
    // announcing 7 gets 5.
    const long version = theirs < 5 ? theirs : 5;
    Window to = target;
    // A window may name another one to receive its drag messages; without that property they go to
    // the target itself.
    if (const long p = FirstLong(Property(m_dpy, target, proxy))) to = static_cast<Window>(p);

    if (!m_own) ShowFocusedWindow(-200, -200);  // off screen: the drag source needs a window
    const Atom selection = Intern(m_dpy, "XdndSelection"), uriList = Intern(m_dpy, "text/uri-list"),
               targets = Intern(m_dpy, "TARGETS"), copy = Intern(m_dpy, "XdndActionCopy"),
               enter = Intern(m_dpy, "XdndEnter"), position = Intern(m_dpy, "XdndPosition"),
               status = Intern(m_dpy, "XdndStatus"), leave = Intern(m_dpy, "XdndLeave"),
               drop = Intern(m_dpy, "XdndDrop"), finished = Intern(m_dpy, "XdndFinished");
    std::string list;
    for (const auto& p : paths) list += FileUri(p) + "\r\n";
    // A real server time rather than CurrentTime, so that the selection's ownership and the drop
    // refer to the same moment.
    const Time now = ServerTime(m_own);
    XSetSelectionOwner(m_dpy, selection, m_own, now);
    if (XGetSelectionOwner(m_dpy, selection) != m_own) return fail("the drag selection could not be owned");

    const long src = static_cast<long>(m_own);
    // The version travels in the top byte of the second item. Its lowest bit stays clear, which
    // says that the types offered are all in this message and no separate type list need be read.
    SendClient(m_dpy, to, enter, src, version << 24, static_cast<long>(uriList), None, None);
    auto sendPosition = [&](int dx) {
        // Both coordinates share one item, x in the upper 16 bits and y in the lower: 100, 50 is
        // sent as 100 * 65536 + 50 = 6553650.
        SendClient(m_dpy, to, position, src, 0, static_cast<long>((x + dx) << 16 | y), static_cast<long>(now),
                   static_cast<long>(copy));
    };
    sendPosition(0);
    // A target may read the files only after the first position, so the status that comes next can
    // still be an answer from before it knew them. Only the second status after the data was
    // served decides.
    int positions = 1, answersAfterData = 0;
    bool served = false, dropped = false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    XEvent e;
    while (Remaining(deadline) > 0) {
        if (!NextEvent(m_dpy, e, Remaining(deadline))) continue;
        // Handled at every stage, because a target may ask for the data during the drag, after the
        // drop, or both.
        if (e.type == SelectionRequest && e.xselectionrequest.selection == selection) {
            const XSelectionRequestEvent& rq = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = rq.requestor;
            reply.xselection.selection = rq.selection;
            reply.xselection.target = rq.target;
            reply.xselection.time = rq.time;
            // Older clients name no property; by convention the target atom then serves as the
            // property's name.
            const Atom into = rq.property != None ? rq.property : rq.target;
            // None tells the requestor that the conversion was refused. It stays so for any type
            // other than the two handled below.
            reply.xselection.property = None;
            if (rq.target == uriList) {
                XChangeProperty(m_dpy, rq.requestor, into, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
                reply.xselection.property = into;
                served = true;
            } else if (rq.target == targets) {
                // Xlib expects format-32 data as an array of long, whatever size long has.
                long offered[] = {static_cast<long>(targets), static_cast<long>(uriList)};
                XChangeProperty(m_dpy, rq.requestor, into, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 2);
                reply.xselection.property = into;
            }
            XSendEvent(m_dpy, rq.requestor, False, NoEventMask, &reply);
            XFlush(m_dpy);
            continue;
        }
        if (e.type != ClientMessage) continue;
        if (e.xclient.message_type == status && !dropped) {
            const bool accepts = (e.xclient.data.l[1] & 1) != 0;
            if (served && ++answersAfterData >= 2) {
                if (!accepts) {
                    SendClient(m_dpy, to, leave, src, 0, 0, 0, 0);
                    return fail("the window refused the drop at that point");
                }
                SendClient(m_dpy, to, drop, src, 0, static_cast<long>(now), 0, 0);
                dropped = true;
                continue;
            }
            // A hand keeps moving: the next position once the last one is answered.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Moves between x and x + 1, so that the target sees a pointer in motion and has a new
            // position to answer.
            sendPosition(++positions % 2);
        } else if (e.xclient.message_type == finished && dropped) {
            // Before version 5 the finished message carries no result, so its arrival alone counts
            // as success; from 5 on the lowest bit says whether the drop was taken.
            const bool taken = version < 5 || (e.xclient.data.l[1] & 1) != 0;
            XSetSelectionOwner(m_dpy, selection, None, now);
            XFlush(m_dpy);
            return taken ? true : fail("the window finished the drop without taking it");
        }
    }
    // A drag that was not dropped must be called off, or the target would go on showing it. After
    // a drop, leave no longer belongs to the exchange.
    if (!dropped) SendClient(m_dpy, to, leave, src, 0, 0, 0, 0);
    return fail(served ? "no answer to the drop in time" : "the window never asked for the file list");
}

// Asks as a window manager would, and only if the window lists WM_DELETE_WINDOW among its
// protocols. True means that the request was sent, not that the window has closed; the program may
// still ask its user or refuse.
bool XClient::RequestClose(unsigned long window) const
{
    const Atom protocols = Intern(m_dpy, "WM_PROTOCOLS"), del = Intern(m_dpy, "WM_DELETE_WINDOW");
    Atom* list = nullptr;
    int count = 0;
    bool takes = false;
    if (XGetWMProtocols(m_dpy, window, &list, &count)) {
        for (int i = 0; i < count; ++i) takes = takes || list[i] == del;
        XFree(list);
    }
    if (!takes) return false;
    SendClient(m_dpy, window, protocols, static_cast<long>(del), CurrentTime, 0, 0, 0);
    return true;
}

std::string FileUri(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned, because isalnum must not get a negative value and the shift below has to give an
    // index from 0 to 15.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

}  // namespace bvtest
