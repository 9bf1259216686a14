// A top-level window holding one web view with the embedded pages.
#pragma once

#include <string>
#include <string_view>

#include "shell/context.hpp"
#include "base/result.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace tickwell {

// The origin the embedded pages are served from.
inline constexpr std::string_view kAppScheme = "tickwell";
inline constexpr std::string_view kAppOrigin = "tickwell://localhost";

// True for an address of the app's own pages.
inline bool is_app_uri(std::string_view uri) {
    return uri.starts_with(kAppOrigin) && uri.size() > kAppOrigin.size() && uri[kAppOrigin.size()] == '/';
}

class Window {
public:
    Window(std::string label, GtkWidget* window, WebKitWebView* view);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return label_; }
    GtkWindow* gtk_window() const;
    WebKitWebView* web_view() const { return view_; }

    void show();
    void hide();
    // Restores the window only when it is minimized.
    void unminimize();
    // Brings a shown window to the front with the keyboard focus; nothing while hidden.
    void set_focus();
    bool is_visible() const;
    bool is_minimized() const;
    bool is_maximized() const;
    bool is_fullscreen() const;
    bool is_focused() const;

    // Runs a script in the window's pages; fire and forget.
    void evaluate_script(const std::string& script);

    // Window-manager state, kept from GDK's window-state events.
    void note_state(unsigned gdk_window_state) { state_ = gdk_window_state; }

private:
    std::string label_;
    GtkWidget* window_;
    WebKitWebView* view_;
    unsigned state_ = 0;
};

}  // namespace tickwell
