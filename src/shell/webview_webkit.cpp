// The web view on WebKit: the web context with its data folders, each window's
// view, its navigation rule, and the test build's automation.
#include "shell/webview.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "shell/application.hpp"
#include "shell/asset_table.hpp"
#include "shell/automation.hpp"
#include "shell/opener.hpp"
#include "shell/opener_plugin.hpp"
#include "shell/owned.hpp"
#include "shell/page_fonts.hpp"
#include "shell/platform.hpp"
#include "shell/webkit_backend.hpp"
#include "shell/window_gtk.hpp"

namespace tickwell {

namespace {

// The first family of the pages' font stack (their stylesheet's --font).
constexpr const char* kPageFontFamily = "Segoe UI";

void open_outside(Application& app, const std::string& uri) {
    // Only what the opener's scope allows leaves the app.
    if (opener_allows(app.context().capability, uri)) (void)open_with_system(uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
    auto* app = static_cast<Application*>(user_data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action_decision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(action_decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(request);
    // Inner frames of our pages may show about:blank and about:srcdoc; the top
    // frame is held to our pages by on_load_changed (this decision does not say
    // which frame navigates).
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_app_uri(uri) || uri == "about:blank" ||
                                                                   uri == "about:srcdoc")) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Never leave the app's own pages; a link or a new window goes to the system's handler.
    const bool user_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || user_link) open_outside(*app, uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Shows the app page `uri`. A page held in the embedded assets goes to the engine with
// the load itself: asked of the app scheme, its first bytes and then its end each wait
// for this process's main loop, which start-up keeps busy (~40 ms more to the first frame).
// The page keeps its URL and origin, and what it asks for afterwards comes from the scheme.
void show_app_page(Application& app, WebKitWebView* view, const std::string& uri) {
    const auto path = std::string_view(uri).substr(kAppOrigin.size());
    auto page = is_app_uri(uri) ? app.context().assets.get(path) : std::nullopt;
    if (!page) {
        webkit_web_view_load_uri(view, uri.c_str());
        return;
    }
    auto* bytes = new std::vector<std::uint8_t>(std::move(*page));
    GBytesRef body(g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                              [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                              bytes));
    const std::string type(mime_type_for_path(path));
    webkit_web_view_load_bytes(view, body.get(), type.c_str(), "UTF-8", uri.c_str());
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
    return webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
}

struct PageSignals {
    Application* app;
    std::string label;
    std::string page;  // the app page the window shows, to go back to
};

void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer data) {
    auto* s = static_cast<PageSignals*>(data);
    if (load_event != WEBKIT_LOAD_COMMITTED) return;
    s->app->pages_reloaded(s->label);
    forget_pieced_replies(webkit_web_view_get_user_content_manager(view));
    // A top frame showing anything but our pages (a blank page, say) would
    // leave the window empty and every call refused: go back to our page.
    const char* uri = webkit_web_view_get_uri(view);
    if (uri != nullptr && is_app_uri(uri))
        s->page = uri;
    else
        show_app_page(*s->app, view, s->page);
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
    // Loaded anew, not reloaded: a reload in a new process does not find the page that came with its load.
    auto* s = static_cast<PageSignals*>(data);
    show_app_page(*s->app, view, s->page);
    return FALSE;
}

#ifdef TICKWELL_AUTOMATION
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* app = static_cast<Application*>(data);
    Window* main = app->get_window("main");
    return main != nullptr ? main->native().view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    Owned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), "tickwell");
    const SemVer& version = static_cast<Application*>(data)->context().package_info.version;
    webkit_application_info_set_version(info.get(), static_cast<guint64>(version.major),
                                        static_cast<guint64>(version.minor), static_cast<guint64>(version.patch));
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

// Test builds may let the pages reach a loopback site whose certificate no system
// authority signed: TICKWELL_TEST_WEB_CERT (PEM) is accepted for TICKWELL_TEST_WEB_HOST only.
void allow_test_certificate(WebKitWebContext* context) {
    const char* file = std::getenv("TICKWELL_TEST_WEB_CERT");
    const char* host = std::getenv("TICKWELL_TEST_WEB_HOST");
    if (file == nullptr || host == nullptr) return;
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(file, &error);
    if (certificate == nullptr) {
        g_error_free(error);
        return;
    }
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, host);
    g_object_unref(certificate);
}
#endif

}  // namespace

struct WebContext::Native {
    GRef<WebKitWebContext> context;
};

std::unique_ptr<WebContext> WebContext::create(Application& app) {
    const std::string& id = app.context().identifier;
    const std::string data_dir = platform::user_data_dir() / id / "webview";
    const std::string cache_dir = platform::user_cache_dir() / id / "webview";
    GRef<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    // Before the context starts the engine's processes: they take this environment.
    alias_missing_page_font(kPageFontFamily, std::filesystem::path(g_get_user_runtime_dir()) / id / "fonts.conf");
    // Compositing is off, so the engine's DMA-BUF renderer is never used; probing for
    // it loads the GL drivers on every start. A value the user set is kept.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    auto native = std::make_unique<Native>();
    native->context = GRef<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(data.get()));
    WebKitWebContext* context = native->context.get();
    // A page UI with small assets: no memory cache worth its cost.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_app_scheme(context, app);
#ifdef TICKWELL_AUTOMATION
    allow_test_certificate(context);
    if (automation_requested()) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
    }
#endif
    return std::unique_ptr<WebContext>(new WebContext(std::move(native)));
}

WebContext::WebContext(std::unique_ptr<Native> native) : native_(std::move(native)) {}
WebContext::~WebContext() = default;

std::unique_ptr<Window> build_window(Application& app, WebContext& context, const WindowConfig& config,
                                     const std::vector<std::string_view>& page_scripts) {
    GRef<WebKitUserContentManager> manager(webkit_user_content_manager_new());
    install_bridge(app, manager.get(), config.label, page_scripts);

    GRef<WebKitSettings> settings(webkit_settings_new());
    WebKitSettings* s = settings.get();
    webkit_settings_set_enable_javascript(s, TRUE);
    // Compositing costs ~90 MB and ~0.2 s at start for a page UI that does not need it.
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);

    const bool automated = automation_requested() && config.label == "main";
    // Floating until the window takes it as its content.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.native().context.get(),
                                              "user-content-manager", manager.get(), "settings", s,
                                              "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));

    auto window = make_window(app, config, view);
    const std::string uri = std::string(kAppOrigin) + "/" + config.url;
    auto* signals = new PageSignals{&app, config.label, uri};
    g_object_set_data_full(G_OBJECT(view), "tickwell-signals", signals,
                           [](gpointer p) { delete static_cast<PageSignals*>(p); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), signals);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), signals);
    if (automated) {
        g_signal_connect_swapped(view, "close", G_CALLBACK(+[](Application* a) { a->exit(0); }), &app);
    }

    show_app_page(app, view, uri);
    return window;
}

void call_page_function(Window& window, std::string_view body, std::function<void(Result<std::string>)> done) {
    using Done = std::function<void(Result<std::string>)>;
    webkit_web_view_call_async_javascript_function(
        window.native().view, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                std::string message = error != nullptr ? error->message : "The page gave no answer";
                g_clear_error(&error);
                (*done)(Error{std::move(message)});
                return;
            }
            // No JSON for undefined.
            char* json = jsc_value_to_json(value, 0);
            std::string text = json != nullptr ? json : "null";
            g_free(json);
            g_object_unref(value);
            (*done)(std::move(text));
        },
        new Done(std::move(done)));
}

}  // namespace tickwell
