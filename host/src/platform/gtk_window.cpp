#include "platform/gtk_window.hpp"

#include <gdk/gdkx.h>

namespace velora::platform {
namespace {

template <class F>
void connect(gpointer instance, const char* signal, F callback, gpointer data) {
    g_signal_connect(instance, signal, G_CALLBACK(callback), data);  // NOLINT
}

}  // namespace

GtkAppWindow::GtkAppWindow(const WindowSpec& spec, std::function<void(GtkAppWindow&)> on_destroyed)
    : m_label(spec.label), m_on_destroyed(std::move(on_destroyed)) {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Our reference keeps the object alive until we drop it, whatever GTK does.
    g_object_ref_sink(m_window);
    gtk_window_set_title(m_window, spec.title.c_str());
    gtk_window_set_role(m_window, spec.label.c_str());
    gtk_widget_set_name(GTK_WIDGET(m_window), spec.label.c_str());

    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(m_window, nullptr, &hints, GDK_HINT_MIN_SIZE);

    const int s = scale();
    if (spec.geometry) {
        // Saved numbers are physical; GTK takes logical ones.
        const auto& g = *spec.geometry;
        gtk_window_set_default_size(m_window, static_cast<int>(g.w) / s, static_cast<int>(g.h) / s);
        gtk_window_move(m_window, g.x / s, g.y / s);
        if (g.maximized) gtk_window_maximize(m_window);
        if (g.fullscreen) gtk_window_fullscreen(m_window);
    } else {
        gtk_window_set_default_size(m_window, spec.default_width, spec.default_height);
        gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
    }

    connect(m_window, "delete-event", &GtkAppWindow::on_delete, this);
    connect(m_window, "destroy", &GtkAppWindow::on_destroy, this);
    connect(m_window, "configure-event", &GtkAppWindow::on_configure, this);
    connect(m_window, "notify::scale-factor", &GtkAppWindow::on_scale_notify, this);
    gtk_widget_show_all(GTK_WIDGET(m_window));
}

GtkAppWindow::~GtkAppWindow() {
    if (m_window == nullptr) return;
    g_signal_handlers_disconnect_by_data(m_window, this);
    GtkWindow* w = m_window;
    m_window = nullptr;
    gtk_widget_destroy(GTK_WIDGET(w));
    g_object_unref(w);
}

void GtkAppWindow::emit(WindowEvent e) {
    if (m_handler) m_handler(e);
}

int GtkAppWindow::scale() const {
    if (m_window != nullptr) return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(m_window)));
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    return monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkAppWindow*>(self)->emit(WindowEvent::close_requested);
    return FALSE;  // never prevent the close
}

void GtkAppWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* me = static_cast<GtkAppWindow*>(self);
    // The native window is gone before anyone hears of it, so every query
    // from here on answers none.
    g_signal_handlers_disconnect_by_data(me->m_window, me);
    GtkWindow* w = me->m_window;
    me->m_window = nullptr;
    me->emit(WindowEvent::destroyed);
    g_object_unref(w);
    if (me->m_on_destroyed) me->m_on_destroyed(*me);
}

gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEventConfigure* ev, gpointer self) {
    auto* me = static_cast<GtkAppWindow*>(self);
    if (ev->width != me->m_last_width || ev->height != me->m_last_height) {
        me->m_last_width = ev->width;
        me->m_last_height = ev->height;
        me->emit(WindowEvent::resized);
    }
    return FALSE;
}

void GtkAppWindow::on_scale_notify(GObject*, GParamSpec*, gpointer self) {
    static_cast<GtkAppWindow*>(self)->emit(WindowEvent::scale_factor_changed);
}

std::optional<double> GtkAppWindow::scale_factor() const {
    if (m_window == nullptr) return std::nullopt;
    return static_cast<double>(scale());
}

std::optional<bool> GtkAppWindow::fullscreen() const {
    if (m_window == nullptr) return std::nullopt;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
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
    if (w <= 0 || h <= 0) return std::nullopt;
    const auto s = static_cast<unsigned>(scale());
    return WindowSize{static_cast<unsigned>(w) * s, static_cast<unsigned>(h) * s};
}

}  // namespace velora::platform
