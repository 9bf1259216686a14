// The web engine side of the shell: one web context serving the embedded pages
// from the app scheme, and the windows built on it.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/window.hpp"
#include "storage/result.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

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

// True when the test build was started by a web driver (never in released builds).
bool automation_requested();

}  // namespace tickwell
