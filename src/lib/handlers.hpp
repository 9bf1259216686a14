// The program's desktop presence: the setup step (stored hotkey, tray) and the
// handlers that bring the window back, hide it on close and end the program.
#pragma once

#include <string>
#include <vector>

#include "shell/application.hpp"
#include "shell/global_hotkey.hpp"
#include "shell/tray.hpp"
#include "storage/app_handle.hpp"

namespace tickwell {

// The storage handle of the running program (its data folder).
const AppHandle& storage_handle();

// Ends the start (101, "app icon") when the configuration has no window icon.
Result<StartOutcome> setup_app(Application& app);
void show_main_window(Application& app);
void on_window_event(Window& window, WindowEvent& event);
void on_tray_menu_event(Application& app, const std::string& item_id);
void on_tray_icon_event(Application& app, const TrayIconEvent& event);
void on_quick_capture_shortcut(Application& app, const Hotkey& hotkey, HotkeyState state);
void on_second_instance(Application& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace tickwell
