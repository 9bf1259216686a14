// The bridge on WebKit: the script message handler of each window's pages, and
// the POST transport's requests, which the app scheme hands over.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/application.hpp"
#include "shell/bridge.hpp"
#include "shell/owned.hpp"
#include "shell/webkit_backend.hpp"
#include "shell/window_gtk.hpp"

namespace tickwell {

namespace {

constexpr const char* kHandlerName = "tickwell";
constexpr const char* kWindowKey = "tickwell-bridge-window";
constexpr const char* kCommandHeader = "X-Tickwell-Command";
constexpr const char* kOrderHeader = "X-Tickwell-Order";
constexpr const char* kPieceHeader = "X-Tickwell-Piece";
constexpr const char* kKeyHeader = "X-Tickwell-Key";
constexpr gsize kReadChunk = 1 << 20;
constexpr const char* kNotInForm = "The call is not in the bridge's form";
constexpr const char* kUnreadable = "The call's argument could not be read";
constexpr const char* kPageGone = "The page that made the call has gone";

// A reply longer than this, all ASCII, goes to the page in pieces of this length:
// the page asks for them all at once, so one crosses while the next is made, and
// the memory of each piece's copies serves the next.
constexpr std::size_t kReplyPiece = 4 << 20;
constexpr const char* kPieceOrder = "piece";

// What an answer to a message holds, its first character (bridge/README.md).
constexpr char kResult = '=';
constexpr char kFailure = '!';
constexpr char kPieces = '#';

// A reply given in pieces: the text, where each piece lies in it, and how many
// pieces are still to be asked for.
struct PiecedReply {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // begin, size
    std::size_t left;
};

// A text holding NULs is several JSON texts, each followed by a NUL but the
// last (no JSON text holds a raw NUL): those are the pieces, read one by one.
// Any other text is cut every kReplyPiece bytes, and the pieces are joined.
std::vector<std::pair<std::size_t, std::size_t>> reply_pieces(std::string_view text, bool& separate) {
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    separate = text.find('\0') != std::string_view::npos;
    if (separate) {
        for (std::size_t begin = 0;;) {
            const std::size_t end = text.find('\0', begin);
            pieces.emplace_back(begin, (end == std::string_view::npos ? text.size() : end) - begin);
            if (end == std::string_view::npos) break;
            begin = end + 1;
        }
        return pieces;
    }
    for (std::size_t begin = 0; begin < text.size(); begin += kReplyPiece) {
        pieces.emplace_back(begin, std::min(kReplyPiece, text.size() - begin));
    }
    return pieces;
}

// One window's end of the bridge; it lives as long as the window's content manager.
struct BridgeWindow {
    Application* app;
    std::string label;
    std::string key;  // known only to the bridge script in the window's top frame
    CallOrder order;
    ArgumentPieces pieces;  // large arguments arriving as several POSTs
    std::map<std::uint64_t, PiecedReply> pieced;  // by the id the page was given
    std::uint64_t last_pieced = 0;
    std::uint64_t loads = 0;  // page loads committed so far: a call's answer goes to the load that made it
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

// A call that has fully arrived, waiting for its turn: the argument text sits
// in `buffer`, followed by kArgsPadding spare bytes.
struct ArrivedCall {
    Application* app;
    std::string label;
    std::string name;
    std::string buffer;
    std::size_t args_size;
    PendingReply reply;
};

// The one way into the dispatcher for both transports: same origin rule, same checks.
// The origin is checked when the call's turn comes, so it holds for what the window shows then.
CallOrder::Delivery delivery_of(std::shared_ptr<ArrivedCall> call) {
    return [call = std::move(call)] {
        const bool local = from_local_pages(*call->app, call->label);
        call->app->dispatch({.name = call->name,
                             .args_json = std::string_view(call->buffer).substr(0, call->args_size),
                             .window_label = call->label,
                             .args_buffer = &call->buffer},
                            local, std::move(call->reply));
    };
}

struct WeakObject {
    explicit WeakObject(gpointer object) { g_weak_ref_init(&ref, object); }
    ~WeakObject() { g_weak_ref_clear(&ref); }
    WeakObject(const WeakObject&) = delete;
    WeakObject& operator=(const WeakObject&) = delete;
    GWeakRef ref;
};

bool all_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Every answer to a message is text, given as the reply's error message, whose
// first character says what the rest is. WebKit copies that text; a script value
// given instead must belong to the one script context WebKit serializes replies
// in, which it drops after some seconds without messages and makes anew. A value
// made for a later answer (a dialog, a storage command) was then of the dropped
// context, mixed two script heaps, and crashed the process when the old one went.
// So the bridge makes no script value at all.
void answer(WebKitScriptMessageReply* reply, char kind, std::string_view text) {
    std::string wire;
    wire.reserve(text.size() + 1);
    wire.push_back(kind);
    wire.append(text);
    webkit_script_message_reply_return_error_message(reply, wire.c_str());
}

// The error form keeps no NUL; a reply text holding NULs always goes in pieces, cut there.
bool goes_in_pieces(std::string_view text) {
    return text.find('\0') != std::string_view::npos || (text.size() > kReplyPiece && all_ascii(text));
}

// Answers "<id> <n>": piece n of the pieced reply `id`, forgotten once every piece was asked for.
void give_piece(BridgeWindow& window, std::string_view asked, WebKitScriptMessageReply* reply) {
    const auto space = asked.find(' ');
    char* end = nullptr;
    const std::string id_text(asked.substr(0, space));
    const std::uint64_t id = std::strtoull(id_text.c_str(), &end, 10);
    const auto found = window.pieced.find(id);
    std::uint64_t n = 0;
    if (space != std::string_view::npos) {
        const std::string n_text(asked.substr(space + 1));
        n = std::strtoull(n_text.c_str(), &end, 10);
    }
    if (space == std::string_view::npos || found == window.pieced.end() || n >= found->second.pieces.size()) {
        answer(reply, kFailure, kNotInForm);
        return;
    }
    PiecedReply& whole = found->second;
    const auto [begin, size] = whole.pieces[n];
    answer(reply, kResult, std::string_view(whole.text).substr(begin, size));
    if (--whole.left == 0) window.pieced.erase(found);
}

// A message asking for a piece of a reply, "\npiece\n<id> <n>\n<key>": answered here, and true.
bool answered_piece(BridgeWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
    if (window.pieced.empty() || !jsc_value_is_string(value)) return false;
    GText text(jsc_value_to_string(value));
    auto message = parse_bridge_message(text.get());
    if (!message || message->order != kPieceOrder || !message->name.empty()) return false;
    if (!same_key(message->key, window.key)) return false;  // refused as any call without the key is
    give_piece(window, message->args_json, reply);
    return true;
}

// Answers a message's call, made during page load `load` of the window whose content
// manager is `manager`: a long reply is kept there, and the page is given only its id
// and the number of pieces (and whether they are read one by one), then asks for them.
void answer_call(WeakObject& manager, std::uint64_t load, WebKitScriptMessageReply* reply, bool ok,
                 std::string text) {
    if (!ok) return answer(reply, kFailure, text);
    GRef<GObject> alive(static_cast<GObject*>(g_weak_ref_get(&manager.ref)));
    auto* bridge = alive ? static_cast<BridgeWindow*>(g_object_get_data(alive.get(), kWindowKey)) : nullptr;
    if (bridge == nullptr || bridge->loads != load) {
        // Nobody is left to ask for pieces; a text with NULs would not cross whole.
        if (goes_in_pieces(text)) return answer(reply, kFailure, kPageGone);
        return answer(reply, kResult, text);
    }
    if (!goes_in_pieces(text)) return answer(reply, kResult, text);
    bool separate = false;
    auto pieces = reply_pieces(text, separate);
    const std::size_t count = pieces.size();
    const std::uint64_t id = ++bridge->last_pieced;
    bridge->pieced.emplace(id, PiecedReply{.text = std::move(text), .pieces = std::move(pieces), .left = count});
    answer(reply, kPieces, std::to_string(id) + " " + std::to_string(count) + (separate ? " 1" : ""));
}

gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
    auto* window = static_cast<BridgeWindow*>(user_data);
    if (answered_piece(*window, value, reply)) return TRUE;
    // The answer may come later (a dialog): the sink holds its own reference to the reply.
    // The manager only weakly: a call held in its window's order must not keep it alive.
    PendingReply pending([manager = std::make_shared<WeakObject>(manager), load = window->loads,
                          held = ReplyRef(webkit_script_message_reply_ref(reply))](bool ok, std::string text) {
        answer_call(*manager, load, held.get(), ok, std::move(text));
    });

