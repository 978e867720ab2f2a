// The WebKitGTK view: a WebKitWebView in an off-screen GTK window. Its pixels are drawn
// into the view's surface whenever the window reports damage; WebKit's load, policy and
// URI signals become the wke callbacks; bound functions are defined in every page by a
// user script and reach the native side through a script-message channel that only a
// relay script in a script world of its own, in the main frame alone, can use; the view
// answers it only for the origin the program loaded.
//
// Contents: creation and teardown; signals (load, policy, URI, hit test, messages);
// painting; input; scripts.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>

#include "Bindings.h"
#include "View.h"
#include "WebKitCaret.h"
#include "WebKitContexts.h"
#include "WebKitInput.h"

namespace {

const char kChannel[] = "wke";
const char kWorld[] = "wke-bridge";      // the relay's script world; pages never run in it
const char kCallEvent[] = "wke-call";    // the page's functions hand their calls to the relay

class WebKitView final : public wkeWebViewImpl {
public:
    ~WebKitView() override
    {
        for (guint source : sources_) g_source_remove(source);
        if (sizeQuery_) {
            g_cancellable_cancel(sizeQuery_);
            g_object_unref(sizeQuery_);
        }
        if (content_) {
            g_signal_handlers_disconnect_by_data(content_, this);
            webkit_user_content_manager_unregister_script_message_handler_in_world(content_, kChannel, kWorld);
            g_object_unref(content_);
        }
        if (web_) g_signal_handlers_disconnect_by_data(web_, this);
        if (caret_) g_object_unref(caret_);
        if (window_) {
            g_signal_handlers_disconnect_by_data(window_, this);
            gtk_widget_destroy(window_);  // destroys the web view with it
        }
    }
    const char* BackendName() const override { return "webkitgtk"; }

    bool Mouse(unsigned int message, int x, int y, unsigned int flags) override
    {
        return web_ && wke::SendMouse(GTK_WIDGET(web_), message, x, y, flags);
    }
    bool Wheel(int x, int y, int delta, unsigned int flags) override
    {
        return web_ && wke::SendWheel(GTK_WIDGET(web_), x, y, delta, flags);
    }
    bool Key(KeyKind kind, unsigned int code, unsigned int) override
    {
        if (!web_) return false;
        if (kind == KeyKind::Press) return wke::SendCharacter(GTK_WIDGET(web_), code, modifiers_);
        return wke::SendKey(GTK_WIDGET(web_), code, kind == KeyKind::Down, &modifiers_);
    }
    void Focus(bool on) override
    {
        focused_ = on;
        if (web_) wke::SendFocus(window_, GTK_WIDGET(web_), on);
    }
    wkeRect Caret() const override { return wke::CaretOf(caret_); }
    int CursorKind() const override { return cursor_; }
    int ContentWidth() const override { return contentWidth_; }
    int ContentHeight() const override { return contentHeight_; }

    void BindingAdded(const std::string& name) override
    {
        if (!web_) return;  // the view's page gets every binding when it is made
        AddUserScript(name);
        Evaluate(wke::BindingScript(name, kCallEvent));
    }

protected:
    void StartLoad(const std::string& url) override
    {
        if (!Ensure()) {
            RaiseLoadFail(url);
            return;
        }
        webkit_web_view_load_uri(web_, url.c_str());
    }
    void Resized() override
    {
        if (window_) {
            gtk_widget_set_size_request(GTK_WIDGET(web_), std::max(width_, 1), std::max(height_, 1));
            gtk_window_resize(GTK_WINDOW(window_), std::max(width_, 1), std::max(height_, 1));
        }
        ScheduleRender();
    }
    void SettingsChanged() override
    {
        PaintBackground();
        if (web_) ApplyBackground();
        ScheduleRender();
    }
    bool ExecuteScript(const std::wstring& script) override
    {
        // Before the first load there is no page to run it in, and nothing to keep it for.
        if (web_) Evaluate(wke::ToUtf8(script.c_str()));
        return true;
    }

private:
    // The web view is made at the first load, once the data paths are known.
    bool Ensure();
    void ApplyBackground();
    void AddUserScript(const std::string& name);
    void AddRelayScript();
    void Evaluate(const std::string& script);
    void ScheduleRender();
    void Render();
    void QueryContentSize();
    void Defer(std::function<void()> work);

    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
    static void OnUriChanged(GObject*, GParamSpec*, gpointer self);
    static void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self);
    static void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean OnDamage(GtkWidget*, GdkEvent*, gpointer self);
    static void OnContentSize(GObject* source, GAsyncResult* result, gpointer self);

