#include "lib/program.hpp"

#include <pthread.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "lib/app_context.hpp"
#include "lib/dispatcher.hpp"
#include "lib/embedded_assets.hpp"
#include "lib/handlers.hpp"
#include "shell/application.hpp"
#include "shell/platform.hpp"
#include "shell/dialog_plugin.hpp"
#include "shell/global_hotkey_plugin.hpp"
#include "shell/opener_plugin.hpp"
#include "shell/process_plugin.hpp"
#include "shell/single_instance_plugin.hpp"
#include "shell/updater/updater_plugin.hpp"
#include "shell/window_state.hpp"

namespace tickwell {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Ends the start at once (also from the configuration thread while main waits in join).
[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(nullptr);
    std::_Exit(101);
}

struct ContextJob {
    AssetTable assets;
    std::optional<Result<AppContext>> result;
};

void* context_thread(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    job->result.emplace(context_thread_body(std::move(job->assets)));
    if (!job->result->ok()) {
        // A configuration that cannot be built is a broken build: one line, and out.
        fatal("failed to build the application configuration: " + job->result->message());
    }
    return nullptr;
}

// Builds the configuration on a thread of its own with an 8 MiB stack and waits for it.
AppContext build_context_on_thread() {
    ContextJob job{embedded_asset_table(), std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int err = pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread;
    if (err == 0) err = pthread_create(&thread, &attr, context_thread, &job);
    pthread_attr_destroy(&attr);
    if (err != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(err));
    pthread_setname_np(thread, "app-context");
    pthread_join(thread, nullptr);
    return std::move(job.result->value());
}

// A large load or save frees tens of megabytes that the allocator would keep
// for the life of the process. Hand them back once the calls have paused for a
// while: trimming takes tens of milliseconds on the window's thread, and a save
// soon after would only take the pages back again.
constexpr std::size_t kLargeCall = 1 << 20;
constexpr unsigned kTrimAfterMs = 5000;

void trim_heap_after_pause() {
#ifdef __GLIBC__
    static platform::TimerId timer = 0;
    if (timer != 0) platform::cancel_timer(timer);
    timer = platform::run_after(kTrimAfterMs, [] {
        timer = 0;
        malloc_trim(0);
    });
#endif
}

bool dispatch_command(Application& app, const Invocation& call, PendingReply& reply) {
    auto* hotkey_plugin = app.plugin<GlobalHotkeyPlugin>();
    CommandContext ctx{storage_handle(), hotkey_plugin != nullptr ? hotkey_plugin->hotkeys() : nullptr};
    auto answer = invoke_handler(call.name, call.args_json, ctx);
    if (!answer) return false;
    std::size_t size = call.args_json.size();
    if (answer->ok()) {
        size += answer->value().size();
        reply.resolve(std::move(answer->value()));
    } else {
        reply.reject(answer->message());
    }
    if (size >= kLargeCall) trim_heap_after_pause();
    return true;
}

}  // namespace

Result<AppContext> context_thread_body(AssetTable assets) { return build_app_context(std::move(assets)); }

void run() {
    Builder builder;
    builder.plugin(std::make_unique<SingleInstancePlugin>(on_second_instance))
        .plugin(std::make_unique<OpenerPlugin>())
        .plugin(std::make_unique<DialogPlugin>())
        .plugin(std::make_unique<UpdaterPlugin>())
        .plugin(std::make_unique<ProcessPlugin>())
        .plugin(std::make_unique<WindowStatePlugin>())
        .plugin(std::make_unique<GlobalHotkeyPlugin>(on_quick_capture_shortcut));
    builder.on_window_event(on_window_event).setup(setup_app).invoke_handler(dispatch_command);

    AppContext context = build_context_on_thread();
    auto code = builder.run(std::move(context));
    if (!code) fatal("error while running tickwell application: " + code.message());
    std::fflush(nullptr);
    std::exit(*code);
}

void program_main() { run(); }

int c_main(int, char**) {
    // The program never reads its command line.
    program_main();
    return 0;
}

}  // namespace tickwell
