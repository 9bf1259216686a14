#include "storage/database.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tickwell {

namespace fs = std::filesystem;

// SQLite keeps these CREATE texts verbatim in sqlite_master, so their line
// breaks and indents are part of the stored schema; do not reformat.
const char* const kSchemaBatch =
    "PRAGMA foreign_keys = ON;\n"
    "         PRAGMA journal_mode = WAL;\n"
    "         CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
    "         CREATE TABLE IF NOT EXISTS projects (\n"
    "            id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',\n"
    "            notes TEXT NOT NULL DEFAULT '',\n"
    "            color TEXT NOT NULL, created_at TEXT NOT NULL, position INTEGER NOT NULL\n"
    "         );\n"
    "         CREATE TABLE IF NOT EXISTS tasks (\n"
    "            id TEXT PRIMARY KEY,\n"
    "            project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,\n"
    "            title TEXT NOT NULL, note TEXT NOT NULL DEFAULT '', due_date TEXT NOT NULL DEFAULT '',\n"
    "            priority TEXT NOT NULL CHECK (priority IN ('low', 'medium', 'high')),\n"
    "            completed INTEGER NOT NULL CHECK (completed IN (0, 1)),\n"
    "            created_at TEXT NOT NULL, completed_at TEXT, position INTEGER NOT NULL\n"
    "         );\n"
    "         CREATE TABLE IF NOT EXISTS notes (\n"
    "            id TEXT PRIMARY KEY,\n"
    "            project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,\n"
    "            title TEXT NOT NULL DEFAULT '', body TEXT NOT NULL DEFAULT '',\n"
    "            created_at TEXT NOT NULL, updated_at TEXT NOT NULL, position INTEGER NOT NULL\n"
    "         );\n"
    "         CREATE INDEX IF NOT EXISTS tasks_project_id ON tasks(project_id);\n"
    "         CREATE INDEX IF NOT EXISTS notes_project_id ON notes(project_id);";

namespace {

// Each save rewrites the whole workspace; a page cache that holds it keeps
// the rewrite from re-reading pages it just evicted. Negative means KiB.
constexpr const char* kCacheSizePragma = "PRAGMA cache_size = -65536";

bool file_info_readable(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

void copy_legacy_backups(const fs::path& legacy_backups, const fs::path& backups) {
    std::error_code ec;
    if (!fs::is_directory(legacy_backups, ec)) return;
    fs::create_directories(backups, ec);
    if (ec) return;
    fs::directory_iterator it(legacy_backups, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec)) continue;
        fs::copy_file(it->path(), backups / it->path().filename(), fs::copy_options::overwrite_existing, entry_ec);
    }
}

}  // namespace

void migrate_legacy_data(const AppHandle& app) {
    const fs::path& legacy = app.legacy_data_dir;
    if (legacy.empty()) return;
    if (!file_info_readable(legacy / kDatabaseFileName)) return;
    for (const char* name : {"tickwell.sqlite3", "tickwell.sqlite3-wal", "tickwell.sqlite3-shm"}) {
        std::error_code ec;
        if (!fs::exists(legacy / name, ec)) continue;
        fs::copy_file(legacy / name, app.data_dir / name, fs::copy_options::overwrite_existing, ec);
    }
    copy_legacy_backups(legacy / "backups", app.data_dir / "backups");
}

Result<void> ensure_column(const Connection& db, std::string_view table, std::string_view column,
                           std::string_view type) {
    const std::string table_text(table);
    auto statement = Statement::prepare(db, "PRAGMA table_info(" + table_text + ")");
    if (!statement) return Error{"Could not inspect the " + table_text + " table: " + statement.message()};
    bool found = false;
    for (;;) {
        const int rc = statement->step();
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return Error{"Could not decode the " + table_text + " columns: " + db.error_text()};
        auto name = statement->column_text(1);
        if (!name) return Error{"Could not decode the " + table_text + " columns: " + name.message()};
        if (*name == column) found = true;
    }
    if (found) return success();
    statement->reset();  // a running statement would keep the schema locked
    const std::string alter =
        "ALTER TABLE " + table_text + " ADD COLUMN " + std::string(column) + " " + std::string(type);
    if (auto added = db.execute_batch(alter.c_str()); !added) {
        return Error{"Could not add " + table_text + "." + std::string(column) + ": " + added.message()};
    }
    return success();
}

Result<Connection> open_database(const AppHandle& app) {
    if (app.data_dir.empty()) {
        return Error{"Could not find the application data directory: no data folder is known for this user"};
    }
    std::error_code ec;
    fs::create_directories(app.data_dir, ec);
    if (ec) return Error{"Could not create the application data directory: " + ec.message()};

    const fs::path path = app.data_dir / kDatabaseFileName;
    if (!file_info_readable(path)) migrate_legacy_data(app);

    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) {
        return Error{"Could not open the Tickwell database: " +
                     (raw != nullptr ? db.error_text() : std::string(sqlite3_errstr(rc)))};
    }
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_extended_result_codes(raw, 1);

    if (auto prepared = db.execute_batch(kSchemaBatch); !prepared) {
        return Error{"Could not prepare the Tickwell database: " + prepared.message()};
    }
    if (auto column = ensure_column(db, "projects", "notes", "TEXT NOT NULL DEFAULT ''"); !column) {
        return column.error();
    }
    // Only a cache limit, allocated as pages are used; failure changes nothing stored.
    (void)db.execute_batch(kCacheSizePragma);
    return db;
}

std::optional<std::string> get_setting(const AppHandle& app, std::string_view key) {
    auto db = open_database(app);
    if (!db) return std::nullopt;
    return get_setting(*db, key);
}

std::optional<std::string> get_setting(const Connection& db, std::string_view key) {
    auto statement = Statement::prepare(db, "SELECT value FROM metadata WHERE key = ?1");
    if (!statement) return std::nullopt;
    if (statement->bind_text(1, key) != SQLITE_OK) return std::nullopt;
    if (statement->step() != SQLITE_ROW) return std::nullopt;
    auto value = statement->column_text(0);
    if (!value) return std::nullopt;
    return std::move(value).value();
}

Result<void> set_setting(const AppHandle& app, std::string_view key, std::string_view value) {
    auto db = open_database(app);
    if (!db) return db.error();
    return set_setting(*db, key, value);
}

Result<void> set_setting(const Connection& db, std::string_view key, std::string_view value) {
    auto statement = Statement::prepare(db, "INSERT OR REPLACE INTO metadata (key, value) VALUES (?1, ?2)");
    if (!statement) return Error{"Could not save a setting: " + statement.message()};
    if (statement->bind_text(1, key) != SQLITE_OK || statement->bind_text(2, value) != SQLITE_OK ||
        statement->step() != SQLITE_DONE) {
        return Error{"Could not save a setting: " + db.error_text()};
    }
    return success();
}

}  // namespace tickwell
