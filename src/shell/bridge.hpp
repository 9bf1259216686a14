// The native end of the page bridge: the script message handler that carries
// calls from the pages, and the scripts added to every page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace tickwell {

class Application;

// The app scheme path that carries large calls as a POST body (see bridge/README.md).
inline constexpr std::string_view kBridgeInvokePath = "/__bridge/invoke";

// The page-side scripts, embedded from bridge/*.js at build time.
extern const std::string_view bridge_script;
extern const std::string_view opener_script;

struct BridgeMessage {
    std::string_view name;
    std::string_view args_json;
    std::string_view key;  // empty when the message carries none
};

// A message is "<command>\n<argument JSON>\n<key>": the command up to the first
// line break, the key after the last one (JSON text has no raw line break).
// Nothing when it has no line break at all.
std::optional<BridgeMessage> parse_bridge_message(std::string_view text);

// Answers a request for `kBridgeInvokePath`: a POST from the app's own pages in one
// of its windows is dispatched like a bridge message; anything else gets a 404.
void serve_bridge_request(Application& app, WebKitURISchemeRequest* request);

// Adds the bridge and the plugins' scripts to the window's pages and routes their
// calls to `app.dispatch` with the window's label.
void install_bridge(Application& app, WebKitUserContentManager* manager, const std::string& window_label,
                    const std::vector<std::string_view>& plugin_scripts);

}  // namespace tickwell
