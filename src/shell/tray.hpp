// The tray icon with its menu: a GtkStatusIcon (XEmbed trays), and a
// StatusNotifierItem over D-Bus used instead whenever a StatusNotifierWatcher runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace tickwell {

struct TrayMenuItem {
    std::string id, text;
    bool enabled = true;
};

struct TrayIconEvent {
    enum Kind { Click, DoubleClick, Enter, Move, Leave } kind = Click;
    enum Button { Left, Right, Middle } button = Left;
    enum State { Up, Down } state = Up;
};

struct TrayOptions {
    std::string id;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, row by row
    int width = 0, height = 0;
    std::string tooltip;
    std::vector<TrayMenuItem> menu;
    bool menu_on_left_click = true;
    std::function<void(const std::string&)> on_menu_event;  // the item's id
    std::function<void(const TrayIconEvent&)> on_icon_event;
};

struct TrayArea {
    int x = 0, y = 0, width = 0, height = 0;
};

class Tray {
public:
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // Where the XEmbed icon sits on the screen, when a tray shows it.
    std::optional<TrayArea> icon_area() const;
    // True while a StatusNotifierWatcher has our item (the XEmbed icon is hidden then).
    bool uses_status_notifier() const;

    struct State;
    explicit Tray(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

// Needs the display open first. Fails on an icon whose size does not match its pixels,
// or when the menu cannot be made.
Result<std::unique_ptr<Tray>> build_tray(TrayOptions options);

}  // namespace tickwell
