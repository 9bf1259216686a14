#include "lib/program.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "lib/app_context.hpp"
#include "lib/command_lanes.hpp"
#include "lib/embedded_assets.hpp"
#include "lib/ending.hpp"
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
    builder.on_window_event(on_window_event)
        .setup([](Application& app) {
            // Past the single-instance check (a second launch that hands over reads
            // nothing) and the window's start, which the reading would slow down.
            start_reading_load_ahead();
            return setup_app(app);
        })
        .invoke_handler(dispatch_command);
    builder.call_lanes(call_lane).before_end(before_end).before_exit([](Application&) { wait_for_storage_commands(); });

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
