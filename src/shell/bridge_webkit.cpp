// The bridge on WebKit: the script message handler of each window's pages, and
// the POST transport's requests, which the app scheme hands over.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "shell/application.hpp"
#include "shell/bridge.hpp"
#include "shell/owned.hpp"
#include "shell/webkit_backend.hpp"
#include "shell/window_gtk.hpp"

namespace tickwell {

namespace {

constexpr const char* kHandlerName = "tickwell";
constexpr const char* kLabelKey = "tickwell-window-label";
constexpr const char* kCommandHeader = "X-Tickwell-Command";
constexpr gsize kReadChunk = 1 << 20;
constexpr std::size_t kOwnContextReply = 1 << 20;

struct BridgeTarget {
    Application* app;
    std::string label;
    std::string key;  // known only to the bridge script in the window's top frame
};

using ScriptRef = Owned<WebKitUserScript, webkit_user_script_unref, webkit_user_script_ref>;
using ReplyRef = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref, webkit_script_message_reply_ref>;

void add_script(WebKitUserContentManager* manager, std::string_view source) {
    std::string text(source);
    ScriptRef script(webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

// Calls count as the local pages' only while the window shows the app's own origin.
bool from_local_pages(Application& app, const std::string& label) {
    Window* window = app.get_window(label);
    if (window == nullptr) return false;
    const char* uri = webkit_web_view_get_uri(window->native().view);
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
    // The answer may come later (a dialog): the sink holds its own references.
    PendingReply pending([js_context = share(jsc_value_get_context(value)),
                          answer = ReplyRef(webkit_script_message_reply_ref(reply))](bool ok, std::string text) {
        if (ok) {
            // A large reply's string would stay in the shared context's heap until
            // WebKit drops that context, long after the call: give it a context of
            // its own, gone with the value once the reply is on its way.
            GRef<JSCContext> own(text.size() >= kOwnContextReply ? jsc_context_new() : nullptr);
            GRef<JSCValue> result(jsc_value_new_string(own ? own.get() : js_context.get(), text.c_str()));
            std::string().swap(text);
            webkit_script_message_reply_return_value(answer.get(), result.get());
        } else {
            webkit_script_message_reply_return_error_message(answer.get(), text.c_str());
        }
    });

    if (!jsc_value_is_string(value)) {
        pending.reject("The call is not in the bridge's form");
        return TRUE;
    }
    GText text(jsc_value_to_string(value));
    auto message = parse_bridge_message(text.get());
    if (!message) {
        pending.reject("The call is not in the bridge's form");
    } else if (!same_key(message->key, target->key)) {
        // Every frame of the page sees the handler; only the top frame's bridge has the key.
        pending.reject("Command " + std::string(message->name) + " not allowed by ACL");
    } else {
        deliver_call(*target->app, target->label, message->name, message->args_json, std::move(pending));
    }
    return TRUE;
}

void refuse(WebKitURISchemeRequest* request) { finish_scheme_request(request, 404, "text/plain", std::string()); }

// The window whose view made the request, when it is one of ours showing our own pages.
const std::string* local_window_label(Application& app, WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (view == nullptr) return nullptr;
    auto* label = static_cast<const std::string*>(
        g_object_get_data(G_OBJECT(webkit_web_view_get_user_content_manager(view)), kLabelKey));
    if (label == nullptr) return nullptr;
    Window* window = app.get_window(*label);
    if (window == nullptr || window->native().view != view || !from_local_pages(app, *label)) return nullptr;
    return label;
}

// A POST body read fully into one string, then dispatched.
struct BodyRead {
    Application* app;
    std::string label;
    std::string command;
    GRef<WebKitURISchemeRequest> request;
    GRef<GInputStream> stream;
    std::string body;
    gsize filled = 0;
};

void read_next(std::unique_ptr<BodyRead> read);

void on_body_read(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* error = nullptr;
    const gssize n = g_input_stream_read_finish(read->stream.get(), result, &error);
    if (n < 0) {
        GErrorOwned failure(error);
        finish_scheme_request(read->request.get(), 400, "text/plain", std::string("The call's argument could not be read"));
        return;
    }
    if (n > 0) {
        read->filled += static_cast<gsize>(n);
        read_next(std::move(read));
        return;
    }
    read->body.resize(read->filled);
    // The reply holds its own reference: a dialog may answer after this read is gone.
    PendingReply pending([request = read->request](bool ok, std::string text) {
        finish_scheme_request(request.get(), ok ? 200 : 400, ok ? "application/json" : "text/plain", std::move(text));
    });
    deliver_call(*read->app, read->label, read->command, read->body, std::move(pending));
}

void read_next(std::unique_ptr<BodyRead> read) {
    if (read->body.size() - read->filled < kReadChunk) read->body.resize(read->filled + kReadChunk);
    BodyRead* raw = read.release();
    g_input_stream_read_async(raw->stream.get(), raw->body.data() + raw->filled, raw->body.size() - raw->filled,
                              G_PRIORITY_DEFAULT, nullptr, on_body_read, raw);
}

}  // namespace

void serve_bridge_request(Application& app, WebKitURISchemeRequest* request) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    const char* referer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    const char* command = headers != nullptr ? soup_message_headers_get_one(headers, kCommandHeader) : nullptr;
    const std::string* label = local_window_label(app, request);
    const BridgePost post{.method = method != nullptr ? method : "",
                          .origin = origin,
                          .referer = referer,
                          .command = command,
                          .from_local_window = label != nullptr};
    if (!accepts_bridge_post(post)) {
        refuse(request);
        return;
    }
    auto name = decode_command_name(command);
    if (!name) return refuse(request);
    GRef<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) stream = GRef<GInputStream>(g_memory_input_stream_new());
    std::unique_ptr<BodyRead> read(new BodyRead{.app = &app,
                                                .label = *label,
                                                .command = std::move(*name),
                                                .request = share(request),
                                                .stream = std::move(stream)});
    if (const char* length = soup_message_headers_get_one(headers, "Content-Length")) {
        // Only a hint: capped, the reads grow the string past it if need be.
        read->body.reserve(std::min<unsigned long long>(std::strtoull(length, nullptr, 10), 256ull << 20) + 1);
    }
    read_next(std::move(read));
}

void install_bridge(Application& app, WebKitUserContentManager* manager, const std::string& window_label,
                    const std::vector<std::string_view>& plugin_scripts) {
    std::string key = new_bridge_key();
    add_script(manager, bridge_script_with_key(key));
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
