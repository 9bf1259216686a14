// The web engine side of the shell: one web context serving the embedded pages
// from the app scheme, and the windows built on it. webview_webkit.cpp is its backend.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/context.hpp"
#include "shell/window.hpp"

namespace tickwell {

class Application;

class WebContext {
public:
    // Web data (local storage) under the user's data and cache folders for `identifier`.
    static std::unique_ptr<WebContext> create(Application& app);
    ~WebContext();
    WebContext(const WebContext&) = delete;
    WebContext& operator=(const WebContext&) = delete;

    // The platform's web context; known to the backend files only.
    struct Native;
    Native& native() const { return *native_; }

private:
    explicit WebContext(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

// Makes the window of `config` with its web view, bridge and page scripts, and
// loads its page. It is not shown yet.
std::unique_ptr<Window> build_window(Application& app, WebContext& context, const WindowConfig& config,
                                     const std::vector<std::string_view>& page_scripts);

}  // namespace tickwell
