/*
 * Tests the backup files kept in the backups folder: how file names map to stamps, how writing a
 * backup trims the list to fifteen, and how export and import move a workspace to and from a file,
 * with a safety backup taken first. The fixture from storage_fixture.hpp supplies app_, base_,
 * backups_path() and a clock the tests can set. Child processes with a file-size limit stand in
 * for a full disk.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/workspace_generator.hpp"
#include "storage/json_write.hpp"
#include "storage/storage.hpp"
#include "storage_fixture.hpp"

namespace tickwell::testing {
namespace {

class BackupsTest : public StorageTest {
protected:
    // Stamps in the order list_backups returns them.
    std::vector<std::uint64_t> stamps() {
        std::vector<std::uint64_t> out;
        for (const auto& entry : list_backups(backups_path())) out.push_back(entry.stamp);
        return out;
    }
    void add_backups(std::initializer_list<std::uint64_t> list) {
        for (auto stamp : list) {
            // Fake backups whose content is just "{}"; only their names matter to the listing and
            // the trimming.
            write_file(backups_path() / ("tickwell-backup-" + std::to_string(stamp) + ".json"), "{}");
        }
    }
    AppData stored() {
        // Reads the workspace back from the database itself rather than trusting what a call
        // returned.
        auto db = open_database(app_);
        return *read_all_data(*db);
    }
};

TEST_F(BackupsTest, OnlyWellFormedNamesAreBackups) {
    // Both "+7" and "007" parse as 7, while an empty stamp, a lone sign, a minus sign, letters,
    // the wrong case, a value one past 2^64 - 1 and bytes that are not UTF-8 are all skipped.
    for (const char* name :
         {"tickwell-backup-100.json", "tickwell-backup-+7.json", "tickwell-backup-007.json", "tickwell-backup-.json",
          "tickwell-backup-12a.json", "Tickwell-backup-5.json", "tickwell-backup-5.JSON",
          "tickwell-backup-18446744073709551616.json", "tickwell-backup--3.json", "tickwell-backup-+.json",
          "notes.txt", "tickwell-backup-\xff.json"}) {
        write_file(backups_path() / name, "{}");
    }
    const auto backups = list_backups(backups_path());
    // The list is sorted by stamp in ascending order and keeps duplicates, so both 7s come before
    // 100.
    ASSERT_EQ(backups.size(), 3u);
    EXPECT_EQ(backups[0].stamp, 7u);
    EXPECT_EQ(backups[1].stamp, 7u);
    EXPECT_EQ(backups[2].stamp, 100u);
    EXPECT_EQ(backups[2].path, backups_path() / "tickwell-backup-100.json");

    write_file(backups_path() / "tickwell-backup-18446744073709551615.json", "{}");
    // 18446744073709551615 is the largest 64-bit value, one below the rejected name, and it is
    // accepted.
    EXPECT_EQ(list_backups(backups_path()).back().stamp, 18446744073709551615u);
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(list_backups(base_ / "missing").empty());
}

struct TrimCase {
    const char* name;
    std::vector<std::uint64_t> existing;
    std::int64_t now;
    std::vector<std::uint64_t> expected;  // stamps left, in list order
};

// Lets gtest show the case name for a parameter in its failure messages.
void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class BackupTrimTest : public BackupsTest, public ::testing::WithParamInterface<TrimCase> {};

// Inclusive at both ends, so range(1001, 1015) holds 15 stamps.
std::vector<std::uint64_t> range(std::uint64_t from, std::uint64_t to) {
    std::vector<std::uint64_t> out;
    for (auto s = from; s <= to; ++s) out.push_back(s);
    return out;
}

std::vector<std::uint64_t> concat(std::vector<std::uint64_t> a, const std::vector<std::uint64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_P(BackupTrimTest, KeepsTheLastFifteenOfTheList) {
    const TrimCase& c = GetParam();
    for (auto stamp : c.existing) add_backups({stamp});
    // The new backup's stamp is the clock's second.
    set_clock(c.now);
    ASSERT_TRUE(write_backup(app_, small_workspace()).ok());
    EXPECT_EQ(stamps(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupTrimTest,
    ::testing::Values(
        TrimCase{"fifteen_lose_the_oldest", range(1001, 1015), 2000, concat(range(1002, 1015), {2000})},
        TrimCase{"eighteen_lose_four", range(1001, 1018), 2000, concat(range(1005, 1018), {2000})},
        // The new backup goes last whatever its stamp: older listed ones go
        // first and the future-stamped ones survive.
        TrimCase{"future_stamps_survive", concat(range(1001, 1010), range(9001, 9005)), 2000,
                 concat(concat({1002}, range(1003, 1010)), concat({2000}, range(9001, 9005)))},
        // Same second: the file is replaced and counted twice, leaving 14.
        TrimCase{"same_second_leaves_fourteen", range(1001, 1015), 1015, range(1002, 1015)},
        TrimCase{"clock_before_1970_writes_stamp_zero", {}, -86400, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupsTest, ANewFileIsNeverTrimmedByItsOwnListedName) {
    // The same-second name sits first in the list because the others are future-stamped.
    add_backups({1000});
    // 1000 and 9001 to 9014 already make fifteen, so writing at 1000 replaces the first listed
    // file and trimming must still spare it.
    for (std::uint64_t stamp = 9001; stamp <= 9014; ++stamp) add_backups({stamp});
    set_clock(1000);
    ASSERT_TRUE(write_backup(app_, small_workspace()).ok());
    // The file holds the new workspace instead of "{}", so trimming did not delete what was just
    // written.
    EXPECT_EQ(read_file(backups_path() / "tickwell-backup-1000.json"), app_data_to_pretty_json(small_workspace()));
}

TEST_F(BackupsTest, AFolderNamedLikeABackupSurvivesTrimming) {
    fs::create_directories(backups_path() / "tickwell-backup-3.json");
    for (std::uint64_t stamp = 1001; stamp <= 1015; ++stamp) add_backups({stamp});
    set_clock(5000);
    ASSERT_TRUE(write_backup(app_, small_workspace()).ok());
    EXPECT_TRUE(fs::is_directory(backups_path() / "tickwell-backup-3.json"));
    // Sixteen names means 1001 was still dropped, so the folder is never removed and never takes a
    // file's place in the trim.
    EXPECT_EQ(file_names(backups_path()).size(), 16u);  // 14 files kept + new one + the folder
}

TEST_F(BackupsTest, BackupHoldsThePrettyWorkspace) {
    set_clock(1234);
    ASSERT_TRUE(write_backup(app_, small_workspace()).ok());
    EXPECT_EQ(read_file(backups_path() / "tickwell-backup-1234.json"), app_data_to_pretty_json(small_workspace()));
    // The backup is the only file in the folder.
    EXPECT_EQ(file_names(backups_path()), std::vector<std::string>{"tickwell-backup-1234.json"});
}

TEST_F(BackupsTest, BackupsDirectoryCreatesTheFolder) {
    auto folder = backups_directory(app_);
    ASSERT_TRUE(folder.ok());
    // The path comes back as text and the folder now exists.
    EXPECT_EQ(*folder, backups_path().string());
    EXPECT_TRUE(fs::is_directory(backups_path()));
}

TEST_F(BackupsTest, ExportThenImportRoundTripsWithASafetyCopy) {
    const AppData data = small_workspace();
    ASSERT_TRUE(save_data(app_, data).ok());
    const fs::path file = base_ / "tickwell-export-2026-01-01.json";
    ASSERT_TRUE(export_backup(app_, file.string()).ok());
    EXPECT_EQ(read_file(file), app_data_to_pretty_json(data));

    // Advancing the clock gives the backup taken during import its own stamp, so it does not
    // replace the earlier one written in the same second.
    advance_clock(60);
    auto imported = import_backup(app_, file.string());
    ASSERT_TRUE(imported.ok()) << imported.message();
    EXPECT_EQ(*imported, data);
    EXPECT_EQ(list_backups(backups_path()).size(), 2u);
    // The newest backup holds the workspace as stored before the import.
    EXPECT_EQ(read_file(list_backups(backups_path()).back().path), app_data_to_pretty_json(data));
}

TEST_F(BackupsTest, ImportWithoutNotesDropsTheStoredNotes) {
    ASSERT_TRUE(save_data(app_, small_workspace()).ok());
    const fs::path file = base_ / "old.json";
    // An old export with no notes key; the import clears the stored notes, while the safety copy
    // still holds them.
    write_file(file, R"({"projects":[["p","P","","","#fff","t"]],"tasks":[]})");
    advance_clock(5);
    auto imported = import_backup(app_, file.string());
    ASSERT_TRUE(imported.ok()) << imported.message();
    EXPECT_TRUE(imported->notes.empty());
    EXPECT_EQ(imported->projects.size(), 1u);
    EXPECT_EQ(read_file(list_backups(backups_path()).back().path), app_data_to_pretty_json(small_workspace()));
}

struct ImportFailureCase {
    const char* name;
    std::function<std::string(const fs::path& base)> make_file;  // returns the path to import
    std::string sentence;
    // True when the import gets far enough to take a safety copy before it fails.
    bool writes_safety_backup;
};

void PrintTo(const ImportFailureCase& c, std::ostream* os) { *os << c.name; }

class ImportFailureTest : public BackupsTest, public ::testing::WithParamInterface<ImportFailureCase> {};

TEST_P(ImportFailureTest, LeavesTheWorkspaceAsItWas) {
    ASSERT_TRUE(save_data(app_, small_workspace()).ok());
    advance_clock(5);
    const std::string path = GetParam().make_file(base_);
    auto imported = import_backup(app_, path);
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(imported.message(), GetParam().sentence);
    EXPECT_EQ(stored(), small_workspace());
    // One is the backup that was already there before the import; two adds the safety copy.
    EXPECT_EQ(list_backups(backups_path()).size(), GetParam().writes_safety_backup ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportFailureTest,
    ::testing::Values(
        ImportFailureCase{"missing_file", [](const fs::path& b) { return (b / "none.json").string(); },
                          "Could not read the file: No such file or directory", false},
        ImportFailureCase{"not_utf8",
                          [](const fs::path& b) {
                              write_file(b / "bad.json", "{\"projects\":[],\"tasks\":[],\"x\":\"\xff\"}");
                              return (b / "bad.json").string();
                          },
                          "Could not read the file: the file is not valid UTF-8 text", false},
        ImportFailureCase{"json_but_not_a_workspace",
                          [](const fs::path& b) {
                              write_file(b / "numbers.json", "[1, 2, 3]");
                              return (b / "numbers.json").string();
                          },
                          "That file isn't a valid Tickwell export.", false},
        ImportFailureCase{"priority_refused_after_safety_backup",
                          [](const fs::path& b) {
                              AppData data = small_workspace();
                              data.tasks[0].priority = "urgent";
                              write_file(b / "urgent.json", app_data_to_pretty_json(data));
                              return (b / "urgent.json").string();
                          },
                          "Could not save task 'Water the plants': CHECK constraint failed: priority IN ('low', "
                          "'medium', 'high')",
                          true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupsTest, ExportIntoAMissingFolderFails) {
    auto exported = export_backup(app_, (base_ / "missing" / "x.json").string());
    ASSERT_FALSE(exported.ok());
    EXPECT_EQ(exported.message(), "Could not write the export file: No such file or directory");
}

// Runs `write` in a child process whose files may not grow past 64 KiB,
// as on a full disk; returns the child's exit status (0 when `write` succeeded).
int run_with_small_file_limit(const std::function<bool()>& write) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The soft and hard limits are both 65536 bytes; ignoring SIGXFSZ makes a write past the
        // limit fail with "File too large" instead of killing the child.
        const rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(write() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that was killed gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BackupsTest, AWriteThatRunsOutOfSpaceLeavesTheOldFileWhole) {
    // Its pretty JSON must exceed the 64 KiB limit for the writes below to fail.
    const AppData big = generate_workspace(kWorkspaceS);
    ASSERT_TRUE(save_data(app_, big).ok());  // the database already holds the big workspace
    const std::string good = app_data_to_pretty_json(small_workspace());

    const fs::path export_file = base_ / "exports" / "tickwell-export.json";
    write_file(export_file, good);
    // The child exits with 1 only when the export failed with exactly "File too large"; success or
    // any other error gives 0.
    EXPECT_EQ(run_with_small_file_limit([&] {
                  auto r = export_backup(app_, export_file.string());
                  return r.ok() || r.message() != "Could not write the export file: File too large";
              }),
              1);
    // The earlier export is intact and no temporary file is left beside it.
    EXPECT_EQ(read_file(export_file), good);
    EXPECT_EQ(file_names(export_file.parent_path()), std::vector<std::string>{"tickwell-export.json"});

    // A backup in the same second replaces a good file of the same name.
    const auto same_second = backups_path() / ("tickwell-backup-" + std::to_string(*clock_) + ".json");
    write_file(same_second, good);
    // The same exit-code rule applies, now for a backup written under the name the good file
    // already holds.
    EXPECT_EQ(run_with_small_file_limit([&] {
                  auto r = write_backup(app_, big);
                  return r.ok() || r.message() != "Could not write a backup: File too large";
              }),
              1);
    // The same-second backup still holds the good content, and it is the only file in the folder.
    EXPECT_EQ(read_file(same_second), good);
    EXPECT_EQ(file_names(backups_path()), std::vector<std::string>{same_second.filename().string()});
}

}  // namespace
}  // namespace tickwell::testing
