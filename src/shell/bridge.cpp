#include "shell/bridge.hpp"

#include <webkit2/webkit2.h>

#include "shell/application.hpp"
#include "shell/window.hpp"

namespace tickwell {

namespace {

constexpr const char* kHandlerName = "tickwell";

struct BridgeTarget {
    Application* app;
    std::string label;
};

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
    } else {
        bool local = from_local_pages(*target->app, target->label);
        target->app->dispatch({.name = message->name, .args_json = message->args_json, .window_label = target->label},
                              local, std::move(pending));
    }
    g_free(text);
    return TRUE;
}

}  // namespace

std::optional<BridgeMessage> parse_bridge_message(std::string_view text) {
    auto newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    return BridgeMessage{text.substr(0, newline), text.substr(newline + 1)};
}

void install_bridge(Application& app, WebKitUserContentManager* manager, const std::string& window_label,
                    const std::vector<std::string_view>& plugin_scripts) {
    add_script(manager, bridge_script);
    for (auto script : plugin_scripts) add_script(manager, script);
    g_signal_connect_data(manager, "script-message-with-reply-received::tickwell", G_CALLBACK(on_message),
                          new BridgeTarget{&app, window_label},
                          [](gpointer data, GClosure*) { delete static_cast<BridgeTarget*>(data); },
                          GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

}  // namespace tickwell
