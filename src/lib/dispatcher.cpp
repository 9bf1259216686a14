// One parse of the argument text; the workspace records are read straight from
// the parsed document, so a large save costs one parse and one read.
#include "lib/dispatcher.hpp"

#include <array>
#include <utility>

#include <simdjson.h>

#include "lib/quick_capture.hpp"
#include "storage/json_read.hpp"
#include "storage/json_write.hpp"
#include "storage/storage.hpp"

namespace tickwell {

namespace {

namespace dom = simdjson::dom;

enum class Command {
    load_data,
    save_data,
    export_backup,
    import_backup,
    backups_directory,
    get_sync_state,
    set_sync_folder,
    load_sync_snapshot,
    get_quick_capture_shortcut,
    set_quick_capture_shortcut,
};

constexpr std::array<std::pair<std::string_view, Command>, 10> kCommands{{
    {"load_data", Command::load_data},
    {"save_data", Command::save_data},
    {"export_backup", Command::export_backup},
    {"import_backup", Command::import_backup},
    {"backups_directory", Command::backups_directory},
    {"get_sync_state", Command::get_sync_state},
    {"set_sync_folder", Command::set_sync_folder},
    {"load_sync_snapshot", Command::load_sync_snapshot},
    {"get_quick_capture_shortcut", Command::get_quick_capture_shortcut},
    {"set_quick_capture_shortcut", Command::set_quick_capture_shortcut},
}};

std::optional<Command> match_command(std::string_view name) {
    for (const auto& [command_name, command] : kCommands) {
        if (command_name == name) return command;
    }
    return std::nullopt;
}

constexpr std::string_view kNull = "null";

Result<std::string> reply_null(const Result<void>& result) {
    if (!result) return result.error();
    return std::string(kNull);
}

Result<std::string> reply_app_data(const Result<AppData>& result) {
    if (!result) return result.error();
    return serialize_app_data(*result);
}

// The named argument of one call: the parsed argument object and, once found,
// the value under the command's key.
class Argument {
public:
    Argument(std::string_view command, std::string_view key, std::string_view args_json, ArgsBody body)
        : command_(command), key_(key) {
        if (body == ArgsBody::bytes) {
            error_ = cause("command " + std::string(command_) + " expected a value for key " + std::string(key_) +
                           " but the IPC call used a bytes payload");
            return;
        }
        if (args_json.find_first_not_of(" \t\n\r") == std::string_view::npos) return;  // no argument object
        dom::element root;
        if (const auto code = parser_.parse(args_json.data(), args_json.size()).get(root); code != simdjson::SUCCESS) {
            error_ = cause(std::string("invalid JSON: ") + simdjson::error_message(code));
            return;
        }
        dom::object object;
        if (root.get_object().get(object) != simdjson::SUCCESS) return;  // holds no keys
        // A parsed object keeps a repeated key twice; the later value counts, as in the record readers.
        for (dom::key_value_pair member : object) {
            if (member.key == key_) value_ = member.value;
        }
    }

    // Set when the argument object itself could not be taken.
    const std::optional<Error>& error() const { return error_; }

    Result<AppData> required_app_data() const {
        if (!value_) return missing();
        return app_data(*value_);
    }

    Result<std::optional<AppData>> optional_app_data() const {
        if (!value_ || value_->is_null()) return std::optional<AppData>();
        auto data = app_data(*value_);
        if (!data) return data.error();
        return std::optional<AppData>(std::move(data).value());
    }

    Result<std::string> required_text() const {
        if (!value_) return missing();
        return text(*value_);
    }

    Result<std::optional<std::string>> optional_text() const {
        if (!value_ || value_->is_null()) return std::optional<std::string>();
        auto value = text(*value_);
        if (!value) return value.error();
        return std::optional<std::string>(std::move(value).value());
    }

    // The file system ends a path at its first NUL: "/x/a.json\0.txt" would name /x/a.json.
    Result<std::string> required_path() const { return without_nul(required_text()); }

