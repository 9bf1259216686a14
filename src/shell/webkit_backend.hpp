// What the WebKit backend files share: the app scheme's one entry, its answer,
// and the bridge installed in each window's pages.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

namespace tickwell {

class Application;

// Serves every tickwell:// request of `context`'s views: the embedded pages,
// a real 404 for anything else, and the bridge's POST transport.
void register_app_scheme(WebKitWebContext* context, Application& app);

// Answers an app scheme request with `status`, the body and its type (a charset is
// added to text types); the headers carry the type so that fetch() sees it.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           GBytes* body);
void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           std::string text);

// Answers a request for the bridge's POST path (the app scheme hands it over).
void serve_bridge_request(Application& app, WebKitURISchemeRequest* request);

// Adds the bridge and the plugins' scripts to the window's pages and routes their
// calls to `app.dispatch` with the window's label.
void install_bridge(Application& app, WebKitUserContentManager* manager, const std::string& window_label,
                    const std::vector<std::string_view>& plugin_scripts);

// A new page was committed in the window: the replies the last one had yet to
// take in pieces are dropped.
void forget_pieced_replies(WebKitUserContentManager* manager);

}  // namespace tickwell
