#include "storage/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/fd.hpp"
#include "base/utf8.hpp"

namespace tickwell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kTooLarge = "the file is larger than 1 GiB";
static_assert(kMaxFileReadBytes == std::uint64_t{1} << 30, "kTooLarge names the limit");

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

}  // namespace tickwell
