/*
 * Drives an update from check to install. check fetches the release feed under a 1 MiB cap and a
 * shortened time limit, parses it for this platform and returns a PendingUpdate only when the
 * feed's version is newer than the running one. download checks the signature's trusted comment
 * against the offered release, streams the package into a private temporary folder under a size
 * cap, verifies it with the configured key and keeps it in the PendingUpdate. install repeats the
 * checks, stages the package, verifies the staged bytes and commits them. The update's mutex runs
 * download and install one at a time.
 */
#include "shell/updater/updater.hpp"

#include "base/fd.hpp"
#include "base/json_writer.hpp"
#include "shell/updater/feed.hpp"
#include "shell/updater/install.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/semver.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tickwell {
namespace {

// Decoded anew on each call, so a malformed configured key makes download and install fail before
// anything is fetched or staged.
Result<MinisignPublicKey> configured_key(const UpdaterConfig& config) { return decode_minisign_public_key(config.pubkey); }

// What tools/sign-release signs into the trusted comment of every release.
std::string release_comment(std::string_view version) {
    return "tickwell " + std::string(version) + " " + std::string(release_platform());
}

// The signature must vouch for the very release the feed offers: a genuine
// signature of an older build, or of another platform's, must not install.
Result<void> signed_as_offered(const ReleaseFeed& feed, const UpdaterConfig& config) {
    // The trusted comment must match exactly, and the release must still be newer than the running
    // version. A genuine signature on a feed whose version is not newer therefore cannot install.
    const std::string expected = release_comment(feed.version);
    if (feed.signature.trusted_comment != expected)
        return Error{"Could not verify the update: it is signed as \"" + feed.signature.trusted_comment +
                     "\", not as \"" + expected + "\""};
    auto current = parse_semver(config.current_version);
    if (!current) return current.error();
    if (compare_semver(feed.semver, *current) <= 0)
        return Error{"Could not verify the update: " + feed.version + " is not newer than " + config.current_version};
    return success();
}

// The whole feed, refused as soon as it proves longer than any real one.
Result<std::string> fetch_feed(const UpdaterConfig& config) {
    std::string body;
    std::optional<std::uint64_t> announced;
    const Error too_long{"Could not read the release feed: it is larger than 1 MiB"};
    // The first callback records the announced length, if any. The second rejects the body once
    // that length or the bytes received would pass the cap.
    DownloadSink sink{[&](std::optional<std::uint64_t> length) { announced = length; },
                      [&](std::string_view chunk) -> Result<void> {
                          // The check subtracts from the cap, so no sum can overflow. For example,
                          // with 1,048,000 bytes held, a 1,000-byte chunk exceeds the 576 bytes
                          // left.
                          if ((announced && *announced > kMaxReleaseFeedBytes) ||
                              chunk.size() > kMaxReleaseFeedBytes - body.size())
                              return too_long;
                          body.append(chunk);
                          return success();
                      }};
    // A few hundred bytes: a minute is plenty, and "Check now" waits for it.
    HttpsOptions options = config.https;
    // This can only lower the configured time limit, never raise it.
    options.max_secs = std::min(options.max_secs, kMaxReleaseFeedSecs);
    if (auto result = https_download(config.endpoint, options, sink); !result) return result.error();
    return body;
}

}  // namespace

Result<void> can_replace_executable(const std::filesystem::path& executable) {
    std::filesystem::path folder = executable.parent_path();
    // A bare file name has an empty parent, which means the current folder.
    if (folder.empty()) folder = ".";
    auto refused = [&](int err) {
        return Error{"Could not install the update: the folder " + folder.string() +
                     " is not writable, so the new version must be installed by hand: " + errno_text(err)};
    };
    // Asked as the effective user, who does the rename.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return refused(errno);
    // In a sticky folder (such as /tmp) only the owner of the file or of the folder may rename over it.
    struct stat dir {};
    // If stat fails, the sticky check is skipped. Otherwise root, the folder's owner or the file's
    // owner passes, and any other user is refused with EPERM.
    if (::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0) {
        const uid_t me = ::geteuid();
        struct stat file {};
        const bool own_file = ::stat(executable.c_str(), &file) == 0 && file.st_uid == me;
        if (me != 0 && dir.st_uid != me && !own_file) return refused(EPERM);
    }
    return success();
}

