// Backup-related commands: the backups folder, export and import of workspace files.
#pragma once

#include <string>

#include "storage/app_handle.hpp"
#include "storage/records.hpp"
#include "base/result.hpp"

namespace tickwell {

// The backups folder as text (created if missing).
Result<std::string> backups_directory(const AppHandle& app);

// Writes the stored workspace to `path` as pretty JSON.
Result<void> export_backup(const AppHandle& app, const std::string& path);

// Replaces the stored workspace with the file at `path`, after a safety
// backup of the current one; returns the workspace now stored.
Result<AppData> import_backup(const AppHandle& app, const std::string& path);

}  // namespace tickwell
