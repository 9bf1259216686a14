// Deterministic, realistic workspaces for benchmarks and load tests: the same
// size and seed give the same bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "storage/records.hpp"

namespace tickwell {

struct WorkspaceSize {
    std::size_t projects;
    std::size_t tasks;
    std::size_t notes;
};

inline constexpr WorkspaceSize kWorkspaceS{20, 1'000, 100};
inline constexpr WorkspaceSize kWorkspaceM{100, 10'000, 1'000};
inline constexpr WorkspaceSize kWorkspaceL{500, 100'000, 10'000};

inline constexpr std::uint64_t kDefaultWorkspaceSeed = 20241216;

// "S", "M" or "L"; empty for anything else.
std::optional<WorkspaceSize> workspace_size_named(std::string_view name);

AppData generate_workspace(WorkspaceSize size, std::uint64_t seed = kDefaultWorkspaceSeed);

}  // namespace tickwell
