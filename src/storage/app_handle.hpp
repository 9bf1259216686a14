// What storage needs from the running application: where its data lives,
// and seams for the clock and the environment so tests need not sleep or
// touch the real home folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tickwell {

inline constexpr const char* kAppIdentifier = "com.hollowmere.tickwell";
inline constexpr const char* kLegacyIdentifier = "com.mivok.tickwell";

struct AppHandle {
    std::filesystem::path data_dir;         // per-user application data folder
    std::filesystem::path legacy_data_dir;  // the same folder under the legacy identifier
    // Whole seconds since 1970 (may be negative on a clock set before 1970).
    std::function<std::int64_t()> now_secs;
    // Reads an environment variable; empty optional when unset.
    std::function<std::optional<std::string>(const std::string&)> env;
};

// The handle of the running program: $XDG_DATA_HOME/<identifier>
// (default ~/.local/share/<identifier>), the system clock and the real environment.
AppHandle app_handle_from_environment();

// A handle rooted in `base` (data under base/<identifier>), with the system
// clock and environment; tests replace the seams they need.
AppHandle app_handle_for_base(const std::filesystem::path& base);

}  // namespace tickwell
