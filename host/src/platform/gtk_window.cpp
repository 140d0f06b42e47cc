/*
 * Builds a GTK toplevel window holding one WebKit webview, loads the application's start page from
 * its own origin and keeps the main frame on that origin. Page messages on the "velora" channel go
 * to the host's on_message with a responder whose reply is posted back to the main thread. After
 * the web process ends, the start page is loaded again, at most three times per minute. Sizes and
 * positions are converted between GTK's logical pixels and physical ones. Once the window is
 * destroyed, m_window and m_view are null, and every query answers none.
 */
#include "platform/gtk_window.hpp"

#include "base/diagnostic_log.hpp"

#include <gdk/gdkx.h>

namespace velora::platform {
namespace {

// A page whose content kills its web process at every load would otherwise
// restart it in a tight loop: at most this many loads again per window of
// time; past that, the next one waits until the oldest has left the window.
constexpr std::size_t k_reloads_per_window = 3;
// Example: loads again at 0 s, 10 s and 20 s, then an end at 30 s: all three are still inside the
// window, so the next load waits 60 - (30 - 0) = 30 s.
constexpr std::chrono::seconds k_reload_window{60};

// The return after the switch covers values outside the enumeration.
const char* termination_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "exceeded its memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "terminated by the program";
    }
    return "unknown reason";
}

// All static handlers pass through one G_CALLBACK cast; nothing checks that a handler's parameters
// match its signal's, so each must be written to match.
template <class F>
void connect(gpointer instance, const char* signal, F callback, gpointer data) {
    g_signal_connect(instance, signal, G_CALLBACK(callback), data);  // NOLINT
}

// Carries one reference on the reply and one on the JS context, taken in on_script_message.
// send_reply gives both up and deletes the struct.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    bool ok;
    nlohmann::ordered_json value;
};

// Runs on the main thread: the reply travels as data, {ok, value}, never as
// script.
gboolean send_reply(gpointer data) {
    auto* p = static_cast<PendingReply*>(data);
    // The value is moved out, so the struct is spent after this line.
    const nlohmann::ordered_json envelope = {{"ok", p->ok}, {"value", std::move(p->value)}};
    // Compact JSON; invalid UTF-8 in strings is replaced instead of throwing inside a main-loop
    // callback.
    const std::string text = envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Parsed into the page's own context, so the page receives an object, not text to evaluate.
    JSCValue* value = jsc_value_new_from_json(p->context, text.c_str());
    webkit_script_message_reply_return_value(p->reply, value);
    g_object_unref(value);
    g_object_unref(p->context);
    webkit_script_message_reply_unref(p->reply);
    delete p;
    return G_SOURCE_REMOVE;
}

// Each known feature's identifier is compared with every wanted name. A name WebKit does not list
// never matches and is skipped. An empty list returns before the feature list is fetched.
void enable_features(WebKitSettings* settings, const std::vector<std::string>& wanted) {
    if (wanted.empty()) return;
    WebKitFeatureList* all = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(all, i);
        const std::string_view id = webkit_feature_get_identifier(feature);
        for (const auto& w : wanted)
            if (id == w) webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(all);
}

}  // namespace