    if (!jsc_value_is_string(value)) {
        pending.reject(kNotInForm);
        return TRUE;
    }
    GText text(jsc_value_to_string(value));
    auto message = parse_bridge_message(text.get());
    if (!message) {
        pending.reject(kNotInForm);
        return TRUE;
    }
    if (!same_key(message->key, window->key)) {
        // Every frame of the page sees the handler; only the top frame's bridge has the key.
        pending.reject("Command " + std::string(message->name) + " not allowed by ACL");
        return TRUE;
    }
    auto tag = parse_call_tag(message->order);
    if (!tag) {
        pending.reject(kNotInForm);
        return TRUE;
    }
    if (tag->kind == CallTag::skip) {
        window->order.skip(*tag);
        window->pieces.drop(*tag);
        pending.resolve("null");
        return TRUE;
    }
    const unsigned lane = window->app->call_lane(message->name);
    if (tag->kind == CallTag::post) {
        window->order.announce(*tag, lane);
        window->pieces.keep_only(window->order.page());
        pending.resolve("null");
        return TRUE;
    }
    std::string buffer;
    buffer.reserve(message->args_json.size() + kArgsPadding);
    buffer.append(message->args_json);
    buffer.resize(message->args_json.size() + kArgsPadding);
    window->order.arrive(*tag, lane, delivery_of(std::make_shared<ArrivedCall>(
                                   ArrivedCall{.app = window->app,
                                               .label = window->label,
                                               .name = std::move(message->name),
                                               .buffer = std::move(buffer),
                                               .args_size = message->args_json.size(),
                                               .reply = std::move(pending)})));
    // A call of a new page load ends its predecessor's half-sent arguments.
    window->pieces.keep_only(window->order.page());
    return TRUE;
}

void refuse(WebKitURISchemeRequest* request) { finish_scheme_request(request, 404, "text/plain", std::string()); }

// The bridge of the window whose view made the request, when it is one of ours showing our own pages.
BridgeWindow* local_bridge_window(Application& app, WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (view == nullptr) return nullptr;
    auto* bridge = static_cast<BridgeWindow*>(
        g_object_get_data(G_OBJECT(webkit_web_view_get_user_content_manager(view)), kWindowKey));
    if (bridge == nullptr) return nullptr;
    Window* window = app.get_window(bridge->label);
    if (window == nullptr || window->native().view != view || !from_local_pages(app, bridge->label)) return nullptr;
    return bridge;
}

// A POST body read fully into one string, with room for the padding after it, then dispatched.
struct BodyRead {
    BridgeWindow* window;
    std::string command;
    CallTag tag;
    std::optional<ArgumentPieces::Piece> piece;  // when the argument comes in several POSTs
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
        finish_scheme_request(read->request.get(), 400, "text/plain", std::string(kUnreadable));
        // The calls made after this one must not wait for it.
        read->window->order.skip(read->tag);
        read->window->pieces.drop(read->tag);
        return;
    }
    if (n > 0) {
        read->filled += static_cast<gsize>(n);
        read_next(std::move(read));
        return;
    }
    BridgeWindow* window = read->window;
    const unsigned lane = window->app->call_lane(read->command);
    std::size_t args_size = read->filled;
    if (read->piece) {
        // Idempotent; it makes the piece's page load the current one if no message has yet.
        window->order.announce(read->tag, lane);
        window->pieces.keep_only(window->order.page());
        std::string whole;
        const auto outcome =
            read->tag.page != window->order.page()
                ? ArgumentPieces::Outcome::refused  // a page load that has gone
                : window->pieces.add(read->tag, read->command, *read->piece,
                                     std::string_view(read->body).substr(0, read->filled), kArgsPadding, whole);
        if (outcome == ArgumentPieces::Outcome::refused) {
            finish_scheme_request(read->request.get(), 400, "text/plain", std::string(kUnreadable));
            window->order.skip(read->tag);
            return;
        }
        if (outcome == ArgumentPieces::Outcome::more) {
            finish_scheme_request(read->request.get(), 200, "application/json", std::string("null"));
            return;
        }
        args_size = read->piece->total;
        read->body = std::move(whole);
    } else {
        read->body.resize(read->filled);
        read->body.resize(read->filled + kArgsPadding);
    }
    // The reply holds its own reference: a dialog may answer after this read is gone.
    PendingReply pending([request = read->request](bool ok, std::string text) {
        finish_scheme_request(request.get(), ok ? 200 : 400, ok ? "application/json" : "text/plain", std::move(text));
    });
    window->order.arrive(read->tag, lane, delivery_of(std::make_shared<ArrivedCall>(
                                        ArrivedCall{.app = window->app,
                                                    .label = window->label,
                                                    .name = std::move(read->command),
                                                    .buffer = std::move(read->body),
                                                    .args_size = args_size,
                                                    .reply = std::move(pending)})));
}

void read_next(std::unique_ptr<BodyRead> read) {
    std::string& body = read->body;
    if (body.size() == read->filled) {
        // Read into what was reserved for the announced length first, leaving the padding's room.
        const gsize reserved = body.capacity() > kArgsPadding ? body.capacity() - kArgsPadding : 0;
        body.resize(reserved > read->filled ? reserved : read->filled + kReadChunk);
    }
    BodyRead* raw = read.release();
    // Below the window's redraws: a long body must not hold up the frames that the page sends meanwhile.
    g_input_stream_read_async(raw->stream.get(), raw->body.data() + raw->filled, raw->body.size() - raw->filled,
                              G_PRIORITY_DEFAULT_IDLE, nullptr, on_body_read, raw);
}

}  // namespace

