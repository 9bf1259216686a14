/*
 * Routes each shell-owned command group to its handler by group name, and each handler either
 * resolves the reply with JSON text or rejects it with a message. Argument-free commands come from
 * `Query` tables, which pair a command name with a function that returns ready-made JSON. Event,
 * resource and window commands parse `call.args_json` through `JsonArgs` first. A group that is
 * not listed leaves the reply untouched and reports false, so the caller can try the plugins.
 */
#include "shell/core_commands.hpp"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/json_writer.hpp"
#include "shell/json_args.hpp"
#include "shell/updater/restart.hpp"
#include "shell/updater/updater.hpp"
#include "shell/window.hpp"

namespace tickwell {

namespace {

// The message uses the call's own name, so the page sees the full command it sent.
void unsupported(const Invocation& call, PendingReply& reply) {
    reply.reject("Command " + std::string(call.name) + " is not supported by this program");
}

// Produces the JSON literals, which are placed unquoted into the reply.
std::string boolean(bool b) { return b ? "true" : "false"; }

// Builds a JSON object, for example 800 by 600 gives {"width":800,"height":600}.
std::string size_json(WindowSize size) {
    return "{\"width\":" + std::to_string(size.width) + ",\"height\":" + std::to_string(size.height) + "}";
}
std::string position_json(WindowPosition place) {
    return "{\"x\":" + std::to_string(place.x) + ",\"y\":" + std::to_string(place.y) + "}";
}

using Command = void (*)(Application&, std::string_view command, const Invocation&, PendingReply&);

// The answer of a command that needs no argument.
template <class On>
struct Query {
    std::string_view name;
    // The returned text is already JSON and goes into `resolve` verbatim, so string answers must
    // pass through `json_string`.
    std::string (*answer)(On&);
};

// A program this user cannot replace is installed system-wide, as the Debian
// package installs it, and its updates come from the package; one this user can
// replace updates itself.
std::string bundle_type(Application&) {
    return can_replace_executable(startup_executable()) ? "null" : "\"deb\"";
}

// Searched linearly by name. The listener entries only answer JSON null and do nothing to `app`.
constexpr Query<Application> app_queries[] = {
    {"version", [](Application& app) { return json_string(app.context().package_info.version_text); }},
    {"name", [](Application& app) { return json_string(app.context().package_info.name); }},
    {"identifier", [](Application& app) { return json_string(app.context().identifier); }},
    {"shell_version", [](Application& app) { return json_string(app.context().version); }},
    {"bundle_type", bundle_type},
    {"supports_multiple_windows", [](Application&) { return std::string("true"); }},
    {"register_listener", [](Application&) { return std::string("null"); }},
    {"remove_listener", [](Application&) { return std::string("null"); }},
};

// Resolves with the first entry whose name equals `command`. It returns false without touching the
// reply, so the caller chooses the rejection.
template <class On, std::size_t N>
bool answer_query(const Query<On> (&queries)[N], On& on, std::string_view command, PendingReply& reply) {
    for (const Query<On>& query : queries) {
        if (query.name == command) {
            reply.resolve(query.answer(on));
            return true;
        }
    }
    return false;
}

void app_command(Application& app, std::string_view command, const Invocation& call, PendingReply& reply) {
    if (!answer_query(app_queries, app, command, reply)) unsupported(call, reply);
}

// The event's target window: a label, or { "kind": …, "label": … }; none means every window.
std::optional<std::string> target_label(const JsonArgs& args) {
    // A plain string target wins. An object target without a "label" yields nullopt, which
    // `emit_to` treats as every window.
    if (auto label = args.string("target")) return label;
    if (auto target = args.object("target")) return target->string("label");
    return std::nullopt;
}

struct EventCommand {
    std::string_view name;
    void (*run)(Application&, const JsonArgs& args, const std::string& event, const Invocation&, PendingReply&);
};

constexpr EventCommand event_commands[] = {
    {"listen",
     [](Application& app, const JsonArgs&, const std::string& event, const Invocation& call, PendingReply& reply) {
         // The listener is registered under the calling window's label, and its numeric id is the
         // reply.
         reply.resolve(std::to_string(app.add_listener(call.window_label, event)));
     }},
    {"unlisten",
     [](Application& app, const JsonArgs& args, const std::string& event, const Invocation& call, PendingReply& reply) {
         auto id = args.integer("eventId");
         // A missing or negative id is rejected before any listener is touched.
         if (!id || *id < 0) return reply.reject(invalid_args_text("eventId", "unlisten", "expected a number"));
         app.remove_listener(call.window_label, event, static_cast<std::uint32_t>(*id));
         reply.resolve("null");
     }},
    {"emit",
     [](Application& app, const JsonArgs& args, const std::string& event, const Invocation&, PendingReply& reply) {
         // The payload's raw JSON text is forwarded without reparsing, and an absent payload
         // becomes null.
         app.emit(event, args.raw("payload").value_or("null"));
         reply.resolve("null");
     }},
    {"emit_to",
     [](Application& app, const JsonArgs& args, const std::string& event, const Invocation&, PendingReply& reply) {
         const std::string payload = args.raw("payload").value_or("null");
         if (auto label = target_label(args)) {
             app.emit_to(*label, event, payload);
         } else {
             app.emit(event, payload);
         }
         reply.resolve("null");
     }},
};

// Arguments and a non-empty "event" are checked before the command lookup. So an unknown command
// called without an event gets the event error rather than "not supported".
void event_command(Application& app, std::string_view command, const Invocation& call, PendingReply& reply) {
    auto args = JsonArgs::parse(call.args_json);
    if (!args) return reply.reject(args.message());
    auto event = args->string("event");
    if (!event || event->empty())
        return reply.reject(invalid_args_text("event", command, "expected a non-empty event name"));
    for (const EventCommand& entry : event_commands) {
        if (entry.name == command) return entry.run(app, *args, *event, call, reply);
    }
    unsupported(call, reply);
}

constexpr Query<Window> window_queries[] = {
    {"title", [](Window& w) { return json_string(w.title()); }},
    {"is_visible", [](Window& w) { return boolean(w.is_visible()); }},
    {"is_focused", [](Window& w) { return boolean(w.is_focused()); }},
    {"is_minimized", [](Window& w) { return boolean(w.is_minimized()); }},
    {"is_maximized", [](Window& w) { return boolean(w.is_maximized()); }},
    {"is_fullscreen", [](Window& w) { return boolean(w.is_fullscreen()); }},
    {"is_decorated", [](Window& w) { return boolean(w.is_decorated()); }},
    {"is_resizable", [](Window& w) { return boolean(w.is_resizable()); }},
    {"is_maximizable", [](Window& w) { return boolean(w.is_resizable()); }},
    {"is_closable", [](Window& w) { return boolean(w.is_closable()); }},
    {"is_minimizable", [](Window&) { return std::string("true"); }},
    {"is_enabled", [](Window&) { return std::string("true"); }},
    {"is_always_on_top", [](Window&) { return std::string("false"); }},
    {"scale_factor", [](Window& w) { return std::to_string(w.scale_factor()); }},
    {"inner_size", [](Window& w) { return size_json(w.inner_size()); }},
    {"outer_size", [](Window& w) { return size_json(w.outer_size()); }},
    {"inner_position", [](Window& w) { return position_json(w.position()); }},
    {"outer_position", [](Window& w) { return position_json(w.position()); }},
    {"internal_toggle_maximize",
     [](Window& w) {
         w.toggle_maximize();
         return std::string("null");
     }},
    {"theme", [](Window& w) { return json_string(w.prefers_dark_theme() ? "dark" : "light"); }},
};

void window_command(Application& app, std::string_view command, const Invocation& call, PendingReply& reply) {
    // Lists only configured windows that currently exist, in the context's order.
    if (command == "get_all_windows") {
        std::vector<std::string> labels;
        for (const auto& config : app.context().windows) {
            if (app.get_window(config.label) != nullptr) labels.push_back(config.label);
        }
        return reply.resolve(json_string_array(labels));
    }
    std::string label(call.window_label);
    // The target defaults to the calling window, and a "label" argument overrides it. Unparsable
    // arguments fall back to the caller silently.
    if (auto args = JsonArgs::parse(call.args_json)) label = args->string("label").value_or(label);
    Window* window = app.get_window(label);
    // This check runs before the command lookup, so an unknown command on a missing window still
    // answers "window not found".
    if (window == nullptr) return reply.reject("window not found");
    if (!answer_query(window_queries, *window, command, reply)) unsupported(call, reply);
}

void resources_command(Application& app, std::string_view command, const Invocation& call, PendingReply& reply) {
    if (command != "close") return unsupported(call, reply);
    auto args = JsonArgs::parse(call.args_json);
    // Unparsable arguments give nullopt here and reach the same invalid-args rejection.
    auto rid = args ? args->integer("rid") : std::nullopt;
    // Ids are 32-bit: a larger number must not wrap around onto a small id that is in use.
    if (!rid || *rid < 0 || *rid > std::numeric_limits<std::uint32_t>::max())
        return reply.reject(invalid_args_text("rid", "close", "expected a number from 0 to 4294967295"));
    app.resources().close(static_cast<std::uint32_t>(*rid));
    reply.resolve("null");
}

// Granted by the pages' default sets; nothing of the pages calls them.
void unsupported_command(Application&, std::string_view, const Invocation& call, PendingReply& reply) {
    unsupported(call, reply);
}

// Only these group names count as the shell's own. The listed groups with no support still claim
// the call, so it is rejected here instead of reaching a plugin.
constexpr std::pair<std::string_view, Command> core_groups[] = {
    {"app", app_command},
    {"event", event_command},
    {"window", window_command},
    {"resources", resources_command},
    {"webview", unsupported_command},
    {"path", unsupported_command},
    {"image", unsupported_command},
    {"menu", unsupported_command},
    {"tray", unsupported_command},
};

}  // namespace

// Returns false for an unlisted group without answering, leaving the reply to the caller.
bool handle_core_command(Application& app, std::string_view group, std::string_view command, const Invocation& call,
                         PendingReply& reply) {
    for (const auto& [name, run] : core_groups) {
        if (name == group) {
            run(app, command, call, reply);
            return true;
        }
    }
    return false;
}

}  // namespace tickwell