    GtkWidget* window_ = nullptr;
    WebKitWebView* web_ = nullptr;             // owned by window_
    WebKitUserContentManager* content_ = nullptr;
    std::vector<guint> sources_;               // idle work pending for this view
    bool renderPending_ = false;
    bool loadFailed_ = false;
    bool focused_ = false;
    wke::KeyModifiers modifiers_;
    WebKitInputMethodContext* caret_ = nullptr;  // our reference
    int cursor_ = WkeCursorInfoPointer;
    int contentWidth_ = 0;
    int contentHeight_ = 0;
    GCancellable* sizeQuery_ = nullptr;
};

// ---- creation -------------------------------------------------------------------

bool WebKitView::Ensure()
{
    if (web_) return true;
    WebKitWebContext* context = wke::WebContextFor(cookieJar_, localStorage_);
    if (!context) return false;
    content_ = webkit_user_content_manager_new();
    // Connected before the channel is registered, so that no message is missed. The
    // channel exists in the relay's world only: no page script, in no frame, sees it.
    g_signal_connect(content_, (std::string("script-message-received::") + kChannel).c_str(), G_CALLBACK(OnMessage),
                     this);
    webkit_user_content_manager_register_script_message_handler_in_world(content_, kChannel, kWorld);
    AddRelayScript();
    for (const auto& binding : wke::Bindings()) AddUserScript(binding.name);

    web_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        content_, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(web_);
    // The page is drawn by GTK into our surface, which accelerated compositing bypasses.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    webkit_web_view_set_zoom_level(web_, wke::PageZoom());
    caret_ = wke::NewCaretContext();
    webkit_web_view_set_input_method_context(web_, caret_);
    ApplyBackground();

    window_ = gtk_offscreen_window_new();
    gtk_widget_set_size_request(GTK_WIDGET(web_), std::max(width_, 1), std::max(height_, 1));
    gtk_window_set_default_size(GTK_WINDOW(window_), std::max(width_, 1), std::max(height_, 1));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_));
    gtk_widget_show_all(window_);

    g_signal_connect(web_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(web_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(web_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(web_, "notify::uri", G_CALLBACK(OnUriChanged), this);
    g_signal_connect(web_, "mouse-target-changed", G_CALLBACK(OnMouseTarget), this);
    g_signal_connect(window_, "damage-event", G_CALLBACK(OnDamage), this);
    if (focused_) wke::SendFocus(window_, GTK_WIDGET(web_), true);
    return true;
}

void WebKitView::ApplyBackground()
{
    unsigned int argb = wke::EffectiveBackground(background_, transparent_);
    GdkRGBA rgba{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                 (argb >> 24) / 255.0};
    webkit_web_view_set_background_color(web_, &rgba);
}

void WebKitView::Defer(std::function<void()> work)
{
    struct Call {
        WebKitView* view;
        std::function<void()> work;
        guint id;
    };
    auto* call = new Call{this, std::move(work), 0};
    call->id = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            auto* c = static_cast<Call*>(data);
            auto& pending = c->view->sources_;
            pending.erase(std::remove(pending.begin(), pending.end(), c->id), pending.end());
            c->work();
            return G_SOURCE_REMOVE;
        },
        call, [](gpointer data) { delete static_cast<Call*>(data); });
    sources_.push_back(call->id);
}

// ---- signals ------------------------------------------------------------------

void WebKitView::OnLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer self)
{
    auto* view = static_cast<WebKitView*>(self);
    if (event == WEBKIT_LOAD_STARTED) view->loadFailed_ = false;
    if (event != WEBKIT_LOAD_FINISHED || view->loadFailed_) return;
    std::string uri = webkit_web_view_get_uri(web) ? webkit_web_view_get_uri(web) : "";
    view->RaiseLoadUrlEnd(uri);
    view->QueryContentSize();
    view->RaiseLoadingFinish(uri);
}

gboolean WebKitView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self)
{
    auto* view = static_cast<WebKitView*>(self);
    view->loadFailed_ = true;
    // A load that another one replaced, or that a policy refused, is no failure of the page.
    bool replaced = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                    g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    if (!replaced) view->RaiseLoadFail(uri ? uri : "");
    return TRUE;  // no error page: the caller decides what a failure shows
}

wkeNavigationType NavigationType(WebKitNavigationAction* action)
{
    switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WKE_NAVIGATION_TYPE_LINKCLICK;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return WKE_NAVIGATION_TYPE_FORMSUBMITTE;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WKE_NAVIGATION_TYPE_BACKFORWARD;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return WKE_NAVIGATION_TYPE_RELOAD;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WKE_NAVIGATION_TYPE_FORMRESUBMITT;
    default: return WKE_NAVIGATION_TYPE_OTHER;
    }
}

