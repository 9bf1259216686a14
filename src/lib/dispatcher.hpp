// The program's own commands: the native end of the pages' calls. A plain
// function of (name, argument JSON, context), so it runs without a window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/app_handle.hpp"
#include "base/result.hpp"

namespace tickwell {

class GlobalHotkeys;

struct CommandContext {
    const AppHandle& app;
    GlobalHotkeys* hotkeys;  // null when the program has no hotkey plugin: hotkeys then never register
    // A load_data reply read ahead (read_load_reply_ahead) with nothing stored since:
    // load_data answers with it, and empties it, instead of reading the database.
    std::optional<std::string>* load_reply_ahead = nullptr;
};

// Whether `args_json` is followed by at least kArgsPadding readable bytes of its
// buffer, so that it is parsed where it lies instead of being copied first.
enum class ArgsPadding { none, padded };

// Empty optional: not one of the program's commands (the shell then answers "Command <name> not found").
// Otherwise the compact JSON reply text, or Error whose message is the error text (sent to the page as a JSON string).
// Each thread parses with a parser of its own, kept across calls.
std::optional<Result<std::string>> invoke_handler(std::string_view name, std::string_view args_json,
                                                  CommandContext& ctx, ArgsPadding padding = ArgsPadding::none);

// The text argument of command `name` (one whose argument is text), decoded as
// the command itself does; its argument error otherwise.
Result<std::optional<std::string>> decode_text_argument(std::string_view name, std::string_view args_json,
                                                        ArgsPadding padding = ArgsPadding::none);

// Where a command may run. The hotkey commands act on the hotkey registrations,
// which belong to the window's thread; the storage commands touch only storage
// (each opens its own database connection) and may run on any one thread.
enum class CommandLane { window, storage };
// Empty optional: not one of the program's commands.
std::optional<CommandLane> command_lane(std::string_view name);

// What load_data would answer now, whatever its argument, in ASCII alone (a large
// reply goes to the page so) and, when large, as several JSON objects with a NUL
// after each but the last, whose lists joined give the workspace (the page reads
// each piece as it arrives; see read_all_data_ascii_json): empty when the
// database is not initialized yet (load_data would store its argument) or cannot
// be read (load_data reports why). It stays right only while nothing is stored.
std::optional<std::string> read_load_reply_ahead(const AppHandle& app);

// Frees what the calling thread's parser holds after a large argument.
void release_argument_parser();

}  // namespace tickwell
