// The local database: opening it (with the one-time legacy copy, the schema
// and the column upgrade) and the settings kept in its metadata table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/app_handle.hpp"
#include "base/result.hpp"
#include "storage/sqlite.hpp"

namespace tickwell {

inline constexpr const char* kDatabaseFileName = "tickwell.sqlite3";

// The schema, run as one batch on every open.
const std::string& schema_batch();

// A new connection to the database in the application data folder, with the
// schema in place. The caller owns it.
Result<Connection> open_database(const AppHandle& app);

// Copies data left under the legacy identifier into the application data
// folder. Never fails; a failed step skips what depends on it.
void migrate_legacy_data(const AppHandle& app);

// Adds `column` of `type` to `table` unless a column of exactly that name exists.
Result<void> ensure_column(const Connection& db, std::string_view table, std::string_view column,
                           std::string_view type);

// A setting's value, or nothing when it is absent or cannot be read.
std::optional<std::string> get_setting(const AppHandle& app, std::string_view key);
std::optional<std::string> get_setting(const Connection& db, std::string_view key);

// Stores a setting, replacing any earlier value.
Result<void> set_setting(const AppHandle& app, std::string_view key, std::string_view value);
Result<void> set_setting(const Connection& db, std::string_view key, std::string_view value);

}  // namespace tickwell
