#include "shell/core_commands.hpp"

#include <limits>
#include <set>
#include <string>

#include "base/json_writer.hpp"
#include "shell/json_args.hpp"
#include "shell/updater/restart.hpp"
#include "shell/updater/updater.hpp"
#include "shell/window.hpp"

namespace tickwell {

namespace {

void unsupported(const Invocation& call, PendingReply& reply) {
    reply.reject("Command " + std::string(call.name) + " is not supported by this program");
}

std::string boolean(bool b) { return b ? "true" : "false"; }

std::string size_json(int width, int height) {
    return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
}
std::string position_json(int x, int y) { return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}"; }

void app_command(Application& app, std::string_view command, const Invocation& call, PendingReply& reply) {
    const auto& ctx = app.context();
    if (command == "version") return reply.resolve(json_string(ctx.package_info.version_text));
    if (command == "name") return reply.resolve(json_string(ctx.package_info.name));
    if (command == "identifier") return reply.resolve(json_string(ctx.identifier));
    if (command == "shell_version") return reply.resolve(json_string(ctx.version));
    // A program this user cannot replace is installed system-wide, as the Debian
    // package installs it, and its updates come from the package; one this user can
    // replace updates itself.
    if (command == "bundle_type")
        return reply.resolve(can_replace_executable(startup_executable()) ? "null" : "\"deb\"");
    if (command == "supports_multiple_windows") return reply.resolve("true");
    if (command == "register_listener" || command == "remove_listener") return reply.resolve("null");
    unsupported(call, reply);
}

// The event's target window: a label, or { "kind": …, "label": … }; none means every window.
std::optional<std::string> target_label(const JsonArgs& args) {
    if (auto label = args.string("target")) return label;
    if (auto target = args.object("target")) return target->string("label");
    return std::nullopt;
}

void event_command(Application& app, std::string_view command, const Invocation& call, PendingReply& reply) {
    auto args = JsonArgs::parse(call.args_json);
    if (!args) return reply.reject(args.message());
    auto event = args->string("event");
    if (!event || event->empty()) return reply.reject("invalid args `event` for command `" + std::string(command) +
                                                      "`: expected a non-empty event name");
    if (command == "listen") {
        return reply.resolve(std::to_string(app.add_listener(call.window_label, *event)));
    }
    if (command == "unlisten") {
        auto id = args->integer("eventId");
        if (!id || *id < 0) return reply.reject("invalid args `eventId` for command `unlisten`: expected a number");
        app.remove_listener(call.window_label, *event, static_cast<std::uint32_t>(*id));
        return reply.resolve("null");
    }
    const std::string payload = args->raw("payload").value_or("null");
    if (command == "emit") {
        app.emit(*event, payload);
        return reply.resolve("null");
    }
    if (command == "emit_to") {
        if (auto label = target_label(*args)) {
            app.emit_to(*label, *event, payload);
        } else {
            app.emit(*event, payload);
        }
        return reply.resolve("null");
    }
    unsupported(call, reply);
}

void window_command(Application& app, std::string_view command, const Invocation& call, PendingReply& reply) {
    std::string label(call.window_label);
    if (auto args = JsonArgs::parse(call.args_json)) label = args->string("label").value_or(label);
    Window* window = app.get_window(label);
    if (command == "get_all_windows") {
        std::vector<std::string> labels;
        for (const auto& config : app.context().windows) {
            if (app.get_window(config.label) != nullptr) labels.push_back(config.label);
        }
        return reply.resolve(json_string_array(labels));
    }
    if (window == nullptr) return reply.reject("window not found");
    if (command == "title") return reply.resolve(json_string(window->title()));
    if (command == "is_visible") return reply.resolve(boolean(window->is_visible()));
    if (command == "is_focused") return reply.resolve(boolean(window->is_focused()));
    if (command == "is_minimized") return reply.resolve(boolean(window->is_minimized()));
    if (command == "is_maximized") return reply.resolve(boolean(window->is_maximized()));
    if (command == "is_fullscreen") return reply.resolve(boolean(window->is_fullscreen()));
    if (command == "is_decorated") return reply.resolve(boolean(window->is_decorated()));
    if (command == "is_resizable" || command == "is_maximizable") return reply.resolve(boolean(window->is_resizable()));
    if (command == "is_closable") return reply.resolve(boolean(window->is_closable()));
    if (command == "is_minimizable" || command == "is_enabled") return reply.resolve("true");
    if (command == "is_always_on_top") return reply.resolve("false");
    if (command == "scale_factor") return reply.resolve(std::to_string(window->scale_factor()));
    if (command == "inner_size" || command == "outer_size") {
        const WindowSize size = command == "inner_size" ? window->inner_size() : window->outer_size();
        return reply.resolve(size_json(size.width, size.height));
    }
    if (command == "inner_position" || command == "outer_position") {
        const WindowPosition place = window->position();
        return reply.resolve(position_json(place.x, place.y));
    }
    if (command == "internal_toggle_maximize") {
        window->toggle_maximize();
        return reply.resolve("null");
    }
    if (command == "theme") return reply.resolve(json_string(window->prefers_dark_theme() ? "dark" : "light"));
    unsupported(call, reply);
}

void resources_command(Application& app, std::string_view command, const Invocation& call, PendingReply& reply) {
    auto args = JsonArgs::parse(call.args_json);
    if (command != "close") return unsupported(call, reply);
    auto rid = args ? args->integer("rid") : std::nullopt;
    // Ids are 32-bit: a larger number must not wrap around onto a small id that is in use.
    if (!rid || *rid < 0 || *rid > std::numeric_limits<std::uint32_t>::max())
        return reply.reject("invalid args `rid` for command `close`: expected a number from 0 to 4294967295");
    app.resources().close(static_cast<std::uint32_t>(*rid));
    reply.resolve("null");
}

}  // namespace

bool handle_core_command(Application& app, std::string_view group, std::string_view command, const Invocation& call,
                         PendingReply& reply) {
    if (group == "app") {
        app_command(app, command, call, reply);
    } else if (group == "event") {
        event_command(app, command, call, reply);
    } else if (group == "window") {
        window_command(app, command, call, reply);
    } else if (group == "resources") {
        resources_command(app, command, call, reply);
    } else if (group == "webview" || group == "path" || group == "image" || group == "menu" || group == "tray") {
        unsupported(call, reply);
    } else {
        return false;
    }
    return true;
}

}  // namespace tickwell