void serve_bridge_request(Application& app, WebKitURISchemeRequest* request) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    const char* referer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    const char* command = headers != nullptr ? soup_message_headers_get_one(headers, kCommandHeader) : nullptr;
    const char* order = headers != nullptr ? soup_message_headers_get_one(headers, kOrderHeader) : nullptr;
    const char* piece = headers != nullptr ? soup_message_headers_get_one(headers, kPieceHeader) : nullptr;
    BridgeWindow* window = local_bridge_window(app, request);
    const BridgePost post{.method = method != nullptr ? method : "",
                          .origin = origin,
                          .referer = referer,
                          .command = command,
                          .from_local_window = window != nullptr};
    if (!accepts_bridge_post(post)) {
        refuse(request);
        return;
    }
    auto name = decode_command_name(command);
    auto tag = order != nullptr ? parse_call_tag(order) : std::nullopt;
    if (!name || !tag || tag->kind != CallTag::call) return refuse(request);
    auto where = piece != nullptr ? ArgumentPieces::parse(piece) : std::nullopt;
    if (piece != nullptr && !where) return refuse(request);
    // WebKit reads a Blob, File or FormData-with-file body here only through a blob
    // registry this process lacks: asking for such a body's stream crashes, and nothing
    // in the request tells it from bytes. So only a POST with the window's key is read:
    // the bridge, which alone knows it, sends bytes only.
    const char* key = soup_message_headers_get_one(headers, kKeyHeader);
    if (key == nullptr || !same_key(key, window->key)) {
        finish_scheme_request(request, 403, "text/plain", "Command " + *name + " not allowed by ACL");
        return;
    }
    GRef<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) {
        // No body at all: the bridge never posts one empty.
        finish_scheme_request(request, 400, "text/plain", std::string(kUnreadable));
        window->order.skip(*tag);
        window->pieces.drop(*tag);
        return;
    }
    std::unique_ptr<BodyRead> read(new BodyRead{.window = window,
                                                .command = std::move(*name),
                                                .tag = std::move(*tag),
                                                .piece = where,
                                                .request = share(request),
                                                .stream = std::move(stream)});
    if (const char* length = soup_message_headers_get_one(headers, "Content-Length")) {
        // Only a hint: capped, the reads grow the string past it if need be. One byte more
        // than the length, so the read that finds the end needs no larger buffer.
        read->body.reserve(std::min<unsigned long long>(std::strtoull(length, nullptr, 10), 256ull << 20) + 1 +
                           kArgsPadding);
    }
    read_next(std::move(read));
}

void forget_pieced_replies(WebKitUserContentManager* manager) {
    if (auto* window = static_cast<BridgeWindow*>(g_object_get_data(G_OBJECT(manager), kWindowKey))) {
        window->pieced.clear();
        ++window->loads;
    }
}

void install_bridge(Application& app, WebKitUserContentManager* manager, const std::string& window_label,
                    const std::vector<std::string_view>& plugin_scripts) {
    auto* window = new BridgeWindow{.app = &app, .label = window_label, .key = new_bridge_key(), .order = {}};
    add_script(manager, bridge_script_with_key(window->key));
    // The manager owns it; its signal handlers go before its data when it is finalized.
    g_object_set_data_full(G_OBJECT(manager), kWindowKey, window,
                           [](gpointer p) { delete static_cast<BridgeWindow*>(p); });
    for (auto script : plugin_scripts) add_script(manager, script);
    g_signal_connect(manager, "script-message-with-reply-received::tickwell", G_CALLBACK(on_message), window);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

}  // namespace tickwell
