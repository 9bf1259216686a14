// The desktop shell: a builder that takes plugins and the program's handlers, and
// the running application they act on (windows, events to the pages, exit).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"
#include "shell/reply.hpp"
#include "shell/resources.hpp"
#include "base/result.hpp"

namespace tickwell {

class Application;
class Window;

// Spare bytes the bridge leaves after a call's argument text, so that a parser
// that reads ahead in blocks can parse it where it lies.
inline constexpr std::size_t kArgsPadding = 64;

// One call from a page, as it reaches the native side.
struct Invocation {
    std::string_view name;          // wire name, e.g. "save_data" or "plugin:dialog|open"
    std::string_view args_json;     // the argument object as JSON text
    std::string_view window_label;  // the calling window
    // The buffer that `args_json` views, with kArgsPadding bytes after the text.
    // A handler that answers later may take it away; null when the caller keeps the text.
    std::string* args_buffer = nullptr;
};

// A start-up hook's verdict: go on, or end the process now with `exit_code`
// (after `message`, when there is one, on the error output). Application::run
// carries it out; hooks never end the process themselves.
struct StartOutcome {
    bool proceed = true;
    int exit_code = 0;
    std::string message;

    static StartOutcome go_on() { return {}; }
    static StartOutcome end(int code, std::string message = {}) { return {false, code, std::move(message)}; }
};

// How a new window begins, before it is first shown.
struct WindowStart {
    bool visible = true;
};

// A plugin adds commands under "plugin:<name>|…" and hooks into the start.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    // Before the display is opened (the single-instance check).
    virtual Result<StartOutcome> before_display(Application&) { return StartOutcome::go_on(); }
    // After GTK started, in the order the plugins were added.
    virtual Result<void> initialize(Application&) { return success(); }
    // Scripts this plugin adds to the top frame of every page, at document start.
    virtual std::vector<std::string_view> page_scripts() const { return {}; }
    // A window was made; `start` says whether it is shown now, and a plugin may change it.
    virtual void on_window_created(Application&, Window&, WindowStart&) {}
    // The process is about to end or restart.
    virtual void on_exit(Application&) {}
    // `command` is the part after "plugin:<name>|". Answers `reply` once, now or later.
    virtual void handle(Application& app, std::string_view command, const Invocation& call, PendingReply reply);
};

struct WindowEvent {
    enum Kind { CloseRequested, Focused, Unfocused, Moved, Resized, Destroyed } kind;
    bool close_prevented = false;
    void prevent_close() { close_prevented = true; }
};

using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;
using SetupHook = std::function<Result<StartOutcome>(Application&)>;
// The program's commands: answers the call and returns true, or returns false
// (reply untouched) when the name is not one of its own.
using InvokeHandler = std::function<bool(Application&, const Invocation&, PendingReply&)>;
// Which calls must keep their order. Lane 0, every shell command's, keeps its
// place among all calls of the page. A call of lane n > 0 keeps its place among
// the calls of lane n and lane 0 only, so it may overtake a call of another
// lane whose argument is still on its way (a hotkey command need not wait for
// a large save's body).
using CallLanes = std::function<unsigned(std::string_view name)>;
// Runs first when the program ends or restarts in place, before the plugins' exit hooks.
using ExitHook = std::function<void(Application&)>;

// Why the program is about to end on purpose.
enum class EndReason { quit, restart, signal };
// Asked before the program ends on purpose (request_exit, request_restart, and
// SIGTERM, SIGINT or SIGHUP): calls `may_end` once, now or later, with true to
// let it end or false to keep it running. The event loop runs meanwhile.
using BeforeEndHook = std::function<void(Application&, EndReason, std::function<void(bool may_end)>)>;

class Application {
public:
    Application(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins, WindowEventHandler on_window_event,
                SetupHook setup, InvokeHandler invoke_handler, ExitHook before_exit = {}, CallLanes lanes = {},
                BeforeEndHook before_end = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    const AppContext& context() const { return context_; }
    Window* get_window(std::string_view label);

    // Sends an event to every page that listens for it; the payload is JSON text.
    void emit(std::string_view event, std::string_view payload_json);
    // Sends to the pages of one window only.
    void emit_to(std::string_view window_label, std::string_view event, std::string_view payload_json);
    // Delivers one message to a page's channel (a `Channel` passed as a command argument).
    void send_channel(std::string_view window_label, std::uint32_t channel_id, std::string_view payload_json);

    // Ends the event loop; the process then exits with `code`.
    void exit(int code);
    // Starts the program anew in place of this process. Returns only on failure.
    Result<void> restart();

    // The ways to end on purpose: the before-end hook has its say first, then
    // `exit(code)` or `restart()` follows. A request while another is being
    // decided is dropped. `not_restarted` gets why a restart did not happen.
    void request_exit(int code, EndReason reason = EndReason::quit);
    void request_restart(std::function<void(Error)> not_restarted);

    ResourceTable& resources() { return resources_; }

    template <class P>
    P* plugin() const {
        for (const auto& p : plugins_) {
            if (auto* found = dynamic_cast<P*>(p.get())) return found;
        }
        return nullptr;
    }

    // Used by the shell's own parts (builder, bridge, window).
    Result<int> run();
    void dispatch(const Invocation& call, bool local_origin, PendingReply reply);
    unsigned call_lane(std::string_view name) const { return lanes_ ? lanes_(name) : 0; }
    void window_event(Window& window, WindowEvent& event);
    void pages_reloaded(std::string_view window_label);
    std::uint32_t add_listener(std::string_view window_label, std::string event);
    void remove_listener(std::string_view window_label, std::string_view event, std::uint32_t id);

private:
    void run_exit_hooks();
    void request_end(EndReason reason, std::function<void(bool may_end)> then);

    AppContext context_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    WindowEventHandler on_window_event_;
    SetupHook setup_;
    InvokeHandler invoke_handler_;
    ExitHook before_exit_;
    CallLanes lanes_;
    BeforeEndHook before_end_;
    bool ending_ = false;  // the before-end hook is deciding
    std::vector<std::unique_ptr<Window>> windows_;
    ResourceTable resources_;
    // window label -> event -> listener ids
    std::map<std::string, std::map<std::string, std::set<std::uint32_t>, std::less<>>, std::less<>> listeners_;
    std::uint32_t next_listener_id_ = 1;
    int exit_code_ = 0;
    bool exit_hooks_ran_ = false;
};

class Builder {
public:
    Builder& plugin(std::unique_ptr<Plugin> plugin);
    Builder& on_window_event(WindowEventHandler handler);
    Builder& setup(SetupHook hook);
    Builder& invoke_handler(InvokeHandler handler);
    Builder& before_exit(ExitHook hook);
    Builder& call_lanes(CallLanes lanes);
    Builder& before_end(BeforeEndHook hook);

    // Initialises the plugins in the order added, starts GTK, creates the windows,
    // runs the setup step and the event loop. Returns the exit code, or the error of
    // a plugin that failed to initialise. A window or setup failure prints
    // "Failed to setup app: <error>" and gives 101; a hook that ends the start gives its code.
    Result<int> run(AppContext context);

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    WindowEventHandler on_window_event_;
    SetupHook setup_;
    InvokeHandler invoke_handler_;
    ExitHook before_exit_;
    CallLanes lanes_;
    BeforeEndHook before_end_;
};

}  // namespace tickwell
