#include "shell/updater/install.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tickwell {
namespace {

struct Fd {
    int fd = -1;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

Error install_error(int err) { return Error{std::string("Could not install the update: ") + std::strerror(err)}; }

Error folder_error(const std::filesystem::path& folder, int err) {
    return Error{"Could not install the update: the folder " + folder.string() +
                 " is not writable, so the new version must be installed by hand: " + std::strerror(err)};
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Result<StagedExecutable> StagedExecutable::stage(const std::filesystem::path& target,
                                                 const std::filesystem::path& source) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string name = ".";
    name.append(target.filename().string()).append(".update-XXXXXX");
    std::string pattern = (folder / name).string();
    Fd out{::mkostemp(pattern.data(), O_CLOEXEC)};
    if (out.fd < 0) {
        int err = errno;
        if (err == EACCES || err == EPERM || err == EROFS) return folder_error(folder, err);
        return install_error(err);
    }
    StagedExecutable staged(target, pattern);

    Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return install_error(errno);
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return install_error(errno);
        if (n == 0) break;
        if (!write_all(out.fd, buffer, static_cast<std::size_t>(n))) return install_error(errno);
    }
    // The bytes must be on disk before the rename can make them the executable.
    if (::fsync(out.fd) != 0) return install_error(errno);
    return staged;
}

StagedExecutable::StagedExecutable(StagedExecutable&& other) noexcept
    : target_(std::move(other.target_)), staged_(std::move(other.staged_)) {
    other.staged_.clear();
}

StagedExecutable::~StagedExecutable() {
    if (!staged_.empty()) ::unlink(staged_.c_str());
}

Result<void> StagedExecutable::commit() {
    struct stat old_file {};
    mode_t mode = 0755;
    if (::stat(target_.c_str(), &old_file) == 0) mode = old_file.st_mode & 07777;
    if (::chmod(staged_.c_str(), mode) != 0) return install_error(errno);
    if (::rename(staged_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        if (err == EACCES || err == EPERM || err == EROFS) return folder_error(target_.parent_path(), err);
        return install_error(err);
    }
    staged_.clear();
    // Make the rename itself durable.
    std::filesystem::path folder = target_.parent_path();
    Fd dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
    return success();
}

}  // namespace tickwell
