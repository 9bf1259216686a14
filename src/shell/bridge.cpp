#include "shell/bridge.hpp"

#include <webkit2/webkit2.h>

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "shell/application.hpp"
#include "shell/webview.hpp"
#include "shell/window.hpp"

namespace tickwell {

namespace {

constexpr const char* kHandlerName = "tickwell";
constexpr const char* kLabelKey = "tickwell-window-label";
constexpr const char* kCommandHeader = "X-Tickwell-Command";
constexpr gsize kReadChunk = 1 << 20;

constexpr std::string_view kKeyPlaceholder = "@TICKWELL_BRIDGE_KEY@";

struct BridgeTarget {
    Application* app;
    std::string label;
    std::string key;  // known only to the bridge script in the window's top frame
};

// 32 random bytes as hex: unguessable by any frame that was not given it.
std::string new_bridge_key() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::abort();  // no randomness: the bridge could not tell frames apart
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void add_script(WebKitUserContentManager* manager, std::string_view source) {
    std::string text(source);
    WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// Calls count as the local pages' only while the window shows the app's own origin.
bool from_local_pages(Application& app, const std::string& label) {
    Window* window = app.get_window(label);
    if (window == nullptr) return false;
    const char* uri = webkit_web_view_get_uri(window->web_view());
    if (uri == nullptr) return false;
    return is_app_uri(uri);
}

// The one way into the dispatcher for both transports: same origin rule, same checks.
void deliver_call(Application& app, const std::string& label, std::string_view name, std::string_view args_json,
                  PendingReply reply) {
    const bool local = from_local_pages(app, label);
    app.dispatch({.name = name, .args_json = args_json, .window_label = label}, local, std::move(reply));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
    auto* target = static_cast<BridgeTarget*>(user_data);
    JSCContext* js_context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    webkit_script_message_reply_ref(reply);
    PendingReply pending([js_context, reply](bool ok, std::string text) {
        if (ok) {
            JSCValue* result = jsc_value_new_string(js_context, text.c_str());
            webkit_script_message_reply_return_value(reply, result);
            g_object_unref(result);
        } else {
            webkit_script_message_reply_return_error_message(reply, text.c_str());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(js_context);
    });

    if (!jsc_value_is_string(value)) {
        pending.reject("The call is not in the bridge's form");
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    auto message = parse_bridge_message(text);
    if (!message) {
        pending.reject("The call is not in the bridge's form");
    } else if (!same_key(message->key, target->key)) {
        // Every frame of the page sees the handler; only the top frame's bridge has the key.
        pending.reject("Command " + std::string(message->name) + " not allowed by ACL");
    } else {
        deliver_call(*target->app, target->label, message->name, message->args_json, std::move(pending));
    }
    g_free(text);
    return TRUE;
}

void finish_text(WebKitURISchemeRequest* request, int status, std::string_view type, std::string text) {
    auto* owned = new std::string(std::move(text));
    GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    finish_scheme_request(request, status, type, body);
    g_bytes_unref(body);
}

void refuse(WebKitURISchemeRequest* request) { finish_text(request, 404, "text/plain", ""); }

// The window whose view made the request, when it is one of ours showing our own pages.
const std::string* local_window_label(Application& app, WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (view == nullptr) return nullptr;
    auto* label = static_cast<const std::string*>(
        g_object_get_data(G_OBJECT(webkit_web_view_get_user_content_manager(view)), kLabelKey));
    if (label == nullptr) return nullptr;
    Window* window = app.get_window(*label);
    if (window == nullptr || window->web_view() != view || !from_local_pages(app, *label)) return nullptr;
    return label;
}

// A POST body read fully into one string, then dispatched.
struct BodyRead {
    Application* app;
    std::string label;
    std::string command;
    WebKitURISchemeRequest* request;
    GInputStream* stream;
    std::string body;
    gsize filled = 0;

    ~BodyRead() {
        g_object_unref(stream);
        g_object_unref(request);
    }
};

void read_next(std::unique_ptr<BodyRead> read);

void on_body_read(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* error = nullptr;
    const gssize n = g_input_stream_read_finish(read->stream, result, &error);
    if (n < 0) {
        g_error_free(error);
        finish_text(read->request, 400, "text/plain", "The call's argument could not be read");
        return;
    }
    if (n > 0) {
        read->filled += static_cast<gsize>(n);
        read_next(std::move(read));
        return;
    }
    read->body.resize(read->filled);
    // The reply holds its own reference: a dialog may answer after this read is gone.
    WebKitURISchemeRequest* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(read->request));
    PendingReply pending([request](bool ok, std::string text) {
        finish_text(request, ok ? 200 : 400, ok ? "application/json" : "text/plain", std::move(text));
        g_object_unref(request);
    });
    deliver_call(*read->app, read->label, read->command, read->body, std::move(pending));
}

void read_next(std::unique_ptr<BodyRead> read) {
    if (read->body.size() - read->filled < kReadChunk) read->body.resize(read->filled + kReadChunk);
    BodyRead* raw = read.release();
    g_input_stream_read_async(raw->stream, raw->body.data() + raw->filled, raw->body.size() - raw->filled,
                              G_PRIORITY_DEFAULT, nullptr, on_body_read, raw);
}

}  // namespace

std::optional<BridgeMessage> parse_bridge_message(std::string_view text) {
    auto newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    BridgeMessage message{text.substr(0, newline), text.substr(newline + 1), {}};
    if (auto last = message.args_json.rfind('\n'); last != std::string_view::npos) {
        message.key = message.args_json.substr(last + 1);
        message.args_json = message.args_json.substr(0, last);
    }
    return message;
}

void serve_bridge_request(Application& app, WebKitURISchemeRequest* request) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    const char* referer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    const char* command = headers != nullptr ? soup_message_headers_get_one(headers, kCommandHeader) : nullptr;
    const std::string* label = local_window_label(app, request);
    // The view's address alone does not tell a foreign frame inside our page from the page
    // itself. WebKit sends no Origin on a same-origin POST but always sends one ("null" for an
    // opaque origin) on a cross-origin request that may carry our header; the Referer, which a
    // frame can drop but not forge, must be one of our pages too.
    const bool own_page = (origin == nullptr || std::string_view(origin) == kAppOrigin) && referer != nullptr &&
                          is_app_uri(referer);
    if (method == nullptr || std::string_view(method) != "POST" || command == nullptr || !own_page ||
        label == nullptr) {
        refuse(request);
        return;
    }
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) stream = g_memory_input_stream_new();
    char* name = g_uri_unescape_string(command, nullptr);
    if (name == nullptr) {
        g_object_unref(stream);
        refuse(request);
        return;
    }
    std::unique_ptr<BodyRead> read(new BodyRead{.app = &app,
                                                .label = *label,
                                                .command = name,
                                                .request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                                .stream = stream});
    g_free(name);
    if (const char* length = soup_message_headers_get_one(headers, "Content-Length")) {
        // Only a hint: capped, the reads grow the string past it if need be.
        read->body.reserve(std::min<unsigned long long>(std::strtoull(length, nullptr, 10), 256ull << 20) + 1);
    }
    read_next(std::move(read));
}

void install_bridge(Application& app, WebKitUserContentManager* manager, const std::string& window_label,
                    const std::vector<std::string_view>& plugin_scripts) {
    std::string key = new_bridge_key();
    std::string script(bridge_script);
    const auto at = script.find(kKeyPlaceholder);
    if (at == std::string::npos) std::abort();  // a bridge script that cannot carry the key
    script.replace(at, kKeyPlaceholder.size(), key);
    add_script(manager, script);
    g_object_set_data_full(G_OBJECT(manager), kLabelKey, new std::string(window_label),
                           [](gpointer p) { delete static_cast<std::string*>(p); });
    for (auto script : plugin_scripts) add_script(manager, script);
    g_signal_connect_data(manager, "script-message-with-reply-received::tickwell", G_CALLBACK(on_message),
                          new BridgeTarget{&app, window_label, std::move(key)},
                          [](gpointer data, GClosure*) { delete static_cast<BridgeTarget*>(data); },
                          GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

}  // namespace tickwell
