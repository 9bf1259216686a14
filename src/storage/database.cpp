/*
 * Opens the application's SQLite database and reads and writes the settings kept in its metadata
 * table. open_database makes sure the data folder exists and, when no database file can be stat'ed
 * there, copies the legacy data in first. It then opens the connection, runs the schema batch that
 * is built once from the record field tables, and adds any later-added columns to tables made
 * before those fields existed. The settings functions use prepared statements on the metadata
 * table. Each AppHandle overload opens a fresh connection per call.
 */
#include "storage/database.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "storage/record_fields.hpp"

namespace tickwell {

namespace fs = std::filesystem;

namespace {

// SQLite keeps the CREATE texts verbatim in sqlite_master, so their line
// breaks and indents are part of the stored schema; do not change the layout.
constexpr std::string_view kLineStart = "\n            ";
constexpr std::string_view kStatementStart = "\n         ";

// Emits one CREATE TABLE statement for a record, with its columns in field order. For two fields
// `id` and `name`, where `name` has kNewLine, the output is "CREATE TABLE IF NOT EXISTS t (\n
// id <decl>,\n            name <decl>, position INTEGER NOT NULL\n         );\n         ". The
// trailing indent is where the next statement starts.
template <class Record>
void append_create_table(std::string& batch) {
    using Fields = RecordFields<Record>;
    batch.append("CREATE TABLE IF NOT EXISTS ").append(Fields::table).append(" (").append(kLineStart);
    for (std::size_t i = 0; i < Fields::fields.size(); ++i) {
        const auto& f = Fields::fields[i];
        if (i > 0) {
            batch.append(",");
            // A field flagged kNewLine starts on its own indented line; every other field follows
            // the comma after one space.
            batch.append(f.has(kNewLine) ? kLineStart : " ");
        }
        batch.append(f.column).append(" ").append(f.declaration);
    }
    // Every table gets a `position` column after all listed fields, so it is always the last
    // column and is never one of the record's own fields.
    batch.append(", position INTEGER NOT NULL").append(kStatementStart).append(");").append(kStatementStart);
}

std::string make_schema_batch() {
    std::string batch(
        "PRAGMA foreign_keys = ON;\n"
        "         PRAGMA journal_mode = WAL;\n"
        "         CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
        "         ");
    // The lambda's argument is used only for its type, which carries the record type to
    // append_create_table.
    for_each_record([&batch]<class Fields>(Fields) { append_create_table<typename Fields::Record>(batch); });
    batch.append(
        "CREATE INDEX IF NOT EXISTS tasks_project_id ON tasks(project_id);\n"
        "         CREATE INDEX IF NOT EXISTS notes_project_id ON notes(project_id);");
    return batch;
}

}  // namespace

// Built on the first call. Later opens reuse the same text, and the function-local static makes
// that first build happen once even across threads.
const std::string& schema_batch() {
    static const std::string batch = make_schema_batch();
    return batch;
}

namespace {

// Each save rewrites the whole workspace; a page cache that holds it keeps
// the rewrite from re-reading pages it just evicted. Negative means KiB.
constexpr const char* kCacheSizePragma = "PRAGMA cache_size = -65536";

// True only when stat succeeds. A missing file and a path that cannot be stat'ed both give false,
// and callers use that as "no file here".
bool file_info_readable(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Copies only the regular files directly inside the legacy folder. Same-named files in the
// destination are overwritten. A missing legacy folder, a failed mkdir or a failed directory open
// ends the step silently. A failed copy of one file is ignored, and a failed advance of the
// iterator stops the loop.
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

// Runs only when a legacy folder is known and its database file can be stat'ed. The main file is
// copied together with its WAL and shared-memory sidecars so the legacy state comes over whole.
// Files missing from the legacy folder are skipped.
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
        // Anything other than a row or the end of the rows is a read error, reported with the
        // connection's error text.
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

namespace {

// The columns of fields added after their table was first made.
Result<void> ensure_added_columns(const Connection& db) {
    // Once one column fails, `result` holds that error and later fields are skipped, so the first
    // failure is what the caller gets.
    Result<void> result;
    for_each_record([&]<class Fields>(Fields) {
        for (const auto& f : Fields::fields) {
            if (result && f.has(kAdded)) result = ensure_column(db, Fields::table, f.column, f.declaration);
        }
    });
    return result;
}

}  // namespace

// A fresh database gets every field, added ones included, from CREATE TABLE, so
// ensure_added_columns only changes tables made before a field existed. The steps run in order:
// folder, migration, open, schema, columns, cache size.
Result<Connection> open_database(const AppHandle& app) {
    if (app.data_dir.empty()) {
        return Error{"Could not find the application data directory: no data folder is known for this user"};
    }
    std::error_code ec;
    fs::create_directories(app.data_dir, ec);
    if (ec) return Error{"Could not create the application data directory: " + ec.message()};

    const fs::path path = app.data_dir / kDatabaseFileName;
    // The migration is tried only when the new database file cannot be stat'ed, so an existing
    // database here is never replaced by legacy data.
    if (!file_info_readable(path)) migrate_legacy_data(app);

    sqlite3* raw = nullptr;
    // SQLITE_OPEN_NOMUTEX selects SQLite's multi-thread mode, so one connection must not be used
    // from two threads at once.
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    // The handle is wrapped before rc is checked so that its error text can be read on failure.
    // When SQLite allocated no handle, sqlite3_errstr gives the text for rc instead.
    Connection db(raw);
    if (rc != SQLITE_OK) {
        return Error{"Could not open the Tickwell database: " +
                     (raw != nullptr ? db.error_text() : std::string(sqlite3_errstr(rc)))};
    }
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_extended_result_codes(raw, 1);

    // IF NOT EXISTS makes rerunning the batch on every open harmless for tables and indexes that
    // already exist.
    if (auto prepared = db.execute_batch(schema_batch().c_str()); !prepared) {
        return Error{"Could not prepare the Tickwell database: " + prepared.message()};
    }
    if (auto added = ensure_added_columns(db); !added) return added.error();
    // Only a cache limit, allocated as pages are used; failure changes nothing stored.
    (void)db.execute_batch(kCacheSizePragma);
    return db;
}

// A failed open returns nothing, which the caller cannot tell apart from an absent key.
std::optional<std::string> get_setting(const AppHandle& app, std::string_view key) {
    auto db = open_database(app);
    if (!db) return std::nullopt;
    return get_setting(*db, key);
}

std::optional<std::string> get_setting(const Connection& db, std::string_view key) {
    auto statement = Statement::prepare(db, "SELECT value FROM metadata WHERE key = ?1");
    if (!statement) return std::nullopt;
    if (statement->bind_text(1, key) != SQLITE_OK) return std::nullopt;
    // An absent key gives SQLITE_DONE rather than a row; key is the table's primary key, so at
    // most one row matches.
    if (statement->step() != SQLITE_ROW) return std::nullopt;
    auto value = statement->column_text(0);
    if (!value) return std::nullopt;
    return std::move(value).value();
}

// Opens its own connection, so each call pays for a full open_database, schema run included.
Result<void> set_setting(const AppHandle& app, std::string_view key, std::string_view value) {
    auto db = open_database(app);
    if (!db) return db.error();
    return set_setting(*db, key, value);
}

Result<void> set_setting(const Connection& db, std::string_view key, std::string_view value) {
    // Because key is the primary key, OR REPLACE swaps out an existing row for the same key
    // instead of failing.
    auto statement = Statement::prepare(db, "INSERT OR REPLACE INTO metadata (key, value) VALUES (?1, ?2)");
    if (!statement) return Error{"Could not save a setting: " + statement.message()};
    if (statement->bind_text(1, key) != SQLITE_OK || statement->bind_text(2, value) != SQLITE_OK ||
        statement->step() != SQLITE_DONE) {
        return Error{"Could not save a setting: " + db.error_text()};
    }
    return success();
}

}  // namespace tickwell
