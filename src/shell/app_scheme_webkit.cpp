// The app scheme on WebKit: every tickwell:// request of the app's views comes
// through `serve`, which answers the embedded pages, the bridge's POST path and
// a real 404 for anything else.
#include <memory>
#include <string>
#include <vector>

#include "shell/application.hpp"
#include "shell/bridge.hpp"
#include "shell/owned.hpp"
#include "shell/webkit_backend.hpp"
#include "shell/window.hpp"

namespace tickwell {

namespace {

// Any status other than 200 or 400 is given the phrase Not Found.
const char* reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        default: return "Not Found";
    }
}

// Hands `owner`'s bytes to GLib without a copy; GLib frees the owner with the bytes.
template <class Owner>
GBytesRef bytes_of(std::unique_ptr<Owner> owner) {
    // The owner is released before GLib takes it and is never moved again, so raw->data() stays
    // valid until the free function deletes it.
    Owner* raw = owner.release();
    return GBytesRef(g_bytes_new_with_free_func(raw->data(), raw->size(),
                                                [](gpointer p) { delete static_cast<Owner*>(p); }, raw));
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
    auto* app = static_cast<Application*>(user_data);
    const std::string path = webkit_uri_scheme_request_get_path(request);
    // Bridge calls are answered before any asset lookup, whatever the URI's origin.
    if (path == kBridgeInvokePath) return serve_bridge_request(*app, request);
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    // Only URIs that pass is_app_uri look up an asset. Everything else gets an empty 404, as a
    // missing asset does.
    auto asset = is_app_uri(uri) ? app->context().assets.get(path) : std::nullopt;
    if (!asset) return finish_scheme_request(request, 404, "text/plain", std::string());
    // The asset's bytes move into a heap vector that GLib then owns, so the body is not copied.
    auto body = bytes_of(std::make_unique<std::vector<std::uint8_t>>(std::move(*asset)));
    finish_scheme_request(request, 200, mime_type_for_path(path), body.get());
}

}  // namespace

// serve gets &app as user data with no destroy function, so the Application must outlive the web
// context; Builder::run never deletes it.
void register_app_scheme(WebKitWebContext* context, Application& app) {
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, &app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// The byte count read here sets both the stream's length and the Content-Length header.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view type, GBytes* body) {
    const gsize size = g_bytes_get_size(body);
    GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
    GRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), status, reason_phrase(status));
    std::string content_type(type);
    // Text and JSON types get a charset: "text/html" is sent as "text/html; charset=utf-8".
    if (content_type.starts_with("text/") || content_type == "application/json") content_type += "; charset=utf-8";
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    // fetch() reads the type from the headers, not from the response's own field.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    soup_message_headers_replace(headers, "Content-Length", std::to_string(size).c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The text is moved into bytes_of, which hands it to GLib, so the string body is not copied.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view type, std::string text) {
    auto body = bytes_of(std::make_unique<std::string>(std::move(text)));
    finish_scheme_request(request, status, type, body.get());
}

}  // namespace tickwell
