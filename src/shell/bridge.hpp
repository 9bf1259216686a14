// The page bridge's portable side: its message form, the command name's
// encoding, the window's key and the rule for the POST transport. Its WebKit
// backend (bridge_webkit.cpp) carries the calls.
#pragma once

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
    std::string_view args_json;
    std::string_view key;  // empty when the message carries none
};

// Both transports carry the command name percent-encoded (the page's
// encodeURIComponent), so no byte of a name can pass for the transport's own
// separator. Nothing for a malformed escape or an encoded NUL.
std::optional<std::string> decode_command_name(std::string_view encoded);

// A message is "<encoded command>\n<argument JSON>\n<key>": the command up to
// the first line break, the key after the last one (JSON text has no raw line
// break). Nothing when it has no line break at all or the name does not decode.
std::optional<BridgeMessage> parse_bridge_message(std::string_view text);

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
