/*
 * Implements Window directly over a GtkWidget and a WebKit web view held as raw pointers.
 * Destruction tears down the widget; show, hide, deiconify and present are forwarded to GTK. The
 * minimized, maximized and full-screen queries test GDK window-state bits in state_, and scripts
 * are handed to the web view without waiting for any result.
 */
#include "shell/window.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tickwell {

Window::Window(std::string label, GtkWidget* window, WebKitWebView* view)
    : label_(std::move(label)), window_(window), view_(view) {}

Window::~Window() {
    if (window_ != nullptr) gtk_widget_destroy(window_);
}

GtkWindow* Window::gtk_window() const { return GTK_WINDOW(window_); }

void Window::show() { gtk_widget_show(window_); }

void Window::hide() { gtk_widget_hide(window_); }

void Window::unminimize() {
    if (is_minimized()) gtk_window_deiconify(gtk_window());
}

void Window::set_focus() {
    if (!gtk_widget_get_visible(window_)) return;
    // A current server time, so the window manager's focus-stealing rule lets it through.
    guint32 time = GDK_CURRENT_TIME;
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    // Only an X11 window can report a server timestamp; elsewhere the request goes out with
    // GDK_CURRENT_TIME.
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
    gtk_window_present_with_time(gtk_window(), time);
    // Presenting raises the frame, but key presses reach the pages only once the view itself holds
    // focus.
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

bool Window::is_visible() const { return gtk_widget_get_visible(window_); }
bool Window::is_minimized() const { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; }
bool Window::is_maximized() const { return (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0; }
bool Window::is_fullscreen() const { return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0; }
bool Window::is_focused() const { return gtk_window_is_active(GTK_WINDOW(window_)); }

void Window::evaluate_script(const std::string& script) {
    // With no cancellable and no callback, the script's value and any error are dropped.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

}  // namespace tickwell
