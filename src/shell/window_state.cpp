#include "shell/window_state.hpp"

#include <gtk/gtk.h>

#include <fstream>
#include <iterator>

#include "shell/json_args.hpp"
#include "shell/platform.hpp"
#include "shell/window.hpp"
#include "base/json_writer.hpp"

namespace tickwell {

WindowStates read_window_states(const std::filesystem::path& file) {
    WindowStates states;
    std::ifstream in(file, std::ios::binary);
    if (!in) return states;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto root = JsonArgs::parse(text);
    if (!root) return states;
    for (const auto& label : root->keys()) {
        auto entry = root->object(label);
        if (!entry) continue;
        auto w = entry->integer("width"), h = entry->integer("height"), x = entry->integer("x"), y = entry->integer("y");
        if (!w || !h || !x || !y || *w <= 0 || *h <= 0) continue;
        states[label] = WindowState{.width = static_cast<int>(*w),
                                    .height = static_cast<int>(*h),
                                    .x = static_cast<int>(*x),
                                    .y = static_cast<int>(*y),
                                    .maximized = entry->boolean("maximized").value_or(false),
                                    .visible = entry->boolean("visible").value_or(true),
                                    .decorated = entry->boolean("decorated").value_or(true),
                                    .fullscreen = entry->boolean("fullscreen").value_or(false)};
    }
    return states;
}

Result<void> write_window_states(const std::filesystem::path& file, const WindowStates& states) {
    JsonWriter out(JsonWriter::Style::pretty);
    out.begin_object();
    for (const auto& [label, state] : states) {
        out.key(label);
        out.begin_object();
        out.key("width");
        out.integer(state.width);
        out.key("height");
        out.integer(state.height);
        out.key("x");
        out.integer(state.x);
        out.key("y");
        out.integer(state.y);
        out.key("maximized");
        out.boolean(state.maximized);
        out.key("visible");
        out.boolean(state.visible);
        out.key("decorated");
        out.boolean(state.decorated);
        out.key("fullscreen");
        out.boolean(state.fullscreen);
        out.end_object();
    }
    out.end_object();
    std::string text = std::move(out).take();

    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    auto temp = file;
    temp += ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << text;
        f.flush();
        if (!f) return Error{"Could not save the window state: cannot write " + temp.string()};
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) return Error{"Could not save the window state: " + ec.message()};
    return success();
}

Result<void> WindowStatePlugin::initialize(Application& app) {
    file_ = platform::user_config_dir() / app.context().identifier / ".window-state.json";
    states_ = read_window_states(file_);
    return success();
}

namespace {

struct Tracked {
    WindowStatePlugin* plugin;
    Application* app;
    Window* window;
};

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

void WindowStatePlugin::on_window_created(Application& app, Window& window, WindowStart& start) {
    GtkWindow* w = window.gtk_window();
    if (auto it = states_.find(window.label()); it != states_.end()) {
        const WindowState& s = it->second;
        gtk_window_set_default_size(w, s.width, s.height);
        if (on_some_monitor(s)) {
            gtk_window_set_position(w, GTK_WIN_POS_NONE);
            gtk_window_move(w, s.x, s.y);
        }
        gtk_window_set_decorated(w, s.decorated);
        if (s.maximized) gtk_window_maximize(w);
        if (s.fullscreen) gtk_window_fullscreen(w);
        // The tray, the hotkey and a second launch bring a hidden window back.
        if (!s.visible) start.visible = false;
    }
    auto* tracked = new Tracked{this, &app, &window};
    g_object_set_data_full(G_OBJECT(w), "tickwell-window-state", tracked,
                           [](gpointer p) { delete static_cast<Tracked*>(p); });
    auto changed = +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* t = static_cast<Tracked*>(data);
        t->plugin->track(*t->window);
        t->plugin->schedule_save(*t->app);
        return FALSE;
    };
    g_signal_connect(w, "configure-event", G_CALLBACK(changed), tracked);
    g_signal_connect(w, "window-state-event", G_CALLBACK(changed), tracked);
    g_signal_connect(w, "hide", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* t = static_cast<Tracked*>(data);
                         t->plugin->save(*t->app);
                     }),
                     tracked);
}

void WindowStatePlugin::track(Window& window) {
    GtkWindow* w = window.gtk_window();
    if (!gtk_widget_get_realized(GTK_WIDGET(w))) return;
    WindowState& s = states_[window.label()];
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    const auto flags = gdk_window_get_state(gdk);
    s.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    s.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    s.decorated = gtk_window_get_decorated(w);
    s.visible = gtk_widget_get_visible(GTK_WIDGET(w));
    // The normal size and place are kept while maximized, so un-maximizing next time restores them.
    if (!s.maximized && !s.fullscreen && s.visible && (flags & GDK_WINDOW_STATE_ICONIFIED) == 0) {
        gtk_window_get_size(w, &s.width, &s.height);
        gtk_window_get_position(w, &s.x, &s.y);
    }
}

void WindowStatePlugin::schedule_save(Application& app) {
    platform::cancel_timer(save_timer_);
    save_timer_ = platform::run_after(500, [this, &app] {
        save_timer_ = 0;
        save(app);
    });
}

void WindowStatePlugin::save(Application& app) {
    for (const auto& config : app.context().windows) {
        if (Window* window = app.get_window(config.label)) track(*window);
    }
    if (states_.empty()) return;
    (void)write_window_states(file_, states_);
}

void WindowStatePlugin::on_exit(Application& app) {
    if (save_timer_ != 0) {
        platform::cancel_timer(save_timer_);
        save_timer_ = 0;
    }
    save(app);
}

}  // namespace tickwell
