#include "lib/app_context.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/json_writer.hpp"
#include "lib/window_icon.hpp"
#include "package_info.hpp"
#include "update_settings.hpp"
#include "storage/app_handle.hpp"

namespace tickwell {

namespace {

constexpr std::string_view kDevUrl = "http://127.0.0.1:1420/";

// The version text, replaceable in test builds so a broken configuration can be shown.
std::string_view version_text() {
#ifdef TICKWELL_AUTOMATION
    if (const char* v = std::getenv("TICKWELL_TEST_CONFIG_VERSION")) return v;
#endif
    return kVersion;
}

// "<scheme>://<host>[:<port>]/<path>": a scheme of letters, a host without spaces,
// a port of digits.
bool is_absolute_url(std::string_view url) {
    const auto colon = url.find("://");
    if (colon == 0 || colon == std::string_view::npos) return false;
    const auto scheme = url.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) { return std::isalpha(c); })) return false;
    const auto rest = url.substr(colon + 3);
    const auto host_end = std::min(rest.find('/'), rest.size());
    const auto authority = rest.substr(0, host_end);
    const auto port = authority.find(':');
    const auto host = authority.substr(0, port);
    if (host.empty() || std::any_of(rest.begin(), rest.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
        return false;
    if (port == std::string_view::npos) return true;
    const auto digits = authority.substr(port + 1);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

Result<AppContext> build_app_context(AssetTable assets) {
    AppContext ctx;
    ctx.product_name = kProductName;
    ctx.version = std::string(version_text());
    ctx.identifier = kAppIdentifier;
    ctx.windows.push_back(WindowConfig{.label = "main",
                                       .url = "index.html",
                                       .title = "Tickwell",
                                       .width = 1200,
                                       .height = 780,
                                       .min_width = 860,
                                       .min_height = 620,
                                       .center = true,
                                       .drag_drop_enabled = false});

    // Checked though constant: a malformed one would otherwise show only when someone develops the pages.
    if (!is_absolute_url(kDevUrl)) return Error{"invalid development URL " + std::string(kDevUrl)};
    ctx.dev_url = kDevUrl;
    ctx.frontend_dist = "../dist";
    ctx.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                        "icons/icon.ico"};

    // The updater reads its feed and key as plugin settings, in its own JSON form.
    JsonWriter updater(JsonWriter::Style::compact);
    updater.begin_object();
    updater.key("endpoints");
    updater.begin_array();
    updater.string(update_endpoint);
    updater.end_array();
    updater.key("pubkey");
    updater.string(update_pubkey);
    updater.end_object();
    ctx.plugin_settings.emplace("updater", std::move(updater).take());

    ctx.assets = std::move(assets);

    // The version is checked here so that a malformed one ends the start, not the first update check.
    auto version = parse_semver(ctx.version);
    if (!version) return Error{"invalid version " + ctx.version + ": " + version.message()};
    ctx.package_info = PackageInfo{.name = std::string(kProductName),
                                   .version = *version,
                                   .version_text = ctx.version,
                                   .authors = std::string(kAuthors),
                                   .description = std::string(kDescription),
                                   .package_name = std::string(kPackageName)};

    // Resolved once here: the shell checks calls against the resolved form and never reads a document at run time.
    ctx.permission_manifests = shell_permission_manifests();
    auto capability = resolve_capability(ctx.permission_manifests, pages_capability());
    if (!capability) return Error{capability.message()};
    ctx.capability = std::move(*capability);

    ctx.default_window_icon = Icon{.rgba = {kDefaultWindowIconRgba.begin(), kDefaultWindowIconRgba.end()},
                                   .width = kDefaultWindowIconSize,
                                   .height = kDefaultWindowIconSize};
    return ctx;
}

}  // namespace tickwell
