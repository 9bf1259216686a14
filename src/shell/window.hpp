// A top-level window holding one web view with the embedded pages. The face
// the rest of the shell and the program use; window_gtk.cpp is its backend.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tickwell {

// The origin the embedded pages are served from.
inline constexpr std::string_view kAppScheme = "tickwell";
inline constexpr std::string_view kAppOrigin = "tickwell://localhost";

// True for an address of the app's own pages.
inline bool is_app_uri(std::string_view uri) {
    return uri.starts_with(kAppOrigin) && uri.size() > kAppOrigin.size() && uri[kAppOrigin.size()] == '/';
}

// What is kept of a window across runs.
struct WindowState {
    int width = 0, height = 0;  // inner size of the normal (not maximized) window
    int x = 0, y = 0;           // position of the normal window's frame
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;
    bool operator==(const WindowState&) const = default;
};

struct WindowSize {
    int width = 0, height = 0;
};

struct WindowPosition {
    int x = 0, y = 0;
};

class Window {
public:
    // The platform's window and web view; known to the backend files only.
    struct Native;
    Window(std::string label, std::unique_ptr<Native> native);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return label_; }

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
    bool is_decorated() const;
    bool is_resizable() const;
    bool is_closable() const;
    std::string title() const;
    int scale_factor() const;
    // In physical pixels: the content area, and the window with its frame.
    WindowSize inner_size() const;
    WindowSize outer_size() const;
    WindowPosition position() const;
    // Maximizes or restores a resizable window.
    void toggle_maximize();
    // Whether the desktop asks applications for their dark variant.
    bool prefers_dark_theme() const;

    // Applies saved size, place and flags; call before the window is first shown.
    // A place that no monitor shows is left to the window manager.
    void restore_state(const WindowState& state);
    // The window's state now, starting from the one last kept (whose normal size
    // and place stay while maximized or minimized); nothing while it was never shown.
    std::optional<WindowState> current_state(const WindowState& kept) const;
    // `changed` runs when size, place or flags change, `hidden` when the window is hidden.
    void on_state_change(std::function<void()> changed, std::function<void()> hidden);

    // Runs a script in the window's pages; fire and forget.
    void evaluate_script(const std::string& script);

    Native& native() const { return *native_; }

private:
    std::string label_;
    std::unique_ptr<Native> native_;
};

}  // namespace tickwell
