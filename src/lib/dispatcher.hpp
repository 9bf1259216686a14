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
};

// How the call's arguments arrived: a JSON object (the pages' ordinary form), or
// a raw byte body, which no command with a named argument accepts.
enum class ArgsBody { json, bytes };

// Empty optional: not one of the program's commands (the shell then answers "Command <name> not found").
// Otherwise the compact JSON reply text, or Error whose message is the error text (sent to the page as a JSON string).
// With ArgsBody::bytes, `args_json` is not read.
std::optional<Result<std::string>> invoke_handler(std::string_view name, std::string_view args_json,
                                                  CommandContext& ctx, ArgsBody body = ArgsBody::json);

}  // namespace tickwell
