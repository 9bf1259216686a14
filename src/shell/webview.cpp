/*
 * Builds the WebKit web context and the GTK windows that show the app's embedded pages.
 * `WebContext::create` gives the context per-app data and cache folders and registers the app
 * scheme with `serve_asset`. `serve_asset` returns embedded assets, sends a 404 for anything else,
 * and hands the bridge path to `serve_bridge_request`. `build_window` installs the bridge, creates
 * the view and the toplevel window, and attaches a `WindowSignals` record that the window owns. It
 * connects the handlers and loads the page last. The handlers look up the Window by label on every
 * event, and the navigation rules keep the top frame on app pages.
 */
#include "shell/webview.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <string>

#include "shell/application.hpp"
#include "shell/bridge.hpp"
#include "shell/opener_plugin.hpp"

namespace tickwell {

namespace {

// Only 200 and 400 have their own phrase. Every other status, including the 404 that serve_asset
// sends, gets "Not Found".
const char* reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        default: return "Not Found";
    }
}

// The bridge path is checked before any asset lookup, so bridge POSTs never reach the asset table.
// An asset is served only when the full URI is an app URI; a matching path alone is not enough.
void serve_asset(WebKitURISchemeRequest* request, gpointer user_data) {
    auto* app = static_cast<Application*>(user_data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path == kBridgeInvokePath) {
        serve_bridge_request(*app, request);
        return;
    }
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    auto asset = is_app_uri(uri) ? app->context().assets.get(path) : std::nullopt;
    if (!asset) {
        GBytes* empty = g_bytes_new_static("", 0);
        finish_scheme_request(request, 404, "text/plain", empty);
        g_bytes_unref(empty);
        return;
    }
    // The asset's bytes move to the heap, and the GBytes frees them with its free function. The
    // body is therefore not copied again.
    auto* bytes = new std::vector<std::uint8_t>(std::move(*asset));
    GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                              [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                              bytes);
    finish_scheme_request(request, 200, mime_type_for_path(path), body);
    g_bytes_unref(body);
}

// The result of the launch is not checked, and a URI outside the opener's scope is silently
// dropped.
void open_outside(Application& app, const std::string& uri) {
    // Only what the opener's scope allows leaves the app.
    if (opener_allows(app.context().capability, uri)) g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
}

// Response decisions return FALSE and keep WebKit's default handling. For the rest, a clicked link
// to an outside page is ignored in the view and handed to the system when the scope allows. A
// script navigation to the same page is only ignored.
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
    // New-window requests are never opened inside the app; only the system handler can get them.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || user_link) open_outside(*app, uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// TRUE suppresses the menu. Editable fields keep it so that cut, copy and paste still work.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
    return webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
}

// One record per window, shared by its GTK and view handlers and freed with the GTK window.
// on_load_changed updates page.
struct WindowSignals {
    Application* app;
    std::string label;
    std::string page;  // the app page the window shows, to go back to
};

// The Application is asked each time, so a handler sees null once the label is no longer known.
Window* window_of(gpointer data) {
    auto* s = static_cast<WindowSignals*>(data);
    return s->app->get_window(s->label);
}

// An unknown window returns FALSE so that GTK destroys it. Otherwise TRUE always stops GTK's own
// destroy, and a close that is not prevented ends the program through exit(0).
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* s = static_cast<WindowSignals*>(data);
    Window* window = window_of(data);
    if (window == nullptr) return FALSE;
    WindowEvent event{WindowEvent::CloseRequested};
    s->app->window_event(*window, event);
    if (event.close_prevented) return TRUE;
    // Closing the last window ends the program.
    s->app->exit(0);
    return TRUE;
}

// configure-event also fires on moves, so Resized is reported for those too. FALSE lets GTK
// continue its handling.
gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* s = static_cast<WindowSignals*>(data);
    if (Window* window = window_of(data)) {
        WindowEvent event{WindowEvent::Resized};
        s->app->window_event(*window, event);
    }
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    if (Window* window = window_of(data)) window->note_state(event->new_window_state);
    return FALSE;
}

