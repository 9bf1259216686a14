/*
 * Tests load_data and save_data against the store that the StorageTest fixture sets up. A first
 * load seeds the store once, from initial data or as an empty workspace. Each save replaces the
 * stored workspace and keeps list order as numbered positions. Refused saves leave the previous
 * workspace and add no backup, and backups are spaced by the fixture's settable clock. The helpers
 * read back through open_database and read_all_data, or query positions directly, so the checks do
 * not depend only on load_data.
 */
#include <functional>
#include <string>
#include <vector>

#include "storage/storage.hpp"
#include "storage_fixture.hpp"

namespace tickwell::testing {
namespace {

class LoadSaveTest : public StorageTest {
protected:
    // Reads the workspace straight from the database. On failure it records a test failure and
    // returns an empty workspace, so the comparison that follows also fails visibly.
    AppData stored() {
        auto db = open_database(app_);
        EXPECT_TRUE(db.ok());
        auto data = read_all_data(*db);
        EXPECT_TRUE(data.ok()) << data.message();
        return data.ok() ? *data : AppData{};
    }

    // "id:position" of a table, in position order.
    std::vector<std::string> positions(const std::string& table) {
        auto db = open_database(app_);
        // Ordering by position lists the rows in their stored list order.
        auto rows = Statement::prepare(*db, "SELECT id, position FROM " + table + " ORDER BY position");
        std::vector<std::string> out;
        while (rows->step() == SQLITE_ROW) out.push_back(*rows->column_text(0) + ":" + std::to_string(*rows->column_int(1)));
        return out;
    }

    // The number of backup files currently in the backups folder.
    std::size_t backup_count() { return list_backups(backups_path()).size(); }
};

TEST_F(LoadSaveTest, InitialDataIsStoredOnceInListOrder) {
    AppData first = small_workspace();
    first.notes.clear();
    // The first load on an empty store writes the initial data and returns it unchanged.
    auto loaded = load_data(app_, first);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(*loaded, first);
    // Positions are numbered from zero in list order.
    EXPECT_EQ(positions("projects"), (std::vector<std::string>{"project-1:0", "project-2:1"}));
    EXPECT_EQ(positions("tasks"), (std::vector<std::string>{"task-1:0", "task-2:1", "task-3:2"}));

    AppData other;
    other.projects = {make_project("project-9", "Other")};
    // A later load with different initial data still returns what was stored, so initial data is
    // used only once.
    EXPECT_EQ(*load_data(app_, other), first);
}

// Even without initial data, the first load sets "initialized" to "1". That is why the later load
// ignores the given workspace and stays empty.
TEST_F(LoadSaveTest, NoInitialDataStartsAnEmptyInitializedWorkspace) {
    auto loaded = load_data(app_, std::nullopt);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(*loaded, AppData{});
    EXPECT_EQ(get_setting(app_, "initialized"), std::optional<std::string>("1"));
    EXPECT_EQ(*load_data(app_, small_workspace()), AppData{});
}

TEST_F(LoadSaveTest, SaveKeepsEveryFieldAndTheNewOrder) {
    AppData data = small_workspace();
    // A non-ASCII title with a tab, and a project's legacy notes text, must both survive a save.
    data.tasks[0].title = "Ünïcode ✓ \t tab";
    data.projects[0].notes = "legacy text";
    ASSERT_TRUE(save_data(app_, data).ok());
    AppData back = stored();
    EXPECT_EQ(back, data);
    EXPECT_FALSE(back.tasks[0].completed);
    EXPECT_EQ(back.tasks[0].completed_at, std::nullopt);
    EXPECT_TRUE(back.tasks[1].completed);
    EXPECT_EQ(back.tasks[1].completed_at, std::optional<std::string>("2026-01-05T10:00:00.000Z"));

    // After the lists are reversed, saving must renumber the positions in the new order rather
    // than keep the old ones.
    std::reverse(data.tasks.begin(), data.tasks.end());
    std::reverse(data.projects.begin(), data.projects.end());
    ASSERT_TRUE(save_data(app_, data).ok());
    EXPECT_EQ(positions("tasks"), (std::vector<std::string>{"task-3:0", "task-2:1", "task-1:2"}));
    EXPECT_EQ(*load_data(app_, std::nullopt), data);
}

// One refusal: a name for the test, a change that breaks a valid workspace, and the exact error
// sentence expected.
struct RefusalCase {
    const char* name;
    std::function<void(AppData&)> break_it;
    std::string sentence;
};

// GoogleTest calls PrintTo to show a parameter, so failures name the case instead of dumping its
// bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedSaveTest : public LoadSaveTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedSaveTest, LeavesThePreviousWorkspaceAndWritesNoBackup) {
    const AppData previous = small_workspace();
    ASSERT_TRUE(save_data(app_, previous).ok());
    ASSERT_EQ(backup_count(), 1u);
    // Two hours on, a backup would be due, so a missing backup shows that the refusal prevented
    // it, not the spacing.
    advance_clock(7200);  // a backup would be due

