#pragma once
#include "platform/application.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace velora::platform {

class GtkAppWindow;

// What a window's webview needs from the application that owns it.
struct WebHost {
    WebKitWebContext* context = nullptr;
    std::string origin;           // "velora://localhost"
    std::string page_api_script;  // run first in every page
    const WindowIcon* icon = nullptr;
    // Engine features switched on in each webview's settings, by identifier;
    // one this WebKit does not know is skipped.
    std::vector<std::string> features;
    // A page's message on the command channel, as JSON text.
    std::function<void(GtkAppWindow&, const std::string& message, bool local_page, Responder)> on_message;
};

// A GtkWindow holding one webview. It owns its signal connections; sizes and
// positions cross this boundary in physical pixels (GTK's logical ones times
// the scale).
class GtkAppWindow final : public Window {
public:
    GtkAppWindow(const WindowSpec& desc, const WebHost& host, std::function<void(GtkAppWindow&)> on_destroyed);
    GtkAppWindow(const GtkAppWindow&) = delete;
    GtkAppWindow& operator=(const GtkAppWindow&) = delete;
    ~GtkAppWindow() override;

    [[nodiscard]] const std::string& label() const override { return m_label; }
    void on_event(std::function<void(WindowEvent)> handler) override { m_handler = std::move(handler); }
    [[nodiscard]] std::optional<double> scale_factor() const override;
    bool set_zoom(double factor) override;
    void set_fullscreen(bool on) override;
    [[nodiscard]] std::optional<bool> fullscreen_state() const override;

    [[nodiscard]] std::optional<bool> fullscreen() const override;
    [[nodiscard]] std::optional<bool> maximized() const override;
    [[nodiscard]] std::optional<WindowPosition> outer_position() const override;
    [[nodiscard]] std::optional<WindowSize> inner_size() const override;

    // Hands an event to the page's listeners.
    void deliver_event(std::string_view event, const std::string& payload_json);

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static void on_scale_notify(GObject*, GParamSpec*, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    void schedule_reload(guint delay_ms);
    void cancel_reload();
    void emit(WindowEvent e);
    [[nodiscard]] int scale() const;
    [[nodiscard]] bool shows_own_page() const;
    void build_webview(const WindowSpec& desc, const WebHost& host);

    std::string m_label;
    std::string m_origin;
    GtkWindow* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    WebKitUserContentManager* m_content = nullptr;
    std::function<void(GtkAppWindow&, const std::string&, bool, Responder)> m_on_message;
    std::function<void(WindowEvent)> m_handler;
    std::function<void(GtkAppWindow&)> m_on_destroyed;
    std::string m_start_uri;
    // When the page was loaded again after its web process ended, oldest first.
    std::deque<std::chrono::steady_clock::time_point> m_reloads;
    guint m_reload_source = 0;
    std::optional<bool> m_fullscreen_state;
    int m_last_width = -1;
    int m_last_height = -1;
};

}  // namespace velora::platform