gboolean WebKitView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self)
{
    auto* view = static_cast<WebKitView*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // Nothing is downloaded: a response the view cannot show is dropped.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response)) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // No second window is ever made: the request opens in the view that the
        // create-view callback names, once this signal has returned.
        webkit_policy_decision_ignore(decision);
        if (wke::IsWebUrl(uri)) {
            wkeNavigationType navigation = NavigationType(action);
            view->Defer([view, uri, navigation] { view->OpenNewWindow(uri, navigation); });
        }
        return TRUE;
    }
    if (view->BeginNavigation(uri)) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    return TRUE;
}

void WebKitView::OnUriChanged(GObject* web, GParamSpec*, gpointer self)
{
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(web));
    static_cast<WebKitView*>(self)->RaiseUrlChanged(uri ? uri : "");
}

void WebKitView::OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self)
{
    auto* view = static_cast<WebKitView*>(self);
    if (webkit_hit_test_result_context_is_link(hit)) view->cursor_ = WkeCursorInfoHand;
    else if (webkit_hit_test_result_context_is_editable(hit)) view->cursor_ = WkeCursorInfoIBeam;
    else view->cursor_ = WkeCursorInfoPointer;
}

void WebKitView::OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // [the sending document's URL, name, arg0, arg1, ...], all text (see RelayScript).
    if (!jsc_value_is_array(value)) return;
    JSCValue* length = jsc_value_object_get_property(value, "length");
    int count = jsc_value_to_int32(length);
    g_object_unref(length);
    std::vector<std::wstring> texts;
    for (int i = 0; i < count; ++i) {
        JSCValue* item = jsc_value_object_get_property_at_index(value, guint(i));
        char* text = jsc_value_to_string(item);
        texts.push_back(wke::FromUtf8(text));
        g_free(text);
        g_object_unref(item);
    }
    auto* view = static_cast<WebKitView*>(self);
    if (texts.size() < 2 || !view->AcceptsBridgeCall(wke::ToUtf8(texts[0].c_str()))) return;
    std::string name = wke::ToUtf8(texts[1].c_str());
    texts.erase(texts.begin(), texts.begin() + 2);
    wke::CallBinding(view, name, std::move(texts));
}

// ---- painting -----------------------------------------------------------------

gboolean WebKitView::OnDamage(GtkWidget*, GdkEvent*, gpointer self)
{
    static_cast<WebKitView*>(self)->ScheduleRender();
    return FALSE;
}

void WebKitView::ScheduleRender()
{
    if (renderPending_ || !web_) return;
    renderPending_ = true;
    Defer([this] {
        renderPending_ = false;
        Render();
    });
}

void WebKitView::Render()
{
    if (!surface_ || !web_) return;
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    gtk_widget_draw(GTK_WIDGET(web_), cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    RaisePaintUpdated(0, 0, width_, height_);
}

void WebKitView::QueryContentSize()
{
    if (sizeQuery_) {
        g_cancellable_cancel(sizeQuery_);
        g_object_unref(sizeQuery_);
    }
    sizeQuery_ = g_cancellable_new();
    const char script[] = "[document.documentElement.scrollWidth, document.documentElement.scrollHeight]";
    webkit_web_view_evaluate_javascript(web_, script, -1, nullptr, nullptr, sizeQuery_, OnContentSize, this);
}

void WebKitView::OnContentSize(GObject* source, GAsyncResult* result, gpointer self)
{
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        // A cancelled query belongs to a view that may be gone: touch nothing.
        g_error_free(error);
        return;
    }
    auto* view = static_cast<WebKitView*>(self);
    double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(source));
    JSCValue* width = jsc_value_object_get_property_at_index(value, 0);
    JSCValue* height = jsc_value_object_get_property_at_index(value, 1);
    view->contentWidth_ = int(jsc_value_to_double(width) * zoom);
    view->contentHeight_ = int(jsc_value_to_double(height) * zoom);
    g_object_unref(width);
    g_object_unref(height);
    g_object_unref(value);
}

// ---- scripts ------------------------------------------------------------------

void WebKitView::AddUserScript(const std::string& name)
{
    std::string source = wke::BindingScript(name, kCallEvent);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
}

void WebKitView::AddRelayScript()
{
    std::string source = wke::RelayScript(kCallEvent, kChannel);
    WebKitUserScript* script =
        webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
}

void WebKitView::Evaluate(const std::string& script)
{
    webkit_web_view_evaluate_javascript(web_, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

}  // namespace

namespace wke {

wkeWebViewImpl* CreateWebKitView()
{
    // Only where the window system's GTK back end has opened a display: the view
    // lives in GTK's main loop, which runs the UI thread there.
    if (!gdk_display_get_default()) return nullptr;
    return new WebKitView();
}

}  // namespace wke
