// The updater: checks the release feed, downloads and verifies the package,
// and installs it over the running executable. Independent of the window
// system; its calls may run on any thread.
#pragma once

#include "shell/updater/feed.hpp"
#include "shell/updater/http.hpp"
#include "base/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tickwell {

// The largest package downloaded: the build setting TICKWELL_UPDATE_MAX_PACKAGE_MIB.
inline constexpr std::uint64_t kMaxUpdatePackageBytes = std::uint64_t{TICKWELL_UPDATE_MAX_PACKAGE_MIB} << 20;
// The largest release feed read; a real one is a few hundred bytes.
inline constexpr std::uint64_t kMaxReleaseFeedBytes = std::uint64_t{1} << 20;

struct UpdaterConfig {
    std::string endpoint;                   // the release feed, an HTTPS URL
    std::string pubkey;                     // base64 of a minisign public-key file
    std::string current_version;            // the running version
    std::filesystem::path executable;       // the file an update replaces
    HttpsOptions https;
    std::uint64_t max_package_bytes = kMaxUpdatePackageBytes;
};

struct UpdateMetadata {
    std::string current_version;
    std::string version;
    std::optional<std::string> date;
    std::string body;
    std::string raw_json;  // the whole release feed
};

// {"rid":..,"currentVersion":..,"version":..,"date":..|null,"body":..,"rawJson":{..}}
std::string update_metadata_json(std::uint32_t rid, const UpdateMetadata& update);

struct DownloadEvent {
    enum class Kind { started, progress, finished };
    Kind kind = Kind::started;
    std::optional<std::uint64_t> content_length;  // started
    std::uint64_t chunk_length = 0;                // progress
};

// {"event":"Started","data":{"contentLength":n}} (no key when unknown),
// {"event":"Progress","data":{"chunkLength":n}}, {"event":"Finished"}
std::string download_event_json(const DownloadEvent& event);

using DownloadListener = std::function<void(const DownloadEvent&)>;

// An update a check found, with its package once downloaded and verified.
// Its operations run one at a time; dropping it removes the downloaded package.
class PendingUpdate {
public:
    explicit PendingUpdate(ReleaseFeed feed, UpdateMetadata metadata);
    ~PendingUpdate();
    const UpdateMetadata& metadata() const { return metadata_; }

private:
    friend class Updater;
    class Package;
    std::mutex mutex_;
    ReleaseFeed feed_;
    UpdateMetadata metadata_;
    std::unique_ptr<Package> package_;
};

// Whether this user can replace `executable` with a new file: when not (a program
// installed where only the system's package manager writes), updates come from
// the package, and the error says the new version must be installed by hand.
Result<void> can_replace_executable(const std::filesystem::path& executable);

class Updater {
public:
    explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

    // Null when the feed's version is not newer than the running one.
    Result<std::shared_ptr<PendingUpdate>> check() const;
    // Downloads and verifies the package; nothing is installed.
    Result<void> download(PendingUpdate& update, const DownloadListener& on_event) const;
    // Installs a downloaded package, verifying the staged bytes once more.
    Result<void> install(PendingUpdate& update) const;
    Result<void> download_and_install(PendingUpdate& update, const DownloadListener& on_event) const;

private:
    UpdaterConfig config_;
};

}  // namespace tickwell
