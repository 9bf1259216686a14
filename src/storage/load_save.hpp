// The two workspace commands: load at start, save after every change.
#pragma once

#include <cstdint>
#include <optional>

#include "storage/app_handle.hpp"
#include "storage/records.hpp"
#include "base/result.hpp"

namespace tickwell {

inline constexpr std::uint64_t kBackupIntervalSecs = 1800;

// The stored workspace; `initial_data` is stored first when the database has
// never been initialized, and ignored otherwise.
Result<AppData> load_data(const AppHandle& app, const std::optional<AppData>& initial_data);

// Stores `data` whole, then writes an automatic backup when one is due and
// refreshes the sync snapshot.
Result<void> save_data(const AppHandle& app, const AppData& data);

// Whole seconds since 1970 from the handle's clock; 0 before 1970.
std::uint64_t unix_now_secs(const AppHandle& app);

}  // namespace tickwell
