#include "base/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <string>

namespace tickwell {

namespace fs = std::filesystem;

namespace {

class FileErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file"; }
    std::string message(int) const override { return "not a regular file"; }
};

std::error_code last_error() { return {errno, std::generic_category()}; }

// ".<target name>.<pid>-<n>.tmp": in the target's folder, and taken by no
// reader of backups or snapshots for one of its files.
fs::path temporary_path_for(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    std::string name = ".";
    name.append(target.filename().string());
    name.append(".").append(std::to_string(::getpid()));
    name.append("-").append(std::to_string(counter.fetch_add(1)));
    name.append(".tmp");
    return target.parent_path() / name;
}

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's process id when `name` is what temporary_path_for gives for a
// target named `target_name`; 0 otherwise.
pid_t temporary_owner(std::string_view name, std::string_view target_name) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < target_name.size() + 2 || name[0] != '.' || name.substr(1, target_name.size()) != target_name ||
        name[target_name.size() + 1] != '.' || !name.ends_with(suffix))
        return 0;
    name = name.substr(target_name.size() + 2);
    name.remove_suffix(suffix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return 0;
    const std::string_view pid_text = name.substr(0, dash);
    if (!all_digits(pid_text) || !all_digits(name.substr(dash + 1))) return 0;
    pid_t pid = 0;
    if (std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid).ec != std::errc{} || pid <= 0) return 0;
    return pid;
}

// A sync service may carry another machine's write in progress here, under a
// process id that means nothing on this one: only old leftovers are taken.
constexpr std::time_t kLeftoverAgeSecs = 10 * 60;

// Removes the temporary files that killed writes of this very target left in
// its folder: their writer is gone and they are old. Otherwise they would stay
// forever, and travel with a sync folder. Nothing else in the folder is ours.
void remove_dead_writers_leftovers(const fs::path& folder, const std::string& target_name) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = temporary_owner(entry->d_name, target_name);
        if (owner == 0 || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        if (now - info.st_mtime < kLeftoverAgeSecs) continue;
        (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

const std::error_category& file_error_category() {
    static const FileErrorCategory category;
    return category;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::move(other.fd_)),
      kept_mode_(other.kept_mode_) {
    other.temporary_.clear();
}

AtomicFile::~AtomicFile() {
    fd_.close();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

std::error_code AtomicFile::open(const fs::path& requested, unsigned new_file_mode) {
    // Replace what a link points to, not the link itself.
    target_ = requested;
    std::error_code ec;
    if (fs::is_symlink(requested, ec)) {
        const fs::path resolved = fs::weakly_canonical(requested, ec);
        if (!ec) target_ = resolved;
    }
    struct stat existing {};
    const bool replacing = ::stat(target_.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode)) return make_error_code(FileError::not_regular);
    kept_mode_ = replacing ? static_cast<int>(existing.st_mode & 07777) : -1;

    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = temporary_path_for(target_);
        FileDescriptor fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                   replacing ? 0600 : static_cast<mode_t>(new_file_mode)));
        if (fd.valid()) {
            fd_ = std::move(fd);
            temporary_ = candidate;
            return {};
        }
        if (errno != EEXIST) break;
    }
    return last_error();
}

std::error_code AtomicFile::write(std::string_view bytes) {
    if (!write_all(fd_.get(), bytes)) return last_error();
    return {};
}

std::error_code AtomicFile::commit() {
    // A refusal is not fatal: the content matters more than the mode, and a
    // file system without modes (a FAT stick) refuses them all.
    if (kept_mode_ >= 0) (void)::fchmod(fd_.get(), static_cast<mode_t>(kept_mode_));
    if (::fsync(fd_.get()) != 0 || fd_.close() != 0) return last_error();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return last_error();
    temporary_.clear();

    // Make the rename itself durable; a folder that cannot be synced still
    // holds a complete file, so this is best effort.
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) (void)::fsync(dir.get());
    remove_dead_writers_leftovers(folder, target_.filename().string());
    return {};
}

Result<void> write_file_atomically(const fs::path& target, std::string_view contents) {
    AtomicFile file;
    std::error_code ec = file.open(target);
    if (!ec) ec = file.write(contents);
    if (!ec) ec = file.commit();
    if (ec) return Error{ec.message()};
    return success();
}

}  // namespace tickwell