GtkAppWindow::GtkAppWindow(const WindowSpec& desc, const WebHost& host, std::function<void(GtkAppWindow&)> on_destroyed)
    : m_label(desc.label), m_origin(host.origin), m_on_message(host.on_message), m_on_destroyed(std::move(on_destroyed)) {
    // The sink reference taken below is dropped in on_destroy or, if the window is never destroyed
    // first, in the destructor.
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Our reference keeps the object alive until we drop it, whatever GTK does.
    g_object_ref_sink(m_window);
    gtk_window_set_title(m_window, desc.title.c_str());
    gtk_window_set_role(m_window, desc.label.c_str());
    gtk_widget_set_name(GTK_WIDGET(m_window), desc.label.c_str());

    GdkGeometry hints{};
    hints.min_width = desc.min_width;
    hints.min_height = desc.min_height;
    gtk_window_set_geometry_hints(m_window, nullptr, &hints, GDK_HINT_MIN_SIZE);

    // Example: a saved 2560x1440 at scale 2 becomes a default size of 1280x720. Odd physical
    // values are truncated by the integer division.
    const int s = scale();
    if (desc.geometry) {
        // Saved numbers are physical; GTK takes logical ones.
        const auto& g = *desc.geometry;
        gtk_window_set_default_size(m_window, static_cast<int>(g.w) / s, static_cast<int>(g.h) / s);
        gtk_window_move(m_window, g.x / s, g.y / s);
        if (g.maximized) gtk_window_maximize(m_window);
        // set_fullscreen also records the requested state, which fullscreen_state reports before
        // the window manager confirms it.
        if (g.fullscreen) set_fullscreen(true);
    } else {
        gtk_window_set_default_size(m_window, desc.default_width, desc.default_height);
        // Without saved geometry the defaults are taken as logical pixels, unscaled.
        gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
    }

    // Every connection passes this as its data, so the destructor and on_destroy can cut them all
    // with one disconnect by data.
    connect(m_window, "delete-event", &GtkAppWindow::on_delete, this);
    connect(m_window, "destroy", &GtkAppWindow::on_destroy, this);
    connect(m_window, "configure-event", &GtkAppWindow::on_configure, this);
    connect(m_window, "window-state-event", &GtkAppWindow::on_window_state, this);
    connect(m_window, "notify::scale-factor", &GtkAppWindow::on_scale_notify, this);
    if (host.icon != nullptr) {
        // The pixbuf wraps the icon's RGBA bytes without copying them: 8 bits per channel, with
        // alpha, and rows of k_size * 4 bytes.
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(host.icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                     WindowIcon::k_size, WindowIcon::k_size, WindowIcon::k_size * 4,
                                                     nullptr, nullptr);
        gtk_window_set_icon(m_window, pixbuf);
        // The window keeps its own reference to the icon; ours is dropped.
        g_object_unref(pixbuf);
    }
    // The webview is added before show_all, so it is shown along with the window.
    build_webview(desc, host);
    gtk_widget_show_all(GTK_WIDGET(m_window));
}

void GtkAppWindow::build_webview(const WindowSpec& desc, const WebHost& host) {
    m_content = webkit_user_content_manager_new();
    // Scripts run at document start in the top frame only, so they are in place before any of the
    // page's own scripts.
    auto add_script = [this](const std::string& source) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(m_content, script);
        webkit_user_script_unref(script);
    };
    // The page API script is added first, so the init scripts run after it and can use it.
    add_script(host.page_api_script);
    for (const auto& s : desc.init_scripts) add_script(s);
    // The handler's name must match the detail in the signal name connected on the next line.
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content, "velora", nullptr);
    connect(m_content, "script-message-with-reply-received::velora", &GtkAppWindow::on_script_message, this);

    // WebKit lets media start with sound only from a user's key press or
    // click. A player moves on by itself (the next episode when one ends, a
    // stream restarted after a stall), and those starts must play with sound.
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    // The content manager and the autoplay policy are passed as construction properties.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.context, "user-content-manager",
                                          m_content, "website-policies", policies, nullptr));
    // The view holds its own reference to the policies.
    g_object_unref(policies);
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    enable_features(settings, host.features);
    connect(m_view, "decide-policy", &GtkAppWindow::on_decide_policy, this);
    connect(m_view, "create", &GtkAppWindow::on_create, this);
    connect(m_view, "web-process-terminated", &GtkAppWindow::on_web_process_terminated, this);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    // Kept so a load after a crash returns to the start page, not to the last route.
    m_start_uri = m_origin + "/" + desc.page;
    webkit_web_view_load_uri(m_view, m_start_uri.c_str());
}

// The pending reload is cancelled first, so its timer cannot fire on a destroyed object. If
// on_destroy has already run, m_window is null and only the content manager is released here.
// Otherwise, the handlers are cut before gtk_widget_destroy, so on_destroy, and with it
// m_on_destroyed, does not run from inside the destructor.
GtkAppWindow::~GtkAppWindow() {
    cancel_reload();
    if (m_content != nullptr) {
        g_signal_handlers_disconnect_by_data(m_content, this);
        g_object_unref(m_content);
    }
    if (m_window == nullptr) return;
    g_signal_handlers_disconnect_by_data(m_window, this);
    if (m_view != nullptr) g_signal_handlers_disconnect_by_data(m_view, this);
    GtkWindow* w = m_window;
    m_window = nullptr;
    m_view = nullptr;
    gtk_widget_destroy(GTK_WIDGET(w));
    g_object_unref(w);
}

void GtkAppWindow::emit(WindowEvent e) {
    if (m_handler) m_handler(e);
}

// Falls back to the primary monitor, then to the first monitor, then to 1. The max guards against
// a factor of 0.
int GtkAppWindow::scale() const {
    if (m_window != nullptr) return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(m_window)));
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    return monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

bool GtkAppWindow::shows_own_page() const {
    if (m_view == nullptr) return false;
    const char* uri = webkit_web_view_get_uri(m_view);
    return uri != nullptr && std::string_view(uri).starts_with(m_origin + "/");
}

