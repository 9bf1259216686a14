// Whole-file reads; writes go through base/atomic_file.hpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace tickwell {

// The largest file that is read whole: far above any real workspace, and low
// enough that a planted huge file cannot exhaust memory.
inline constexpr std::uint64_t kMaxFileReadBytes = std::uint64_t{1} << 30;

// The file's bytes; the error is the file system's display text.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// The file's bytes when they are valid UTF-8.
Result<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace tickwell
