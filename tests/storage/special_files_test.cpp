// Files that are not plain files (devices, pipes, huge files) and the
// temporary files a killed write leaves behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "storage/file_io.hpp"
#include "storage/json_write.hpp"
#include "storage/storage.hpp"
#include "storage_fixture.hpp"

namespace tickwell::testing {
namespace {

using namespace std::chrono_literals;

// Runs `body` in a child process; gives 0 when it returned true, 1 when false,
// and -1 when it had not ended within `limit` (a hang or a runaway read).
int in_child(const std::function<bool()>& body, std::chrono::seconds limit = 10s) {
    // The body runs in a forked child, so a hang or an endless read can be killed without stopping
    // the test program.
    const pid_t child = ::fork();
    // _exit skips exit handlers and GoogleTest teardown in the child.
    if (child == 0) ::_exit(body() ? 0 : 1);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // Polls every 10 ms with WNOHANG until the child ends or the deadline passes.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    // A child ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool is_pipe(const fs::path& path) {
    struct stat info {};
    // lstat does not follow a symbolic link, so only a FIFO at the path itself counts.
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// A sparse file: its size costs no disk and no memory until someone reads it.
void make_sparse(const fs::path& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate extends the file without writing any data.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

class SpecialFilesTest : public StorageTest {};

TEST_F(SpecialFilesTest, ImportReadsOnlyRegularFilesOfBoundedSize) {
    ASSERT_TRUE(save_data(app_, small_workspace()).ok());
    const fs::path fifo = base_ / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = base_ / "huge.json";
    // One byte over kMaxFileReadBytes; the expected sentence calls that limit 1 GiB.
    make_sparse(huge, kMaxFileReadBytes + 1);
    // Kept so the test can show that a refused import wrote no safety backup.
    const auto backups_before = file_names(backups_path());

    struct Case {
        fs::path path;
        std::string error;
    } cases[] = {
        {fifo, "Could not read the file: not a regular file"},
        {"/dev/zero", "Could not read the file: not a regular file"},
        {base_, "Could not read the file: not a regular file"},
        {huge, "Could not read the file: the file is larger than 1 GiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A reader that blocks on the pipe or reads /dev/zero endlessly shows up as -1 here
        // instead of hanging the whole suite.
        EXPECT_EQ(in_child([&] {
                      auto imported = import_backup(app_, c.path.string());
                      if (imported.ok()) return false;
                      // Prints the actual message, because the child's exit status only carries
                      // pass or fail.
                      if (imported.message() != c.error) std::fprintf(stderr, "got: %s\n", imported.message().c_str());
                      return imported.message() == c.error;
                  }),
                  0);
    }
    // Nothing was imported, so no safety backup either.
    EXPECT_EQ(file_names(backups_path()), backups_before);
}

TEST_F(SpecialFilesTest, ASpecialFileInTheSyncFolderNeitherHangsNorIsReplaced) {
    const fs::path folder = base_ / "sync";
    fs::create_directories(folder);
    ASSERT_TRUE(set_sync_folder(app_, folder.string()).ok());
    const fs::path snapshot = folder / "tickwell-workspace.json";
    fs::remove(snapshot);
    // The snapshot file at this path is replaced by a FIFO, so both the snapshot writer and the
    // snapshot reader meet a special file.
    ASSERT_EQ(::mkfifo(snapshot.c_str(), 0600), 0);

    EXPECT_EQ(in_child([&] {
                  AppData changed = small_workspace();
                  changed.tasks[0].title = "Changed";
                  const SyncState state = get_sync_state(app_);
                  auto loaded = load_sync_snapshot(app_);
                  // The save must succeed despite the FIFO. The sync state must show no remote
                  // stamp or device, and loading must fail with the sentence about the file type.
                  return save_data(app_, changed).ok() && !state.remote_saved_at && !state.remote_device &&
                         !loaded.ok() && loaded.message() == "Could not read the snapshot: not a regular file";
              }),
              0);
    // The path is still a pipe after the save, so the writer did not replace it.
    EXPECT_TRUE(is_pipe(snapshot));
}

TEST_F(SpecialFilesTest, ExportNeverReplacesASpecialFile) {
    std::vector<fs::path> targets{base_ / "pipe.json"};
    ASSERT_EQ(::mkfifo(targets[0].c_str(), 0600), 0);
    // Only root may make a device node; root is also who could replace one.
    if (::geteuid() == 0) {
        targets.push_back(base_ / "null.json");
        // A character device node, used only when the effective user is root.
        ASSERT_EQ(::mknod(targets[1].c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        struct stat before {};
        ASSERT_EQ(::lstat(target.c_str(), &before), 0);
        auto exported = export_backup(app_, target.string());
        ASSERT_FALSE(exported.ok());
        EXPECT_EQ(exported.message(), "Could not write the export file: not a regular file");
        struct stat after {};
        ASSERT_EQ(::lstat(target.c_str(), &after), 0);
        // An unchanged mode and device number show that the target was not replaced.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    // No temporary file is left in base_ by the refused exports.
    for (const auto& name : file_names(base_)) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

TEST_F(SpecialFilesTest, LeftoversOfDeadWritersAreRemovedByTheNextWriteOfTheirFile) {
    // The child exits at once and is reaped, so its pid belongs to no live process.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead);

    const fs::path folder = base_ / "sync";
    auto plant = [](const fs::path& path) {
        write_file(path, "{\"half\":");
        // Backdates both the access and modification times by an hour.
        const timespec an_hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), an_hour_ago, 0), 0);
    };
    // Leftover names have the form dot, target file name, pid-counter, ".tmp"; both carry the dead
    // child's pid.
    const std::string snapshot_leftover = ".tickwell-workspace.json." + gone + "-0.tmp";
    const std::string backup_leftover = ".tickwell-backup-1700000000.json." + gone + "-12.tmp";
    // Both leftovers are planted in both folders. Each folder then holds one leftover of a file it
    // really writes and one of a file it does not.
    for (const fs::path& dir : {folder, backups_path()}) {
        plant(dir / snapshot_leftover);
        plant(dir / backup_leftover);
    }

    ASSERT_TRUE(set_sync_folder(app_, folder.string()).ok());  // writes the snapshot
    // Writing the snapshot removes only the snapshot's own leftover; the backup-named leftover in
    // the sync folder stays.
    EXPECT_EQ(file_names(folder), (std::vector<std::string>{backup_leftover, "tickwell-workspace.json"}));

    ASSERT_TRUE(write_backup(app_, small_workspace()).ok());
    // The written backup's name matches the planted backup leftover's target, so that leftover is
    // removed while the snapshot-named one stays.
    EXPECT_EQ(file_names(backups_path()), (std::vector<std::string>{snapshot_leftover, "tickwell-backup-1700000000.json"}));
}

}  // namespace
}  // namespace tickwell::testing
