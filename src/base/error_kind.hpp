// The kinds of failure that code acts on, and the fixed texts in which the pages
// receive the kinds they act on. A page sees only an error's text, so these texts
// are the contract with web/src/platform/errors.ts: change both or neither.
#pragma once

#include <string>
#include <string_view>

namespace tickwell {

enum class ErrorKind {
    failed,            // nothing to act on: the sentence is all there is
    invalid_args,      // a command's argument did not decode (invalid_args_text)
    invalid_shortcut,  // hotkey text that does not read, or a key this keyboard cannot type
    shortcut_in_use,   // another program holds the hotkey's combination
    // Why a JSON text is not the record it should be.
    syntax,           // not JSON, or JSON followed by more than whitespace
    invalid_type,     // a value of another JSON type
    invalid_length,   // an array form with too few or too many elements
    missing_field,    // a required key absent
    duplicate_field,  // a key given twice in one object
};

namespace page_error {

// The whole answer of a refused change of the quick-capture hotkey.
inline constexpr std::string_view invalid_shortcut = "invalid_shortcut";
inline constexpr std::string_view shortcut_in_use = "shortcut_in_use";

// An argument error, in order: the opening, the key, the command's lead-in, the
// command, the cause's lead-in and the cause.
inline constexpr std::string_view invalid_args_opening = "invalid args `";
inline constexpr std::string_view invalid_args_command = "` for command `";
inline constexpr std::string_view invalid_args_cause = "`: ";

}  // namespace page_error

// "invalid args `<key>` for command `<command>`: <cause>".
inline std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause) {
    std::string text(page_error::invalid_args_opening);
    text.append(key).append(page_error::invalid_args_command).append(command);
    return text.append(page_error::invalid_args_cause).append(cause);
}

}  // namespace tickwell
