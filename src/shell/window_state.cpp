/*
 * Persists each window's geometry and flags as a JSON object keyed by window label, and runs the
 * plugin that applies and tracks them. initialize loads the file into states_, and
 * on_window_created restores a known window and installs change and hide callbacks. A change
 * records the window and debounces a write. Hiding and exit write at once, each time after
 * re-recording every open window.
 */
#include "shell/window_state.hpp"

#include <fstream>
#include <iterator>

#include "shell/json_args.hpp"
#include "shell/platform.hpp"
#include "base/atomic_file.hpp"
#include "base/json_writer.hpp"

namespace tickwell {

// An entry counts only with all four integers and a positive size. The position may be negative,
// and missing flags take the WindowState defaults.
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
    const auto integer = [&out](std::string_view key, int value) {
        out.key(key);
        out.integer(value);
    };
    const auto boolean = [&out](std::string_view key, bool value) {
        out.key(key);
        out.boolean(value);
    };
    for (const auto& [label, state] : states) {
        out.key(label);
        out.begin_object();
        integer("width", state.width);
        integer("height", state.height);
        integer("x", state.x);
        integer("y", state.y);
        boolean("maximized", state.maximized);
        boolean("visible", state.visible);
        boolean("decorated", state.decorated);
        boolean("fullscreen", state.fullscreen);
        out.end_object();
    }
    out.end_object();
    std::string text = std::move(out).take();

    std::error_code ec;
    // A failure to create the folder is ignored here; it surfaces as the atomic write's error.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (auto written = write_file_atomically(file, text); !written)
        return Error{"Could not save the window state: " + written.message()};
    return success();
}

Result<void> WindowStatePlugin::initialize(Application& app) {
    file_ = platform::user_config_dir() / app.context().identifier / ".window-state.json";
    states_ = read_window_states(file_);
    return success();
}

// The raw pointer assumes the window outlives its callbacks, which live in the window's own native
// part.
void WindowStatePlugin::on_window_created(Application& app, Window& window, WindowStart& start) {
    if (auto it = states_.find(window.label()); it != states_.end()) {
        window.restore_state(it->second);
        // The tray, the hotkey and a second launch bring a hidden window back.
        if (!it->second.visible) start.visible = false;
    }
    Window* tracked = &window;
    window.on_state_change(
        [this, &app, tracked] {
            record(*tracked);
            schedule_save(app);
        },
        [this, &app] { save(app); });
}

void WindowStatePlugin::record(const Window& window) {
    auto kept = states_.find(window.label());
    auto now = window.current_state(kept != states_.end() ? kept->second : WindowState{});
    if (now) states_[window.label()] = *now;
}

// Each change cancels the pending timer, so a drag producing many configure events causes one
// write 500 ms after the last.
void WindowStatePlugin::schedule_save(Application& app) {
    platform::cancel_timer(save_timer_);
    save_timer_ = platform::run_after(500, [this, &app] {
        save_timer_ = 0;
        save(app);
    });
}

// An empty map is never written, so a run that recorded nothing leaves the existing file as it
// was.
void WindowStatePlugin::save(Application& app) {
    for (const auto& config : app.context().windows) {
        if (Window* window = app.get_window(config.label)) record(*window);
    }
    if (states_.empty()) return;
    (void)write_window_states(file_, states_);
}

// Cancels a pending debounce so the timer cannot fire during or after shutdown, then saves once
// directly.
void WindowStatePlugin::on_exit(Application& app) {
    if (save_timer_ != 0) {
        platform::cancel_timer(save_timer_);
        save_timer_ = 0;
    }
    save(app);
}

}  // namespace tickwell
