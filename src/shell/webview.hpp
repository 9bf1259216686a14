// The web engine side of the shell: one web context serving the embedded pages
// from the app scheme, and the windows built on it. webview_webkit.cpp is its backend.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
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

// Runs `body` as the body of an async function in the pages of `window`, in their
// own script world, and gives `done` the JSON text of what it returns ("null" for
// nothing), once a promise it returns has settled. An error when the script
// throws, its promise is rejected or the page is gone. `done` runs once, on the
// event loop; a page that never settles never calls it.
void call_page_function(Window& window, std::string_view body, std::function<void(Result<std::string>)> done);

}  // namespace tickwell
