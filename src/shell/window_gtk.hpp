// The window's GTK backend, for the shell's other backend files.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "shell/window.hpp"

namespace tickwell {

class Application;
struct WindowConfig;

struct Window::Native {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    unsigned state = 0;  // GDK window-state flags, from its events
    std::function<void()> on_changed, on_hidden;
};

// Makes the top-level window of `config` around `view` (its content), with the
// window's signals routed to `app`. It is not shown yet.
std::unique_ptr<Window> make_window(Application& app, const WindowConfig& config, WebKitWebView* view);

}  // namespace tickwell
