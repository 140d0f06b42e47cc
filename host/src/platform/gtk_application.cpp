/*
 * Runs the program's Application on GTK and WebKitGTK. The constructor sets the media environment
 * before any web view starts, builds one web context with its own data and cache directories,
 * serves the bundled assets under the app scheme and builds the page script from a random key and
 * the stream bases. AppBuilder::build opens the display, constructs the application, then moves in
 * its states, setup, invoke handler and custom schemes. run queues the ready event and setup for
 * the first idle turn and enters gtk_main. Windows report page messages to handle_page_message,
 * and a closed window is dropped on a later idle turn; dropping the last one exits. Event delivery
 * and custom-scheme answers from other threads are posted to the main context.
 */
#include "base/diagnostic_log.hpp"
#include "base/paths.hpp"
#include "base/process_setup.hpp"
#include "platform/application.hpp"
#include "platform/gtk_window.hpp"
#include "platform/loopback_server.hpp"
#include "platform/media_environment.hpp"
#include "platform/page_api_script.hpp"
#include "platform/page_calls.hpp"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>

namespace velora::platform {
namespace {

// Every window's host gets k_app_origin as its origin, and the constructor registers k_app_scheme
// to serve the bundled assets.
constexpr const char* k_app_scheme = "velora";
constexpr const char* k_app_origin = "velora://localhost";

// Four 32-bit draws from std::random_device, each printed as eight hex digits, give a 32-character
// key. For example, a draw of 0x1a2b prints as 00001a2b. The key goes both into the page API
// script and to handle_page_message.
std::string random_key() {
    std::random_device rd;
    std::string key;
    for (int i = 0; i < 4; ++i) {
        // Eight hex digits plus the terminator that snprintf writes.
        char part[9];
        std::snprintf(part, sizeof part, "%08x", rd());
        key += part;
    }
    return key;
}

using StreamSchemes = std::vector<std::pair<std::string, StreamHandler>>;

class GtkApplicationImpl final : public Application {
public:
    GtkApplicationImpl(AppContext context, StreamSchemes streams) : m_context(std::move(context)), m_key(random_key()) {
        // Read by WebKit and GStreamer when the first web view starts its
        // processes: it must be set before then.
        const MachineTraits machine = probe_machine();
        apply_environment(webview_environment(machine, media_plugin_dir()));
        m_features = webview_features(machine);
        // When no data or cache directory is found, fixed directories under /tmp are used; WebKit
        // keeps its files in a webview subdirectory of each.
        const auto data = data_dir().value_or("/tmp/com.velora.player");
        const auto cache = cache_dir().value_or("/tmp/com.velora.player-cache");
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", (data / "webview").c_str(), "base-cache-directory", (cache / "webview").c_str(),
            nullptr);
        m_web = webkit_web_context_new_with_website_data_manager(manager);
        // Releases this function's reference once the context has been made from the manager.
        g_object_unref(manager);
        // The application itself is the user data, with no destroy notify, so it must outlive the
        // context. The scheme gets the same secure and CORS-enabled marking as the schemes from
        // add_scheme.
        webkit_web_context_register_uri_scheme(m_web, k_app_scheme, &GtkApplicationImpl::serve_app, this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_web);
        webkit_security_manager_register_uri_scheme_as_secure(security, k_app_scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, k_app_scheme);
        // serve_streams must run first because it yields the base address of each stream scheme
        // that the page script embeds; with no stream schemes it yields an empty map.
        m_page_api = page_api_script(m_context.page_api_script, m_key, serve_streams(std::move(streams)));
    }

    // Called only from AppBuilder::build, after construction. Each custom scheme gets its own heap
    // copy of its handler, passed to serve_custom as user data.
    void add_scheme(const std::string& name, SchemeHandler handler) {
        auto* owned = new SchemeHandler(std::move(handler));  // lives as long as the web context
        webkit_web_context_register_uri_scheme(m_web, name.c_str(), &GtkApplicationImpl::serve_custom, owned, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_web);
        webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }

    // The ready event and the setup callback run on the first idle turn, once gtk_main is
    // dispatching. They run only once, because the source is removed, and a setup error ends the
    // program through fatal.
    [[noreturn]] void run(RunEventHandler handler) override {
        m_handler = std::move(handler);
        g_idle_add(
            [](gpointer self) -> gboolean {
                auto* app = static_cast<GtkApplicationImpl*>(self);
                app->emit_run(RunEvent::ready);
                if (app->m_setup) {
                    if (auto err = app->m_setup(*app)) fatal("Failed to setup app: " + *err);
                }
                return G_SOURCE_REMOVE;
            },
            this);
        gtk_main();
        // gtk_main only returns when someone quits it behind our back.
        exit(0);
    }

    // Handlers see exit_requested and then exit before the process ends. Stdio is flushed by hand
    // because _exit skips the flushing that exit would do.
    [[noreturn]] void exit(int code) override {
        emit_run(RunEvent::exit_requested);
        emit_run(RunEvent::exit);
        std::fflush(nullptr);
        // Workers may still hold the statics: end without destroying them.
        ::_exit(code);
    }

    // Monitor geometry is in logical pixels; multiplying it by the scale factor gives device
    // pixels, with the factor held to at least 1. For example, 1920x1080 at scale 2 gives
    // 3840x2160. The list is empty when there is no default display.
    [[nodiscard]] std::vector<MonitorRect> monitors() const override {
        std::vector<MonitorRect> out;
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) return out;
        const int n = gdk_display_get_n_monitors(display);
        for (int i = 0; i < n; ++i) {
            GdkMonitor* m = gdk_display_get_monitor(display, i);
            GdkRectangle r{};
            gdk_monitor_get_geometry(m, &r);
            const int s = std::max(1, gdk_monitor_get_scale_factor(m));
            out.push_back(MonitorRect{r.x * s, r.y * s, r.width * s, r.height * s});
        }
        return out;
    }

    Window* create_window(const WindowSpec& desc, std::string& error) override {
        // Labels are unique: a second window with the same label is refused, and error says why.
        if (window(desc.label) != nullptr) {
            error = "a window labelled '" + desc.label + "' already exists";
            return nullptr;
        }
        WebHost host;
        host.context = m_web;
        host.origin = k_app_origin;
        host.page_api_script = m_page_api;
        host.icon = &m_context.icon;
        host.features = m_features;
        // Messages from every window go to on_message, and the window's destruction reaches
        // window_gone, which drops it from m_windows.
        host.on_message = [this](GtkAppWindow& w, const std::string& message, bool local, Responder r) {
            on_message(w, message, local, std::move(r));
        };
        auto w = std::make_unique<GtkAppWindow>(desc, host, [this](GtkAppWindow& gone) { window_gone(gone); });
        m_windows.push_back(std::move(w));
        return m_windows.back().get();
    }

    [[nodiscard]] Window* window(std::string_view label) const override {
        // A linear search that returns the first window whose label matches.
        for (const auto& w : m_windows)
            if (w->label() == label) return w.get();
        return nullptr;
    }

    // Callable from any thread: the delivery itself happens on the main one.
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        struct Delivery {
            GtkApplicationImpl* app;
            std::string event;
            std::string json;
        };
        // The payload is serialized on the calling thread as compact JSON. Invalid UTF-8 is
        // replaced rather than thrown. The unique_ptr in the callback frees the Delivery after it
        // reaches every open window. With the default context owned by the calling thread,
        // g_main_context_invoke runs the callback at once.
        g_main_context_invoke(
            nullptr,
            [](gpointer data) -> gboolean {
                std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
                for (const auto& w : d->app->m_windows) w->deliver_event(d->event, d->json);
                return G_SOURCE_REMOVE;
            },
            new Delivery{this, std::string(event),
                         payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)});
    }

    [[nodiscard]] const AppContext& context() const override { return m_context; }

