// Folder sync: the workspace snapshot file in a user-chosen folder and its state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "storage/app_handle.hpp"
#include "storage/records.hpp"
#include "storage/sqlite.hpp"
#include "base/result.hpp"

namespace tickwell {

inline constexpr const char* kSnapshotFileName = "tickwell-workspace.json";

struct SnapshotMeta {
    std::optional<std::uint64_t> saved_at;
    std::optional<std::string> device;
    bool operator==(const SnapshotMeta&) const = default;
};

struct SyncState {
    std::optional<std::string> folder;
    std::uint64_t last_seen = 0;
    std::optional<std::uint64_t> remote_saved_at;
    std::optional<std::string> remote_device;
    bool operator==(const SyncState&) const = default;
};

// The sync folder, when sync is on.
std::optional<std::filesystem::path> sync_folder_setting(const Connection& db);

// Writes the snapshot of `data` into `folder` unless the folder already holds
// one with equal projects and tasks (whose stamp then becomes the last seen).
// With `changed` false, the workspace is the one stored before (a save that
// changes nothing), and whatever snapshot the folder holds stays: a newer one
// from another device is not overwritten by this device's older workspace.
// The error is the sentence of what failed.
Result<void> write_sync_snapshot(const AppHandle& app, const std::filesystem::path& folder, const AppData& data,
                                 bool changed);

// `savedAt` and `device` of a snapshot file, each only when usable. Never fails.
SnapshotMeta read_snapshot_meta(const std::filesystem::path& path);

SyncState get_sync_state(const AppHandle& app);

// Null or empty switches sync off; otherwise the folder must exist and take
// a snapshot of the stored workspace (or hold an equal one) before sync goes
// on: a folder where it cannot be written is refused and changes nothing.
Result<void> set_sync_folder(const AppHandle& app, const std::optional<std::string>& folder);

// Replaces the stored workspace with the snapshot's, after a safety backup.
Result<AppData> load_sync_snapshot(const AppHandle& app);

// Compact JSON: {"folder":…,"lastSeen":…,"remoteSavedAt":…,"remoteDevice":…}
std::string serialize_sync_state(const SyncState& state);

}  // namespace tickwell
