// Fonts for the pages, set up before the web engine starts its processes.
#pragma once

#include <filesystem>
#include <string>

namespace tickwell {

// When `family` (the first family of the pages' font stack) is not installed,
// writes a font configuration to `config_file` that lets it stand for the family
// the rest of the stack resolves to, and points this process and the engine's
// processes (started later, with this environment) at it. Does nothing otherwise.
void alias_missing_page_font(const std::string& family, const std::filesystem::path& config_file);

}  // namespace tickwell
