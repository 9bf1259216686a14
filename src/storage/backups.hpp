// Automatic backup files in the backups folder: finding, naming, writing, trimming.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "storage/app_handle.hpp"
#include "storage/records.hpp"
#include "base/result.hpp"

namespace tickwell {

inline constexpr std::size_t kBackupsKept = 15;

struct BackupEntry {
    std::uint64_t stamp = 0;
    std::filesystem::path path;
    bool operator==(const BackupEntry&) const = default;
};

// The backups folder inside the application data folder, created if missing.
Result<std::filesystem::path> backups_dir(const AppHandle& app);

// The backups in `folder`, sorted by stamp (stable). Never fails.
std::vector<BackupEntry> list_backups(const std::filesystem::path& folder);

// The entry's stamp when its file name is a backup name.
std::optional<BackupEntry> parse_backup_file_name(const std::filesystem::directory_entry& entry);

// Writes a backup of `data` stamped with the current time, then trims the
// folder to the newest kBackupsKept entries.
Result<void> write_backup(const AppHandle& app, const AppData& data);

}  // namespace tickwell
