// System-wide hotkeys for the program; the pages are granted none of its commands.
#pragma once

#include <functional>
#include <memory>

#include "shell/application.hpp"
#include "shell/global_hotkey.hpp"

namespace tickwell {

class GlobalHotkeyPlugin : public Plugin {
public:
    using Handler = std::function<void(Application&, const Hotkey&, HotkeyState)>;
    explicit GlobalHotkeyPlugin(Handler handler) : handler_(std::move(handler)) {}

    std::string_view name() const override { return "global-shortcut"; }
    Result<void> initialize(Application& app) override;
    void on_exit(Application& app) override;

    // Null before initialisation.
    GlobalHotkeys* hotkeys() const { return hotkeys_.get(); }

private:
    Handler handler_;
    std::unique_ptr<GlobalHotkeys> hotkeys_;
};

}  // namespace tickwell
