// Starting the program anew after an update. The executable's path and the
// arguments are recorded when the program is loaded: once an update has
// renamed a new file over the executable, /proc/self/exe names the old,
// deleted one, and starting that would bring the old version back.
#pragma once

#include "base/result.hpp"

#include <filesystem>

namespace tickwell {

const std::filesystem::path& startup_executable();

// Replaces this process with the recorded executable and arguments. Callers
// release what must not outlive the process first (the single-instance lock,
// the window state). Returns only on failure.
Result<void> exec_startup_executable();

}  // namespace tickwell
