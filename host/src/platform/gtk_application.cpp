#include "platform/application.hpp"

#include "lib/process_setup.hpp"
#include "platform/gtk_window.hpp"

#include <cstdio>
#include <unistd.h>

namespace velora::platform {
namespace {

class GtkApplicationImpl final : public Application {
public:
    explicit GtkApplicationImpl(std::string name) : m_name(std::move(name)) {}

    [[noreturn]] void run(RunEventHandler handler) override {
        m_handler = std::move(handler);
        g_idle_add(
            [](gpointer self) -> gboolean {
                auto* app = static_cast<GtkApplicationImpl*>(self);
                app->emit(RunEvent::ready);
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

    [[noreturn]] void exit(int code) override {
        emit(RunEvent::exit_requested);
        emit(RunEvent::exit);
        std::fflush(nullptr);
        // Workers may still hold the statics: end without destroying them.
        ::_exit(code);
    }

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

    Window* create_window(const WindowSpec& spec, std::string& error) override {
        if (window(spec.label) != nullptr) {
            error = "a window labelled '" + spec.label + "' already exists";
            return nullptr;
        }
        auto w = std::make_unique<GtkAppWindow>(spec, [this](GtkAppWindow& gone) { window_gone(gone); });
        m_windows.push_back(std::move(w));
        return m_windows.back().get();
    }

    [[nodiscard]] Window* window(std::string_view label) const override {
        for (const auto& w : m_windows)
            if (w->label() == label) return w.get();
        return nullptr;
    }

private:
    void emit(RunEvent e) {
        if (m_handler) m_handler(e);
    }

    void window_gone(GtkAppWindow& gone) {
        // Drop it after this signal has returned; then, with no window left,
        // the application exits as a closed last window should.
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* pair = static_cast<std::pair<GtkApplicationImpl*, GtkAppWindow*>*>(data);
                auto* app = pair->first;
                std::erase_if(app->m_windows, [&](const auto& w) { return w.get() == pair->second; });
                delete pair;
                if (app->m_windows.empty()) app->exit(0);
                return G_SOURCE_REMOVE;
            },
            new std::pair<GtkApplicationImpl*, GtkAppWindow*>(this, &gone));
    }

    std::string m_name;
    RunEventHandler m_handler;
    std::vector<std::unique_ptr<GtkAppWindow>> m_windows;
};

}  // namespace

void Application::missing_state(const char* type) {
    fatal(std::string("state requested before it was managed: ") + type);
}

std::unique_ptr<Application> AppBuilder::build(const AppContext& context, std::string& error) {
    g_set_prgname("velora-player");
    g_set_application_name(std::string(context.identity.product_name).c_str());
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        error = "cannot open the display (is DISPLAY set?)";
        return nullptr;
    }
    auto app = std::make_unique<GtkApplicationImpl>(std::string(context.identity.product_name));
    app->m_states = std::move(m_states);
    app->m_setup = std::move(m_setup);
    return app;
}

}  // namespace velora::platform
