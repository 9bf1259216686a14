/*
 * Exercises SingleInstance across real processes: each launch forks, calls acquire_in on a shared
 * folder and reports through its exit status whether it became the primary. The primary's listen
 * callback counts show requests while the parent pumps the main loop with pump_until, so a
 * secondary's request is answered before that secondary exits. The cases cover simultaneous
 * starts, a socket left by a killed primary, release, stray or silent clients on instance.sock,
 * folder checks and how acquire picks its folder from the XDG variables. Each test works in its
 * own folder under the temporary directory and removes it at the end.
 */
#include <gtest/gtest.h>

#include "shell/single_instance.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "desktop_session.hpp"

namespace tickwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::pump_until;

// The pid and the label keep folders of concurrent runs and tests apart; removing any leftover
// folder makes acquire_in start without an earlier socket.
fs::path fresh_folder(const std::string& name) {
    fs::path folder = fs::temp_directory_path() / ("tickwell-si-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder);
    return folder;
}

// A launch in a process of its own: exits 0 as a secondary, 1 as a primary.
pid_t launch(const fs::path& folder) {
    // The child ends with _exit so that it runs no exit handlers inherited from the test process;
    // the parent must reap the returned pid itself.
    pid_t pid = fork();
    if (pid == 0) {
        bool primary = SingleInstance::acquire_in(folder).is_primary();
        _exit(primary ? 1 : 0);
    }
    return pid;
}

// Waits for a child while the main loop runs (it answers the child's request).
int wait_pumping(pid_t pid) {
    int status = 0;
    // WNOHANG keeps waitpid from blocking, so the loop keeps dispatching the events the primary's
    // listener needs in order to answer the child; a child ended by a signal yields -1.
    pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000ms);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, SecondLaunchShowsTheFirstAndEndsWithinASecond) {
    fs::path folder = fresh_folder("second");
    SingleInstance first = SingleInstance::acquire_in(folder);
    ASSERT_TRUE(first.is_primary());
    ASSERT_TRUE(first.guarded());
    int shows = 0;
    first.listen([&] { ++shows; });

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_pumping(launch(folder)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(shows, 1);

    // The folder that acquire_in created must be open to its owner alone, mode 0700.
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    fs::remove_all(folder);
}

TEST(SingleInstance, FiveSimultaneousLaunchesLeaveOnePrimary) {
    fs::path folder = fresh_folder("five");
    fs::create_directories(folder);
    // The pipe is a start gate: every child blocks in read until the parent closes both ends, when
    // read returns end of file in all five at once.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 5; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char c;
            (void)read(go[0], &c, 1);  // all start together
            SingleInstance instance = SingleInstance::acquire_in(folder);
            if (!instance.is_primary()) _exit(0);
            int shows = 0;
            instance.listen([&] { ++shows; });
            // The primary waits up to three seconds for the four secondaries' requests and encodes
            // their count in its exit code, so 14 means four shows.
            pump_until([&] { return shows == 4; }, 3000ms);
            _exit(10 + shows);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);  // releases them all at once

    std::vector<int> codes;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    // Sorting puts the primary's code last whichever child won the race.
    std::sort(codes.begin(), codes.end());
    // Four secondaries, and one primary that was asked to show four times.
    EXPECT_EQ(codes, (std::vector{0, 0, 0, 0, 14}));
    fs::remove_all(folder);
}

TEST(SingleInstance, CrashedPrimaryAndItsChildrenDoNotBlockTheNextStart) {
    fs::path folder = fresh_folder("crash");
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t crashed = fork();
    if (crashed == 0) {
        SingleInstance instance = SingleInstance::acquire_in(folder);
        // A child process (as the web view starts) outlives the crash.
        test::Child helper({"sleep", "30"});
        pid_t helper_pid = helper.pid();
        (void)write(report[1], &helper_pid, sizeof helper_pid);
        // SIGKILL runs no destructors, so the socket file stays in the folder.
        raise(SIGKILL);
    }
    close(report[1]);
    pid_t helper_pid = 0;
    ASSERT_EQ(read(report[0], &helper_pid, sizeof helper_pid), static_cast<ssize_t>(sizeof helper_pid));
    close(report[0]);
    waitpid(crashed, nullptr, 0);
    ASSERT_TRUE(fs::exists(folder / "instance.sock"));  // left behind

    // This acquire runs while the crashed primary's helper is still alive and must still become a
    // guarded primary.
    SingleInstance next = SingleInstance::acquire_in(folder);
    kill(helper_pid, SIGKILL);
    ASSERT_TRUE(next.is_primary());
    ASSERT_TRUE(next.guarded());
    int shows = 0;
    next.listen([&] { ++shows; });
    EXPECT_EQ(wait_pumping(launch(folder)), 0);
    EXPECT_EQ(shows, 1);
    fs::remove_all(folder);
}

