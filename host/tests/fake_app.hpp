#pragma once
// A stand-in for the GTK application: two windows, "main" and "controls",
// whose state the test sets, an exit that throws instead of ending, and the
// events it was asked to send.
#include "platform/application.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velora::test {

struct ExitCalled {
    int code;
};

class FakeWindow final : public velora::platform::Window {
public:
    explicit FakeWindow(std::string label) : m_label(std::move(label)) {}
    const std::string& label() const override { return m_label; }
    void on_event(std::function<void(velora::platform::WindowEvent)>) override {}
    std::optional<double> scale_factor() const override { return 1.0; }
    bool set_zoom(double) override { return true; }
    void set_fullscreen(bool on) override { fs = on; }
    std::optional<bool> fullscreen_state() const override { return fs; }
    std::optional<bool> fullscreen() const override { return fs; }
    std::optional<bool> maximized() const override { return false; }
    std::optional<velora::platform::WindowPosition> outer_position() const override {
        return velora::platform::WindowPosition{10, 20};
    }
    std::optional<velora::platform::WindowSize> inner_size() const override {
        return velora::platform::WindowSize{1280, 720};
    }
    std::optional<bool> fs = false;

private:
    std::string m_label;
};

// A context with the program's identity, no page files and the given
// update settings (none by default).
inline velora::AppContext test_context(velora::UpdaterSettings updater = {"", ""}) {
    return velora::AppContext{
        .identity = {"Velora Player", "1.0.29", "com.velora.player"},
        .content_security_policy = "default-src 'self'",
        .updater = updater,
        .icon = {},
        .assets = velora::AssetTable(std::span<const velora::embedded::EmbeddedFile>{}),
        .script_hash = "",
        .permissions = {},
        .page_api_script = "",
        .page_bridge_script = "",
    };
}

class FakeApp final : public velora::platform::Application {
public:
    [[noreturn]] void run(RunEventHandler) override { throw ExitCalled{-1}; }
    [[noreturn]] void exit(int code) override { throw ExitCalled{code}; }
    std::vector<velora::platform::MonitorRect> monitors() const override { return {}; }
    velora::platform::Window* create_window(const velora::platform::WindowSpec&, std::string&) override { return nullptr; }
    velora::platform::Window* window(std::string_view label) const override {
        for (auto* w : {&main, &controls})
            if (w->label() == label) return const_cast<FakeWindow*>(w);
        return nullptr;
    }
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        emitted.emplace_back(std::string(event), payload);
    }
    // Without a context set, asking for one fails the way a library call
    // deep in a command can.
    const velora::AppContext& context() const override {
        if (!app_context) throw std::runtime_error("no application context in this test");
        return *app_context;
    }
    FakeWindow main{"main"};
    FakeWindow controls{"controls"};
    std::vector<std::pair<std::string, nlohmann::ordered_json>> emitted;
    std::optional<velora::AppContext> app_context;
};

}  // namespace velora::test
