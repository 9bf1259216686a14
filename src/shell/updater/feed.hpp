// The release feed: a JSON object naming the newest version and, per platform,
// where its package is and the package's minisign signature.
//
//   { "version": "0.9.0", "notes": "...", "pub_date": "2026-12-16T12:00:00Z",
//     "platforms": { "linux-x86_64": { "url": "https://...", "signature": "<base64 of the .minisig file>" } } }
#pragma once

#include "shell/updater/minisign.hpp"
#include "shell/updater/semver.hpp"
#include "base/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tickwell {

struct ReleaseFeed {
    std::string version;                  // as written in the feed
    SemVer semver;
    std::string notes;                    // "" when absent
    std::optional<std::string> pub_date;  // as written, when present
    std::string url;                      // the package for this platform, always https
    MinisignSignature signature;
    std::string raw_json;                 // the whole feed, compact
};

// The feed's key for the platform this program was built for, e.g. "linux-x86_64".
std::string_view release_platform();

// Reads a feed and picks the entry of `platform`; fails when the feed is not
// JSON, lacks a field or the platform, or offers a package over anything but HTTPS.
Result<ReleaseFeed> parse_release_feed(std::string_view json, std::string_view platform);

}  // namespace tickwell
