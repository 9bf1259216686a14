#include "storage/app_handle.hpp"

#include <chrono>
#include <cstdlib>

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

std::filesystem::path data_home() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / ".local" / "share";
}

}  // namespace

AppHandle app_handle_for_base(const std::filesystem::path& base) {
    return AppHandle{
        .data_dir = base / kAppIdentifier,
        .legacy_data_dir = base / kLegacyIdentifier,
        .now_secs = system_now_secs,
        .env = system_env,
    };
}

AppHandle app_handle_from_environment() { return app_handle_for_base(data_home()); }

}  // namespace tickwell
