#include "storage/load_save.hpp"

#include <cstdio>
#include <string>

#include "storage/backups.hpp"
#include "storage/database.hpp"
#include "storage/sync.hpp"
#include "storage/workspace_digest.hpp"
#include "storage/workspace_tables.hpp"

namespace tickwell {

namespace {

// Writes an automatic backup when the newest one is at least the interval
// old; returns the failure's sentence when a due backup was not written.
Result<void> backup_if_due(const AppHandle& app, const AppData& data) {
    auto folder = backups_dir(app);
    if (!folder) return folder.error();
    const std::vector<BackupEntry> backups = list_backups(*folder);
    bool due = backups.empty();
    if (!due) {
        const std::int64_t now = app.now_secs();
        if (now >= 0) {
            const std::uint64_t newest = backups.back().stamp;
            const auto now_secs = static_cast<std::uint64_t>(now);
            const std::uint64_t elapsed = newest > now_secs ? 0 : now_secs - newest;
            due = elapsed >= kBackupIntervalSecs;
        }
    }
    if (!due) return success();
    return write_backup(app, data);
}

}  // namespace

std::uint64_t unix_now_secs(const AppHandle& app) {
    const std::int64_t now = app.now_secs();
    return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

Result<AppData> load_data(const AppHandle& app, const std::optional<AppData>& initial_data) {
    auto db = open_database(app);
    if (!db) return db.error();
    auto initialized = query_is_initialized(*db);
    if (!initialized) return Error{"Could not inspect the Tickwell database: " + initialized.message()};
    if (!*initialized) {
        if (initial_data) {
            if (auto replaced = replace_all_data(*db, *initial_data); !replaced) return replaced.error();
        } else if (auto marked = db->execute_batch("INSERT INTO metadata (key, value) VALUES ('initialized', '1')");
                   !marked) {
            return Error{"Could not initialize the Tickwell database: " + marked.message()};
        }
    }
    return read_all_data(*db);
}

Result<void> save_data(const AppHandle& app, const AppData& data) {
    auto db = open_database(app);
    if (!db) return db.error();
    // While sync is on, the digest tells a save that changes nothing (the one
    // after every start, say): it must not put this device's workspace over a
    // newer snapshot another device wrote meanwhile.
    const auto sync_folder = sync_folder_setting(*db);
    std::string digest;
    bool changed = true;
    if (sync_folder) {
        digest = workspace_digest(data);
        changed = get_setting(*db, kWorkspaceDigestKey) != digest;
    }
    if (auto replaced = replace_all_data(*db, data); !replaced) return replaced;
    if (auto backed_up = backup_if_due(app, data); !backed_up) {
        std::fprintf(stderr, "Tickwell backup skipped: %s\n", backed_up.message().c_str());
    }
    // A snapshot that could not be written is no failure of the save; without
    // the digest, the next save tries again.
    if (sync_folder && write_sync_snapshot(app, *sync_folder, data, changed).ok()) {
        (void)set_setting(*db, kWorkspaceDigestKey, digest);
    }
    return success();
}

}  // namespace tickwell
