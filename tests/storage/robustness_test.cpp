// The store under stress: a file that is not a database, a database locked by
// another process, and a save killed at arbitrary points.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "bench/workspace_generator.hpp"
#include "storage/json_write.hpp"
#include "storage/storage.hpp"
#include "storage_fixture.hpp"

namespace tickwell::testing {
namespace {

using Clock = std::chrono::steady_clock;

class RobustnessTest : public StorageTest {
protected:
    AppData stored() {
        auto db = open_database(app_);
        EXPECT_TRUE(db.ok()) << db.message();
        auto data = read_all_data(*db);
        EXPECT_TRUE(data.ok()) << data.message();
        return data.ok() ? *data : AppData{};
    }
};

TEST_F(RobustnessTest, AFileThatIsNotADatabaseGetsSentencesNotCrashes) {
    const std::string garbage(4096, 'x');
    write_file(database_path(), garbage);
    const fs::path import_file = base_ / "import.json";
    write_file(import_file, app_data_to_pretty_json(small_workspace()));
    fs::create_directories(base_ / "Synced");
    const std::string sentence = "Could not prepare the Tickwell database: file is not a database";

    EXPECT_EQ(load_data(app_, std::nullopt).message(), sentence);
    EXPECT_EQ(load_data(app_, small_workspace()).message(), sentence);
    EXPECT_EQ(save_data(app_, small_workspace()).message(), sentence);
    EXPECT_EQ(export_backup(app_, (base_ / "export.json").string()).message(), sentence);
    EXPECT_EQ(import_backup(app_, import_file.string()).message(), sentence);
    EXPECT_EQ(set_setting(app_, "quick_capture_shortcut", "Alt+K").message(), sentence);
    EXPECT_EQ(set_sync_folder(app_, (base_ / "Synced").string()).message(), sentence);
    EXPECT_EQ(load_sync_snapshot(app_).message(), "Sync is not set up.");
    EXPECT_EQ(get_sync_state(app_), SyncState{});
    EXPECT_EQ(get_setting(app_, "quick_capture_shortcut"), std::nullopt);
    EXPECT_TRUE(backups_directory(app_).ok());

    EXPECT_EQ(read_file(database_path()), garbage);
    EXPECT_FALSE(fs::exists(base_ / "export.json"));
    EXPECT_TRUE(list_backups(backups_path()).empty());
}

// The sqlite3 shell holding the write lock on the database until released.
class LockingShell {
public:
    explicit LockingShell(const fs::path& database) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[0], STDIN_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execlp("sqlite3", "sqlite3", "-batch", database.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        input_ = fds[1];
        send("BEGIN IMMEDIATE;\nINSERT INTO metadata (key, value) VALUES ('held', 'by the shell');\n");
    }
    ~LockingShell() { release(); }

    void release() {
        if (input_ < 0) return;
        send("ROLLBACK;\n.quit\n");
        ::close(input_);
        input_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

private:
    void send(const std::string& text) { EXPECT_EQ(::write(input_, text.data(), text.size()), (ssize_t)text.size()); }
    pid_t pid_ = -1;
    int input_ = -1;
};

// Whether another connection holds the write lock (no waiting).
bool write_locked(const fs::path& database) {
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_BUSY;
}

TEST_F(RobustnessTest, ALockedDatabaseMakesTheSaveWaitThenFail) {
    const AppData before = small_workspace();
    ASSERT_TRUE(save_data(app_, before).ok());

    LockingShell shell(database_path());
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!write_locked(database_path()) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(write_locked(database_path()));

    AppData after = before;
    after.tasks.clear();
    const auto start = Clock::now();
    auto saved = save_data(app_, after);
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.message(), "Could not replace existing Tickwell data: database is locked");
    EXPECT_GE(waited, std::chrono::milliseconds(4500));  // the busy timeout, not an instant refusal

    shell.release();
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(get_setting(app_, "held"), std::nullopt);
}

// Runs replace_all_data of `data` in a child process; returns its pid.
pid_t start_replace(const AppHandle& app, const AppData& data) {
    const pid_t child = ::fork();
    if (child == 0) {
        auto db = open_database(app);
        const bool ok = db.ok() && replace_all_data(*db, data).ok();
        ::_exit(ok ? 0 : 1);
    }
    return child;
}

TEST_F(RobustnessTest, ASaveKilledAnywhereLeavesTheOldOrTheNewWorkspaceWhole) {
    const AppData first = generate_workspace(kWorkspaceM, 1);
    const AppData second = generate_workspace(kWorkspaceM, 2);
    ASSERT_NE(first, second);
    {
        auto db = open_database(app_);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(replace_all_data(*db, first).ok());
    }

    // How long one whole replace takes here, to spread the kills over it.
    const auto start = Clock::now();
    int status = 0;
    ::waitpid(start_replace(app_, second), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ASSERT_EQ(stored(), second);

    const AppData* current = &second;
    int killed_mid_way = 0;
    constexpr int kRuns = 12;
    for (int run = 0; run < kRuns; ++run) {
        const AppData* next = current == &first ? &second : &first;
        const pid_t child = start_replace(app_, *next);
        std::this_thread::sleep_for(full * (run + 1) / kRuns);
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status)) ++killed_mid_way;

        const AppData now = stored();
        ASSERT_TRUE(now == *current || now == *next) << "run " << run << ": a mixed workspace was stored";
        current = now == *next ? next : current;
    }
    EXPECT_GT(killed_mid_way, kRuns / 3);  // most kills must land inside the replace
}

}  // namespace
}  // namespace tickwell::testing