// A downloaded package in a private temporary folder, removed with this object.
class PendingUpdate::Package {
public:
    // mkdtemp creates a fresh folder in place of XXXXXX. The file is opened with O_EXCL and mode
    // 0600, so no existing file is reused. If that open fails, the returned error destroys the
    // package, and its destructor removes the folder.
    static Result<std::unique_ptr<Package>> create() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tickwell-update-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return Error{"Could not download the update: " + errno_text(errno)};
        auto package = std::unique_ptr<Package>(new Package(pattern));
        package->fd_.reset(::open(package->file().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!package->fd_.valid()) return Error{"Could not download the update: " + errno_text(errno)};
        return package;
    }
    // Closes before unlinking. Failures of unlink and rmdir are ignored, and rmdir removes the
    // folder only if it is empty.
    ~Package() {
        fd_.close();
        ::unlink(file().c_str());
        ::rmdir(folder_.c_str());
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    std::filesystem::path file() const { return folder_ / "package"; }

    Result<void> write(std::string_view bytes) {
        if (!write_all(fd_.get(), bytes)) return Error{"Could not download the update: " + errno_text(errno)};
        return success();
    }
    // An error at close is reported as a failed download. The descriptor is closed afterwards, so
    // no further writes are possible.
    Result<void> finish() {
        if (fd_.close() != 0) return Error{"Could not download the update: " + errno_text(errno)};
        return success();
    }

private:
    explicit Package(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path folder_;
    FileDescriptor fd_;
};

PendingUpdate::PendingUpdate(ReleaseFeed feed, UpdateMetadata metadata)
    : feed_(std::move(feed)), metadata_(std::move(metadata)) {}
PendingUpdate::~PendingUpdate() = default;

// rawJson is inserted verbatim, not escaped, so raw_json must already be a JSON value; every other
// string goes through append_json_string.
std::string update_metadata_json(std::uint32_t rid, const UpdateMetadata& update) {
    std::string out = "{\"rid\":" + std::to_string(rid) + ",\"currentVersion\":";
    append_json_string(out, update.current_version);
    out += ",\"version\":";
    append_json_string(out, update.version);
    out += ",\"date\":";
    if (update.date)
        append_json_string(out, *update.date);
    else
        out += "null";
    out += ",\"body\":";
    append_json_string(out, update.body);
    out += ",\"rawJson\":";
    out += update.raw_json;
    out += '}';
    return out;
}

// Both the finished kind and any value outside the switch produce the Finished message.
std::string download_event_json(const DownloadEvent& event) {
    switch (event.kind) {
        case DownloadEvent::Kind::started:
            if (event.content_length)
                return "{\"event\":\"Started\",\"data\":{\"contentLength\":" + std::to_string(*event.content_length) + "}}";
            return "{\"event\":\"Started\",\"data\":{}}";
        case DownloadEvent::Kind::progress:
            return "{\"event\":\"Progress\",\"data\":{\"chunkLength\":" + std::to_string(event.chunk_length) + "}}";
        case DownloadEvent::Kind::finished:
            break;
    }
    return "{\"event\":\"Finished\"}";
}

// The running version is parsed before any request, so a bad configuration fails without network
// traffic. A feed that is not newer yields a successful null pointer, not an error.
Result<std::shared_ptr<PendingUpdate>> Updater::check() const {
    auto current = parse_semver(config_.current_version);
    if (!current) return current.error();
    auto body = fetch_feed(config_);
    if (!body) return body.error();
    auto feed = parse_release_feed(*body, release_platform());
    if (!feed) return feed.error();
    if (compare_semver(feed->semver, *current) <= 0) return std::shared_ptr<PendingUpdate>{};
    UpdateMetadata metadata{config_.current_version, feed->version, feed->pub_date, feed->notes, feed->raw_json};
    return std::make_shared<PendingUpdate>(std::move(feed.value()), std::move(metadata));
}

// Any earlier package is dropped before the new attempt, so a failed download leaves no package. A
// new package is kept only once verification succeeds.
Result<void> Updater::download(PendingUpdate& update, const DownloadListener& on_event) const {
    auto key = configured_key(config_);
    if (!key) return key.error();
    std::lock_guard lock(update.mutex_);
    update.package_.reset();
    if (auto offered = signed_as_offered(update.feed_, config_); !offered) return offered;

    auto package = PendingUpdate::Package::create();
    if (!package) return package.error();
    const Error too_large{"Could not download the update: the package is larger than " +
                          std::to_string(config_.max_package_bytes) + " bytes"};
    std::optional<std::uint64_t> announced;
    std::uint64_t received = 0;
    DownloadSink sink{
        [&](std::optional<std::uint64_t> length) {
            announced = length;
            if (on_event) on_event({DownloadEvent::Kind::started, length, 0});
        },
        [&](std::string_view chunk) -> Result<void> {
            // Uses the same overflow-free cap check as the feed. The listener hears of a progress
            // event only after the chunk is written.
            if ((announced && *announced > config_.max_package_bytes) ||
                chunk.size() > config_.max_package_bytes - received)
                return too_large;
            received += chunk.size();
            if (auto written = (*package)->write(chunk); !written) return written;
            if (on_event) on_event({DownloadEvent::Kind::progress, std::nullopt, chunk.size()});
            return success();
        }};
    // On any failure from here on, the local package is destroyed on return, which removes the
    // partial or unverified file.
    if (auto result = https_download(update.feed_.url, config_.https, sink); !result) return result;
    if (auto result = (*package)->finish(); !result) return result;
    if (on_event) on_event({DownloadEvent::Kind::finished, std::nullopt, 0});

    if (auto verified = verify_minisign_file((*package)->file(), update.feed_.signature, *key); !verified)
        return verified;
    update.package_ = std::move(package.value());
    return success();
}

// Takes the key again and re-checks the offered release instead of relying on what download found.
Result<void> Updater::install(PendingUpdate& update) const {
    auto key = configured_key(config_);
    if (!key) return key.error();
    std::lock_guard lock(update.mutex_);
    if (!update.package_) return Error{"Could not install the update: it has not been downloaded"};
    if (auto offered = signed_as_offered(update.feed_, config_); !offered) return offered;

    auto staged = StagedExecutable::stage(config_.executable, update.package_->file());
    if (!staged) return staged.error();
    // Check the very bytes that the rename will make the executable.
    if (auto verified = verify_minisign_file(staged->path(), update.feed_.signature, *key); !verified)
        return verified;
    // The downloaded package is removed only after a successful commit; if the commit fails, the
    // package is kept, so install can be tried again.
    if (auto committed = staged->commit(); !committed) return committed;
    update.package_.reset();
    return success();
}

// download and install each take the update's mutex on their own, and install runs only if
// download succeeded.
Result<void> Updater::download_and_install(PendingUpdate& update, const DownloadListener& on_event) const {
    // Say so before downloading when the update could never be installed.
    if (auto replaceable = can_replace_executable(config_.executable); !replaceable) return replaceable;
    if (auto downloaded = download(update, on_event); !downloaded) return downloaded;
    return install(update);
}

}  // namespace tickwell
