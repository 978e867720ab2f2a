#pragma once
// What every view keeps, whatever renders it: its callbacks, settings, data paths and
// pixels, and the rules both back ends share (which URLs may load, how a new-window
// request is answered, how each callback is raised). A back end derives from it.
#include <cairo.h>
#include <set>
#include <string>
#include <vector>
#include "wke/wke.h"

struct wkeStringImpl {
    std::wstring text;
};

struct wkeWebViewImpl {
public:
    virtual ~wkeWebViewImpl();
    virtual const char* BackendName() const = 0;

    // Settings. The back end applies them when it next needs them.
    void SetTransparent(bool on);
    void SetBackground(unsigned int argb);
    void SetNewWindows(bool on) { newWindows_ = on; }
    void SetCookieJar(const std::string& path) { cookieJar_ = path; }
    void SetLocalStorage(const std::string& path) { localStorage_ = path; }

    // Starts loading url (UTF-8) for the program. A URL that is not http(s) is refused
    // and reported through the load-fail callback. The bound functions answer pages of
    // this URL's origin from then on (see AcceptsBridgeCall).
    void LoadUrl(const std::string& url);
    // Whether a call of a bound function made by the main frame's document at
    // senderUrl is answered: only while that document is of the origin the program
    // last loaded. Frames never reach the bridge (the back end sees to it); a page that
    // moved the main frame elsewhere, by a link, a redirect or a script, is not answered.
    bool AcceptsBridgeCall(const std::string& senderUrl) const;
    void Resize(int width, int height);
    cairo_surface_t* Surface() const { return surface_; }
    void RunScript(const std::wstring& script);

    virtual bool Mouse(unsigned int message, int x, int y, unsigned int flags) = 0;
    virtual bool Wheel(int x, int y, int delta, unsigned int flags) = 0;
    enum class KeyKind { Down, Up, Press };
    virtual bool Key(KeyKind kind, unsigned int code, unsigned int flags) = 0;
    virtual void Focus(bool on) = 0;
    virtual wkeRect Caret() const = 0;
    virtual int CursorKind() const = 0;
    virtual int ContentWidth() const = 0;
    virtual int ContentHeight() const = 0;
    // A function was bound after this view was created.
    virtual void BindingAdded(const std::string& name) = 0;

    // Scripts kept for tests (see wke/WkeTesting.h).
    const std::vector<std::wstring>& RecordedScripts() const { return scripts_; }

    // Callbacks, each with the value given with it.
    template <typename Fn>
    struct Slot {
        Fn fn = nullptr;
        void* param = nullptr;
    };
    struct Callbacks {
        Slot<wkeCreateViewCallback> createView;
        Slot<wkeLoadingFinishCallback> loadingFinish;
        Slot<wkeLoadUrlFailCallback> loadUrlFail;
        Slot<wkeLoadUrlBeginCallback> loadUrlBegin;
        Slot<wkeLoadUrlEndCallback> loadUrlEnd;
        Slot<wkePaintUpdatedCallback> paintUpdated;
        Slot<wkeURLChangedCallback> urlChanged;
    };
    Callbacks callbacks;

protected:
    wkeWebViewImpl();
    virtual void StartLoad(const std::string& url) = 0;  // url is http(s)
    virtual void Resized() = 0;                          // the surface was replaced
    virtual void SettingsChanged() = 0;                  // transparency or background
    virtual bool ExecuteScript(const std::wstring& script) = 0;  // false: not run, keep it

    // Whether a navigation to url may go on: http(s) only, then the begin callback.
    bool BeginNavigation(const std::string& url);
    // A page asked for a new window at url: the create-view callback chooses the view
    // (no callback: this one), and the URL opens there in place.
    void OpenNewWindow(const std::string& url, wkeNavigationType type);
    // Starts loading url on behalf of a page (its new-window request); the origin the
    // bridge answers stays as it was.
    void Navigate(const std::string& url);
    void RaiseLoadFail(const std::string& url);
    void RaiseLoadingFinish(const std::string& url);
    void RaiseLoadUrlEnd(const std::string& url);
    void RaiseUrlChanged(const std::string& url);
    void RaisePaintUpdated(int x, int y, int cx, int cy);
    // Fills the surface with the background colour.
    void PaintBackground();

    bool transparent_ = false;
    unsigned int background_ = 0xFFFFFFFFu;  // 0xAARRGGBB
    bool newWindows_ = true;
    std::string cookieJar_;
    std::string localStorage_;
    int width_ = 0;
    int height_ = 0;
    cairo_surface_t* surface_ = nullptr;  // owned; ARGB32 of width_ x height_
    std::vector<std::wstring> scripts_;
    std::string bridgeOrigin_;  // OriginOf the URL the program last loaded
};

namespace wke {

// The views alive (made by wkeCreateWebView, not yet destroyed).
std::set<wkeWebViewImpl*>& LiveViews();
// view when it is alive, else null: handles from callers are checked before use.
wkeWebViewImpl* Live(wkeWebView view);

// Whether url is one a view may navigate to: http or https with a host.
bool IsWebUrl(const std::string& url);
// "scheme://host:port" of a web URL, scheme and host lower-cased and the scheme's
// default port filled in, so that two addresses of one origin give the same text;
// empty for anything IsWebUrl refuses.
std::string OriginOf(const std::string& url);
std::string ToUtf8(const wchar_t* text);
std::wstring FromUtf8(const char* text);

// The background as the page shows it: without transparency, alpha is forced to 255.
unsigned int EffectiveBackground(unsigned int argb, bool transparent);

// Back ends. CreateWebKitView answers null when the process has no GTK display.
wkeWebViewImpl* CreateWebKitView();
wkeWebViewImpl* CreateHeadlessView();

}  // namespace wke
