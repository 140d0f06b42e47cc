#pragma once
// The desktop application framework the host is written against: a builder,
// a managed-state store, a setup hook run when the event loop is ready, run
// events, windows and process exit. Only this folder sees GTK.
#include "base/invocation.hpp"
#include "context/app_context.hpp"
#include "platform/scheme.hpp"
#include "platform/stream_scheme.hpp"
#include "platform/window_placement.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace velora::platform {

enum class RunEvent { ready, exit_requested, exit };

enum class WindowEvent { resized, scale_factor_changed, close_requested, destroyed };

class Application;

// One top-level window. Its queries answer none once the native window is
// gone, which happens before the destroyed event is delivered.
class Window : public WindowQueries {
public:
    virtual ~Window() override = default;
    [[nodiscard]] virtual const std::string& label() const = 0;
    // Replaces the window's event handler.
    virtual void on_event(std::function<void(WindowEvent)> handler) = 0;
    [[nodiscard]] virtual std::optional<double> scale_factor() const = 0;
    // The webview's page zoom (1.0 = 100 %); false when it could not be set.
    virtual bool set_zoom(double factor) = 0;
    virtual void set_fullscreen(bool on) = 0;
    // The fullscreen state last requested or last reported by the window
    // system, whichever came later (GTK applies the request asynchronously).
    [[nodiscard]] virtual std::optional<bool> fullscreen_state() const = 0;
};

struct WindowSpec {
    std::string label;
    std::string title;
    int min_width = 0;   // logical pixels
    int min_height = 0;
    // Where to open, from the program's remembered geometry; none opens the
    // window at the default size, centred.
    std::optional<WindowPlacement> geometry;
    int default_width = 0;   // logical pixels
    int default_height = 0;
    // The application page to show, relative to the application's origin.
    std::string page = "index.html";
    // Scripts run before the page's own, in the top frame only, after the
    // host page API.
    std::vector<std::string> init_scripts;
};

class Application {
public:
    using SetupHook = std::function<std::optional<std::string>(Application&)>;
    using RunEventHandler = std::function<void(RunEvent)>;

    virtual ~Application() = default;

    template <class T>
    [[nodiscard]] std::shared_ptr<T> state() const {
        const auto it = m_states.find(std::type_index(typeid(T)));
        if (it == m_states.end()) missing_state(typeid(T).name());
        return std::static_pointer_cast<T>(it->second);
    }

    // Hands the main thread to the event loop for good.
    [[noreturn]] virtual void run(RunEventHandler handler) = 0;
    // Raises exit_requested, then exit, and ends the process with `code`
    // without unwinding, so no static is destroyed under a running worker.
    [[noreturn]] virtual void exit(int code) = 0;

    // Monitor areas in physical pixels, in the order the display lists them.
    [[nodiscard]] virtual std::vector<MonitorRect> monitors() const = 0;
    // The new window, or a description of why it could not be made.
    virtual Window* create_window(const WindowSpec& desc, std::string& error) = 0;
    [[nodiscard]] virtual Window* window(std::string_view label) const = 0;
    // Sends a named event with a JSON payload to the pages of every window.
    virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
    [[nodiscard]] virtual const AppContext& context() const = 0;

protected:
    friend class AppBuilder;
    [[noreturn]] static void missing_state(const char* type);
    std::map<std::type_index, std::shared_ptr<void>> m_states;
    SetupHook m_setup;
    InvokeHandler m_invoke;
};

class AppBuilder {
public:
    template <class T>
    AppBuilder& manage(std::shared_ptr<T> value) {
        m_states[std::type_index(typeid(T))] = std::move(value);
        return *this;
    }
    AppBuilder& setup(Application::SetupHook hook) {
        m_setup = std::move(hook);
        return *this;
    }
    // Serves the URI scheme `name` in every webview, from its first page load.
    AppBuilder& register_uri_scheme(std::string name, SchemeHandler handler) {
        m_schemes.emplace_back(std::move(name), std::move(handler));
        return *this;
    }
    // Serves the URI scheme `name` to the media element as well: over HTTP
    // on 127.0.0.1, at the address the page API's schemeUrl answers for it.
    // When no loopback server can start, the scheme is not offered and
    // schemeUrl answers its "<name>://localhost/" form, which nothing serves.
    AppBuilder& register_stream_scheme(std::string name, StreamHandler handler) {
        m_stream_schemes.emplace_back(std::move(name), std::move(handler));
        return *this;
    }
    AppBuilder& invoke_handler(InvokeHandler handler) {
        m_invoke = std::move(handler);
        return *this;
    }
    // Connects to the display; on failure answers nullptr and the reason.
    std::unique_ptr<Application> build(AppContext context, std::string& error);

private:
    std::map<std::type_index, std::shared_ptr<void>> m_states;
    Application::SetupHook m_setup;
    InvokeHandler m_invoke;
    std::vector<std::pair<std::string, SchemeHandler>> m_schemes;
    std::vector<std::pair<std::string, StreamHandler>> m_stream_schemes;
};

}  // namespace velora::platform
