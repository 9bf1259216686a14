#include "shell/opener_plugin.hpp"

#include <gio/gio.h>

#include <filesystem>

#include "shell/bridge.hpp"
#include "shell/json_args.hpp"

namespace tickwell {

namespace {

Result<void> launch(const std::string& uri) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return success();
    std::string message = "Could not open " + uri + ": " + (error ? error->message : "no handler");
    g_clear_error(&error);
    return Error{message};
}

// Asks the file manager to select the item; without one on the session bus, opens its folder.
Result<void> reveal(const std::filesystem::path& item) {
    gchar* uri = g_filename_to_uri(item.c_str(), nullptr, nullptr);
    if (uri == nullptr) return Error{"Could not reveal " + item.string() + ": not an absolute path"};
    std::string item_uri(uri);
    g_free(uri);
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        const gchar* uris[] = {item_uri.c_str(), nullptr};
        GVariant* result = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        g_object_unref(bus);
        if (result != nullptr) {
            g_variant_unref(result);
            return success();
        }
    }
    gchar* folder = g_filename_to_uri(item.parent_path().c_str(), nullptr, nullptr);
    std::string folder_uri = folder ? folder : "";
    g_free(folder);
    return launch(folder_uri);
}

}  // namespace

bool opener_allows(const ResolvedCapability& capability, std::string_view url) {
    auto scope = capability.global_url_scopes.find("opener");
    if (scope == capability.global_url_scopes.end()) return false;
    // A glob reads "http://x\nfile:///etc/passwd" as an http address; a handler
    // may not. So nothing with control characters or white space is opened, and
    // the scope is matched on the address as parsed, not on the text as sent.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    const std::string text(url);
    GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (parsed == nullptr) return false;
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    const bool web = g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0;
    const bool has_host = host != nullptr && *host != '\0';
    gchar* normal = g_uri_to_string(parsed);
    const std::string form = normal != nullptr ? normal : "";
    g_free(normal);
    g_uri_unref(parsed);
    // A web address without a host would be read as a local path by some handlers.
    if (web && !has_host) return false;
    for (const auto& pattern : scope->second) {
        if (glob_match(pattern, form)) return true;
    }
    return false;
}

std::vector<std::string_view> OpenerPlugin::page_scripts() const { return {opener_script}; }

void OpenerPlugin::handle(Application& app, std::string_view command, const Invocation& call, PendingReply reply) {
    auto args = JsonArgs::parse(call.args_json);
    if (!args) return reply.reject(args.message());
    if (command == "open_url") {
        auto url = args->string("url");
        if (!url) return reply.reject("invalid args `url` for command `open_url`: expected a string");
        if (!opener_allows(app.context().capability, *url)) return reply.reject("Not allowed to open url " + *url);
        auto opened = launch(*url);
        return opened ? reply.resolve("null") : reply.reject(opened.message());
    }
    if (command == "reveal_item_in_dir") {
        std::vector<std::string> paths;
        if (auto one = args->string("path")) paths.push_back(*one);
        if (auto many = args->strings("paths")) paths.insert(paths.end(), many->begin(), many->end());
        if (paths.empty()) return reply.reject("invalid args `path` for command `reveal_item_in_dir`: expected a string");
        for (const auto& path : paths) {
            std::error_code ec;
            if (!std::filesystem::path(path).is_absolute() || !std::filesystem::exists(path, ec)) {
                return reply.reject("Could not reveal " + path + ": the path does not exist");
            }
            if (auto shown = reveal(path); !shown) return reply.reject(shown.message());
        }
        return reply.resolve("null");
    }
    Plugin::handle(app, command, call, std::move(reply));
}

}  // namespace tickwell