    Result<std::optional<std::string>> optional_path() const {
        auto path = optional_text();
        if (path && *path && (*path)->find('\0') != std::string::npos) return nul_in_path();
        return path;
    }

private:
    Error cause(std::string text) const {
        return Error{"invalid args `" + std::string(key_) + "` for command `" + std::string(command_) + "`: " +
                     std::move(text)};
    }

    Error nul_in_path() const { return cause("a path may not contain a NUL character"); }

    Result<std::string> without_nul(Result<std::string> path) const {
        if (path && path->find('\0') != std::string::npos) return nul_in_path();
        return path;
    }

    Error missing() const {
        return cause("command " + std::string(command_) + " missing required key " + std::string(key_));
    }

    Result<AppData> app_data(dom::element value) const {
        auto read = [&]() -> Result<AppData> {
            switch (value.type()) {
                case dom::element_type::OBJECT: return read_app_data_value(value.get_object().value_unsafe());
                case dom::element_type::ARRAY: return read_app_data_array_value(value.get_array().value_unsafe());
                default: return Error{invalid_type_message(value, "struct AppData")};
            }
        };
        auto data = read();
        if (!data) return cause(data.error().message);
        return data;
    }

    Result<std::string> text(dom::element value) const {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS) return cause(invalid_type_message(value, "a string"));
        return std::string(text);
    }

    std::string_view command_;
    std::string_view key_;
    dom::parser parser_;
    std::optional<dom::element> value_;
    std::optional<Error> error_;
};

Result<std::string> run(Command command, std::string_view name, std::string_view args_json, ArgsBody body,
                        CommandContext& ctx) {
    const AppHandle& app = ctx.app;
    switch (command) {
        case Command::backups_directory: {
            auto folder = backups_directory(app);
            if (!folder) return folder.error();
            std::string reply;
            append_json_string(reply, *folder);
            return reply;
        }
        case Command::get_sync_state: return serialize_sync_state(get_sync_state(app));
        case Command::load_sync_snapshot: return reply_app_data(load_sync_snapshot(app));
        case Command::get_quick_capture_shortcut:
            return serialize_quick_capture_shortcut(get_quick_capture_shortcut(app, ctx.hotkeys));
        default: break;
    }

    // The commands with a named argument.
    std::string_view key;
    switch (command) {
        case Command::load_data: key = "initialData"; break;
        case Command::save_data: key = "data"; break;
        case Command::export_backup:
        case Command::import_backup: key = "path"; break;
        case Command::set_sync_folder: key = "folder"; break;
        case Command::set_quick_capture_shortcut: key = "accelerator"; break;
        default: break;
    }
    const Argument argument(name, key, args_json, body);
    if (argument.error()) return *argument.error();

    switch (command) {
        case Command::load_data: {
            auto initial = argument.optional_app_data();
            if (!initial) return initial.error();
            return reply_app_data(load_data(app, *initial));
        }
        case Command::save_data: {
            auto data = argument.required_app_data();
            if (!data) return data.error();
            return reply_null(save_data(app, *data));
        }
        case Command::export_backup: {
            auto path = argument.required_path();
            if (!path) return path.error();
            return reply_null(export_backup(app, *path));
        }
        case Command::import_backup: {
            auto path = argument.required_path();
            if (!path) return path.error();
            return reply_app_data(import_backup(app, *path));
        }
        case Command::set_sync_folder: {
            auto folder = argument.optional_path();
            if (!folder) return folder.error();
            return reply_null(set_sync_folder(app, *folder));
        }
        case Command::set_quick_capture_shortcut: {
            auto accelerator = argument.optional_text();
            if (!accelerator) return accelerator.error();
            return reply_null(set_quick_capture_shortcut(app, ctx.hotkeys, *accelerator));
        }
        default: break;
    }
    return Error{"Command " + std::string(name) + " not found"};  // unreachable: every command is handled above
}

}  // namespace

std::optional<Result<std::string>> invoke_handler(std::string_view name, std::string_view args_json,
                                                  CommandContext& ctx, ArgsBody body) {
    const auto command = match_command(name);
    if (!command) return std::nullopt;
    return run(*command, name, args_json, body, ctx);
}

}  // namespace tickwell
