/*
 * Builds AppHandle values that place the data folder and the legacy folder under a base directory,
 * and wire in the system clock and getenv as the default seams.
 */
#include "storage/app_handle.hpp"

#include <chrono>
#include <cstdlib>

#include "base/data_home.hpp"

namespace tickwell {

namespace {

std::int64_t system_now_secs() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<std::string> system_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

// A base of /tmp/t yields /tmp/t/kAppIdentifier and /tmp/t/kLegacyIdentifier as the two folders.
AppHandle app_handle_for_base(const std::filesystem::path& base) {
    return AppHandle{
        .data_dir = base / kAppIdentifier,
        .legacy_data_dir = base / kLegacyIdentifier,
        .now_secs = system_now_secs,
        .env = system_env,
    };
}

AppHandle app_handle_from_environment() {
    const std::filesystem::path base = data_home();
    // With no known data folder the handle names none, and every use of it says so.
    if (base.empty()) return AppHandle{.now_secs = system_now_secs, .env = system_env};
    return app_handle_for_base(base);
}

}  // namespace tickwell
