// The page bridge's portable side: its message form, the command name's
// encoding, the window's key and the rule for the POST transport. Its WebKit
// backend (bridge_webkit.cpp) carries the calls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tickwell {

// The app scheme path that carries large calls as a POST body (see bridge/README.md).
inline constexpr std::string_view kBridgeInvokePath = "/__bridge/invoke";

// The page-side scripts, embedded from bridge/*.js at build time.
extern const std::string_view bridge_script;
extern const std::string_view opener_script;

struct BridgeMessage {
    std::string name;
    std::string_view order;  // the call's tag (see CallTag); empty when the message carries none
    std::string_view args_json;
    std::string_view key;    // empty when the message carries none
};

// Both transports carry the command name percent-encoded (the page's
// encodeURIComponent), so no byte of a name can pass for the transport's own
// separator. Nothing for a malformed escape or an encoded NUL.
std::optional<std::string> decode_command_name(std::string_view encoded);

// A message is "<encoded command>\n<tag>\n<argument JSON>\n<key>": the command
// up to the first line break, the key after the last one, the tag up to the
// next (JSON text has no raw line break). Nothing when it has no line break at
// all or the name does not decode.
std::optional<BridgeMessage> parse_bridge_message(std::string_view text);

// The page numbers its calls: "<page> <n>", where <page> is a random hex word
// of one page load and n counts from 1. "<page> <n> post" announces that call n
// comes by the POST transport; "<page> <n> skip" says that it will not come
// (the page could not send it).
struct CallTag {
    enum Kind { call, post, skip };
    std::string page;
    std::uint64_t seq = 0;
    Kind kind = call;
};
std::optional<CallTag> parse_call_tag(std::string_view text);

// Puts the calls of one window's pages back in the order they were made: a
// large call's body arrives after small calls made later. A call runs once
// every earlier call of its page has arrived, except that a call of lane n > 0
// need not wait for the body of an announced call of another lane m > 0 (see
// CallLanes). A new page load ends the wait for its predecessor: the calls held
// for it run at once, and any that still come run as they arrive.
class CallOrder {
public:
    using Delivery = std::function<void()>;
    // A call whose argument is here: runs `delivery` now, or holds it for the calls before it.
    void arrive(const CallTag& tag, unsigned lane, Delivery delivery);
    // A call whose argument is on its way.
    void announce(const CallTag& tag, unsigned lane);
    // A call that will not come.
    void skip(const CallTag& tag);
    // The page load whose calls are being ordered; empty before the first call.
    const std::string& page() const { return page_; }

private:
    struct Entry {
        enum State { announced, ready, done } state;
        unsigned lane;
        Delivery delivery;
    };
    // False for a call of an earlier page load; a call of a new one starts afresh.
    bool of_current_page(const CallTag& tag);
    void run_ready();

    std::string page_;
    std::uint64_t next_ = 1;               // the earliest call not yet done
    std::map<std::uint64_t, Entry> entries_;
    std::deque<std::string> retired_;      // earlier page loads, newest last
};

// A large argument may come as several POST bodies of one call, its pieces,
// each naming where it starts in the whole and the whole's length
// ("X-Tickwell-Piece: <offset> <total>"), sent one after another. This joins
// them: each must start where the one before ended, and the last one gives the
// whole argument. A piece out of that order, or of another command, ends the
// call's join. Memory stays bounded: a few calls at a time per window, each at
// most kMaxWhole bytes, and the joins of an earlier page load are dropped.
class ArgumentPieces {
public:
    struct Piece {
        std::uint64_t offset = 0;
        std::uint64_t total = 0;
    };
    static constexpr std::uint64_t kMaxWhole = 1ull << 30;
    static constexpr std::size_t kMaxJoins = 4;
    // Nothing unless the header is "<offset> <total>" with offset < total <= kMaxWhole.
    static std::optional<Piece> parse(std::string_view header);

    enum class Outcome { more, whole, refused };
    // On `whole`, `whole` holds the argument followed by `padding` spare bytes
    // (the join's buffer, no copy). On `refused` the call's join is gone.
    Outcome add(const CallTag& tag, std::string_view name, Piece piece, std::string_view bytes,
                std::size_t padding, std::string& whole);
    // Drops the call's join, if any (the call failed or will not come).
    void drop(const CallTag& tag);
    // Drops every join of a page load other than `page`.
    void keep_only(std::string_view page);
    std::size_t joins() const { return joins_.size(); }

private:
    struct Join {
        std::string name;
        std::uint64_t total;
        std::string buffer;  // the bytes so far, with room for the whole and the padding
    };
    std::map<std::pair<std::string, std::uint64_t>, Join> joins_;
};

// A fresh key for one window: 32 random bytes as hex. Only the bridge script in
// the window's top frame is given it, and every message must carry it.
std::string new_bridge_key();
// Compares in constant time.
bool same_key(std::string_view a, std::string_view b);
// The bridge script with the window's key in place of its placeholder.
std::string bridge_script_with_key(std::string_view key);

// Whether a request for `kBridgeInvokePath` may reach the dispatcher: a POST
// naming its command, from one of our windows showing our own pages, with no
// foreign Origin and one of our pages as the Referer.
struct BridgePost {
    std::string_view method;
    const char* origin = nullptr;   // null when the header is absent
    const char* referer = nullptr;
    const char* command = nullptr;
    bool from_local_window = false;
};
bool accepts_bridge_post(const BridgePost& post);

}  // namespace tickwell
