/*
 * Turns the release feed's JSON into a ReleaseFeed using simdjson's DOM parser, checking fields in
 * a fixed order and returning the first failure. Most failures are wrapped by feed_error into one
 * sentence. The version must parse as semver, notes and pub_date may be absent or null, and the
 * chosen platform's entry must give an https url and a signature that decodes. release_platform
 * picks the platform key at compile time from the architecture macros, so a build for any other
 * architecture stops with an error.
 */
#include "shell/updater/feed.hpp"

#include <simdjson.h>

#include <cctype>

namespace tickwell {
namespace {

Error feed_error(std::string_view cause) { return Error{"Could not read the release feed: " + std::string(cause)}; }

bool is_https(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

}  // namespace

std::string_view release_platform() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#else
#error "no release platform name for this architecture"
#endif
}

Result<ReleaseFeed> parse_release_feed(std::string_view json, std::string_view platform) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // The get() calls return an error code that is true on failure, which is why each check reads
    // as "if it failed, return".
    if (auto error = parser.parse(json.data(), json.size()).get(root))
        return feed_error(simdjson::error_message(error));
    simdjson::dom::object feed;
    if (root.get_object().get(feed)) return feed_error("it is not a JSON object");

    ReleaseFeed out;
    std::string_view text;
    if (feed["version"].get_string().get(text)) return feed_error("\"version\" is missing or not text");
    auto semver = parse_semver(text);
    if (!semver) return feed_error(semver.message());
    out.version = std::string(text);
    out.semver = std::move(semver.value());

    simdjson::dom::element field;
    // A missing key and an explicit null both leave the field at its default; any other non-string
    // value fails.
    if (!feed["notes"].get(field) && !field.is_null()) {
        if (field.get_string().get(text)) return feed_error("\"notes\" is not text");
        out.notes = std::string(text);
    }
    if (!feed["pub_date"].get(field) && !field.is_null()) {
        if (field.get_string().get(text)) return feed_error("\"pub_date\" is not text");
        out.pub_date = std::string(text);
    }

    simdjson::dom::object platforms, entry;
    if (feed["platforms"].get_object().get(platforms)) return feed_error("\"platforms\" is missing or not an object");
    if (platforms[platform].get_object().get(entry))
        return feed_error("it has no package for " + std::string(platform));
    if (entry["url"].get_string().get(text)) return feed_error("the package has no \"url\"");
    if (!is_https(text)) return feed_error("the package address is not an HTTPS address");
    out.url = std::string(text);
    if (entry["signature"].get_string().get(text)) return feed_error("the package has no \"signature\"");
    auto signature = decode_minisign_signature(text);
    // This error is returned as is, without the feed_error prefix.
    if (!signature) return signature.error();
    out.signature = std::move(signature.value());

    // This is the whole parsed feed written back without whitespace, not just the chosen
    // platform's entry.
    out.raw_json = simdjson::minify(root);
    return out;
}

}  // namespace tickwell