    AppData broken = previous;
    // The added fourth task is the 'Added' one that the unknown_priority case changes through
    // tasks[3].
    broken.tasks.push_back(make_task("task-new", "project-1", "Added"));
    GetParam().break_it(broken);
    auto saved = save_data(app_, broken);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.message(), GetParam().sentence);
    // The stored workspace must be exactly the previous one, with no partial rows from the refused
    // save.
    EXPECT_EQ(stored(), previous);
    EXPECT_EQ(backup_count(), 1u);
}

// Each sentence names the failing record by task title or project name (notes get "a project
// note"), then gives SQLite's constraint message.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSaveTest,
    ::testing::Values(
        RefusalCase{"task_of_unknown_project", [](AppData& d) { d.tasks[1].project_id = "project-x"; },
                    "Could not save task 'Send the report': FOREIGN KEY constraint failed"},
        RefusalCase{"note_of_unknown_project", [](AppData& d) { d.notes[0].project_id = "project-x"; },
                    "Could not save a project note: FOREIGN KEY constraint failed"},
        RefusalCase{"two_projects_one_id", [](AppData& d) { d.projects[1].id = "project-1"; },
                    "Could not save project 'Work': UNIQUE constraint failed: projects.id"},
        RefusalCase{"two_tasks_one_id", [](AppData& d) { d.tasks[2].id = "task-1"; },
                    "Could not save task 'Fix the shelf': UNIQUE constraint failed: tasks.id"},
        RefusalCase{"unknown_priority", [](AppData& d) { d.tasks[3].priority = "urgent"; },
                    "Could not save task 'Added': CHECK constraint failed: priority IN ('low', 'medium', 'high')"}),
    [](const auto& info) { return std::string(info.param.name); });

// One spacing case: where the newest backup's stamp lies, when the second save runs, and whether
// that save adds a backup.
struct SpacingCase {
    const char* name;
    std::int64_t newest_offset;  // stamp of the newest backup relative to the first save
    std::int64_t save_offset;    // clock at the second save relative to the first save
    bool writes_backup;
};

void PrintTo(const SpacingCase& c, std::ostream* os) { *os << c.name; }

class BackupSpacingTest : public LoadSaveTest, public ::testing::WithParamInterface<SpacingCase> {};

TEST_P(BackupSpacingTest, BackupIsWrittenOnlyWhenTheNewestIsOldEnough) {
    const SpacingCase& c = GetParam();
    // clock_ holds the fixture clock in seconds, and the first backup's name carries this stamp.
    const std::int64_t start = *clock_;
    ASSERT_TRUE(save_data(app_, small_workspace()).ok());
    ASSERT_EQ(file_names(backups_path()), std::vector<std::string>{"tickwell-backup-" + std::to_string(start) + ".json"});
    if (c.newest_offset != 0) {
        // An extra file whose name carries a later stamp becomes the newest backup.
        write_file(backups_path() / ("tickwell-backup-" + std::to_string(start + c.newest_offset) + ".json"), "{}");
    }
    const std::size_t before = backup_count();

    set_clock(start + c.save_offset);
    ASSERT_TRUE(save_data(app_, small_workspace()).ok());
    // Exactly one more backup when the case expects one, otherwise none.
    EXPECT_EQ(backup_count(), before + (c.writes_backup ? 1 : 0));
}

// The interval is 1800 seconds: 1799 writes nothing and 1800 writes a backup. A newest stamp 3600
// seconds ahead counts from that stamp, so 3600+1799 writes nothing and 3600+1800 writes one. A
// clock 2,000,000,000 seconds back writes none.
INSTANTIATE_TEST_SUITE_P(Cases, BackupSpacingTest,
                         ::testing::Values(SpacingCase{"same_second", 0, 0, false},
                                           SpacingCase{"ten_seconds", 0, 10, false},
                                           SpacingCase{"just_short", 0, 1799, false},
                                           SpacingCase{"interval_reached", 0, 1800, true},
                                           SpacingCase{"future_newest", 3600, 1800, false},
                                           SpacingCase{"future_newest_passed_short", 3600, 3600 + 1799, false},
                                           SpacingCase{"future_newest_passed", 3600, 3600 + 1800, true},
                                           SpacingCase{"clock_before_1970", 0, -2'000'000'000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadSaveTest, UnwritableBackupsFolderOnlyPrintsTheSkippedLine) {
    // A plain file where the backups folder belongs makes creating that directory fail.
    write_file(backups_path(), "a file where the folder belongs");
    ::testing::internal::CaptureStderr();
    auto saved = save_data(app_, small_workspace());
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The save still succeeds and stores the workspace, so a backup failure does not fail the
    // save.
    ASSERT_TRUE(saved.ok()) << saved.message();
    EXPECT_EQ(stored(), small_workspace());
    EXPECT_TRUE(err.starts_with("Tickwell backup skipped: Could not create the backups directory: ")) << err;
    EXPECT_TRUE(err.ends_with("\n"));
    // Exactly one line is printed to stderr.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

}  // namespace
}  // namespace tickwell::testing
