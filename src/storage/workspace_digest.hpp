// A fingerprint of a whole workspace, to tell a save that changes nothing
// without reading the stored workspace back.
#pragma once

#include <string>

#include "storage/records.hpp"

namespace tickwell {

// The setting that holds the digest of the stored workspace while its snapshot
// is settled: written to the sync folder, or found there. Every replace of the
// workspace drops it; a save that finds it equal to its own workspace's
// changes nothing and leaves the snapshot alone.
inline constexpr const char* kWorkspaceDigestKey = "workspace_digest";

// 16 hex digits. Equal workspaces give equal digests; two that differ give
// equal ones by about a 1 in 2^64 chance.
std::string workspace_digest(const AppData& data);

}  // namespace tickwell
