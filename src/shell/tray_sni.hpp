// The D-Bus side of the tray: our own StatusNotifierItem, with its menu
// exported through dbusmenu, for desktops whose tray is a StatusNotifierWatcher.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "shell/tray.hpp"

namespace tickwell {

class StatusNotifierItem {
public:
    // Exports the item on the session bus and registers it with every watcher that
    // shows up; on_registered(true/false) follows the watcher. No session bus: nothing.
    static std::unique_ptr<StatusNotifierItem> start(const TrayOptions& options,
                                                     std::function<void(bool)> on_registered);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    bool registered() const;

    struct State;
    explicit StatusNotifierItem(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

}  // namespace tickwell
