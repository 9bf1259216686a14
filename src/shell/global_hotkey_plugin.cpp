/*
 * Creates the hotkey set when initialised and passes each press and release, with the application,
 * to the plugin's handler; exit drops every registration.
 */
#include "shell/global_hotkey_plugin.hpp"

namespace tickwell {

Result<void> GlobalHotkeyPlugin::initialize(Application& app) {
    hotkeys_ = std::make_unique<GlobalHotkeys>();
    hotkeys_->set_handler([this, &app](const Hotkey& hotkey, HotkeyState state) {
        if (handler_) handler_(app, hotkey, state);
    });
    return success();
}

void GlobalHotkeyPlugin::on_exit(Application&) {
    if (hotkeys_) hotkeys_->unregister_all();
}

}  // namespace tickwell
