/*
 * Runs the program's life between Builder and the event loop. run asks each plugin's
 * before_display, opens the display and routes termination signals into request_exit. It then
 * initializes the plugins, builds the configured windows with every plugin's page scripts, calls
 * setup and blocks in the event loop. dispatch sends plugin: commands through the capability check
 * to the core or the named plugin, and the program's own commands to the invoke handler. Ending
 * goes through request_end, which asks before_end one request at a time; exit or restart then run
 * the exit hooks once.
 */
#include "shell/application.hpp"

#include <sys/wait.h>

#include <cstdio>

#include "shell/core_commands.hpp"
#include "base/json_writer.hpp"
#include "shell/json_args.hpp"
#include "shell/platform.hpp"
#include "shell/updater/restart.hpp"
#include "shell/webview.hpp"
#include "shell/window.hpp"

namespace tickwell {

// The default for plugins without commands: every call is rejected as not found.
void Plugin::handle(Application&, std::string_view, const Invocation& call, PendingReply reply) {
    reply.reject("Command " + std::string(call.name) + " not found");
}

Application::Application(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins,
                         WindowEventHandler on_window_event, SetupHook setup, InvokeHandler invoke_handler,
                         ExitHook before_exit, CallLanes lanes, BeforeEndHook before_end)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      on_window_event_(std::move(on_window_event)),
      setup_(std::move(setup)),
      invoke_handler_(std::move(invoke_handler)),
      before_exit_(std::move(before_exit)),
      lanes_(std::move(lanes)),
      before_end_(std::move(before_end)) {}

Application::~Application() = default;

Window* Application::get_window(std::string_view label) {
    for (auto& w : windows_) {
        if (w->label() == label) return w.get();
    }
    return nullptr;
}

namespace {

// Prints the outcome's message only when it is non-empty. Its exit code becomes run's result, such
// as 101 from setup_app.
int ended(const StartOutcome& outcome) {
    if (!outcome.message.empty()) std::fprintf(stderr, "%s\n", outcome.message.c_str());
    return outcome.exit_code;
}

}  // namespace

Result<int> Application::run() {
    for (auto& plugin : plugins_) {
        // A plugin error aborts before the display opens, prefixed with the plugin's name. A
        // plugin that does not proceed ends run with its own code, and the plugins after it are
        // not asked.
        auto r = plugin->before_display(*this);
        if (!r) return Error{std::string(plugin->name()) + ": " + r.message()};
        if (!r->proceed) return ended(*r);
    }
    if (!platform::open_display()) return Error{"cannot open the display"};
    // From here on a request to end is heard on the event loop, where the pages
    // can still hand over what they hold.
    platform::on_termination_signals([this] { request_exit(0, EndReason::signal); });
    for (auto& plugin : plugins_) {
        if (auto r = plugin->initialize(*this); !r) return Error{std::string(plugin->name()) + ": " + r.message()};
    }

    // A failed setup returns 101 as an ordinary exit code, not as an Error.
    auto fail_setup = [](const std::string& message) {
        std::fprintf(stderr, "Failed to setup app: %s\n", message.c_str());
        return 101;
    };
    // After a restart in place, the web engine processes of the previous image are
    // our children still; collect those that have ended before we start our own.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    auto web_context = WebContext::create(*this);
    // Page scripts are gathered once, in plugin order, and every window gets the same list.
    std::vector<std::string_view> scripts;
    for (auto& plugin : plugins_) {
        for (auto script : plugin->page_scripts()) scripts.push_back(script);
    }
    for (const auto& config : context_.windows) {
        if (!config.create) continue;
        auto window = build_window(*this, *web_context, config, scripts);
        Window& made = *window;
        windows_.push_back(std::move(window));
        // Every plugin sees start and may change visible, so a window is shown only if visible is
        // still true after all of them.
        WindowStart start{.visible = config.visible};
        for (auto& plugin : plugins_) plugin->on_window_created(*this, made, start);
        if (start.visible) made.show();
    }
    // Setup runs once the windows exist, so it can find them by label.
    if (setup_) {
        auto r = setup_(*this);
        if (!r) return fail_setup("error encountered during setup hook: " + r.message());
        if (!r->proceed) return ended(*r);
    }
    platform::run_event_loop();
    // exit_code_ holds the code that exit() stored before it quit the loop.
    return exit_code_;
}

void Application::dispatch(const Invocation& call, bool local_origin, PendingReply reply) {
    // Names take the form plugin:group|command: "plugin:window|show" gives group "window" and
    // command "show". A name without '|' gets an empty command.
    if (call.name.starts_with("plugin:")) {
        // The grant check comes before any routing, so core commands are checked in the same way
        // as plugin commands.
        if (auto allowed = check_command(context_.capability, call.name, call.window_label, local_origin); !allowed) {
            reply.reject(allowed.message());
            return;
        }
        auto rest = call.name.substr(7);
        auto bar = rest.find('|');
        auto group = rest.substr(0, bar);
        auto command = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
        // Core commands are tried first, so a plugin whose name equals a core group never sees the
        // commands the core handles.
        if (handle_core_command(*this, group, command, call, reply)) return;
        for (auto& plugin : plugins_) {
            if (plugin->name() == group) {
                plugin->handle(*this, command, call, std::move(reply));
                return;
            }
        }
        reply.reject("Command " + std::string(call.name) + " not found");
        return;
    }
    // The program's own commands need no grant, but only its own pages may call them.
    if (!local_origin) {
        reply.reject("Command " + std::string(call.name) + " not allowed by ACL");
        return;
    }
    // A handler that returns false leaves the call to be rejected as not found.
    if (invoke_handler_ && invoke_handler_(*this, call, reply)) return;
    reply.reject("Command " + std::string(call.name) + " not found");
}

void Application::window_event(Window& window, WindowEvent& event) {
    if (on_window_event_) on_window_event_(window, event);
}

void Application::pages_reloaded(std::string_view window_label) {
    if (auto it = listeners_.find(window_label); it != listeners_.end()) listeners_.erase(it);
}

// Ids come from one counter shared by all windows and events, so remove_listener needs the window
// and the event to find one.
std::uint32_t Application::add_listener(std::string_view window_label, std::string event) {
    auto id = next_listener_id_++;
    auto& by_event = listeners_[std::string(window_label)];
    by_event[std::move(event)].insert(id);
    return id;
}

void Application::remove_listener(std::string_view window_label, std::string_view event, std::uint32_t id) {
    auto window = listeners_.find(window_label);
    if (window == listeners_.end()) return;
    auto ids = window->second.find(event);
    if (ids == window->second.end()) return;
    ids->second.erase(id);
    // An event whose last id is removed is erased, so contains() in emit_to sees only events
    // someone still listens to. The window's entry stays, even when empty.
    if (ids->second.empty()) window->second.erase(ids);
}

void Application::emit(std::string_view event, std::string_view payload_json) {
    for (auto& window : windows_) emit_to(window->label(), event, payload_json);
}

void Application::emit_to(std::string_view window_label, std::string_view event, std::string_view payload_json) {
    auto listening = listeners_.find(window_label);
    // Nothing is sent unless the window has at least one listener for this event.
    if (listening == listeners_.end() || !listening->second.contains(event)) return;
    Window* window = get_window(window_label);
    if (window == nullptr) return;
    // The event goes in as a JSON string and the payload as raw JSON, with an empty payload giving
    // null. The guard keeps a page without the bridge object from throwing.
    std::string script = "window.__TICKWELL__&&window.__TICKWELL__.__emit(" + json_string(event) + "," +
                         std::string(payload_json.empty() ? "null" : payload_json) + ")";
    window->evaluate_script(script);
}

void Application::send_channel(std::string_view window_label, std::uint32_t channel_id,
                               std::string_view payload_json) {
    Window* window = get_window(window_label);
    if (window == nullptr) return;
    // Unlike emit_to, this checks for no listener and inserts the payload as it is.
    window->evaluate_script("window.__TICKWELL__&&window.__TICKWELL__.__channel(" + std::to_string(channel_id) + "," +
                            std::string(payload_json) + ")");
}

void Application::run_exit_hooks() {
    // The flag lets both exit and restart call this while the hooks still run at most once.
    if (exit_hooks_ran_) return;
    exit_hooks_ran_ = true;
    if (before_exit_) before_exit_(*this);
    for (auto& plugin : plugins_) plugin->on_exit(*this);
}

void Application::exit(int code) {
    run_exit_hooks();
    exit_code_ = code;
    platform::quit_event_loop();
}

// The exit hooks run before the exec is tried, and a later exit() after a failed restart will not
// run them again.
Result<void> Application::restart() {
    run_exit_hooks();
    // The executable recorded at start: after an update, /proc/self/exe names the old file.
    return exec_startup_executable();
}

void Application::request_end(EndReason reason, std::function<void(bool may_end)> then) {
    if (!before_end_) {
        then(true);
        return;
    }
    // While one before_end call is pending, further requests are dropped and their callbacks never
    // run.
    if (ending_) return;
    ending_ = true;
    before_end_(*this, reason, [this, then = std::move(then)](bool may_end) {
        // ending_ is cleared before then runs, so the callback may itself request another end.
        ending_ = false;
        then(may_end);
    });
}

void Application::request_exit(int code, EndReason reason) {
    request_end(reason, [this, code](bool may_end) {
        if (may_end) exit(code);
    });
}

void Application::request_restart(std::function<void(Error)> not_restarted) {
    request_end(EndReason::restart, [this, not_restarted = std::move(not_restarted)](bool may_end) {
        if (!may_end) {
            not_restarted(Error{"The restart was called off"});
            return;
        }
        // A successful exec replaces the process, so not_restarted is reached only with an error.
        auto restarted = restart();  // returns only on failure
        not_restarted(restarted.error());
    });
}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}
Builder& Builder::on_window_event(WindowEventHandler handler) {
    on_window_event_ = std::move(handler);
    return *this;
}
Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
    invoke_handler_ = std::move(handler);
    return *this;
}

Builder& Builder::call_lanes(CallLanes lanes) {
    lanes_ = std::move(lanes);
    return *this;
}

Builder& Builder::before_end(BeforeEndHook hook) {
    before_end_ = std::move(hook);
    return *this;
}

Builder& Builder::before_exit(ExitHook hook) {
    before_exit_ = std::move(hook);
    return *this;
}

Result<int> Builder::run(AppContext context) {
    // The application lives until the process ends; windows and web views are
    // not torn down one by one on the way out.
    auto* app = new Application(std::move(context), std::move(plugins_), std::move(on_window_event_),
                                std::move(setup_), std::move(invoke_handler_), std::move(before_exit_),
                                std::move(lanes_), std::move(before_end_));
    // The result is an Error only from a plugin or the display; a failed setup comes back as the
    // code 101.
    return app->run();
}

}  // namespace tickwell
