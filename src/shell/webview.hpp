// The web engine side of the shell: one web context serving the embedded pages
// from the app scheme, and the windows built on it.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/context.hpp"
#include "shell/window.hpp"
#include "base/result.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _GBytes GBytes;

namespace tickwell {

class Application;

class WebContext {
public:
    // Web data (local storage) under the user's data and cache folders for `identifier`.
    static Result<std::unique_ptr<WebContext>> create(Application& app);
    ~WebContext();
    WebContext(const WebContext&) = delete;
    WebContext& operator=(const WebContext&) = delete;

    WebKitWebContext* get() const { return context_; }

private:
    explicit WebContext(WebKitWebContext* context) : context_(context) {}
    WebKitWebContext* context_;
};

// Makes the window of `config` with its web view, bridge and page scripts, and
// loads its page. It is not shown yet.
Result<std::unique_ptr<Window>> build_window(Application& app, WebContext& context, const WindowConfig& config,
                                             const std::vector<std::string_view>& page_scripts);

// Answers an app scheme request with `status`, the body and its type (a charset is
// added to text types); the headers carry the type so that fetch() sees it.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* body);

// True when the test build was started by a web driver (never in released builds).
bool automation_requested();

}  // namespace tickwell
