// One parse of the argument text; the workspace records are read straight from
// the parsed document, so a large save costs one parse and one read.
#include "lib/dispatcher.hpp"

#include <array>
#include <utility>

#include <simdjson.h>
#include <sqlite3.h>

#include "base/json_writer.hpp"
#include "lib/quick_capture.hpp"
#include "shell/application.hpp"
#include "storage/json_read.hpp"
#include "storage/json_write.hpp"
#include "storage/storage.hpp"

namespace tickwell {

namespace {

namespace dom = simdjson::dom;

constexpr std::string_view kNull = "null";

// The page reads a reply read ahead piece by piece as they arrive: small pieces
// let it start soon after the reply (measured with L: the first of 4 MiB came
// ~300 ms after the reply, of 1 MiB ~100 ms).
constexpr std::size_t kReplyAheadPiece = 1u << 20;

static_assert(kArgsPadding >= simdjson::SIMDJSON_PADDING, "the bridge must leave the parser's padding after an argument");

// Kept across calls: a large save then reuses the buffers of the one before.
// The element an Argument holds lives in it until the thread's next parse.
// Large enough for an M workspace's save, which then reuses the buffers.
constexpr std::size_t kKeepParserUpTo = 16u << 20;

dom::parser& argument_parser() {
    thread_local dom::parser parser;
    return parser;
}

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
    Argument(std::string_view command, std::string_view key, std::string_view args_json, ArgsPadding padding)
        : command_(command), key_(key) {
        if (args_json.find_first_not_of(" \t\n\r") == std::string_view::npos) return;  // no argument object
        dom::element root;
        const bool copy_first = padding == ArgsPadding::none;
        if (const auto code = argument_parser().parse(args_json.data(), args_json.size(), copy_first).get(root);
            code != simdjson::SUCCESS) {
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
    Error cause(std::string_view text) const {
        return Error{invalid_args_text(key_, command_, text), ErrorKind::invalid_args};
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
                default: return Error{invalid_type_message(value, "struct AppData"), ErrorKind::invalid_type};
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
    std::optional<dom::element> value_;
    std::optional<Error> error_;
};

// What a command's named argument decoded to.
struct Decoded {
    std::optional<AppData> data;
    std::optional<std::string> text;
};

enum class ArgKind { none, app_data, optional_app_data, text, optional_text, path, optional_path };

using Handler = Result<std::string> (*)(Decoded&, CommandContext&);

struct CommandRow {
    std::string_view name;
    std::string_view key;  // empty when the command takes no argument
    ArgKind kind;
    Handler handler;
    CommandLane lane = CommandLane::storage;
};

constexpr std::array<CommandRow, 10> kCommands{{
    {"load_data", "initialData", ArgKind::optional_app_data,
     [](Decoded& a, CommandContext& c) -> Result<std::string> {
         if (c.load_reply_ahead != nullptr && c.load_reply_ahead->has_value()) {
             return *std::exchange(*c.load_reply_ahead, std::nullopt);
         }
         return reply_app_data(load_data(c.app, a.data));
     }},
    {"save_data", "data", ArgKind::app_data,
     [](Decoded& a, CommandContext& c) { return reply_null(save_data(c.app, *a.data)); }},
    {"export_backup", "path", ArgKind::path,
     [](Decoded& a, CommandContext& c) { return reply_null(export_backup(c.app, *a.text)); }},
    {"import_backup", "path", ArgKind::path,
     [](Decoded& a, CommandContext& c) { return reply_app_data(import_backup(c.app, *a.text)); }},
    {"backups_directory", "", ArgKind::none,
     [](Decoded&, CommandContext& c) -> Result<std::string> {
         auto folder = backups_directory(c.app);
         if (!folder) return folder.error();
         return json_string(*folder);
     }},
    {"get_sync_state", "", ArgKind::none,
     [](Decoded&, CommandContext& c) -> Result<std::string> { return serialize_sync_state(get_sync_state(c.app)); }},
    {"set_sync_folder", "folder", ArgKind::optional_path,
     [](Decoded& a, CommandContext& c) { return reply_null(set_sync_folder(c.app, a.text)); }},
    {"load_sync_snapshot", "", ArgKind::none,
     [](Decoded&, CommandContext& c) { return reply_app_data(load_sync_snapshot(c.app)); }},
    {"get_quick_capture_shortcut", "", ArgKind::none,
     [](Decoded&, CommandContext& c) -> Result<std::string> {
         return serialize_quick_capture_shortcut(get_quick_capture_shortcut(c.app, c.hotkeys));
     },
     CommandLane::window},
    {"set_quick_capture_shortcut", "accelerator", ArgKind::optional_text,
     [](Decoded& a, CommandContext& c) { return reply_null(set_quick_capture_shortcut(c.app, c.hotkeys, a.text)); },
     CommandLane::window},
}};

const CommandRow* match_command(std::string_view name) {
    for (const CommandRow& row : kCommands) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Decodes the row's named argument, or gives the argument error.
Result<Decoded> decode(const CommandRow& row, std::string_view args_json, ArgsPadding padding) {
    Decoded decoded;
    if (row.kind == ArgKind::none) return decoded;
    const Argument argument(row.name, row.key, args_json, padding);
    if (argument.error()) return *argument.error();
    switch (row.kind) {
        case ArgKind::app_data: {
            auto data = argument.required_app_data();
            if (!data) return data.error();
            decoded.data = std::move(data).value();
            break;
        }
        case ArgKind::optional_app_data: {
            auto data = argument.optional_app_data();
            if (!data) return data.error();
            decoded.data = std::move(data).value();
            break;
        }
        case ArgKind::text: {
            auto text = argument.required_text();
            if (!text) return text.error();
            decoded.text = std::move(text).value();
            break;
        }
        case ArgKind::optional_text: {
            auto text = argument.optional_text();
            if (!text) return text.error();
            decoded.text = std::move(text).value();
            break;
        }
        case ArgKind::path: {
            auto path = argument.required_path();
            if (!path) return path.error();
            decoded.text = std::move(path).value();
            break;
        }
        case ArgKind::optional_path: {
            auto path = argument.optional_path();
            if (!path) return path.error();
            decoded.text = std::move(path).value();
            break;
        }
        case ArgKind::none: break;
    }
    return decoded;
}

}  // namespace

std::optional<Result<std::string>> invoke_handler(std::string_view name, std::string_view args_json,
                                                  CommandContext& ctx, ArgsPadding padding) {
    const CommandRow* row = match_command(name);
    if (row == nullptr) return std::nullopt;
    auto decoded = decode(*row, args_json, padding);
    // The parser keeps its buffers sized for the largest text it has read: a
    // whole large workspace would stay held through the write and after it.
    if (args_json.size() >= kKeepParserUpTo) release_argument_parser();
    if (!decoded) return std::optional<Result<std::string>>(decoded.error());
    return row->handler(*decoded, ctx);
}

Result<std::optional<std::string>> decode_text_argument(std::string_view name, std::string_view args_json,
                                                        ArgsPadding padding) {
    const CommandRow* row = match_command(name);
    if (row == nullptr) return Error{"Command " + std::string(name) + " not found"};
    auto decoded = decode(*row, args_json, padding);
    if (!decoded) return decoded.error();
    return std::move(decoded->text);
}

std::optional<CommandLane> command_lane(std::string_view name) {
    const CommandRow* row = match_command(name);
    if (row == nullptr) return std::nullopt;
    return row->lane;
}

std::optional<std::string> read_load_reply_ahead(const AppHandle& app) {
    // Read-only: it neither creates, migrates nor moves a database, which the
    // window's thread may be doing at the same time (open_database does them).
    if (app.data_dir.empty()) return std::nullopt;
    const std::string path = (app.data_dir / kDatabaseFileName).string();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) return std::nullopt;
    sqlite3_busy_timeout(raw, 5000);
    auto initialized = query_is_initialized(db);
    if (!initialized || !*initialized) return std::nullopt;
    // A database that open_database would still change fails here: its reads differ.
    return read_all_data_ascii_json(db, kReplyAheadPiece);
}

void release_argument_parser() { argument_parser() = dom::parser(); }

}  // namespace tickwell
