// The platform on GTK: its main loop is GLib's default main context.
#include "shell/platform.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <memory>

namespace tickwell::platform {

namespace {

using Task = std::function<void()>;

// Runs the heap-allocated task once; returning G_SOURCE_REMOVE ends the source, after which GLib
// calls delete_task as its destroy notify to free the Task.
gboolean run_task(gpointer data) {
    (*static_cast<Task*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

bool open_display() { return gtk_init_check(nullptr, nullptr); }

void run_event_loop() { gtk_main(); }

void quit_event_loop() {
    if (gtk_main_level() > 0) gtk_main_quit();
}

// Default priority rather than GLib's idle priority, so posted tasks take turns with
// default-priority events and timers instead of waiting until the loop is idle.
void post(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)), delete_task);
}

TimerId run_after(unsigned milliseconds, std::function<void()> task) {
    // The returned GLib source id is the TimerId; removing it frees the Task through delete_task
    // even if it never ran.
    return g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run_task, new Task(std::move(task)), delete_task);
}

void cancel_timer(TimerId timer) {
    // GLib never hands out 0 as a source id, so 0 means no timer and is ignored.
    if (timer != 0) g_source_remove(timer);
}

WatchId watch_readable(int fd, std::function<bool()> ready) {
    using Ready = std::function<bool()>;
    return g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, fd, G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
            // The watch stays while `ready` returns true; returning false removes the source and
            // frees the callback.
            return (*static_cast<Ready*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        new Ready(std::move(ready)), [](gpointer data) { delete static_cast<Ready*>(data); });
}

void cancel_watch(WatchId watch) {
    if (watch != 0) g_source_remove(watch);
}

// One handler is shared by all three signal sources and is never freed.
void on_termination_signals(std::function<void()> handler) {
    // Shared by the three sources, which live as long as the process.
    auto* shared = new std::function<void()>(std::move(handler));
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(
            signal,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                // Keeps the source, so a second SIGTERM, SIGINT or SIGHUP reaches the handler
                // again.
                return G_SOURCE_CONTINUE;
            },
            shared);
    }
}

std::filesystem::path user_config_dir() { return g_get_user_config_dir(); }
std::filesystem::path user_data_dir() { return g_get_user_data_dir(); }
std::filesystem::path user_cache_dir() { return g_get_user_cache_dir(); }

}  // namespace tickwell::platform
