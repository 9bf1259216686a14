// The portable side of the page bridge: the message form, the command name's
// encoding and the key that tells the top frame's script from any other frame.
#include "shell/bridge.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "shell/window.hpp"

namespace tickwell {

// 32 random bytes as hex: unguessable by any frame that was not given it.
std::string new_bridge_key() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::abort();  // no randomness: the bridge could not tell frames apart
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::optional<std::string> decode_command_name(std::string_view encoded) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string name;
    name.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            name.push_back(encoded[i]);
            continue;
        }
        if (i + 2 >= encoded.size()) return std::nullopt;
        const int high = hex(encoded[i + 1]), low = hex(encoded[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        name.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return name;
}

std::optional<BridgeMessage> parse_bridge_message(std::string_view text) {
    auto newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    auto name = decode_command_name(text.substr(0, newline));
    if (!name) return std::nullopt;
    BridgeMessage message{std::move(*name), text.substr(newline + 1), {}};
    if (auto last = message.args_json.rfind('\n'); last != std::string_view::npos) {
        message.key = message.args_json.substr(last + 1);
        message.args_json = message.args_json.substr(0, last);
    }
    return message;
}

std::string bridge_script_with_key(std::string_view key) {
    constexpr std::string_view placeholder = "@TICKWELL_BRIDGE_KEY@";
    std::string script(bridge_script);
    const auto at = script.find(placeholder);
    if (at == std::string::npos) std::abort();  // a bridge script that cannot carry the key
    script.replace(at, placeholder.size(), key);
    return script;
}

bool accepts_bridge_post(const BridgePost& post) {
    // The view's address alone does not tell a foreign frame inside our page from the page
    // itself. WebKit sends no Origin on a same-origin POST but always sends one ("null" for an
    // opaque origin) on a cross-origin request that may carry our header; the Referer, which a
    // frame can drop but not forge, must be one of our pages too.
    const bool own_page = (post.origin == nullptr || std::string_view(post.origin) == kAppOrigin) &&
                          post.referer != nullptr && is_app_uri(post.referer);
    return post.method == "POST" && post.command != nullptr && own_page && post.from_local_window;
}

}  // namespace tickwell
