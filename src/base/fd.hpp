// An owned file descriptor and the write loop every whole-file writer needs.
#pragma once

#include <string>
#include <string_view>

namespace tickwell {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives the descriptor up without closing it.
    int release();
    // Closes the held descriptor, if any, and holds `fd`.
    void reset(int fd = -1);
    // 0, or -1 with errno set: closing can report a late write error (e.g. on
    // network file systems), which a writer must not ignore.
    int close();

private:
    int fd_ = -1;
};

// Writes all of `bytes`, resuming after interruptions and short writes; false
// with errno set when a write fails.
bool write_all(int fd, std::string_view bytes);

// The system's display text of an errno value.
std::string errno_text(int error);

}  // namespace tickwell
