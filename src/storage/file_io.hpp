// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tickwell {

// The largest file that is read whole: far above any real workspace, and low
// enough that a planted huge file cannot exhaust memory.
inline constexpr std::uint64_t kMaxFileReadBytes = std::uint64_t{1} << 30;

// The file's bytes; the error is the file system's display text.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// The file's bytes when they are valid UTF-8.
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// Replaces `path` with `contents` so that a crash or a full disk never leaves
// a torn file there: the text goes to a temporary file in the same folder,
// is flushed to disk, then renamed over `path`. A failed write removes the
// temporary file. The error is the file system's display text.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace tickwell
