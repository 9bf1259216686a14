/*
 * Owns a descriptor through the move-only FileDescriptor, which closes it at most once and holds
 * -1 whenever it owns nothing. write_all calls ::write until every byte is taken, and errno_text
 * turns an errno value into the generic category's message.
 */
#include "base/fd.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tickwell {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this check, a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int FileDescriptor::close() {
    if (fd_ < 0) return 0;
    const int rc = ::close(fd_);
    // fd_ is cleared even when ::close fails, so neither a second close nor the destructor closes
    // a number the system may already have reused.
    fd_ = -1;
    return rc;
}

int FileDescriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileDescriptor::reset(int fd) {
    (void)close();
    fd_ = fd;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write that takes nothing would loop forever.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        // A short write advances past the bytes taken, and the loop retries the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace tickwell
