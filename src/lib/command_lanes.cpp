#include "lib/command_lanes.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "lib/ascii_json.hpp"
#include "lib/dispatcher.hpp"
#include "lib/handlers.hpp"
#include "lib/quick_capture.hpp"
#include "lib/serial_worker.hpp"
#include "shell/global_hotkey_plugin.hpp"
#include "shell/platform.hpp"
#include "storage/database.hpp"

namespace tickwell {

namespace {

// Created on the window's thread with the first storage command; never
// destroyed, since the process may end from any exit path once it is idle.
SerialWorker* storage_worker = nullptr;

// load_data's reply, read on the worker while the window and its pages start.
// Only the first storage command may use it, and only when that is load_data:
// any command before it may have stored something. Touched on the worker only.
std::optional<std::string> load_reply_ahead;

SerialWorker& worker() {
    if (storage_worker == nullptr) storage_worker = new SerialWorker();
    return *storage_worker;
}

// A large load or save frees tens of megabytes that the allocator, and the
// worker's parser, would keep for the life of the process. Hand them back once
// the calls have paused for a while; a save soon after would only take them back.
constexpr std::size_t kLargeCall = 1 << 20;
constexpr unsigned kTrimAfterMs = 5000;

void release_memory_after_pause() {
    static platform::TimerId timer = 0;
    if (timer != 0) platform::cancel_timer(timer);
    timer = platform::run_after(kTrimAfterMs, [] {
        timer = 0;
        if (storage_worker == nullptr) return;
        storage_worker->push([] {
            release_argument_parser();
#ifdef __GLIBC__
            malloc_trim(0);
#endif
        });
    });
}

void answer(PendingReply& reply, Result<std::string> result, std::size_t args_size) {
    std::size_t size = args_size;
    if (result.ok()) {
        size += result.value().size();
        reply.resolve(std::move(result.value()));
    } else {
        reply.reject(result.message());
    }
    if (size >= kLargeCall) release_memory_after_pause();
}

// A storage command on its way through the worker. Only its buffer is touched
// there; the reply is answered, and dropped, on the window's thread.
struct StorageCall {
    std::string name;
    std::string buffer;  // the argument text, then kArgsPadding spare bytes
    std::size_t args_size = 0;
    PendingReply reply;
    std::optional<Result<std::string>> result;
};

// The hotkey's changes, one at a time: each waits for the one before to be
// stored (or put back), so it starts from the hotkey in force. Window's thread only.
struct ShortcutCall {
    std::string args;
    PendingReply reply;
};
std::optional<QuickCaptureShortcutChange> change_being_stored;
std::deque<ShortcutCall> changes_waiting;

GlobalHotkeys* program_hotkeys(Application& app) {
    auto* plugin = app.plugin<GlobalHotkeyPlugin>();
    return plugin != nullptr ? plugin->hotkeys() : nullptr;
}

void next_shortcut_change(Application& app);

// The grab moves now; the setting is written on the storage worker, in order
// with the other storage commands, and the answer comes once it is stored.
void change_shortcut(Application& app, ShortcutCall call) {
    auto accelerator = decode_text_argument("set_quick_capture_shortcut", call.args);
    if (!accelerator) {
        call.reply.reject(accelerator.message());
        return next_shortcut_change(app);
    }
    auto change = begin_quick_capture_shortcut_change(storage_handle(), program_hotkeys(app), *accelerator);
    if (change.refused) {
        call.reply.reject(change.refused->message());
        return next_shortcut_change(app);
    }
    change_being_stored = change;
    auto reply = std::make_shared<PendingReply>(std::move(call.reply));
    worker().push([&app, change = std::move(change), reply]() mutable {
        auto stored = store_quick_capture_shortcut(storage_handle(), change);
        platform::post([&app, change = std::move(change), stored = std::move(stored), reply] {
            auto done = finish_quick_capture_shortcut_change(program_hotkeys(app), change, stored);
            change_being_stored.reset();
            if (done) {
                reply->resolve("null");
            } else {
                reply->reject(done.message());
            }
            next_shortcut_change(app);
        });
    });
}

void next_shortcut_change(Application& app) {
    if (change_being_stored || changes_waiting.empty()) return;
    ShortcutCall call = std::move(changes_waiting.front());
    changes_waiting.pop_front();
    change_shortcut(app, std::move(call));
}

void run_on_window_thread(Application& app, const Invocation& call, PendingReply& reply) {
    if (call.name == "set_quick_capture_shortcut") {
        changes_waiting.push_back({std::string(call.args_json), std::move(reply)});
        return next_shortcut_change(app);
    }
    GlobalHotkeys* hotkeys = program_hotkeys(app);
    if (call.name == "get_quick_capture_shortcut" && change_being_stored) {
        // What is grabbed now, not the setting that is still being written.
        reply.resolve(serialize_quick_capture_shortcut(quick_capture_shortcut_in_force(hotkeys, *change_being_stored)));
        return;
    }
    CommandContext ctx{storage_handle(), hotkeys};
    const auto padding = call.args_buffer != nullptr ? ArgsPadding::padded : ArgsPadding::none;
    answer(reply, *invoke_handler(call.name, call.args_json, ctx, padding), call.args_json.size());
}

}  // namespace

bool dispatch_command(Application& app, const Invocation& call, PendingReply& reply) {
    const auto lane = command_lane(call.name);
    if (!lane) return false;

    if (*lane == CommandLane::window) {
        run_on_window_thread(app, call, reply);
        return true;
    }

    auto job = std::make_shared<StorageCall>();
    job->name = std::string(call.name);
    job->args_size = call.args_json.size();
    if (call.args_buffer != nullptr) {
        job->buffer = std::move(*call.args_buffer);
    } else {
        job->buffer.reserve(call.args_json.size() + kArgsPadding);
        job->buffer.append(call.args_json);
        job->buffer.resize(call.args_json.size() + kArgsPadding);
    }
    job->reply = std::move(reply);
    worker().push([job = std::move(job)]() mutable {
        std::optional<std::string> ahead = std::exchange(load_reply_ahead, std::nullopt);
        const bool had_ahead = ahead.has_value();
        // Storage commands use no hotkeys: those stay with the window's thread.
        CommandContext ctx{storage_handle(), nullptr, &ahead};
        const std::string_view args(job->buffer.data(), job->args_size);
        job->result = invoke_handler(job->name, args, ctx, ArgsPadding::padded);
        job->buffer = std::string();
        // A reply read ahead is ASCII already.
        const bool answered_ahead = had_ahead && !ahead.has_value();
        ahead.reset();
        if (!answered_ahead && job->result->ok() && job->result->value().size() >= kLargeCall) {
            escape_non_ascii(job->result->value());
        }
        platform::post([job = std::move(job)] { answer(job->reply, std::move(*job->result), job->args_size); });
    });
    return true;
}

void start_reading_load_ahead() {
    // Only a database that is there before anything ran: one that the window's
    // thread is about to make or copy from the old place is not read.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(storage_handle().data_dir / kDatabaseFileName, ec)) return;
    worker().push([] {
        load_reply_ahead = read_load_reply_ahead(storage_handle());
    });
}

unsigned call_lane(std::string_view name) {
    const auto lane = command_lane(name);
    if (!lane) return 0;
    return *lane == CommandLane::storage ? 1 : 2;
}

void wait_for_storage_commands() {
    if (storage_worker != nullptr) storage_worker->wait_idle();
}

bool storage_work_moving(std::uint64_t& seen) {
    if (storage_worker == nullptr) return false;
    const std::uint64_t now = storage_worker->activity();
    const bool moved = now != seen || !storage_worker->idle();
    seen = now;
    return moved;
}

}  // namespace tickwell
