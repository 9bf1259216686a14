// Window state kept across runs: size, position, maximized, visible, decorations
// and full screen of each window, in one JSON file under the user's config folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "shell/application.hpp"
#include "shell/window.hpp"

namespace tickwell {

using WindowStates = std::map<std::string, WindowState>;  // by window label

// A missing or unreadable file reads as no state; entries that do not read are skipped.
WindowStates read_window_states(const std::filesystem::path& file);
// Written whole through a temporary file flushed to disk and renamed over the old one.
Result<void> write_window_states(const std::filesystem::path& file, const WindowStates& states);

class WindowStatePlugin : public Plugin {
public:
    std::string_view name() const override { return "window-state"; }
    Result<void> initialize(Application& app) override;
    // Restores the saved state, a window hidden at the last quit staying hidden.
    void on_window_created(Application& app, Window& window, WindowStart& start) override;
    void on_exit(Application& app) override;

    // Records the windows' current state and writes the file.
    void save(Application& app);

private:
    void schedule_save(Application& app);
    void record(const Window& window);

    std::filesystem::path file_;
    WindowStates states_;
    unsigned save_timer_ = 0;
};

}  // namespace tickwell
