/*
 * Tests syncing the workspace through a shared folder: set_sync_folder checks the folder and
 * writes tickwell-workspace.json at once, save_data rewrites it only for real project or task
 * changes, and load_sync_snapshot pulls a snapshot into the database. Each test runs on the
 * fixture's settable clock with COMPUTERNAME set to desk-1, while other_machine gives a second
 * handle, named laptop-2, that writes into the same folder. Results are read back through
 * get_sync_state, the sync_last_seen setting, read_snapshot_meta and the backups folder, which
 * together show when another device's unseen snapshot is kept, backed up or overwritten.
 */
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/json_write.hpp"
#include "storage/storage.hpp"
#include "storage_fixture.hpp"

namespace tickwell::testing {
namespace {

class SyncTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        folder_ = base_ / "Synced";
        fs::create_directories(folder_);
        set_env("COMPUTERNAME", "desk-1");
    }

    fs::path snapshot_path() const { return folder_ / "tickwell-workspace.json"; }
    // Gives "<absent>" when the setting was never stored, so a missing value can be told apart
    // from an empty one.
    std::string last_seen() { return get_setting(app_, "sync_last_seen").value_or("<absent>"); }
    // Reads the database through a connection of its own, showing what saves and loads actually
    // stored.
    AppData stored() {
        auto db = open_database(app_);
        return *read_all_data(*db);
    }

    // A second machine sharing the sync folder, with its own data folder and clock.
    AppHandle other_machine(std::int64_t now) {
        // A separate data folder under base_ keeps its database and settings apart, while it still
        // shares folder_ with app_.
        AppHandle other = app_handle_for_base(base_ / "other-machine");
        // The caller fixes its clock, so a test can place the other machine's save before or after
        // this one's.
        other.now_secs = [now] { return now; };
        // Only HOSTNAME is set, so the device named in its snapshots is laptop-2.
        other.env = [](const std::string& name) -> std::optional<std::string> {
            if (name == "HOSTNAME") return "laptop-2";
            return std::nullopt;
        };
        // EXPECT instead of ASSERT because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(set_sync_folder(other, folder_.string()).ok());
        return other;
    }

    fs::path folder_;
};

TEST_F(SyncTest, WithoutAFolderSyncIsOff) {
    const SyncState state = get_sync_state(app_);
    // With no folder chosen the state is all defaults: null folder and device, lastSeen 0.
    EXPECT_EQ(state, SyncState{});
    EXPECT_EQ(serialize_sync_state(state), R"({"folder":null,"lastSeen":0,"remoteSavedAt":null,"remoteDevice":null})");
    EXPECT_EQ(load_sync_snapshot(app_).message(), "Sync is not set up.");
    ASSERT_TRUE(save_data(app_, small_workspace()).ok());
    EXPECT_FALSE(fs::exists(snapshot_path()));
}

