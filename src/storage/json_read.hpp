// Reading the workspace records from JSON: from text (export, backup and
// snapshot files) and from values the shell has already parsed (command
// arguments). Every record may come as an object or as a positional array.
// A failure's kind tells why (ErrorKind::json_*).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "storage/records.hpp"
#include "base/result.hpp"

namespace tickwell {


// From JSON text: one value, optionally surrounded by JSON whitespace. Members
// are taken in document order and a key repeated in one object is refused.
Result<AppData> read_app_data_json(std::string_view text);

// From a parsed object: members are taken in byte-wise ascending key order;
// if the parsed object still holds a key twice, the later value counts.
Result<AppData> read_app_data_value(simdjson::dom::object object);

// From a parsed array (the array form); surplus elements are an invalid length.
Result<AppData> read_app_data_array_value(simdjson::dom::array array);

// "invalid type: <what value is>, expected <expectation>", e.g. for a command
// argument that is neither object nor array, with expectation "struct AppData".
std::string invalid_type_message(simdjson::dom::element value, std::string_view expectation);

}  // namespace tickwell