gboolean GtkAppWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                         gpointer self) {
    auto* me = static_cast<GtkAppWindow*>(self);
    // jsc_value_to_json can give null; the handler then receives "null".
    char* json = jsc_value_to_json(value, 0);
    const std::string message = json != nullptr ? json : "null";
    g_free(json);
    // The extra references let the reply outlive this callback, since it is given later from the
    // responder.
    auto* pending_reply = webkit_script_message_reply_ref(reply);
    auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    Responder responder([pending_reply, context](bool ok, nlohmann::ordered_json v) {
        // Replies may come from a worker: the webview is only touched on the main thread.
        g_main_context_invoke(nullptr, send_reply, new PendingReply{pending_reply, context, ok, std::move(v)});
    });
    // local_page reflects the URI shown at the moment the message arrives.
    if (me->m_on_message) me->m_on_message(*me, message, me->shows_own_page(), std::move(responder));
    // TRUE tells WebKit that the reply will come later through the reply object.
    return TRUE;
}

gboolean GtkAppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self) {
    auto* me = static_cast<GtkAppWindow*>(self);
    // Requests for new windows are always refused.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(request);
        // The host's commands trust whatever the main frame shows: it may
        // only ever show the application's own pages.
        const bool own = uri != nullptr && std::string_view(uri).starts_with(me->m_origin + "/");
        if (!own) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    // FALSE leaves the decision to WebKit's default, which covers own-origin navigations and
    // response decisions.
    return FALSE;
}

// Returning null refuses every new webview a page asks for.
GtkWidget* GtkAppWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The web process took the page with it: the view stays blank and the page's
// bridge is gone until something loads a page again. The start page is
// loaded rather than the last address, so a route whose content brought
// the process down is not entered again on its own.
void GtkAppWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* me = static_cast<GtkAppWindow*>(self);
    const std::string ended = std::string("[webview] web process ended (") + termination_reason(reason) + ")";
    // A reload is already pending; it will load the start page, so this end is only logged.
    if (me->m_reload_source != 0) {
        write_log_line(ended + "; the page is already due to load again");
        return;
    }
    // Timestamps 60 s old or older are dropped first, so the deque holds only loads inside the
    // window.
    const auto now = std::chrono::steady_clock::now();
    while (!me->m_reloads.empty() && now - me->m_reloads.front() >= k_reload_window) me->m_reloads.pop_front();
    const std::string window = std::to_string(k_reload_window.count()) + " s";
    // With fewer than three loads in the window, the page loads again at once, through a
    // zero-delay timeout.
    if (me->m_reloads.size() < k_reloads_per_window) {
        write_log_line(ended + "; loading the page again (" + std::to_string(me->m_reloads.size() + 1) + " of " +
                       std::to_string(k_reloads_per_window) + " within " + window + ")");
        me->schedule_reload(0);
        return;
    }
    // The wait lasts until the oldest load leaves the window, rounded up to whole milliseconds.
    // After pruning, that load is less than 60 s old, so the wait is positive.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(k_reload_window - (now - me->m_reloads.front()));
    // Shown in seconds rounded up: 29,500 ms is logged as 30 s.
    write_log_line(ended + "; " + std::to_string(k_reloads_per_window) + " loads again within " + window +
                   " already, the next in " + std::to_string((wait.count() + 999) / 1000) + " s");
    me->schedule_reload(static_cast<guint>(wait.count()));
}

// Outside the signal that announced the end: the view is not reloaded from
// within its own emission.
void GtkAppWindow::schedule_reload(guint delay_ms) {
    // The source id is kept so that cancel_reload can remove it. The callback clears it first, and
    // records the timestamp only when a load actually starts.
    m_reload_source = g_timeout_add(
        delay_ms,
        [](gpointer self) -> gboolean {
            auto* me = static_cast<GtkAppWindow*>(self);
            me->m_reload_source = 0;
            if (me->m_view == nullptr) return G_SOURCE_REMOVE;
            me->m_reloads.push_back(std::chrono::steady_clock::now());
            webkit_web_view_load_uri(me->m_view, me->m_start_uri.c_str());
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkAppWindow::cancel_reload() {
    if (m_reload_source != 0) g_source_remove(m_reload_source);
    m_reload_source = 0;
}

// close_requested is only a notice: FALSE lets GTK's default handler go on and destroy the window.
gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkAppWindow*>(self)->emit(WindowEvent::close_requested);
    return FALSE;  // never prevent the close
}

// The reload is cancelled and the handlers are cut before anyone is told, so no signal reaches
// this object afterwards. The sink reference is dropped, and m_on_destroyed is called last, after
// every member has been used.
void GtkAppWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* me = static_cast<GtkAppWindow*>(self);
    me->cancel_reload();
    // The native window is gone before anyone hears of it, so every query
    // from here on answers none.
    g_signal_handlers_disconnect_by_data(me->m_window, me);
    if (me->m_view != nullptr) g_signal_handlers_disconnect_by_data(me->m_view, me);
    GtkWindow* w = me->m_window;
    me->m_window = nullptr;
    me->m_view = nullptr;
    me->emit(WindowEvent::destroyed);
    g_object_unref(w);
    if (me->m_on_destroyed) me->m_on_destroyed(*me);
}

// configure-event also fires on moves; only a change in size emits resized. The initial -1 values
// make the first event always emit.
gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEventConfigure* ev, gpointer self) {
    auto* me = static_cast<GtkAppWindow*>(self);
    if (ev->width != me->m_last_width || ev->height != me->m_last_height) {
        me->m_last_width = ev->width;
        me->m_last_height = ev->height;
        me->emit(WindowEvent::resized);
    }
    return FALSE;
}

