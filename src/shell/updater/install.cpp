/*
 * Stages a replacement executable by copying a source file, in 64 KiB reads, into an AtomicFile
 * opened for the target; commit then leaves the final step to AtomicFile. Failures while opening
 * or committing, which concern the target's folder, go through placing_error. That function turns
 * permission denied, operation not permitted or a read-only file system into the longer sentence
 * asking the user to install by hand. Failures while reading the source or writing the copy always
 * use the short install_error.
 */
#include "shell/updater/install.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tickwell {
namespace {

Error install_error(const std::error_code& ec) { return Error{"Could not install the update: " + ec.message()}; }

Error folder_error(const std::filesystem::path& folder, const std::error_code& ec) {
    return Error{"Could not install the update: the folder " + folder.string() +
                 " is not writable, so the new version must be installed by hand: " + ec.message()};
}

// A refused folder gets its own sentence: the user must install by hand.
Error placing_error(const std::filesystem::path& target, const std::error_code& ec) {
    // A bare file name such as "tickwell" has no parent path, so the message names ".".
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::read_only_file_system)
        return folder_error(folder, ec);
    return install_error(ec);
}

}  // namespace

Result<StagedExecutable> StagedExecutable::stage(const std::filesystem::path& target,
                                                 const std::filesystem::path& source) {
    AtomicFile file;
    if (auto ec = file.open(target, 0777); ec) return placing_error(target, ec);
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    // errno is read straight after the failing call, before anything else can change it.
    if (!in.valid()) return install_error({errno, std::generic_category()});
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried instead of being reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return install_error({errno, std::generic_category()});
        // A read of 0 bytes means the end of the source, so the whole file has been copied.
        if (n == 0) break;
        if (auto ec = file.write(std::string_view(buffer, static_cast<std::size_t>(n))); ec) return install_error(ec);
    }
    return StagedExecutable(std::move(file));
}

Result<void> StagedExecutable::commit() {
    // The bytes reach the disk before the rename makes them the executable.
    if (auto ec = file_.commit(); ec) return placing_error(file_.target(), ec);
    return success();
}

}  // namespace tickwell
