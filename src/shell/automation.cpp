/*
 * Tells whether "--automation" is among the process's arguments.
 */
#include "shell/automation.hpp"

#include <fstream>
#include <iterator>
#include <string>

namespace tickwell {

bool automation_requested() {
#ifdef TICKWELL_AUTOMATION
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string cmdline{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The needle takes in the NUL that ends each argument, so "--automation-x" does not count.
    return cmdline.find(std::string("--automation\0", 13)) != std::string::npos;
#else
    return false;
#endif
}

}  // namespace tickwell