TEST_F(SyncTest, ChoosingAFolderWritesTheSnapshotAtOnce) {
    AppData data;
    data.projects = {make_project("project-1", "Home")};
    data.tasks = {make_task("task-1", "project-1", "Water \"the\" plants", "low")};
    ASSERT_TRUE(save_data(app_, data).ok());
    ASSERT_TRUE(set_sync_folder(app_, folder_.string()).ok());

    // The expected text has keys sorted at every level, two-space indents, inner quotes escaped,
    // no trailing newline, and device and savedAt taken from the env and the clock.
    EXPECT_EQ(read_file(snapshot_path()),
              "{\n"
              "  \"device\": \"desk-1\",\n"
              "  \"notes\": [],\n"
              "  \"projects\": [\n"
              "    {\n"
              "      \"color\": \"#3b82f6\",\n"
              "      \"createdAt\": \"2026-01-01T00:00:00.000Z\",\n"
              "      \"description\": \"\",\n"
              "      \"id\": \"project-1\",\n"
              "      \"name\": \"Home\",\n"
              "      \"notes\": \"\"\n"
              "    }\n"
              "  ],\n"
              "  \"savedAt\": 1700000000,\n"
              "  \"tasks\": [\n"
              "    {\n"
              "      \"completed\": false,\n"
              "      \"completedAt\": null,\n"
              "      \"createdAt\": \"2026-01-02T03:04:05.000Z\",\n"
              "      \"dueDate\": \"\",\n"
              "      \"id\": \"task-1\",\n"
              "      \"note\": \"\",\n"
              "      \"priority\": \"low\",\n"
              "      \"projectId\": \"project-1\",\n"
              "      \"title\": \"Water \\\"the\\\" plants\"\n"
              "    }\n"
              "  ]\n"
              "}");
    const SyncState state = get_sync_state(app_);
    EXPECT_EQ(state.folder, folder_.string());
    // Writing the snapshot also counts as seeing it, so last_seen and remote_saved_at both equal
    // the clock's 1'700'000'000.
    EXPECT_EQ(state.last_seen, 1'700'000'000u);
    EXPECT_EQ(state.remote_saved_at, std::optional<std::uint64_t>(1'700'000'000u));
    EXPECT_EQ(state.remote_device, std::optional<std::string>("desk-1"));
    EXPECT_EQ(serialize_sync_state(state), R"({"folder":")" + folder_.string() +
                                               R"(","lastSeen":1700000000,"remoteSavedAt":1700000000,"remoteDevice":"desk-1"})");
}

TEST_F(SyncTest, FolderChoiceIsCheckedAndCanBeCleared) {
    ASSERT_TRUE(set_sync_folder(app_, folder_.string()).ok());
    write_file(base_ / "file.txt", "x");
    // A regular file and a missing path are refused with the same message, and the earlier choice
    // stays stored.
    EXPECT_EQ(set_sync_folder(app_, (base_ / "file.txt").string()).message(), "That folder could not be found.");
    EXPECT_EQ(set_sync_folder(app_, (base_ / "nowhere").string()).message(), "That folder could not be found.");
    EXPECT_EQ(get_setting(app_, "sync_folder"), folder_.string());

    ASSERT_TRUE(set_sync_folder(app_, std::nullopt).ok());
    // Clearing stores an empty string, which get_sync_state reads as no folder; the snapshot file
    // itself is left behind.
    EXPECT_EQ(get_setting(app_, "sync_folder"), std::optional<std::string>(""));
    EXPECT_EQ(get_sync_state(app_).folder, std::nullopt);
    EXPECT_TRUE(fs::exists(snapshot_path()));
}

TEST_F(SyncTest, OnlyProjectOrTaskChangesRewriteTheSnapshot) {
    AppData data = small_workspace();
    ASSERT_TRUE(save_data(app_, data).ok());
    ASSERT_TRUE(set_sync_folder(app_, folder_.string()).ok());
    const std::string first = read_file(snapshot_path());

    advance_clock(100);
    // Planting 5 makes any later recording of a stamp visible.
    ASSERT_TRUE(set_setting(app_, "sync_last_seen", "5").ok());
    data.notes[0].body = "changed only the note";
    ASSERT_TRUE(save_data(app_, data).ok());
    // A note-only change leaves the file byte-identical, yet the save still records the existing
    // snapshot's stamp, 1700000000, as seen.
    EXPECT_EQ(read_file(snapshot_path()), first);
    EXPECT_EQ(last_seen(), "1700000000");

    advance_clock(100);
    data.tasks[0].completed = true;
    ASSERT_TRUE(save_data(app_, data).ok());
    // A task change rewrites the snapshot at the clock's 1'700'000'200, after two advances of 100,
    // and last_seen follows it.
    EXPECT_EQ(read_snapshot_meta(snapshot_path()).saved_at, std::optional<std::uint64_t>(1'700'000'200u));
    EXPECT_EQ(last_seen(), "1700000200");
}

TEST_F(SyncTest, UnusableStampsAreNeitherRewrittenNorRecorded) {
    const AppData data = small_workspace();
    ASSERT_TRUE(save_data(app_, data).ok());
    ASSERT_TRUE(set_sync_folder(app_, folder_.string()).ok());
    const std::string good = read_file(snapshot_path());
    const std::string stamp_text = "\"savedAt\": 1700000000";
    // A string, a negative, negative zero, a decimal, an exponent and null are each refused as a
    // savedAt stamp.
    for (const char* bad : {"\"savedAt\": \"123\"", "\"savedAt\": -5", "\"savedAt\": -0", "\"savedAt\": 5.0",
                            "\"savedAt\": 1e3", "\"savedAt\": null"}) {
        std::string text = good;
        text.replace(text.find(stamp_text), stamp_text.size(), bad);
        write_file(snapshot_path(), text);
        // Re-planting 42 each round shows whether the save recorded the bad stamp.
        ASSERT_TRUE(set_setting(app_, "sync_last_seen", "42").ok());
        ASSERT_TRUE(save_data(app_, data).ok());
        EXPECT_EQ(read_file(snapshot_path()), text) << bad;
        EXPECT_EQ(last_seen(), "42") << bad;
        EXPECT_EQ(get_sync_state(app_).remote_saved_at, std::nullopt) << bad;
        // The device field is still read even though the stamp beside it is refused.
        EXPECT_EQ(get_sync_state(app_).remote_device, std::optional<std::string>("desk-1")) << bad;
    }
}

TEST_F(SyncTest, MalformedLastSeenReadsAsZero) {
    // Empty, non-numeric, negative, one past the uint64 maximum, and a trailing space all read as
    // 0.
    for (const char* text : {"", "abc", "-1", "18446744073709551616", "12 "}) {
        ASSERT_TRUE(set_setting(app_, "sync_last_seen", text).ok());
        EXPECT_EQ(get_sync_state(app_).last_seen, 0u) << text;
    }
    // A leading plus is accepted, and the uint64 maximum itself parses in full.
    ASSERT_TRUE(set_setting(app_, "sync_last_seen", "+18446744073709551615").ok());
    EXPECT_EQ(get_sync_state(app_).last_seen, 18446744073709551615u);
}

// One device-name case: the env variables to set and the device expected in the snapshot.
struct DeviceCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::string device;
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class DeviceNameTest : public SyncTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceNameTest, SnapshotNamesTheWritingMachine) {
    // Drops the fixture's COMPUTERNAME so only the case's own variables are set.
    env_->clear();
    for (const auto& [name, value] : GetParam().env) set_env(name, value);
    ASSERT_TRUE(set_sync_folder(app_, folder_.string()).ok());
    EXPECT_EQ(read_snapshot_meta(snapshot_path()).device, std::optional<std::string>(GetParam().device));
}

// Expected order: COMPUTERNAME is used first, even when empty; HOSTNAME is used when COMPUTERNAME
// is absent or isn't valid Unicode text; with neither set the name is "another device".
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceNameTest,
    ::testing::Values(DeviceCase{"neither_set", {}, "another device"},
                      DeviceCase{"computername_empty", {{"COMPUTERNAME", ""}, {"HOSTNAME", "host"}}, ""},
                      DeviceCase{"computername_first", {{"COMPUTERNAME", "pc"}, {"HOSTNAME", "host"}}, "pc"},
                      DeviceCase{"hostname_only", {{"HOSTNAME", "host"}}, "host"},
                      DeviceCase{"computername_not_unicode", {{"COMPUTERNAME", "p\xff"}, {"HOSTNAME", "host"}}, "host"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncTest, ASnapshotThatIsNotAWorkspaceIsOverwrittenByAChange) {
    ASSERT_TRUE(set_sync_folder(app_, folder_.string()).ok());
    AppData data = small_workspace();
    // An array, plain text, and an object holding only a far-future savedAt: none counts as a
    // workspace, so none is treated as newer.
    for (const char* junk : {"[1, 2, 3]", "plain text", "{\"savedAt\": 99999999999}"}) {
        write_file(snapshot_path(), junk);
        // A new title each round makes every save a real change.
        data.tasks[0].title = junk;
        ASSERT_TRUE(save_data(app_, data).ok());
        // The rewritten stamp is the unchanged clock, not the junk's large savedAt.
        EXPECT_EQ(read_snapshot_meta(snapshot_path()).saved_at, std::optional<std::uint64_t>(1'700'000'000u)) << junk;
    }
}

// The save after every start stores what was loaded: another device's newer
// snapshot must stay, to be offered, until this device really changes something.
TEST_F(SyncTest, ASaveThatChangesNothingLeavesAnotherDevicesNewerSnapshotAlone) {
    const AppData mine = small_workspace();
    ASSERT_TRUE(save_data(app_, mine).ok());
    ASSERT_TRUE(set_sync_folder(app_, folder_.string()).ok());
    AppData theirs = mine;
    theirs.tasks[0].title = "Changed on the laptop";

    // Runs the same check from two starting points: right after choosing the folder, and after a
    // further save by this device.
    struct Step {
        const char* what;
        std::function<void()> before;
    } steps[] = {
        {"right after choosing the folder", [] {}},
        {"after saves of this device", [&] { ASSERT_TRUE(save_data(app_, mine).ok()); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        advance_clock(100);
        theirs.tasks[1].title = step.what;
        // The other machine's save is stamped 50 s after this clock, so its snapshot is newer than
        // anything this device has seen.
        ASSERT_TRUE(save_data(other_machine(unix_now_secs(app_) + 50), theirs).ok());
        const std::string newer = read_file(snapshot_path());

        advance_clock(100);
        // Two saves of unchanged data, as at start-up, must leave the other device's file byte for
        // byte.
        ASSERT_TRUE(save_data(app_, mine).ok());
        ASSERT_TRUE(save_data(app_, mine).ok());
        EXPECT_EQ(read_file(snapshot_path()), newer);
        const SyncState state = get_sync_state(app_);
        EXPECT_EQ(state.remote_device, std::optional<std::string>("laptop-2"));
        // Its stamp stays above last_seen, so the snapshot is still unseen and can still be
        // offered.
        EXPECT_GT(*state.remote_saved_at, state.last_seen);
        // Re-choosing the folder writes this device's snapshot again, so the next step starts from
        // the same point.
        ASSERT_TRUE(set_sync_folder(app_, folder_.string()).ok());  // back to this device's snapshot
    }

    // A real change still wins, after a backup of the newer snapshot it overwrites.
    ASSERT_TRUE(save_data(other_machine(unix_now_secs(app_) + 50), theirs).ok());
    advance_clock(100);
    AppData changed = mine;
    changed.tasks[0].completed = true;
    // Completing a task is a real change: the snapshot becomes desk-1's, and the newest backup
    // holds the laptop's workspace.
    ASSERT_TRUE(save_data(app_, changed).ok());
    EXPECT_EQ(read_snapshot_meta(snapshot_path()).device, std::optional<std::string>("desk-1"));
    EXPECT_EQ(read_file(list_backups(backups_path()).back().path), app_data_to_pretty_json(theirs));

    // An import is a change too, even of the workspace saved last: the save of it writes it.
    ASSERT_TRUE(save_data(app_, mine).ok());
    ASSERT_TRUE(save_data(other_machine(unix_now_secs(app_) + 50), theirs).ok());
    const fs::path file = base_ / "export.json";
    write_file(file, app_data_to_pretty_json(mine));
    advance_clock(100);
    // The imported file is the same workspace as the last save, yet the save after the import
    // still writes, stamped at the current clock.
    ASSERT_TRUE(import_backup(app_, file.string()).ok());
    ASSERT_TRUE(save_data(app_, mine).ok());
    EXPECT_EQ(read_snapshot_meta(snapshot_path()).device, std::optional<std::string>("desk-1"));
    EXPECT_EQ(read_snapshot_meta(snapshot_path()).saved_at, std::optional<std::uint64_t>(unix_now_secs(app_)));
}

// Root writes into any folder whatever its mode; the snapshot's name taken by a
// folder refuses everyone.
TEST_F(SyncTest, AFolderThatTakesNoSnapshotIsRefusedAndLaterFailuresAreSilent) {
    ASSERT_TRUE(save_data(app_, small_workspace()).ok());
    struct Case {
        const char* what;
        fs::path folder;
        std::string error;
    };
    std::vector<Case> cases;
    const fs::path taken = base_ / "Taken";
    // A directory with the snapshot's name makes the write fail for every user.
    fs::create_directories(taken / "tickwell-workspace.json");
    cases.push_back({"the snapshot's name taken", taken, "Could not write the snapshot: not a regular file"});
    const fs::path read_only = base_ / "Read-only";
    fs::create_directories(read_only);
    fs::permissions(read_only, fs::perms(0555));
    // Added only for non-root users, for whom the 0555 mode really blocks writing.
    if (::geteuid() != 0) cases.push_back({"a read-only folder", read_only, "Could not write the snapshot: Permission denied"});

    // Tried both with sync off and with folder_ already chosen; a refused folder must leave the
    // earlier state unchanged.
    for (const std::optional<fs::path>& before : {std::optional<fs::path>(), std::optional<fs::path>(folder_)}) {
        ASSERT_TRUE(set_sync_folder(app_, before ? std::optional<std::string>(before->string()) : std::nullopt).ok());
        const SyncState state = get_sync_state(app_);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            auto chosen = set_sync_folder(app_, c.folder.string());
            ASSERT_FALSE(chosen.ok());
            EXPECT_EQ(chosen.message(), c.error);
            EXPECT_EQ(get_sync_state(app_), state);
        }
    }

    // Once on, a folder that stops taking the snapshot fails no save.
    fs::remove(snapshot_path());
    // After sync is on, a directory replaces the snapshot file, so later writes to it fail.
    fs::create_directory(snapshot_path());
    AppData changed = small_workspace();
    changed.tasks[0].title = "Changed";
    EXPECT_TRUE(save_data(app_, changed).ok());
    // The failed snapshot write does not stop the database from storing the change.
    EXPECT_EQ(stored(), changed);
    // Gives write permission back so TearDown can remove the folder.
    fs::permissions(read_only, fs::perms(0755));
}

TEST_F(SyncTest, LoadingAnotherMachinesNewerSnapshot) {
    const AppData mine = small_workspace();
    ASSERT_TRUE(save_data(app_, mine).ok());
    ASSERT_TRUE(set_sync_folder(app_, folder_.string()).ok());

    AppData theirs = mine;
    // The laptop drops one task and renames a project, then saves at 1'700'000'500, 500 s after
    // this machine's write.
    theirs.tasks.erase(theirs.tasks.begin());
    theirs.projects[0].name = "Home (laptop)";
    ASSERT_TRUE(save_data(other_machine(1'700'000'500), theirs).ok());

    SyncState state = get_sync_state(app_);
    EXPECT_EQ(state.remote_saved_at, std::optional<std::uint64_t>(1'700'000'500u));
    EXPECT_EQ(state.remote_device, std::optional<std::string>("laptop-2"));
    EXPECT_GT(*state.remote_saved_at, state.last_seen);

    advance_clock(600);
    auto loaded = load_sync_snapshot(app_);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(*loaded, theirs);
    EXPECT_EQ(stored(), theirs);
    state = get_sync_state(app_);
    // last_seen takes the snapshot's stamp, 1'700'000'500, not the clock's 1'700'000'600.
    EXPECT_EQ(state.last_seen, 1'700'000'500u);
    EXPECT_EQ(state.remote_saved_at, std::optional<std::uint64_t>(state.last_seen));
    const auto backups = list_backups(backups_path());
    // Before loading, this machine's own workspace was kept in the newest backup.
    EXPECT_EQ(read_file(backups.back().path), app_data_to_pretty_json(mine));

    // Saving the loaded workspace back leaves the snapshot alone.
    const std::string snapshot = read_file(snapshot_path());
    ASSERT_TRUE(save_data(app_, theirs).ok());
    // The loaded workspace counts as seen, so saving it unchanged does not rewrite the snapshot.
    EXPECT_EQ(read_file(snapshot_path()), snapshot);
}

TEST_F(SyncTest, SnapshotWithoutAStampLoadsAtTheCurrentTime) {
    ASSERT_TRUE(set_sync_folder(app_, folder_.string()).ok());
    // A plain export has no savedAt field.
    write_file(snapshot_path(), app_data_to_pretty_json(small_workspace()));
    advance_clock(77);
    auto loaded = load_sync_snapshot(app_);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(*loaded, small_workspace());
    // Without a stamp, the load records the current clock, 1'700'000'077, as seen.
    EXPECT_EQ(last_seen(), "1700000077");
}

TEST_F(SyncTest, UnreadableSnapshotsChangeNothing) {
    ASSERT_TRUE(save_data(app_, small_workspace()).ok());
    // Setting sync_folder directly skips set_sync_folder, so no snapshot is written and the file
    // is missing.
    ASSERT_TRUE(set_setting(app_, "sync_folder", folder_.string()).ok());
    EXPECT_EQ(load_sync_snapshot(app_).message(), "Could not read the snapshot: No such file or directory");
    // Truncated JSON gets a message different from the missing-file one.
    write_file(snapshot_path(), "{\"projects\": [], \"tasks\": ");
    EXPECT_EQ(load_sync_snapshot(app_).message(), "That snapshot file isn't readable.");
    EXPECT_EQ(stored(), small_workspace());
    // Neither failed load changed the database or added a backup.
    EXPECT_EQ(list_backups(backups_path()).size(), 1u);
}

// Choosing a folder, or saving, overwrites the snapshot; when another machine
// wrote it after this one last saw it, its workspace is kept in a backup first.
TEST_F(SyncTest, AnUnseenSnapshotIsBackedUpBeforeItIsOverwritten) {
    AppData theirs;
    theirs.projects = {make_project("project-l", "Laptop only")};
    theirs.tasks = {make_task("task-l", "project-l", "Only on the laptop")};
    // The laptop writes first, at 1'600'000'000, before this machine has ever seen the folder.
    ASSERT_TRUE(save_data(other_machine(1'600'000'000), theirs).ok());

    const AppData mine = small_workspace();
    ASSERT_TRUE(save_data(app_, mine).ok());
    advance_clock(1);
    // Choosing the folder overwrites the laptop's snapshot, stamped 1'700'000'001, but only after
    // keeping its workspace as the newest of two backups.
    ASSERT_TRUE(set_sync_folder(app_, folder_.string()).ok());
    EXPECT_EQ(read_file(list_backups(backups_path()).back().path), app_data_to_pretty_json(theirs));
    EXPECT_EQ(list_backups(backups_path()).size(), 2u);
    EXPECT_EQ(read_snapshot_meta(snapshot_path()).device, std::optional<std::string>("desk-1"));

    // The laptop saves again after this machine's write: the next save here keeps it too.
    theirs.tasks[0].title = "Changed on the laptop";
    // The laptop writes at 1'700'000'100, after this machine's write at 1'700'000'001, so its
    // snapshot is unseen again.
    ASSERT_TRUE(save_data(other_machine(1'700'000'100), theirs).ok());
    advance_clock(100);
    AppData changed = mine;
    changed.tasks[0].title = "Changed here";
    // A real change at 1'700'000'101 overwrites it, adding the laptop's workspace as a third
    // backup.
    ASSERT_TRUE(save_data(app_, changed).ok());
    EXPECT_EQ(read_file(list_backups(backups_path()).back().path), app_data_to_pretty_json(theirs));
    EXPECT_EQ(list_backups(backups_path()).size(), 3u);

    // This machine's own snapshot is overwritten without another backup.
    advance_clock(10);
    changed.tasks[0].title = "Changed here again";
    // The snapshot in the folder is now this machine's own, so overwriting it adds no backup.
    ASSERT_TRUE(save_data(app_, changed).ok());
    EXPECT_EQ(list_backups(backups_path()).size(), 3u);
}

}  // namespace
}  // namespace tickwell::testing
