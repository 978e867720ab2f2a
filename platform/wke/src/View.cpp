// The rules both back ends share: URL policy, new-window requests, callbacks, pixels.
#include "View.h"

#include <algorithm>
#include <cctype>
#include "win32/String.h"

namespace wke {

// Holds plain pointers and does not own them: wkeCreateWebView inserts, and whoever deletes a view
// must take it out first.
std::set<wkeWebViewImpl*>& LiveViews()
{
    static std::set<wkeWebViewImpl*> views;
    return views;
}

wkeWebViewImpl* Live(wkeWebView view)
{
    // Only the address is compared, and view is not dereferenced, so a handle whose view is gone
    // can still be tested.
    return view && LiveViews().count(view) ? view : nullptr;
}

bool IsWebUrl(const std::string& url)
{
    std::size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char may hold for non-ASCII bytes.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return false;
    // "http:" alone or "http:/x" is no address of a host.
    if (url.compare(colon + 1, 2, "//") != 0) return false;
    std::size_t host = colon + 3;
    return host < url.size() && url[host] != '/' && url[host] != '?' && url[host] != '#';
}

std::string OriginOf(const std::string& url)
{
    if (!IsWebUrl(url)) return std::string();
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    };
    const std::size_t colon = url.find(':');
    const std::string scheme = lower(url.substr(0, colon));
    const std::size_t start = colon + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // User information goes up to the last '@', so "a@b@c" has the host c. Text before the '@' can
    // thus not pass for the host.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string host = authority;
    std::string port;
    const std::size_t bracket = authority.rfind(']');  // an IPv6 address holds colons
    const std::size_t portColon = authority.rfind(':');
    // In "[::1]:81" the last colon, at 5, follows the bracket at 4, so the port is 81. In "[::1]"
    // the last colon is at 2, inside the brackets, and the whole text is the host.
    if (portColon != std::string::npos && (bracket == std::string::npos || portColon > bracket)) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    // IsWebUrl lets through authorities such as ":80" or "u@", which name no host; they get no
    // origin.
    if (host.empty()) return std::string();
    // Also covers a bare trailing colon: the authority "Ab:" under https ends as host ab with port
    // 443.
    if (port.empty()) port = scheme == "https" ? "443" : "80";
    return scheme + "://" + lower(host) + ":" + port;
}

std::string ToUtf8(const wchar_t* text)
{
    if (!text) return std::string();
    return Utf8Encode(text, std::char_traits<wchar_t>::length(text));
}

std::wstring FromUtf8(const char* text)
{
    if (!text) return std::wstring();
    return Utf8Decode(text, std::char_traits<char>::length(text));
}

unsigned int EffectiveBackground(unsigned int argb, bool transparent)
{
    // Without transparency 0x00112233 becomes 0xFF112233; with it the value passes unchanged.
    return transparent ? argb : (argb | 0xFF000000u);
}

}  // namespace wke

wkeWebViewImpl::wkeWebViewImpl() = default;

wkeWebViewImpl::~wkeWebViewImpl()
{
    if (surface_) cairo_surface_destroy(surface_);
}

void wkeWebViewImpl::SetTransparent(bool on)
{
    // The field is set before the hook, because SettingsChanged may repaint from it at once.
    transparent_ = on;
    SettingsChanged();
}

void wkeWebViewImpl::SetBackground(unsigned int argb)
{
    background_ = argb;
    SettingsChanged();
}

void wkeWebViewImpl::LoadUrl(const std::string& url)
{
    if (url.empty()) return;
    // Set before the load starts, since callbacks may run before Navigate returns. A URL that is
    // refused leaves the origin empty, and then no page's call is answered. An empty URL returns
    // above without any callback.
    bridgeOrigin_ = wke::OriginOf(url);
    Navigate(url);
}

