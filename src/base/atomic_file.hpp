// Replacing a file whole so that a crash, a full disk or a killed process
// never leaves a torn or empty file at its name: the bytes go to a temporary
// file beside it, are flushed to disk, and the temporary file is renamed over
// the old one, whose folder is then flushed so the rename itself lasts.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/fd.hpp"
#include "base/result.hpp"

namespace tickwell {

// Failures that are no errno of the system's.
enum class FileError { not_regular = 1 };
const std::error_category& file_error_category();
inline std::error_code make_error_code(FileError e) { return {static_cast<int>(e), file_error_category()}; }

// One replacement of `target` under way. Leaves the old file untouched until
// commit(); dropped uncommitted, it removes its temporary file.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Creates the temporary file in the folder of `target` (of the file a link
    // points to). A replaced file's permissions are kept: its temporary file is
    // its owner's alone until commit() gives it them; a new file gets
    // `new_file_mode` (umask applies). A target that exists and is not a regular
    // file is refused: the rename would put a plain file in place of a pipe or a device.
    std::error_code open(const std::filesystem::path& target, unsigned new_file_mode = 0666);
    std::error_code write(std::string_view bytes);
    // Flushes the bytes to disk and renames the file over the target, then
    // removes what killed writers of the same target left behind.
    std::error_code commit();

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary_path() const { return temporary_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    FileDescriptor fd_;
    int kept_mode_ = -1;  // the replaced file's permissions, when there is one
};

// Replaces `target` with `contents` through an AtomicFile; the error is the
// file system's display text.
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view contents);

}  // namespace tickwell
