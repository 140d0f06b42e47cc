#pragma once
#include "platform/application.hpp"

#include <gtk/gtk.h>

namespace velora::platform {

// A GtkWindow that owns its signal connections; sizes and positions cross
// this boundary in physical pixels (GTK's logical ones times the scale).
class GtkAppWindow final : public Window {
public:
    GtkAppWindow(const WindowSpec& spec, std::function<void(GtkAppWindow&)> on_destroyed);
    GtkAppWindow(const GtkAppWindow&) = delete;
    GtkAppWindow& operator=(const GtkAppWindow&) = delete;
    ~GtkAppWindow() override;

    [[nodiscard]] const std::string& label() const override { return m_label; }
    void on_event(std::function<void(WindowEvent)> handler) override { m_handler = std::move(handler); }
    [[nodiscard]] std::optional<double> scale_factor() const override;

    [[nodiscard]] std::optional<bool> fullscreen() const override;
    [[nodiscard]] std::optional<bool> maximized() const override;
    [[nodiscard]] std::optional<WindowPosition> outer_position() const override;
    [[nodiscard]] std::optional<WindowSize> inner_size() const override;

    [[nodiscard]] GtkWindow* native() const { return m_window; }

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static void on_scale_notify(GObject*, GParamSpec*, gpointer self);
    void emit(WindowEvent e);
    [[nodiscard]] int scale() const;

    std::string m_label;
    GtkWindow* m_window = nullptr;
    std::function<void(WindowEvent)> m_handler;
    std::function<void(GtkAppWindow&)> m_on_destroyed;
    int m_last_width = -1;
    int m_last_height = -1;
};

}  // namespace velora::platform
