// The process-wide services of the desktop platform: the display, the event
// loop, work scheduled on it, and the user's folders. Everything the shell runs
// happens on the event loop's thread; `post` is the one way in from other threads.
#pragma once

#include <filesystem>
#include <functional>

namespace tickwell::platform {

// Connects to the display; false when there is none.
bool open_display();
// Runs the event loop until `quit_event_loop`.
void run_event_loop();
// Ends `run_event_loop`; nothing when the loop is not running.
void quit_event_loop();

// Runs `task` on the event loop soon. Safe from any thread; tasks posted from
// one thread run in the order posted.
void post(std::function<void()> task);

// A task that runs once on the event loop after a delay, unless cancelled first.
using TimerId = unsigned;
TimerId run_after(unsigned milliseconds, std::function<void()> task);
void cancel_timer(TimerId timer);

// Runs `handler` on the event loop, never in the signal's own context, each time
// the process is asked to end by SIGTERM, SIGINT or SIGHUP. Those no longer end
// it by themselves once this is called.
void on_termination_signals(std::function<void()> handler);

// Runs `ready` on the event loop whenever `fd` has something to read, until it
// returns false or the watch is cancelled.
using WatchId = unsigned;
WatchId watch_readable(int fd, std::function<bool()> ready);
void cancel_watch(WatchId watch);

// The user's configuration, data and cache folders ($XDG_CONFIG_HOME and the like).
std::filesystem::path user_config_dir();
std::filesystem::path user_data_dir();
std::filesystem::path user_cache_dir();

}  // namespace tickwell::platform
