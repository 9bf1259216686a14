// The store under stress: a file that is not a database, a database locked by
// another process, and a save killed at arbitrary points.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spawn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Counts SQLite's progress callbacks on a connection; at `kill_at` (when not
// zero) the process kills itself, as a crash at that exact step would.
struct ProgressProbe {
    long calls = 0;
    long kill_at = 0;
    static int on_progress(void* self) {
        auto* probe = static_cast<ProgressProbe*>(self);
        if (++probe->calls == probe->kill_at) ::raise(SIGKILL);
        return 0;
    }
};
constexpr int kProgressPeriod = 1000;  // virtual-machine steps between callbacks
constexpr const char* kCrashChildVariable = "TICKWELL_STORAGE_CRASH_CHILD";

// The replacing process is this test program started afresh (a forked copy of
// the big test process runs many times slower on copy-on-write faults). With
// the variable set to "<base folder> <seed> <kill_at>" it replaces the stored
// workspace with the generated M workspace of that seed and exits before any test runs.
[[maybe_unused]] const bool crash_child_ran = [] {
    const char* request = std::getenv(kCrashChildVariable);
    if (request == nullptr) return false;
    char base[4096];
    unsigned long long seed = 0;
    long kill_at = 0;
    if (std::sscanf(request, "%4095s %llu %ld", base, &seed, &kill_at) != 3) ::_exit(2);
    const AppData data = generate_workspace(kWorkspaceM, seed);
    const AppHandle app = app_handle_for_base(base);
    auto db = open_database(app);
    if (!db) ::_exit(1);
    ProgressProbe probe{.kill_at = kill_at};
    sqlite3_progress_handler(db->handle(), kProgressPeriod, &ProgressProbe::on_progress, &probe);
    ::_exit(replace_all_data(*db, data).ok() ? 0 : 1);
}();

// Starts the replacing process; kill_at 0 lets it run to the end.
pid_t start_replace(const fs::path& base, std::uint64_t seed, long kill_at) {
    const std::string request = std::string(kCrashChildVariable) + "=" + base.string() + " " +
                                std::to_string(seed) + " " + std::to_string(kill_at);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(request.c_str()));
    env.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* argv[] = {program, nullptr};
    pid_t child = -1;
    EXPECT_EQ(::posix_spawn(&child, program, nullptr, nullptr, argv, env.data()), 0);
    return child;
}

TEST_F(RobustnessTest, ASaveKilledAnywhereLeavesTheOldOrTheNewWorkspaceWhole) {
    const AppData first = generate_workspace(kWorkspaceM, 1);
    const AppData second = generate_workspace(kWorkspaceM, 2);
    ASSERT_NE(first, second);

    // One whole replace in this process: how many progress steps and how long it takes.
    ProgressProbe full_run;
    Clock::duration full_time{};
    {
        auto db = open_database(app_);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(replace_all_data(*db, first).ok());
        sqlite3_progress_handler(db->handle(), kProgressPeriod, &ProgressProbe::on_progress, &full_run);
        const auto start = Clock::now();
        ASSERT_TRUE(replace_all_data(*db, second).ok());
        full_time = Clock::now() - start;
    }
    ASSERT_GT(full_run.calls, 20);
    ASSERT_EQ(stored(), second);

    const AppData* current = &second;
    auto seed_of = [&](const AppData* data) -> std::uint64_t { return data == &first ? 1 : 2; };
    auto check_and_advance = [&](const AppData* next, int run) {
        const AppData now = stored();
        ASSERT_TRUE(now == *current || now == *next) << "run " << run << ": a mixed workspace was stored";
        current = now == *next ? next : current;
    };

    // Kills at evenly spread steps of the statements: deletes, inserts, flag, commit.
    constexpr int kStepRuns = 6;
    for (int run = 0; run < kStepRuns; ++run) {
        const AppData* next = current == &first ? &second : &first;
        int status = 0;
        ::waitpid(start_replace(base_, seed_of(next), full_run.calls * (run + 1) / (kStepRuns + 1)), &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "run " << run << " finished before its kill";
        check_and_advance(next, run);
        EXPECT_EQ(current == next, false) << "run " << run << ": killed before the commit yet stored";
    }

    // Kills on a timer also land inside file writes, including the commit's;
    // the child's start and workspace generation come before its replace.
    const auto started = Clock::now();
    int status = 0;
    ::waitpid(start_replace(base_, seed_of(current == &first ? &second : &first), 0), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole_child = Clock::now() - started;
    check_and_advance(current == &first ? &second : &first, -1);
    const auto before_replace = whole_child > full_time ? whole_child - full_time : Clock::duration{};

    constexpr int kTimedRuns = 3;
    for (int run = 0; run < kTimedRuns; ++run) {
        const AppData* next = current == &first ? &second : &first;
        const pid_t child = start_replace(base_, seed_of(next), 0);
        std::this_thread::sleep_for(before_replace + full_time * (2 * run + 1) / (2 * kTimedRuns));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        check_and_advance(next, kStepRuns + run);
    }
}

}  // namespace
}  // namespace tickwell::testing