bool wkeWebViewImpl::AcceptsBridgeCall(const std::string& senderUrl) const
{
    // Without the empty test, a sender that has no origin would equal an unset bridgeOrigin_ and
    // be answered.
    return !bridgeOrigin_.empty() && wke::OriginOf(senderUrl) == bridgeOrigin_;
}

void wkeWebViewImpl::Navigate(const std::string& url)
{
    if (!wke::IsWebUrl(url)) {
        RaiseLoadFail(url);
        return;
    }
    StartLoad(url);
}

void wkeWebViewImpl::Resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Testing surface_ lets a first Resize(0, 0) through: the sizes already match then, but no
    // surface exists yet.
    if (surface_ && width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    // Painted before Resized, so that the back end and the paint callback find a filled surface.
    PaintBackground();
    Resized();
}

void wkeWebViewImpl::RunScript(const std::wstring& script)
{
    if (!ExecuteScript(script)) scripts_.push_back(script);
}

bool wkeWebViewImpl::BeginNavigation(const std::string& url)
{
    // The program is asked only about URLs that could load. Without a callback the navigation goes
    // on; with one, its answer decides.
    if (!wke::IsWebUrl(url)) return false;
    if (!callbacks.loadUrlBegin.fn) return true;
    return callbacks.loadUrlBegin.fn(this, callbacks.loadUrlBegin.param, url.c_str(), nullptr);
}

void wkeWebViewImpl::OpenNewWindow(const std::string& url, wkeNavigationType type)
{
    wkeWebView target = this;
    if (callbacks.createView.fn) {
        wkeStringImpl text{wke::FromUtf8(url.c_str())};
        wkeWindowFeatures features{};
        // The string and the features are locals, valid only during the callback. A null answer
        // opens nothing.
        target = callbacks.createView.fn(this, callbacks.createView.param, type, &text, &features);
    }
    // The answer may name any view; only a live one loads.
    if (auto* live = wke::Live(target)) live->Navigate(url);
}

void wkeWebViewImpl::RaiseLoadFail(const std::string& url)
{
    if (callbacks.loadUrlFail.fn) callbacks.loadUrlFail.fn(this, callbacks.loadUrlFail.param, url.c_str(), nullptr);
}

void wkeWebViewImpl::RaiseLoadingFinish(const std::string& url)
{
    if (!callbacks.loadingFinish.fn) return;
    wkeStringImpl text{wke::FromUtf8(url.c_str())};
    wkeStringImpl reason;
    callbacks.loadingFinish.fn(this, callbacks.loadingFinish.param, &text, WKE_LOADING_SUCCEEDED, &reason);
}

void wkeWebViewImpl::RaiseLoadUrlEnd(const std::string& url)
{
    const auto& slot = callbacks.loadUrlEnd;
    if (slot.fn) slot.fn(this, slot.param, url.c_str(), nullptr, nullptr, 0);
}

void wkeWebViewImpl::RaiseUrlChanged(const std::string& url)
{
    if (!callbacks.urlChanged.fn) return;
    wkeStringImpl text{wke::FromUtf8(url.c_str())};
    callbacks.urlChanged.fn(this, callbacks.urlChanged.param, &text);
}

void wkeWebViewImpl::RaisePaintUpdated(int x, int y, int cx, int cy)
{
    const auto& slot = callbacks.paintUpdated;
    if (slot.fn) slot.fn(this, slot.param, surface_, x, y, cx, cy);
}

void wkeWebViewImpl::PaintBackground()
{
    if (!surface_) return;
    unsigned int argb = wke::EffectiveBackground(background_, transparent_);
    cairo_t* cr = cairo_create(surface_);
    // SOURCE replaces the pixels, alpha included. The default operator would blend a translucent
    // colour over what the surface held before.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Cairo takes the colour unmultiplied, as fractions: 0x80FF0000 gives red 1.0 and alpha
    // 128/255, about 0.5.
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Completes pending drawing, so that code reading the pixels directly sees the fill.
    cairo_surface_flush(surface_);
}
