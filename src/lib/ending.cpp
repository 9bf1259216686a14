#include "lib/ending.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "lib/command_lanes.hpp"
#include "shell/dialogs.hpp"
#include "shell/platform.hpp"
#include "shell/webview.hpp"

namespace tickwell {

namespace {

// The pages register the hand-over once their workspace is loaded; it answers
// false when the latest workspace could still not be stored. Before that they
// hold nothing that is not stored.
constexpr std::string_view kHandOver =
    "const handOver = window.__tickwellHandOver;\n"
    "return typeof handOver === 'function' ? await handOver() : true;";

// Without an answer, the wait ends after a period in which the page did not
// answer a ping and storage work did not move (a hung page), and after the last
// period in any case (a page whose saves never settle). A page preparing a large
// save keeps answering: it works in slices (an L workspace's save reaches the
// worker ~8 s after the change in a debug build, and takes ~25 s there).
constexpr unsigned kQuietMs = 10000;
constexpr unsigned kMostPeriods = 30;
constexpr std::string_view kPing = "return true;";

struct Ending {
    Application& app;
    EndReason reason;
    std::function<void(bool)> may_end;
    bool answered = false;
    platform::TimerId timer = 0;
    std::uint64_t storage_seen = 0;
    unsigned periods = 0;
    bool page_answered = false;  // a ping, in the current period
};

void ask_to_lose_changes(const std::shared_ptr<Ending>& ending) {
    const bool restart = ending->reason == EndReason::restart;
    MessageDialog dialog{
        .kind = MessageDialog::Kind::warning,
        .title = std::string(restart ? "Restart Tickwell?" : "Quit Tickwell?"),
        .message = std::string("Your latest changes could not be saved. If you ") + (restart ? "restart" : "quit") +
                   " now, they are lost.",
        .buttons = {restart ? "Restart and Lose Changes" : "Quit and Lose Changes",
                    restart ? "Don't Restart" : "Don't Quit"},
        .default_button = 1,
    };
    show_message_dialog(ending->app.get_window("main"), dialog,
                        [ending](std::size_t button) { ending->may_end(button == 0); });
}

void settle(const std::shared_ptr<Ending>& ending, bool all_stored) {
    if (ending->answered) return;
    ending->answered = true;
    platform::cancel_timer(ending->timer);
    ending->timer = 0;
    // A signal comes when the session ends: nobody is there to answer.
    if (all_stored || ending->reason == EndReason::signal) {
        ending->may_end(true);
        return;
    }
    ask_to_lose_changes(ending);
}

void watch_progress(const std::shared_ptr<Ending>& ending) {
    ending->page_answered = false;
    if (Window* main = ending->app.get_window("main")) {
        call_page_function(*main, kPing, [ending, period = ending->periods](Result<std::string> answer) {
            if (answer.ok() && period == ending->periods) ending->page_answered = true;
        });
    }
    ending->timer = platform::run_after(kQuietMs, [ending] {
        ending->timer = 0;
        const bool storage_moved = storage_work_moving(ending->storage_seen);
        if (++ending->periods < kMostPeriods && (ending->page_answered || storage_moved)) {
            watch_progress(ending);
            return;
        }
        // No answer: end with what storage has.
        settle(ending, true);
    });
}

}  // namespace

void before_end(Application& app, EndReason reason, std::function<void(bool may_end)> may_end) {
    Window* main = app.get_window("main");
    if (main == nullptr) {
        may_end(true);
        return;
    }
    auto ending = std::make_shared<Ending>(Ending{.app = app, .reason = reason, .may_end = std::move(may_end)});
    storage_work_moving(ending->storage_seen);
    watch_progress(ending);
    // An error (the page is gone, or threw) means nothing more can come from it.
    call_page_function(*main, kHandOver,
                       [ending](Result<std::string> answer) { settle(ending, !answer.ok() || *answer != "false"); });
}

}  // namespace tickwell
