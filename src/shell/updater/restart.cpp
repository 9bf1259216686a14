/*
 * Records the running executable's path and its arguments in a namespace-scope object built during
 * static initialization, then can replace the process with them through execv. The path is read
 * from the /proc/self/exe link and the arguments from the NUL-separated /proc/self/cmdline.
 */
#include "shell/updater/restart.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace tickwell {
namespace {

struct StartupRecord {
    std::filesystem::path executable;
    std::vector<std::string> arguments;

    StartupRecord() {
        std::error_code error;
        // Errors are dropped. A path that cannot be read stays empty, and exec_startup_executable
        // then refuses to run.
        executable = std::filesystem::read_symlink("/proc/self/exe", error);
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Splits at each NUL, and the final NUL adds no empty argument: "a\0b\0" gives "a" and
        // "b".
        for (std::size_t start = 0; start < all.size();) {
            auto end = all.find('\0', start);
            if (end == std::string::npos) end = all.size();
            arguments.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
};

// Read while the program is loaded, before anything could replace the file.
const StartupRecord record;

}  // namespace

const std::filesystem::path& startup_executable() { return record.executable; }

Result<void> exec_startup_executable() {
    if (record.executable.empty()) return Error{"Could not restart: the program's own path is unknown"};
    std::vector<std::string> args = record.arguments;
    // If no arguments were read, the executable's path serves as argv[0].
    if (args.empty()) args.push_back(record.executable.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(record.executable.c_str(), argv.data());
    // Reaching this line means execv failed, and errno holds the reason.
    return Error{"Could not restart " + record.executable.string() + ": " + std::strerror(errno)};
}

}  // namespace tickwell
