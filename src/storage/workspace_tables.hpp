// The whole workspace in the tables: one-transaction replace and ordered read.
#pragma once

#include "storage/records.hpp"
#include "base/result.hpp"
#include "storage/sqlite.hpp"

namespace tickwell {

// Replaces every project, task and note with `data` in one transaction and
// marks the database initialized; on failure the tables keep what they held.
Result<void> replace_all_data(const Connection& db, const AppData& data);

// Reads the three lists back in stored order.
Result<AppData> read_all_data(const Connection& db);

// Whether the `initialized` flag row exists.
Result<bool> query_is_initialized(const Connection& db);

// One row of the reads in read_all_data to a record.
Result<Project> map_project_row(const Statement& row);
Result<Task> map_task_row(const Statement& row);
Result<Note> map_note_row(const Statement& row);

}  // namespace tickwell
