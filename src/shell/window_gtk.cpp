// The window on GTK: a GtkWindow holding the web view, its signals routed to the
// application as window events.
#include "shell/window_gtk.hpp"

#include <gdk/gdkx.h>

#include "shell/application.hpp"
#include "shell/owned.hpp"

namespace tickwell {

namespace {

// make_window always stores a GtkWindow here, so the cast holds for every Window it builds.
GtkWindow* gtk_window_of(const Window& window) { return GTK_WINDOW(window.native().window); }

// One per window, heap-allocated in make_window and attached to the widget so it is deleted with
// it; every signal handler below receives it as its user data.
struct Signals {
    Application* app;
    Window* window;
};

// Returning TRUE in both branches stops GTK's default destroy, so the window survives unless a
// listener lets the close through and the program exits.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* s = static_cast<Signals*>(data);
    WindowEvent event{WindowEvent::CloseRequested};
    s->app->window_event(*s->window, event);
    if (event.close_prevented) return TRUE;
    // Closing the last window ends the program.
    s->app->exit(0);
    return TRUE;
}

// Fires on every move and resize. Returning FALSE lets GTK's own configure handling run too.
gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* s = static_cast<Signals*>(data);
    WindowEvent event{WindowEvent::Resized};
    s->app->window_event(*s->window, event);
    if (s->window->native().on_changed) s->window->native().on_changed();
    return FALSE;
}

// This cache is what is_minimized, is_maximized, is_fullscreen and toggle_maximize read. It stays
// 0, so all of them are false, until the first state event arrives.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* s = static_cast<Signals*>(data);
    s->window->native().state = event->new_window_state;
    if (s->window->native().on_changed) s->window->native().on_changed();
    return FALSE;
}

// Connected to both focus-in and focus-out; the direction comes from focus->in.
gboolean on_focus(GtkWidget*, GdkEventFocus* focus, gpointer data) {
    auto* s = static_cast<Signals*>(data);
    WindowEvent event{focus->in ? WindowEvent::Focused : WindowEvent::Unfocused};
    s->app->window_event(*s->window, event);
    return FALSE;
}

void on_hide(GtkWidget*, gpointer data) {
    auto* s = static_cast<Signals*>(data);
    if (s->window->native().on_hidden) s->window->native().on_hidden();
}

// Example on a 1920x1080 monitor at 0,0: x must lie in (-40, 1880) and y in [-10, 1040). A saved x
// of 1900 fails, so the window manager places the window. An x of -30 passes, since -30 + 40 > 0.
bool on_some_monitor(const WindowState& s) {
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        // At least a corner of the title bar must be reachable.
        if (s.x + 40 > area.x && s.x < area.x + area.width - 40 && s.y >= area.y - 10 && s.y < area.y + area.height - 40) {
            return true;
        }
    }
    return false;
}

}  // namespace

Window::Window(std::string label, std::unique_ptr<Native> native)
    : label_(std::move(label)), native_(std::move(native)) {}

// Destroying the toplevel also disposes of the web view added to it in make_window.
Window::~Window() {
    if (native_->window != nullptr) gtk_widget_destroy(native_->window);
}

void Window::show() { gtk_widget_show(native_->window); }

void Window::hide() { gtk_widget_hide(native_->window); }

void Window::unminimize() {
    if (is_minimized()) gtk_window_deiconify(gtk_window_of(*this));
}

void Window::set_focus() {
    if (!gtk_widget_get_visible(native_->window)) return;
    // A current server time, so the window manager's focus-stealing rule lets it through.
    guint32 time = GDK_CURRENT_TIME;
    GdkWindow* gdk_window = gtk_widget_get_window(native_->window);
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
    gtk_window_present_with_time(gtk_window_of(*this), time);
    gtk_widget_grab_focus(GTK_WIDGET(native_->view));
}

bool Window::is_visible() const { return gtk_widget_get_visible(native_->window); }
bool Window::is_minimized() const { return (native_->state & GDK_WINDOW_STATE_ICONIFIED) != 0; }
bool Window::is_maximized() const { return (native_->state & GDK_WINDOW_STATE_MAXIMIZED) != 0; }
bool Window::is_fullscreen() const { return (native_->state & GDK_WINDOW_STATE_FULLSCREEN) != 0; }
bool Window::is_focused() const { return gtk_window_is_active(gtk_window_of(*this)); }
bool Window::is_decorated() const { return gtk_window_get_decorated(gtk_window_of(*this)); }
bool Window::is_resizable() const { return gtk_window_get_resizable(gtk_window_of(*this)); }
bool Window::is_closable() const { return gtk_window_get_deletable(gtk_window_of(*this)); }

std::string Window::title() const {
    const char* title = gtk_window_get_title(gtk_window_of(*this));
    return title != nullptr ? title : "";
}

int Window::scale_factor() const { return gtk_widget_get_scale_factor(native_->window); }

// gtk_window_get_size gives logical pixels, so 800x600 at scale 2 is reported as 1600x1200.
WindowSize Window::inner_size() const {
    WindowSize size;
    gtk_window_get_size(gtk_window_of(*this), &size.width, &size.height);
    const int scale = scale_factor();
    return {size.width * scale, size.height * scale};
}

// Before the widget is realized there is no GdkWindow, and the result stays 0x0.
WindowSize Window::outer_size() const {
    WindowSize size;
    if (GdkWindow* gdk = gtk_widget_get_window(native_->window)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        size = {frame.width, frame.height};
    }
    const int scale = scale_factor();
    return {size.width * scale, size.height * scale};
}

