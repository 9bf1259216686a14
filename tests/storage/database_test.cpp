/*
 * Tests the storage layer's database side against real SQLite files in the StorageTest fixture's
 * folders. It covers schema creation and its stored text, the connection settings, copying and
 * taking over a legacy data folder, adding a missing projects.notes column, transactions, metadata
 * settings and the sentences of failed opens. The helpers query_rows and run_sql open their own
 * raw connections to database_path(). This lets a test see only what storage wrote, or build an
 * older-shaped file before storage first opens it. A test that uses run_sql must call it before
 * any open_database on app_.
 */
#include <sqlite3.h>

#include <string>
#include <vector>

#include "storage/storage.hpp"
#include "storage_fixture.hpp"

namespace tickwell::testing {
namespace {

// Rows of a query on a raw connection, each row's columns joined by '|'
// (NULL as "<null>").
std::vector<std::string> query_rows(const fs::path& db_path, const std::string& sql) {
    // Opening read-only means a check never creates the database file or writes to it. Failures
    // are reported with EXPECT, so the calling test goes on after a bad open.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // A length of -1 makes SQLite read the SQL up to its terminator, and sqlite3_errmsg adds
    // SQLite's own reason to a failed prepare.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::vector<std::string> rows;
    // The loop stops on anything but SQLITE_ROW, so both SQLITE_DONE and an error end it with the
    // rows collected so far.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            if (i > 0) row += "|";
            // SQL NULL comes back as a null pointer and is written "<null>", while empty text
            // stays empty. The NULL sql of an automatic index therefore reads
            // "index|sqlite_autoindex_metadata_1|<null>".
            const auto* text = sqlite3_column_text(stmt, i);
            row += text != nullptr ? reinterpret_cast<const char*>(text) : "<null>";
        }
        rows.push_back(row);
    }
    // The statement is finalized before the connection is closed, so the close is not left with an
    // open statement.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

void run_sql(const fs::path& db_path, const std::string& sql) {
    // sqlite3_open creates the file but not its folders, so the data folder is made first. The
    // ASSERTs in this void helper return from run_sql only, not from the calling test.
    fs::create_directories(db_path.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec runs every statement in the string in turn, and error receives SQLite's message
    // for the one that failed.
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_close(db);
}

using DatabaseTest = StorageTest;

// Pins the schema batch to exactly 1415 bytes and 23 newlines, with no carriage return and no
// space before a newline. Any change to its text, including line endings, fails here.
TEST_F(DatabaseTest, SchemaBatchIsTheFixedText) {
    const std::string& batch = schema_batch();
    EXPECT_EQ(batch.size(), 1415u);
    EXPECT_EQ(std::count(batch.begin(), batch.end(), '\n'), 23);
    EXPECT_EQ(batch.find('\r'), std::string::npos);
    EXPECT_EQ(batch.find(" \n"), std::string::npos);
}

// Starts from an empty data folder. Ordering sqlite_master by rowid lists objects in the order the
// batch created them, each TEXT PRIMARY KEY adding an automatic index with NULL sql. The stored
// CREATE text keeps the batch's line breaks and indentation, so the expected strings must match
// byte for byte.
TEST_F(DatabaseTest, FirstOpenCreatesTheSchemaExactlyAsStored) {
    ASSERT_TRUE(open_database(app_).ok());
    ASSERT_TRUE(fs::exists(database_path()));

    const std::vector<std::string> expected = {
        "table|metadata|CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "index|sqlite_autoindex_metadata_1|<null>",
        "table|projects|CREATE TABLE projects (\n"
        "            id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',\n"
        "            notes TEXT NOT NULL DEFAULT '',\n"
        "            color TEXT NOT NULL, created_at TEXT NOT NULL, position INTEGER NOT NULL\n"
        "         )",
        "index|sqlite_autoindex_projects_1|<null>",
        "table|tasks|CREATE TABLE tasks (\n"
        "            id TEXT PRIMARY KEY,\n"
        "            project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,\n"
        "            title TEXT NOT NULL, note TEXT NOT NULL DEFAULT '', due_date TEXT NOT NULL DEFAULT '',\n"
        "            priority TEXT NOT NULL CHECK (priority IN ('low', 'medium', 'high')),\n"
        "            completed INTEGER NOT NULL CHECK (completed IN (0, 1)),\n"
        "            created_at TEXT NOT NULL, completed_at TEXT, position INTEGER NOT NULL\n"
        "         )",
        "index|sqlite_autoindex_tasks_1|<null>",
        "table|notes|CREATE TABLE notes (\n"
        "            id TEXT PRIMARY KEY,\n"
        "            project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,\n"
        "            title TEXT NOT NULL DEFAULT '', body TEXT NOT NULL DEFAULT '',\n"
        "            created_at TEXT NOT NULL, updated_at TEXT NOT NULL, position INTEGER NOT NULL\n"
        "         )",
        "index|sqlite_autoindex_notes_1|<null>",
        "index|tasks_project_id|CREATE INDEX tasks_project_id ON tasks(project_id)",
        "index|notes_project_id|CREATE INDEX notes_project_id ON notes(project_id)",
    };
    EXPECT_EQ(query_rows(database_path(), "SELECT type, name, sql FROM sqlite_master ORDER BY rowid"), expected);
    // WAL journal mode is recorded in the file, so a separate read-only connection also reports
    // "wal".
    EXPECT_EQ(query_rows(database_path(), "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    // Creating the schema alone leaves the "initialized" key unset.
    EXPECT_EQ(get_setting(app_, "initialized"), std::nullopt);

    // A second open changes nothing in the schema.
    ASSERT_TRUE(open_database(app_).ok());
    // The rows are identical after the second open, so no table was recreated or altered.
    EXPECT_EQ(query_rows(database_path(), "SELECT type, name, sql FROM sqlite_master ORDER BY rowid"), expected);
}

TEST_F(DatabaseTest, ConnectionHasForeignKeysBusyTimeoutAndExtendedCodes) {
    // foreign_keys and busy_timeout are settings of one connection, so they are read through the
    // storage connection's own Statement rather than through query_rows.
    auto db = open_database(app_);
    ASSERT_TRUE(db.ok());
    auto fk = Statement::prepare(*db, "PRAGMA foreign_keys");
    ASSERT_TRUE(fk.ok());
    ASSERT_EQ(fk->step(), SQLITE_ROW);
    EXPECT_EQ(*fk->column_int(0), 1);
    auto timeout = Statement::prepare(*db, "PRAGMA busy_timeout");
    ASSERT_TRUE(timeout.ok());
    ASSERT_EQ(timeout->step(), SQLITE_ROW);
    // busy_timeout is in milliseconds, so 5000 means waits of up to five seconds on a locked file.
    EXPECT_EQ(*timeout->column_int(0), 5000);
    // Extended codes: a primary-key clash reports the constraint's own code.
    ASSERT_TRUE(db->execute_batch("INSERT INTO metadata VALUES ('k', 'v')").ok());
    // Inserting the same key again clashes with metadata's primary key.
    EXPECT_FALSE(db->execute_batch("INSERT INTO metadata VALUES ('k', 'v')").ok());
    EXPECT_EQ(sqlite3_extended_errcode(db->handle()), SQLITE_CONSTRAINT_PRIMARYKEY);
    // sqlite3_errcode gives the extended code only when extended result codes are on for the
    // connection; otherwise it would give plain SQLITE_CONSTRAINT.
    EXPECT_EQ(sqlite3_errcode(db->handle()), SQLITE_CONSTRAINT_PRIMARYKEY);
}

// Each LegacyCase is one row of the parameterised table, and its name becomes the test's suffix.
struct LegacyCase {
    const char* name;
    std::vector<std::string> legacy_files;   // relative to the legacy folder
    std::vector<std::string> legacy_folders;
    std::vector<std::string> expect_copied;  // relative to the data folder
    std::vector<std::string> expect_absent;
};

// Makes gtest print a case by its name in failure output.
void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.name; }

class LegacyCopyTest : public StorageTest, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(LegacyCopyTest, CopiesOnlyWhatTheRulesAllow) {
    const LegacyCase& c = GetParam();
    // Each legacy file holds "legacy " plus its own relative path, so a file copied from the wrong
    // source or cut short fails the content check.
    for (const auto& folder : c.legacy_folders) fs::create_directories(app_.legacy_data_dir / folder);
    for (const auto& file : c.legacy_files) write_file(app_.legacy_data_dir / file, "legacy " + file);
    // The data folder exists but is empty, so no database is there when migrate_legacy_data runs.
    fs::create_directories(app_.data_dir);
    migrate_legacy_data(app_);

    for (const auto& file : c.expect_copied) {
        EXPECT_EQ(read_file(app_.data_dir / file), "legacy " + file) << file;
    }
    for (const auto& file : c.expect_absent) EXPECT_FALSE(fs::exists(app_.data_dir / file)) << file;
}

// The database, its -wal file and files directly in backups are copied. A -shm that never existed
// is not created, and the nested backups/sub is not copied. Backups alone, with no legacy
// database, copy nothing, not even the backups folder. An empty legacy folder leaves neither a
// database nor backups.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyCopyTest,
    ::testing::Values(
        LegacyCase{"database_wal_and_backups",
                   {"tickwell.sqlite3", "tickwell.sqlite3-wal", "backups/tickwell-backup-1.json", "backups/notes.txt",
                    "backups/sub/inner.json"},
                   {},
                   {"tickwell.sqlite3", "tickwell.sqlite3-wal", "backups/tickwell-backup-1.json", "backups/notes.txt"},
                   {"tickwell.sqlite3-shm", "backups/sub"}},
        LegacyCase{"backups_without_database", {"backups/tickwell-backup-1.json"}, {}, {},
                   {"backups", "tickwell.sqlite3"}},
        LegacyCase{"nothing_under_the_legacy_name", {}, {}, {}, {"tickwell.sqlite3", "backups"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseTest, LegacyWorkspaceIsTakenOverOnceAndOnlyWithoutADatabase) {
    // A copy of app_ with data_dir pointed at the legacy folder makes save_data write a workspace
    // there as legacy storage.
    AppHandle legacy_app = app_;
    legacy_app.data_dir = app_.legacy_data_dir;
    AppData legacy = small_workspace();
    ASSERT_TRUE(save_data(legacy_app, legacy).ok());

    // With no database under app_, loading takes over the legacy workspace and writes exactly one
    // backup.
    auto loaded = load_data(app_, std::nullopt);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(*loaded, legacy);
    EXPECT_EQ(list_backups(backups_path()).size(), 1u);

    // Newer legacy data is ignored once a database exists.
    AppData newer = legacy;
    // Dropping the last task makes newer differ from legacy.
    newer.tasks.pop_back();
    ASSERT_TRUE(save_data(legacy_app, newer).ok());
    // The second load reads the now-existing database and ignores the legacy folder, so it still
    // returns the first workspace.
    EXPECT_EQ(*load_data(app_, std::nullopt), legacy);
}

TEST_F(DatabaseTest, MissingNotesColumnIsAddedOnce) {
    // Builds a projects table without the notes column, plus metadata marked initialized, before
    // storage ever opens the file.
    run_sql(database_path(),
            "CREATE TABLE projects (id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',"
            " color TEXT NOT NULL, created_at TEXT NOT NULL, position INTEGER NOT NULL);"
            "INSERT INTO projects VALUES ('p1', 'Old', 'kept', '#fff', '2020', 0);"
            "CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "INSERT INTO metadata VALUES ('initialized', '1');");

    auto loaded = load_data(app_, std::nullopt);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    ASSERT_EQ(loaded->projects.size(), 1u);
    // The added column takes its default of '' for the existing row, while the other values are
    // kept.
    EXPECT_EQ(loaded->projects[0].notes, "");
    EXPECT_EQ(loaded->projects[0].description, "kept");

    const auto columns = query_rows(database_path(), "SELECT name FROM pragma_table_info('projects')");
    // Exactly one notes column exists after the load.
    EXPECT_EQ(std::count(columns.begin(), columns.end(), "notes"), 1);
    // Reopening finds the column present and leaves the table's columns unchanged.
    ASSERT_TRUE(open_database(app_).ok());
    EXPECT_EQ(query_rows(database_path(), "SELECT name FROM pragma_table_info('projects')"), columns);
}

TEST_F(DatabaseTest, CapitalisedNotesColumnCountsAsMissingAndTheAddFails) {
    // The column is spelled "Notes". Storage's column check does not find "notes", so it tries to
    // add the column. SQLite treats column names without regard to case, so ALTER TABLE fails with
    // SQLite's "duplicate column name", prefixed with "Could not add projects.notes: ".
    run_sql(database_path(),
            "CREATE TABLE projects (id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',"
            " Notes TEXT NOT NULL DEFAULT '', color TEXT NOT NULL, created_at TEXT NOT NULL,"
            " position INTEGER NOT NULL);");
    auto db = open_database(app_);
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.message(), "Could not add projects.notes: duplicate column name: notes");
    // set_setting fails with the same sentence as open_database.
    EXPECT_EQ(set_setting(app_, "k", "v").message(), db.message());
}

TEST_F(DatabaseTest, TransactionKeepsOnlyWhatItCommits) {
    auto db = open_database(app_);
    ASSERT_TRUE(db.ok()) << db.message();
    {
        // The transaction object leaves scope without commit, which must undo the insert and end
        // the transaction.
        auto dropped = Transaction::begin(*db);
        ASSERT_TRUE(dropped.ok()) << dropped.message();
        ASSERT_TRUE(db->execute_batch("INSERT INTO metadata VALUES ('dropped', '1')").ok());
    }
    // No transaction is left open after that scope ends.
    EXPECT_FALSE(db->in_transaction());
    EXPECT_EQ(get_setting(*db, "dropped"), std::nullopt);

    // A committed transaction keeps its row and returns the connection to autocommit.
    auto kept = Transaction::begin(*db);
    ASSERT_TRUE(kept.ok()) << kept.message();
    ASSERT_TRUE(db->execute_batch("INSERT INTO metadata VALUES ('kept', '1')").ok());
    ASSERT_TRUE(kept->commit().ok());
    EXPECT_FALSE(db->in_transaction());
    EXPECT_EQ(get_setting(*db, "kept"), std::optional<std::string>("1"));

    // A second transaction cannot begin inside the first.
    auto outer = Transaction::begin(*db);
    ASSERT_TRUE(outer.ok());
    // The sentence is SQLite's own for a BEGIN inside an open transaction.
    EXPECT_EQ(Transaction::begin(*db).message(), "cannot start a transaction within a transaction");
}

// A borrowed text must outlive the statement's use of it, which a temporary cannot.
template <class Text>
concept Borrowable = requires(Statement& s, Text&& text) { s.bind_borrowed_text(1, std::forward<Text>(text)); };
// The concept holds only where bind_borrowed_text accepts the argument type. Lvalue strings, const
// or not, must be accepted.
static_assert(Borrowable<const std::string&> && Borrowable<std::string&>);
// A plain std::string here means an rvalue, so temporaries, const or not, must be refused.
static_assert(!Borrowable<std::string> && !Borrowable<const std::string>);
// String literals (here four characters plus the terminator) and string_view references must be
// refused too.
static_assert(!Borrowable<const char (&)[5]> && !Borrowable<std::string_view&>);

TEST_F(DatabaseTest, NoKnownDataFolderIsSaidSo) {
    // Both variables are saved, unset while the handle is built, and restored before any check.
    // Later tests therefore see the original environment even when this one fails.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::optional<std::string> old_xdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
    const std::optional<std::string> old_home = home ? std::optional<std::string>(home) : std::nullopt;
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    const AppHandle app = app_handle_from_environment();
    if (old_xdg) ::setenv("XDG_DATA_HOME", old_xdg->c_str(), 1);
    if (old_home) ::setenv("HOME", old_home->c_str(), 1);

    // With neither variable set, the handle has an empty data_dir, and open_database reports that
    // rather than using some folder.
    EXPECT_TRUE(app.data_dir.empty());
    EXPECT_EQ(open_database(app).message(),
              "Could not find the application data directory: no data folder is known for this user");
}

TEST_F(DatabaseTest, SettingsReadAbsentStoreAndReplace) {
    // A key that was never stored reads as nullopt.
    EXPECT_EQ(get_setting(app_, "sync_folder"), std::nullopt);
    ASSERT_TRUE(set_setting(app_, "quick_capture_shortcut", "Alt+K").ok());
    // The second set replaces the first, and an empty value is stored as empty text rather than
    // deleted.
    ASSERT_TRUE(set_setting(app_, "quick_capture_shortcut", "").ok());
    EXPECT_EQ(get_setting(app_, "quick_capture_shortcut"), std::optional<std::string>(""));
    // The raw row holds empty text; a SQL NULL would read "<null>".
    EXPECT_EQ(query_rows(database_path(), "SELECT value FROM metadata WHERE key = 'quick_capture_shortcut'"),
              std::vector<std::string>{""});
}

TEST_F(DatabaseTest, OpenFailuresCarryTheirSentence) {
    // The data folder's place is taken by a file.
    write_file(app_.data_dir, "not a folder");
    auto blocked = open_database(app_);
    ASSERT_FALSE(blocked.ok());
    // Only the prefix is checked, since the rest is the filesystem's own message.
    EXPECT_TRUE(blocked.message().starts_with("Could not create the application data directory: ")) << blocked.message();
    // get_setting yields nullopt while the database cannot be opened.
    EXPECT_EQ(get_setting(app_, "initialized"), std::nullopt);

    // The database's place is taken by a folder.
    fs::remove(app_.data_dir);
    fs::create_directories(database_path());
    auto unopenable = open_database(app_);
    ASSERT_FALSE(unopenable.ok());
    EXPECT_EQ(unopenable.message(), "Could not open the Tickwell database: unable to open database file");
}

}  // namespace
}  // namespace tickwell::testing
