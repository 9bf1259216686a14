// The opener on GIO: default handlers by URI scheme, the file manager over D-Bus.
#include <gio/gio.h>

#include "shell/opener.hpp"
#include "shell/owned.hpp"

namespace tickwell {

namespace {

using GUriRef = Owned<GUri, g_uri_unref, g_uri_ref>;

}  // namespace

std::optional<ParsedAddress> parse_address(std::string_view url) {
    const std::string text(url);
    // With G_URI_FLAGS_ENCODED, percent-escapes stay as written, so normal_form is compared
    // undecoded. A relative or malformed address fails here and gives nothing.
    GUriRef parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!parsed) return std::nullopt;
    const char* scheme = g_uri_get_scheme(parsed.get());
    const char* host = g_uri_get_host(parsed.get());
    GText normal(g_uri_to_string(parsed.get()));
    return ParsedAddress{.scheme = scheme != nullptr ? scheme : "",
                         .has_host = host != nullptr && *host != '\0',
                         .normal_form = normal ? normal.get() : ""};
}

Result<void> open_with_system(const std::string& uri) {
    GError* error = nullptr;
    // The mail fields are filtered here, so every caller gets the filtering, but the error text
    // names the address as it was given.
    if (g_app_info_launch_default_for_uri(mail_fields_kept(uri).c_str(), nullptr, &error)) return success();
    GErrorOwned failure(error);
    // A failed launch may leave no GError, and then the message has no reason to report.
    return Error{"Could not open " + uri + ": " + (failure ? failure.get()->message : "no handler")};
}

Result<void> reveal_in_folder(const std::filesystem::path& item) {
    // Fails on a relative path, which gives no URI.
    GText uri(g_filename_to_uri(item.c_str(), nullptr, nullptr));
    if (!uri) return Error{"Could not reveal " + item.string() + ": not an absolute path"};
    if (GRef<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)}) {
        const gchar* uris[] = {uri.get(), nullptr};
        // Asks the file manager to select the item and waits up to 2000 ms. No session bus, no
        // such service, or a timeout falls through to opening the parent folder.
        GVariantRef result(g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
        if (result) return success();
    }
    GText folder(g_filename_to_uri(item.parent_path().c_str(), nullptr, nullptr));
    // If the parent cannot be made a URI, an empty one is passed on.
    return open_with_system(folder ? folder.get() : "");
}

}  // namespace tickwell
