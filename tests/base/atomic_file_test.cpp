// The atomic file write on real files: what it leaves in the folder after a
// success and after a failure, what it flushes to disk, and which leftovers of
// killed writers it removes.
#include "base/atomic_file.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What fsync was called on, by path, while recording.
bool recording = false;
std::vector<fs::path> synced;

}  // namespace

// Stands in for the C library's fsync in this program, which holds the code
// under test: records the file or folder, then syncs it for real.
extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    if (recording) {
        std::error_code ec;
        const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        synced.push_back(ec ? fs::path("?") : path);
    }
    return real(fd);
}

namespace tickwell {
namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tickwell-atomic-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
    }
    void TearDown() override {
        recording = false;
        fs::remove_all(dir_);
    }

    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir_)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesTheFileWholeFlushingItAndItsFolderAndLeavesNothingElse) {
    const fs::path target = dir_ / "state.json";
    write(target, "old");
    fs::permissions(target, fs::perms(0640));
    const fs::path link = dir_ / "link.json";
    fs::create_symlink(target, link);

    synced.clear();
    recording = true;
    ASSERT_TRUE(write_file_atomically(link, "new contents").ok());
    recording = false;

    EXPECT_EQ(read(target), "new contents");
    EXPECT_TRUE(fs::is_symlink(link)) << "the file the link points to is replaced, not the link";
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    EXPECT_EQ(names(), (std::vector<std::string>{"link.json", "state.json"}));
    // The bytes reach the disk under the temporary name, before the rename; then the rename, through the folder.
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_EQ(synced[0].parent_path(), dir_);
    EXPECT_TRUE(synced[0].filename().string().starts_with(".state.json.")) << synced[0];
    EXPECT_EQ(synced[1], dir_);
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileAsItWasAndNoTemporaryFile) {
    const fs::path target = dir_ / "state.json";
    write(target, "old");
    // A file size limit refuses the write as a full disk would, even for root.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto written = write_file_atomically(target, std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.message(), "File too large");
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"state.json"});

    // Dropped before commit, a replacement under way removes its file and changes nothing.
    {
        AtomicFile file;
        ASSERT_FALSE(file.open(target));
        ASSERT_FALSE(file.write("half"));
        EXPECT_EQ(names().size(), 2u);
    }
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"state.json"});

    // A pipe or a device in the file's place is not replaced by a plain file.
    const fs::path pipe = dir_ / "pipe.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto refused = write_file_atomically(pipe, "text");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), "not a regular file");
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(AtomicFileTest, RemovesOnlyOldLeftoversOfKilledWritersOfTheSameFile) {
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead);
    const std::string alive = std::to_string(::getpid());

    struct Case {
        std::string name;
        bool old;
        bool removed;
    } cases[] = {
        {".report.json." + gone + "-0.tmp", true, true},
        {".report.json." + gone + "-12.tmp", true, true},
        // A writer that still runs, here or under the same number elsewhere.
        {".report.json." + alive + "-3.tmp", true, false},
        // Fresh: possibly another machine's write in progress, carried here by a sync service.
        {".report.json." + gone + "-1.tmp", false, false},
        // Another file's, even of a dead writer: another program's, or one this program does not write now.
        {".x.odt.4194303-7.tmp", true, false},
        {".report.json.old." + gone + "-0.tmp", true, false},
        {".report." + gone + "-0.tmp", true, false},
        // Not names this program writes.
        {"report.json." + gone + "-0.tmp", true, false},
        {".report.json.tmp", true, false},
        {".report.json." + gone + ".tmp", true, false},
        {".report.json." + gone + "-x.tmp", true, false},
        {".report.json.-1.tmp", true, false},
    };
    const std::time_t an_hour_ago = ::time(nullptr) - 3600;
    for (const auto& c : cases) {
        write(dir_ / c.name, "{\"half\":");
        if (!c.old) continue;
        const timespec times[2] = {{an_hour_ago, 0}, {an_hour_ago, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / c.name).c_str(), times, 0), 0);
    }
    // A folder under such a name is nobody's temporary file.
    const std::string folder = ".report.json." + gone + "-5.tmp";
    fs::create_directory(dir_ / folder);
    const timespec times[2] = {{an_hour_ago, 0}, {an_hour_ago, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / folder).c_str(), times, 0), 0);

    ASSERT_TRUE(write_file_atomically(dir_ / "report.json", "{}").ok());
    std::vector<std::string> expected{"report.json", folder};
    for (const auto& c : cases) {
        if (!c.removed) expected.push_back(c.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
}

}  // namespace
}  // namespace tickwell
