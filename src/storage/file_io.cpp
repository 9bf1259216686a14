#include "storage/file_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>

#include "base/utf8.hpp"


namespace tickwell {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closing can report a late write error (e.g. on network file systems).
    int close() {
        if (fd_ < 0) return 0;
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kTooLarge = "the file is larger than 1 GiB";
static_assert(kMaxFileReadBytes == std::uint64_t{1} << 30, "kTooLarge names the limit");

// A name in the target's folder that no backup or snapshot reader takes for
// one of its files: a leading dot and a ".tmp" ending.
fs::path temporary_path_for(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    std::string name = ".";
    name.append(target.filename().string());
    name.append(".").append(std::to_string(::getpid()));
    name.append("-").append(std::to_string(counter.fetch_add(1)));
    name.append(".tmp");
    return target.parent_path() / name;
}

// The writer's process id when `name` has the form of temporary_path_for:
// ".<name>.<pid>-<n>.tmp".
std::optional<pid_t> temporary_owner(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    if (!name.starts_with('.') || !name.ends_with(suffix)) return std::nullopt;
    name.remove_suffix(suffix.size());
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos || !digits(name.substr(dash + 1))) return std::nullopt;
    const auto dot = name.rfind('.', dash);
    if (dot == std::string_view::npos || dot < 2) return std::nullopt;
    const std::string_view pid_text = name.substr(dot + 1, dash - dot - 1);
    pid_t pid = 0;
    if (!digits(pid_text) ||
        std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid).ec != std::errc{} || pid <= 0)
        return std::nullopt;
    return pid;
}

// A sync service may carry another machine's write in progress here, under a
// process id that means nothing on this one: only old leftovers are taken.
constexpr std::time_t kLeftoverAgeSecs = 10 * 60;

// Removes what killed writes left in `folder`: temporary files whose writer
// is gone. Otherwise they would stay forever, and travel with the sync folder.
void remove_dead_writers_leftovers(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const auto owner = temporary_owner(entry->d_name);
        if (!owner || ::kill(*owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        if (now - info.st_mtime < kLeftoverAgeSecs) continue;
        (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

Result<std::string> read_whole_file(const fs::path& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return Error{errno_text(errno)};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return Error{errno_text(errno)};
    // A device or a pipe has no end to read up to.
    if (!S_ISREG(info.st_mode)) return Error{kNotRegular};
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileReadBytes) return Error{kTooLarge};
    std::string contents;
    contents.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error{errno_text(errno)};
        }
        if (got == 0) break;
        // The file may grow while it is read.
        if (static_cast<std::uint64_t>(got) > kMaxFileReadBytes - contents.size()) return Error{kTooLarge};
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return contents;
}

Result<std::string> read_utf8_file(const fs::path& path) {
    auto contents = read_whole_file(path);
    if (!contents) return contents;
    if (!is_valid_utf8(*contents)) return Error{"the file is not valid UTF-8 text"};
    return contents;
}

Result<void> write_file_atomically(const fs::path& requested, std::string_view contents) {
    // Replace what a link points to, not the link itself.
    fs::path target = requested;
    std::error_code ec;
    if (fs::is_symlink(requested, ec)) {
        const fs::path resolved = fs::weakly_canonical(requested, ec);
        if (!ec) target = resolved;
    }

    // Keep an existing file's permissions; a new file gets the usual ones (umask applies).
    mode_t mode = 0666;
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    // The rename would put a plain file in place of a pipe, a device or a socket.
    if (replacing && !S_ISREG(existing.st_mode)) return Error{kNotRegular};
    if (replacing) mode = existing.st_mode & 07777;

    fs::path temporary;
    int raw_fd = -1;
    for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
        temporary = temporary_path_for(target);
        raw_fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (raw_fd < 0 && errno != EEXIST) break;
    }
    if (raw_fd < 0) return Error{errno_text(errno)};
    FileDescriptor fd(raw_fd);

    auto fail = [&](int error) -> Result<void> {
        fd.close();
        ::unlink(temporary.c_str());
        return Error{errno_text(error)};
    };
    // The umask narrowed the mode at creation; restore the replaced file's.
    // A refusal is not fatal: the content matters more than the mode.
    if (replacing) (void)::fchmod(fd.get(), mode);
    if (!write_all(fd.get(), contents)) return fail(errno);
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (fd.close() != 0) return fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);

    // Make the rename itself durable; a folder that cannot be synced still
    // holds a complete file, so this is best effort.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) (void)::fsync(dir.get());
    remove_dead_writers_leftovers(folder);
    return success();
}

}  // namespace tickwell