private:
    // Starts the loopback server for the stream schemes, when there are
    // any; answers each one's base address. A server that cannot start
    // costs the films alone, not the program: the schemes are not offered,
    // so the page asks for addresses nothing serves and the media element
    // reports an error, while live channels, the guide and every other
    // screen go on working.
    std::map<std::string, std::string> serve_streams(StreamSchemes streams) {
        std::map<std::string, std::string> bases;
        if (streams.empty()) return bases;
        auto started = LoopbackServer::start();
        if (const auto* fault = std::get_if<ListenFault>(&started)) {
            write_log_line("[streams] stream schemes not offered: " + std::string(to_string(*fault)));
            return bases;
        }
        // From here each stream scheme is added to the one server and its base address recorded
        // under its name.
        m_streams = std::move(std::get<std::unique_ptr<LoopbackServer>>(started));
        for (auto& [name, handler] : streams) {
            // The program's own names: a bad one is a fault of the build.
            if (!m_streams->add(name, std::move(handler)))
                fatal("stream scheme '" + name + "' is not a URI scheme name or is registered twice");
            bases.emplace(name, m_streams->base_url(name));
        }
        return bases;
    }

    void emit_run(RunEvent e) {
        // Events raised before run has stored a handler are dropped.
        if (m_handler) m_handler(e);
    }

    static void serve_app(WebKitURISchemeRequest* request, gpointer self) {
        const auto* app = static_cast<GtkApplicationImpl*>(self);
        const std::string path = webkit_uri_scheme_request_get_path(request);
        // A path absent from the asset table is answered with a not-found error instead of a
        // response.
        auto body = app->m_context.assets.lookup(path);
        if (!body) {
            GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
            webkit_uri_scheme_request_finish_error(request, err);
            g_error_free(err);
            return;
        }
        // The body moves to the heap. The memory stream is given a free function that does
        // nothing, and the string is freed instead when the stream is finalized, through the data
        // attached to it.
        auto* owned = new std::string(std::move(*body));
        GInputStream* stream = g_memory_input_stream_new_from_data(
            owned->data(), static_cast<gssize>(owned->size()), [](gpointer) {});
        g_object_set_data_full(G_OBJECT(stream), "velora-body", owned,
                               [](gpointer p) { delete static_cast<std::string*>(p); });
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(owned->size()));
        const std::string mime(AssetTable::mime_type(path));
        // Every asset is labelled UTF-8, whatever its type.
        webkit_uri_scheme_response_set_content_type(response, (mime + "; charset=utf-8").c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        // Only HTML pages carry the content security policy.
        if (path.ends_with(".html"))
            soup_message_headers_append(headers, "Content-Security-Policy", app->m_context.html_policy().c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
    }

    // Copies the method, URI, headers and body out of WebKit's request before calling the handler,
    // so the handler never touches WebKit.
    static void serve_custom(WebKitURISchemeRequest* request, gpointer data) {
        const auto& handler = *static_cast<SchemeHandler*>(data);
        SchemeRequest req;
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        // A request without a method counts as a GET.
        req.method = method != nullptr ? method : "GET";
        req.uri = webkit_uri_scheme_request_get_uri(request);
        if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
            soup_message_headers_foreach(
                h,
                [](const char* name, const char* value, gpointer list) {
                    static_cast<HeaderList*>(list)->emplace_back(name, value);
                },
                &req.headers);
        }
        if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
            char buf[16384];
            gssize n = 0;
            // The body is read fully, and synchronously, in 16 KiB chunks; the loop stops at the
            // end of the stream or on a read error.
            while ((n = g_input_stream_read(body, buf, sizeof buf, nullptr, nullptr)) > 0)
                req.body.append(buf, static_cast<std::size_t>(n));
            g_object_unref(body);
        }
        // The extra reference keeps the request alive until finish has answered it on the main
        // thread; it is released after finish_request.
        g_object_ref(request);
        auto finish = [request](SchemeResponse response) {
            struct Done {
                WebKitURISchemeRequest* request;
                SchemeResponse response;
            };
            // Answered from a worker; WebKit is touched only on the main thread.
            g_main_context_invoke(
                nullptr,
                [](gpointer done) -> gboolean {
                    std::unique_ptr<Done> d(static_cast<Done*>(done));
                    finish_request(d->request, std::move(d->response));
                    g_object_unref(d->request);
                    return G_SOURCE_REMOVE;
                },
                new Done{request, std::move(response)});
        };
        // The handler may call finish later and from any thread.
        handler(std::move(req), std::move(finish));
    }

    static void finish_request(WebKitURISchemeRequest* request, SchemeResponse response) {
        // The body moves into the stream; it is not copied again.
        auto* body = new std::string(std::move(response.body));
        // The GBytes wraps the moved string and frees it when the last reference goes; the stream
        // holds one after g_bytes_unref here.
        GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                                   [](gpointer p) { delete static_cast<std::string*>(p); }, body);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
        g_bytes_unref(bytes);
        webkit_uri_scheme_response_set_status(r, response.status, nullptr);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : response.headers) {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
            // A header named exactly content-type also sets the response's content type.
            if (name == "content-type") webkit_uri_scheme_response_set_content_type(r, value.c_str());
        }
        webkit_uri_scheme_response_set_http_headers(r, headers);
        webkit_uri_scheme_request_finish_with_response(request, r);
        g_object_unref(r);
        g_object_unref(stream);
    }

    void on_message(GtkAppWindow& window, const std::string& text, bool local_page, Responder responder) {
        // The window's label and whether its page is local travel with the message, together with
        // the invoke handler and the key.
        handle_page_message(*this, m_invoke, m_key, window.label(), local_page, text, std::move(responder));
    }

    void window_gone(GtkAppWindow& gone) {
        // Drop it after this signal has returned; then, with no window left,
        // the application exits as a closed last window should.
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* pair = static_cast<std::pair<GtkApplicationImpl*, GtkAppWindow*>*>(data);
                auto* app = pair->first;
                // Erasing the unique_ptr destroys the window here, on a later turn than the signal
                // that reported it gone.
                std::erase_if(app->m_windows, [&](const auto& w) { return w.get() == pair->second; });
                delete pair;
                if (app->m_windows.empty()) app->exit(0);
                return G_SOURCE_REMOVE;
            },
            new std::pair<GtkApplicationImpl*, GtkAppWindow*>(this, &gone));
    }

    AppContext m_context;
    std::string m_key;
    std::string m_page_api;
    std::vector<std::string> m_features;
    WebKitWebContext* m_web = nullptr;
    std::unique_ptr<LoopbackServer> m_streams;  // none without stream schemes
    RunEventHandler m_handler;
    // Owns every open window, in order of creation.
    std::vector<std::unique_ptr<GtkAppWindow>> m_windows;
};

}  // namespace

void Application::missing_state(const char* type) {
    fatal(std::string("state requested before it was managed: ") + type);
}

// The program name is set before GTK starts. If the display cannot be opened, build reports an
// error and returns nothing.
std::unique_ptr<Application> AppBuilder::build(AppContext context, std::string& error) {
    g_set_prgname("velora-player");
    g_set_application_name(std::string(context.identity.product_name).c_str());
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        error = "cannot open the display (is DISPLAY set?)";
        return nullptr;
    }
    // Stream schemes go to the constructor, since the page script needs their bases. States, setup
    // and invoke are moved in after construction, and custom schemes are registered last.
    auto app = std::make_unique<GtkApplicationImpl>(std::move(context), std::move(m_stream_schemes));
    app->m_states = std::move(m_states);
    app->m_setup = std::move(m_setup);
    app->m_invoke = std::move(m_invoke);
    for (auto& [name, handler] : m_schemes) app->add_scheme(name, std::move(handler));
    return app;
}

}  // namespace velora::platform
