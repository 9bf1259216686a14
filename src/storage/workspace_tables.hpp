// The whole workspace in the tables: one-transaction replace and ordered read.
#pragma once

#include <optional>
#include <string>

#include "storage/records.hpp"
#include "base/result.hpp"
#include "storage/sqlite.hpp"

namespace tickwell {

// Replaces every project, task and note with `data` in one transaction and
// marks the database initialized; on failure the tables keep what they held.
Result<void> replace_all_data(const Connection& db, const AppData& data);

// Reads the three lists back in stored order.
Result<AppData> read_all_data(const Connection& db);

// The three lists as serialize_app_data writes what read_all_data reads, but
// with every non-ASCII character as a \u escape, written as the rows are read.
// nullopt wherever read_all_data would fail. With `piece_bytes`, the text is cut
// between two records once a piece holds that many bytes: the piece is closed
// ("]}"), a NUL follows, and the next piece opens as an object of that list
// alone ({"tasks":[...). The pieces, read as JSON objects one by one and their
// lists joined, give the whole; so the page can read each as it arrives.
std::optional<std::string> read_all_data_ascii_json(const Connection& db, std::size_t piece_bytes = 0);

// Whether the `initialized` flag row exists.
Result<bool> query_is_initialized(const Connection& db);

}  // namespace tickwell
