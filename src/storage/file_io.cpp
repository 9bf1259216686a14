#include "storage/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

}  // namespace

Result<std::string> read_whole_file(const fs::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return Error{errno_text(errno)};
    std::string contents;
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) contents.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error{errno_text(errno)};
        }
        if (got == 0) break;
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
    return success();
}

}  // namespace tickwell