TEST(SingleInstance, ReleaseLetsTheNextStartTakeOver) {
    fs::path folder = fresh_folder("release");
    SingleInstance old_run = SingleInstance::acquire_in(folder);
    ASSERT_TRUE(old_run.is_primary());
    // After release the socket file is gone and the next launch exits 1, meaning it became the
    // primary.
    old_run.release();
    EXPECT_FALSE(fs::exists(folder / "instance.sock"));
    EXPECT_EQ(wait_pumping(launch(folder)), 1);
    fs::remove_all(folder);
}

TEST(SingleInstance, StrayConnectionsNeitherShowNorBlock) {
    fs::path folder = fresh_folder("stray");
    SingleInstance first = SingleInstance::acquire_in(folder);
    int shows = 0;
    first.listen([&] { ++shows; });

    auto connect_raw = [&] {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder / "instance.sock").c_str());
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    };
    // One client connects and sends nothing; the other sends a line that is not a show request;
    // neither may count as a show, and a real launch afterwards must still be answered.
    int idle = connect_raw();
    int junk = connect_raw();
    // Ten is the length of the literal without its terminator.
    ASSERT_EQ(send(junk, "open /etc\n", 10, 0), 10);
    test::pump_for(100ms);
    EXPECT_EQ(shows, 0);

    EXPECT_EQ(wait_pumping(launch(folder)), 0);
    EXPECT_EQ(shows, 1);
    close(idle);
    close(junk);
    fs::remove_all(folder);
}

TEST(SingleInstance, SilentConnectionsNeitherCrowdOutALaunchNorStay) {
    fs::path folder = fresh_folder("crowd");
    SingleInstance first = SingleInstance::acquire_in(folder);
    int shows = 0;
    first.listen([&] { ++shows; });

    std::vector<int> silent;
    // Sixteen clients stay connected and silent while a real launch must still get its show
    // answered.
    for (int i = 0; i < 16; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder / "instance.sock").c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        silent.push_back(fd);
    }
    test::pump_for(100ms);
    EXPECT_EQ(wait_pumping(launch(folder)), 0);
    EXPECT_EQ(shows, 1);

    // Every silent client is hung up on after about a second.
    auto hung_up = [](int fd) {
        char c;
        // A zero return means the primary closed the connection; a still-open one gives -1 with no
        // data pending instead.
        return recv(fd, &c, 1, MSG_DONTWAIT) == 0;
    };
    EXPECT_TRUE(pump_until([&] { return std::all_of(silent.begin(), silent.end(), hung_up); }, 5000ms));
    for (int fd : silent) close(fd);
    fs::remove_all(folder);
}

TEST(SingleInstance, UnsafeFolderIsNotUsedAndLooseOneIsTightened) {
    fs::path base = fresh_folder("unsafe");
    fs::create_directories(base / "real");
    fs::create_directory_symlink(base / "real", base / "link");
    // Reached through a symlink, the folder is refused: the program still runs as primary, but
    // unguarded and without a socket in the link's target.
    SingleInstance through_link = SingleInstance::acquire_in(base / "link");
    EXPECT_TRUE(through_link.is_primary());  // the program still starts
    EXPECT_FALSE(through_link.guarded());
    EXPECT_FALSE(fs::exists(base / "real" / "instance.sock"));

    fs::create_directories(base / "loose");
    // A folder open to everyone is accepted but tightened to owner-only permissions.
    fs::permissions(base / "loose", fs::perms::all);
    SingleInstance loose = SingleInstance::acquire_in(base / "loose");
    EXPECT_TRUE(loose.guarded());
    EXPECT_EQ(fs::status(base / "loose").permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(base);
}

TEST(SingleInstance, FolderComesFromTheRuntimeFolderElseTheDataFolder) {
    fs::path base = fresh_folder("env");
    std::string saved_runtime = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
    std::string saved_data = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);

    setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
    {
        SingleInstance instance = SingleInstance::acquire("com.example.app");
        EXPECT_TRUE(instance.guarded());
        // With XDG_RUNTIME_DIR set, the socket lies directly in the id's folder under it.
        EXPECT_TRUE(fs::exists(base / "run" / "com.example.app" / "instance.sock"));
    }
    unsetenv("XDG_RUNTIME_DIR");
    {
        SingleInstance instance = SingleInstance::acquire("com.example.app");
        EXPECT_TRUE(instance.guarded());
        // Without XDG_RUNTIME_DIR, the data folder is used with an extra instance folder under the
        // id.
        EXPECT_TRUE(fs::exists(base / "data" / "com.example.app" / "instance" / "instance.sock"));
    }

    // An empty saved value is treated as unset, so a variable that was set to an empty string ends
    // up unset.
    auto restore = [](const char* name, const std::string& value) {
        if (value.empty()) unsetenv(name);
        else setenv(name, value.c_str(), 1);
    };
    restore("XDG_RUNTIME_DIR", saved_runtime);
    restore("XDG_DATA_HOME", saved_data);
    fs::remove_all(base);
}

}  // namespace
}  // namespace tickwell
