// Our one JSON writer: the standard escapes only, raw UTF-8, and two layouts
// (compact, and pretty with two-space indentation and no final newline).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tickwell {

// Appends `text` as a quoted JSON string: `"` and `\` escaped, \b \f \n \r \t,
// other bytes below 0x20 as \u00xx (lower-case hex); everything else as is.
void append_json_string(std::string& out, std::string_view text);

// As append_json_string, and every non-ASCII character as a \u escape (a pair
// of them beyond U+FFFF). False when `text` is not valid UTF-8; `out` then
// holds part of the string.
bool append_ascii_json_string(std::string& out, std::string_view text);

// Appends the non-ASCII character that starts at text[at] (a byte >= 0x80) as
// \u escapes and returns its length in bytes; 0 when it is not valid UTF-8.
std::size_t append_utf8_as_json_escape(std::string& out, std::string_view text, std::size_t at);

// Streams JSON tokens into one growing string, placing commas, newlines and
// indentation. The caller keeps the nesting well formed.
class JsonWriter {
public:
    enum class Style { compact, pretty };

    explicit JsonWriter(Style style, std::size_t reserve_bytes = 0);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    void string(std::string_view text);
    void boolean(bool value);
    void null();
    void integer(std::int64_t value);

    std::string take() &&;

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);
    void new_line();

    std::string out_;
    std::string has_members_;  // one flag per open container
    Style style_;
    bool after_key_ = false;
};

// One JSON string, and an array of them, as compact text.
std::string json_string(std::string_view text);
std::string json_string_array(const std::vector<std::string>& items);

}  // namespace tickwell