// Connected to both focus-in-event and focus-out-event; the event's in flag selects the kind.
gboolean on_focus(GtkWidget*, GdkEventFocus* focus, gpointer data) {
    auto* s = static_cast<WindowSignals*>(data);
    if (Window* window = window_of(data)) {
        WindowEvent event{focus->in ? WindowEvent::Focused : WindowEvent::Unfocused};
        s->app->window_event(*window, event);
    }
    return FALSE;
}

// Only the commit step counts. pages_reloaded runs even when a non-app page commits. If the top
// frame commits about:blank, page still holds the last app URI and the view is loaded back to it.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer data) {
    auto* s = static_cast<WindowSignals*>(data);
    if (load_event != WEBKIT_LOAD_COMMITTED) return;
    s->app->pages_reloaded(s->label);
    // A top frame showing anything but our pages (a blank page, say) would
    // leave the window empty and every call refused: go back to our page.
    const char* uri = webkit_web_view_get_uri(view);
    if (uri != nullptr && is_app_uri(uri))
        s->page = uri;
    else
        webkit_web_view_load_uri(view, s->page.c_str());
}

// After a web process ends, the page is reloaded in a new one. FALSE lets other handlers run too.
gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
    webkit_web_view_reload(view);
    return FALSE;
}

#ifdef TICKWELL_AUTOMATION
// Automation drives the main window's existing view; there is none to give if no "main" window
// exists.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* app = static_cast<Application*>(data);
    Window* main = app->get_window("main");
    return main != nullptr ? main->web_view() : nullptr;
}

// The session is given the application's name and version. The info object is unreffed right after
// it is handed over.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "tickwell");
    webkit_application_info_set_version(info, 0, 8, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}
#endif

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view type, GBytes* body) {
    const gsize size = g_bytes_get_size(body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, status, reason_phrase(status));
    std::string content_type(type);
    if (content_type.starts_with("text/") || content_type == "application/json") content_type += "; charset=utf-8";
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // fetch() reads the type from the headers, not from the response's own field.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    soup_message_headers_replace(headers, "Content-Length", std::to_string(size).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Arguments in /proc/self/cmdline are separated by NUL bytes. Searching for "--automation" plus a
// NUL (13 bytes) matches only an argument ending in "--automation", so "--automation-x" does not
// match. Builds without automation always return false.
bool automation_requested() {
#ifdef TICKWELL_AUTOMATION
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string cmdline{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return cmdline.find(std::string("--automation\0", 13)) != std::string::npos;
#else
    return false;
#endif
}

// Site data and cache go to <user data or cache dir>/<identifier>/webview, so each app identifier
// keeps its own storage.
Result<std::unique_ptr<WebContext>> WebContext::create(Application& app) {
    const std::string& id = app.context().identifier;
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), "webview", nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), "webview", nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                     "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    // The context keeps the data manager, so the local reference is dropped.
    g_object_unref(data);
    // A page UI with small assets: no memory cache worth its cost.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    const std::string scheme(kAppScheme);
    // The Application pointer is the scheme handler's user data, so the app must outlive the
    // context.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, &app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marking the scheme secure and CORS-enabled makes its pages count as a secure origin and lets
    // them fetch from it with CORS.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
#ifdef TICKWELL_AUTOMATION
    if (automation_requested()) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
    }
#endif
    return std::unique_ptr<WebContext>(new WebContext(context));
}

// Drops the context reference taken in create.
WebContext::~WebContext() { g_object_unref(context_); }