WindowPosition Window::position() const {
    WindowPosition place;
    gtk_window_get_position(gtk_window_of(*this), &place.x, &place.y);
    const int scale = scale_factor();
    return {place.x * scale, place.y * scale};
}

// Decides from the cached state bits, so before any window-state event it always maximizes.
void Window::toggle_maximize() {
    GtkWindow* w = gtk_window_of(*this);
    if (!gtk_window_get_resizable(w)) return;
    if (is_maximized()) {
        gtk_window_unmaximize(w);
    } else {
        gtk_window_maximize(w);
    }
}

// Reads only the GtkSettings property, in whatever way that property was set.
bool Window::prefers_dark_theme() const {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

// The numbers are logical pixels, as current_state records them, so no scale factor is applied.
// GTK_WIN_POS_NONE drops a centering asked for by the config, which would otherwise override the
// move. The default size only matters before the first map.
void Window::restore_state(const WindowState& s) {
    GtkWindow* w = gtk_window_of(*this);
    gtk_window_set_default_size(w, s.width, s.height);
    if (on_some_monitor(s)) {
        gtk_window_set_position(w, GTK_WIN_POS_NONE);
        gtk_window_move(w, s.x, s.y);
    }
    gtk_window_set_decorated(w, s.decorated);
    if (s.maximized) gtk_window_maximize(w);
    if (s.fullscreen) gtk_window_fullscreen(w);
}

// Reads the GDK state directly rather than the cached bits. Size and place are refreshed only for
// a shown, normal window. While maximized, full screen, hidden or minimized, the kept normal
// geometry passes through, so un-maximizing after a restart returns to it.
std::optional<WindowState> Window::current_state(const WindowState& kept) const {
    GtkWindow* w = gtk_window_of(*this);
    if (!gtk_widget_get_realized(native_->window)) return std::nullopt;
    WindowState s = kept;
    const auto flags = gdk_window_get_state(gtk_widget_get_window(native_->window));
    s.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    s.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    s.decorated = gtk_window_get_decorated(w);
    s.visible = gtk_widget_get_visible(native_->window);
    if (!s.maximized && !s.fullscreen && s.visible && (flags & GDK_WINDOW_STATE_ICONIFIED) == 0) {
        gtk_window_get_size(w, &s.width, &s.height);
        gtk_window_get_position(w, &s.x, &s.y);
    }
    return s;
}

// Each call replaces both callbacks; they are invoked from on_configure, on_window_state and
// on_hide.
void Window::on_state_change(std::function<void()> changed, std::function<void()> hidden) {
    native_->on_changed = std::move(changed);
    native_->on_hidden = std::move(hidden);
}

void Window::evaluate_script(const std::string& script) {
    webkit_web_view_evaluate_javascript(native_->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

// Hints apply only when a width bound is given, and a missing height falls back to 0 or G_MAXINT.
// For example, min_width 400 alone yields a minimum of 400x0.
std::unique_ptr<Window> make_window(Application& app, const WindowConfig& config, WebKitWebView* view) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* w = GTK_WINDOW(widget);
    gtk_window_set_title(w, config.title.c_str());
    gtk_window_set_default_size(w, config.width, config.height);
    gtk_window_set_resizable(w, config.resizable);
    gtk_window_set_decorated(w, config.decorations);
    gtk_window_set_deletable(w, config.closable);
    gtk_window_set_accept_focus(w, TRUE);
    gtk_window_set_focus_on_map(w, config.focus);
    if (config.min_width || config.max_width) {
        GdkGeometry hints{};
        int mask = 0;
        if (config.min_width) {
            hints.min_width = *config.min_width;
            hints.min_height = config.min_height.value_or(0);
            mask |= GDK_HINT_MIN_SIZE;
        }
        if (config.max_width) {
            hints.max_width = *config.max_width;
            hints.max_height = config.max_height.value_or(G_MAXINT);
            mask |= GDK_HINT_MAX_SIZE;
        }
        gtk_window_set_geometry_hints(w, nullptr, &hints, GdkWindowHints(mask));
    }
    if (config.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    if (config.maximized) gtk_window_maximize(w);
    if (config.fullscreen) gtk_window_fullscreen(w);
    // rgba is read as 8-bit RGBA with a row stride of width*4, so it needs width*height*4 bytes.
    if (const auto& icon = app.context().default_window_icon; icon && !icon->rgba.empty()) {
        GBytesRef bytes(g_bytes_new(icon->rgba.data(), icon->rgba.size()));
        GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon->width,
                                                         icon->height, icon->width * 4));
        gtk_window_set_icon(w, pixbuf.get());
    }
    // The view becomes the window's only child and is shown now, so showing the window later
    // reveals the content at once.
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));

    auto native = std::make_unique<Window::Native>();
    native->window = widget;
    native->view = view;
    auto window = std::make_unique<Window>(config.label, std::move(native));

    // Built after the Window so it can point at it; the destroy notify frees it when the widget's
    // data is released.
    auto* signals = new Signals{&app, window.get()};
    g_object_set_data_full(G_OBJECT(widget), "tickwell-signals", signals,
                           [](gpointer p) { delete static_cast<Signals*>(p); });
    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), signals);
    g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), signals);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), signals);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus), signals);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus), signals);
    g_signal_connect(widget, "hide", G_CALLBACK(on_hide), signals);
    return window;
}

}  // namespace tickwell
