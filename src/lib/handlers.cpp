/*
 * Wires the shell's start and its events. Setup registers the stored quick-capture hotkey when the
 * hotkey plugin is present, then builds the tray from the window's icon and keeps it in a
 * function-local slot. The tray's menu, a left click on the tray icon, a second instance and the
 * hotkey press all bring the main window back. Closing the main window only hides it.
 * storage_handle gives one AppHandle, read from the environment on its first call.
 */
#include "lib/handlers.hpp"

#include <memory>

#include "lib/quick_capture.hpp"
#include "shell/global_hotkey_plugin.hpp"
#include "shell/window.hpp"

namespace tickwell {

namespace {

// The tray lives from the setup step to the end of the process.
std::unique_ptr<Tray>& tray_slot() {
    // Built on the first call; the tray stored at setup stays here until static objects are
    // destroyed.
    static std::unique_ptr<Tray> tray;
    return tray;
}

void bring_back(Window& window) {
    window.unminimize();
    window.show();
    window.set_focus();
}

}  // namespace

// Read from the environment once, on the first call from any thread; C++ runs that initialization
// only once, and every later call returns the same object.
const AppHandle& storage_handle() {
    static const AppHandle handle = app_handle_from_environment();
    return handle;
}

Result<StartOutcome> setup_app(Application& app) {
    // A hotkey that cannot be had (taken, no X11) must not stop the start: the program runs without it.
    if (auto* plugin = app.plugin<GlobalHotkeyPlugin>()) {
        register_stored_quick_capture_shortcut(storage_handle(), plugin->hotkeys());
    }

    std::vector<TrayMenuItem> menu{{.id = "open", .text = "Open Tickwell", .enabled = true},
                                   {.id = "quit", .text = "Quit Tickwell", .enabled = true}};

    // The tray shows the window's own icon; a build without one is broken.
    const auto& icon = app.context().default_window_icon;
    // With no default icon the start ends with code 101, before any tray is built.
    if (!icon) return StartOutcome::end(101, "app icon");
    TrayOptions options{.id = "main-tray",
                        .rgba = icon->rgba,
                        .width = icon->width,
                        .height = icon->height,
                        .tooltip = "Tickwell",
                        .menu = std::move(menu),
                        .menu_on_left_click = false,
                        .on_menu_event = [&app](const std::string& id) { on_tray_menu_event(app, id); },
                        .on_icon_event = [&app](const TrayIconEvent& event) { on_tray_icon_event(app, event); }};
    auto tray = build_tray(std::move(options));
    // The tray's error becomes the setup error, and the slot stays empty.
    if (!tray) return Error{tray.message()};
    tray_slot() = std::move(*tray);
    return StartOutcome::go_on();
}

void show_main_window(Application& app) {
    if (Window* window = app.get_window("main")) bring_back(*window);
}

void on_window_event(Window& window, WindowEvent& event) {
    // Only the main window is kept: its close hides it, and the process keeps running in the tray.
    if (event.kind == WindowEvent::CloseRequested && window.label() == "main") {
        event.prevent_close();
        window.hide();
    }
}

void on_tray_menu_event(Application& app, const std::string& item_id) {
    // Item ids match the menu built in setup_app; any other id is ignored.
    if (item_id == "open") {
        show_main_window(app);
    } else if (item_id == "quit") {
        app.request_exit(0);
    }
}

void on_tray_icon_event(Application& app, const TrayIconEvent& event) {
    // Only the release of a left click counts, so one click shows the window once.
    if (event.kind == TrayIconEvent::Click && event.button == TrayIconEvent::Left && event.state == TrayIconEvent::Up) {
        show_main_window(app);
    }
}

void on_quick_capture_shortcut(Application& app, const Hotkey&, HotkeyState state) {
    // Other hotkey states do nothing; with no main window, no event is emitted either.
    if (state != HotkeyState::Pressed) return;
    Window* window = app.get_window("main");
    if (window == nullptr) return;
    bring_back(*window);
    app.emit("quick-capture", "null");
}

void on_second_instance(Application& app, const std::vector<std::string>&, const std::string&) {
    show_main_window(app);
}

}  // namespace tickwell