// The bridge goes into the content manager before the view exists, so the first page already has
// it. The window is not shown here; only the view widget is.
Result<std::unique_ptr<Window>> build_window(Application& app, WebContext& context, const WindowConfig& config,
                                             const std::vector<std::string_view>& page_scripts) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    install_bridge(app, manager, config.label, page_scripts);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    // Compositing costs ~90 MB and ~0.2 s at start for a page UI that does not need it.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    // Only the main window can be driven by automation.
    const bool automated = automation_requested() && config.label == "main";
    GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                                     "user-content-manager", manager, "settings", settings,
                                                     "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(manager);
    auto* view = WEBKIT_WEB_VIEW(view_widget);

    GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(gtk_window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(gtk_window), config.width, config.height);
    gtk_window_set_resizable(GTK_WINDOW(gtk_window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(gtk_window), config.decorations);
    gtk_window_set_deletable(GTK_WINDOW(gtk_window), config.closable);
    gtk_window_set_accept_focus(GTK_WINDOW(gtk_window), TRUE);
    gtk_window_set_focus_on_map(GTK_WINDOW(gtk_window), config.focus);
    // Hints are set only when a minimum or maximum width exists. Given min_width 400 and no
    // min_height, the minimum is 400x0. Given max_width 800 and no max_height, the maximum height
    // is G_MAXINT.
    if (config.min_width || config.max_width) {
        GdkGeometry hints{};
        int mask = 0;
        if (config.min_width) {
            hints.min_width = *config.min_width;
            hints.min_height = config.min_height.value_or(0);
            mask |= GDK_HINT_MIN_SIZE;
        }
        if (config.max_width) {
            hints.max_width = *config.max_width;
            hints.max_height = config.max_height.value_or(G_MAXINT);
            mask |= GDK_HINT_MAX_SIZE;
        }
        gtk_window_set_geometry_hints(GTK_WINDOW(gtk_window), nullptr, &hints, GdkWindowHints(mask));
    }
    if (config.center) gtk_window_set_position(GTK_WINDOW(gtk_window), GTK_WIN_POS_CENTER);
    if (config.maximized) gtk_window_maximize(GTK_WINDOW(gtk_window));
    if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(gtk_window));
    // The icon is read as 8-bit RGBA with a stride of width*4 bytes. An icon with no pixels is
    // skipped.
    if (const auto& icon = app.context().default_window_icon; icon && !icon->rgba.empty()) {
        GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height,
                                                      icon->width * 4);
        gtk_window_set_icon(GTK_WINDOW(gtk_window), pixbuf);
        g_object_unref(pixbuf);
        g_bytes_unref(bytes);
    }
    gtk_container_add(GTK_CONTAINER(gtk_window), view_widget);
    gtk_widget_show(view_widget);

    // With config.url "index.html", the window's page is the app origin plus "/index.html". That
    // URI is also the page on_load_changed returns to.
    const std::string uri = std::string(kAppOrigin) + "/" + config.url;
    auto* signals = new WindowSignals{&app, config.label, uri};
    // The GTK window owns the record and deletes it when it is destroyed; the handlers below
    // receive the same pointer.
    g_object_set_data_full(G_OBJECT(gtk_window), "tickwell-signals", signals,
                           [](gpointer p) { delete static_cast<WindowSignals*>(p); });
    g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete), signals);
    g_signal_connect(gtk_window, "configure-event", G_CALLBACK(on_configure), signals);
    g_signal_connect(gtk_window, "window-state-event", G_CALLBACK(on_window_state), signals);
    g_signal_connect(gtk_window, "focus-in-event", G_CALLBACK(on_focus), signals);
    g_signal_connect(gtk_window, "focus-out-event", G_CALLBACK(on_focus), signals);
    // The policy handler needs only the app, not the window's record.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), signals);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
    if (automated) {
        // When automation closes the main view, the whole program exits.
        g_signal_connect_swapped(view, "close", G_CALLBACK(+[](Application* a) { a->exit(0); }), &app);
    }

    auto window = std::make_unique<Window>(config.label, gtk_window, view);
    // The load starts only after every handler is connected, so the first commit already reaches
    // on_load_changed.
    webkit_web_view_load_uri(view, uri.c_str());
    return window;
}

}  // namespace tickwell
