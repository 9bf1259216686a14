// The user's data folder, where each program keeps a folder of its own.
#pragma once

#include <filesystem>

namespace tickwell {

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; empty when
// neither is known (no absolute XDG_DATA_HOME and no HOME).
std::filesystem::path data_home();

}  // namespace tickwell