// Updated only when the fullscreen bit is among the changed ones.
gboolean GtkAppWindow::on_window_state(GtkWidget*, GdkEventWindowState* ev, gpointer self) {
    auto* me = static_cast<GtkAppWindow*>(self);
    if ((ev->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0)
        me->m_fullscreen_state = (ev->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

void GtkAppWindow::on_scale_notify(GObject*, GParamSpec*, gpointer self) {
    static_cast<GtkAppWindow*>(self)->emit(WindowEvent::scale_factor_changed);
}

// The event name and the payload travel as arguments, never spliced into script text. The payload
// arrives as a JSON string for the page to parse, and nothing happens when the page defines no
// __veloraDeliver.
void GtkAppWindow::deliver_event(std::string_view event, const std::string& payload_json) {
    if (m_view == nullptr) return;
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "name", "s", std::string(event).c_str());
    g_variant_dict_insert(&args, "payload", "s", payload_json.c_str());
    // The floating variant returned by g_variant_dict_end is consumed by the call. No callback is
    // given, so the script's result and errors are ignored.
    webkit_web_view_call_async_javascript_function(
        m_view, "if (window.__veloraDeliver) window.__veloraDeliver(name, payload);", -1, g_variant_dict_end(&args),
        nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool GtkAppWindow::set_zoom(double factor) {
    if (m_view == nullptr) return false;
    webkit_web_view_set_zoom_level(m_view, factor);
    return true;
}

void GtkAppWindow::set_fullscreen(bool on) {
    if (m_window == nullptr) return;
    // Recorded before the window manager acts, so fullscreen_state answers the request at once.
    m_fullscreen_state = on;
    if (on) gtk_window_fullscreen(m_window);
    else gtk_window_unfullscreen(m_window);
}

std::optional<bool> GtkAppWindow::fullscreen_state() const {
    if (m_window == nullptr) return std::nullopt;
    // This tests whether a state is recorded, not its value: a recorded false is returned as well.
    // Only when nothing is recorded is GDK asked.
    if (m_fullscreen_state) return m_fullscreen_state;
    return fullscreen();
}

std::optional<double> GtkAppWindow::scale_factor() const {
    if (m_window == nullptr) return std::nullopt;
    return static_cast<double>(scale());
}

std::optional<bool> GtkAppWindow::fullscreen() const {
    if (m_window == nullptr) return std::nullopt;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
    // Before the window is realized there is no GdkWindow to ask.
    if (gdk == nullptr) return std::nullopt;
    return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

std::optional<bool> GtkAppWindow::maximized() const {
    if (m_window == nullptr) return std::nullopt;
    return gtk_window_is_maximized(m_window) != FALSE;
}

std::optional<WindowPosition> GtkAppWindow::outer_position() const {
    if (m_window == nullptr) return std::nullopt;
    // Only X11 lets a client read its position; elsewhere the answer is 0,0
    // whatever the truth, so it counts as a failed query.
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(m_window)))) return std::nullopt;
    int x = 0;
    int y = 0;
    gtk_window_get_position(m_window, &x, &y);
    const int s = scale();
    return WindowPosition{x * s, y * s};
}

std::optional<WindowSize> GtkAppWindow::inner_size() const {
    if (m_window == nullptr) return std::nullopt;
    int w = 0;
    int h = 0;
    gtk_window_get_size(m_window, &w, &h);
    // A size that is not positive counts as a failed query, not as a zero size.
    if (w <= 0 || h <= 0) return std::nullopt;
    const auto s = static_cast<unsigned>(scale());
    return WindowSize{static_cast<unsigned>(w) * s, static_cast<unsigned>(h) * s};
}

}  // namespace velora::platform
