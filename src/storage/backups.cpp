#include "storage/backups.hpp"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/utf8.hpp"
#include "storage/decimal.hpp"
#include "storage/json_write.hpp"
#include "storage/load_save.hpp"

namespace tickwell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBackupPrefix = "tickwell-backup-";
constexpr std::string_view kBackupSuffix = ".json";

}  // namespace

Result<fs::path> backups_dir(const AppHandle& app) {
    if (app.data_dir.empty()) {
        return Error{"Could not find the application data directory: no data folder is known for this user"};
    }
    fs::path folder = app.data_dir / "backups";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Error{"Could not create the backups directory: " + ec.message()};
    return folder;
}

std::optional<BackupEntry> parse_backup_file_name(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (!is_valid_utf8(name)) return std::nullopt;
    if (name.size() < kBackupPrefix.size() + kBackupSuffix.size() || !name.starts_with(kBackupPrefix) ||
        !name.ends_with(kBackupSuffix)) {
        return std::nullopt;
    }
    const std::string_view middle = std::string_view(name).substr(
        kBackupPrefix.size(), name.size() - kBackupPrefix.size() - kBackupSuffix.size());
    const auto stamp = parse_unsigned_decimal(middle);
    if (!stamp) return std::nullopt;
    return BackupEntry{*stamp, entry.path()};
}

std::vector<BackupEntry> list_backups(const fs::path& folder) {
    std::vector<BackupEntry> backups;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return backups;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (auto backup = parse_backup_file_name(*it)) backups.push_back(std::move(*backup));
    }
    std::stable_sort(backups.begin(), backups.end(),
                     [](const BackupEntry& a, const BackupEntry& b) { return a.stamp < b.stamp; });
    return backups;
}

Result<void> write_backup(const AppHandle& app, const AppData& data) {
    auto folder = backups_dir(app);
    if (!folder) return folder.error();
    std::vector<BackupEntry> backups = list_backups(*folder);
    const std::uint64_t stamp = unix_now_secs(app);
    const std::string text = app_data_to_pretty_json(data);
    const fs::path path = *folder / (std::string(kBackupPrefix) + std::to_string(stamp) + std::string(kBackupSuffix));
    if (auto written = write_file_atomically(path, text); !written) {
        return Error{"Could not write a backup: " + written.message()};
    }
    // The new file goes last whatever its stamp, so a clock set back never
    // trims the backup just written.
    backups.push_back(BackupEntry{stamp, path});
    const std::size_t excess = backups.size() > kBackupsKept ? backups.size() - kBackupsKept : 0;
    for (std::size_t i = 0; i < excess; ++i) {
        // A listed backup of the same name is the file just written (same
        // second); it leaves the list but must not take the new file with it.
        if (backups[i].path == path) continue;
        // unlink, not remove: a folder that carries a backup name must stay.
        (void)::unlink(backups[i].path.c_str());
    }
    return success();
}

}  // namespace tickwell
