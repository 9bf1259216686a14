#include "base/data_home.hpp"

#include <cstdlib>

namespace tickwell {

std::filesystem::path data_home() {
    // A relative path would make the folder depend on where the program was started.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return {};
}

}  // namespace tickwell
