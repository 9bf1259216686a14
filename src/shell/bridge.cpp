// The portable side of the page bridge: the message form, the command name's
// encoding and the key that tells the top frame's script from any other frame.
#include "shell/bridge.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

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
    BridgeMessage message{std::move(*name), {}, text.substr(newline + 1), {}};
    if (auto last = message.args_json.rfind('\n'); last != std::string_view::npos) {
        message.key = message.args_json.substr(last + 1);
        message.args_json = message.args_json.substr(0, last);
    }
    if (auto tag_end = message.args_json.find('\n'); tag_end != std::string_view::npos) {
        message.order = message.args_json.substr(0, tag_end);
        message.args_json = message.args_json.substr(tag_end + 1);
    }
    return message;
}

std::optional<CallTag> parse_call_tag(std::string_view text) {
    CallTag tag;
    for (auto [suffix, kind] : {std::pair{std::string_view(" post"), CallTag::post},
                                std::pair{std::string_view(" skip"), CallTag::skip}}) {
        if (text.ends_with(suffix)) {
            tag.kind = kind;
            text.remove_suffix(suffix.size());
            break;
        }
    }
    const auto space = text.find(' ');
    if (space == std::string_view::npos || space == 0 || space > 64) return std::nullopt;
    const auto page = text.substr(0, space);
    const auto number = text.substr(space + 1);
    if (page.find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
    if (number.empty() || number.size() > 15 || number.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    for (char digit : number) tag.seq = tag.seq * 10 + static_cast<std::uint64_t>(digit - '0');
    if (tag.seq == 0) return std::nullopt;
    tag.page = std::string(page);
    return tag;
}

bool CallOrder::of_current_page(const CallTag& tag) {
    if (tag.page == page_) return true;
    if (std::find(retired_.begin(), retired_.end(), tag.page) != retired_.end()) return false;
    // A new page load: what its predecessor left waiting runs now, in its order.
    auto left = std::exchange(entries_, {});
    if (!page_.empty()) {
        retired_.push_back(page_);
        if (retired_.size() > 16) retired_.pop_front();
    }
    page_ = tag.page;
    next_ = 1;
    for (auto& [seq, entry] : left) {
        if (entry.state == Entry::ready) entry.delivery();
    }
    return true;
}

void CallOrder::arrive(const CallTag& tag, unsigned lane, Delivery delivery) {
    if (!of_current_page(tag) || tag.seq < next_) return delivery();  // nothing left to wait for
    if (auto it = entries_.find(tag.seq); it != entries_.end()) {
        if (it->second.state != Entry::announced) return delivery();  // a repeat
        it->second = Entry{Entry::ready, lane, std::move(delivery)};
    } else {
        entries_.emplace(tag.seq, Entry{Entry::ready, lane, std::move(delivery)});
    }
    run_ready();
}

void CallOrder::announce(const CallTag& tag, unsigned lane) {
    if (!of_current_page(tag) || tag.seq < next_) return;
    entries_.try_emplace(tag.seq, Entry{Entry::announced, lane, {}});
    run_ready();
}

void CallOrder::skip(const CallTag& tag) {
    if (!of_current_page(tag) || tag.seq < next_) return;
    auto [it, added] = entries_.try_emplace(tag.seq, Entry{Entry::done, 0, {}});
    if (!added && it->second.state == Entry::announced) it->second.state = Entry::done;
    run_ready();
}

void CallOrder::run_ready() {
    std::vector<unsigned> waiting;  // lanes of the earlier calls not yet run
    const auto waits_for = [&](unsigned lane) { return std::find(waiting.begin(), waiting.end(), lane) != waiting.end(); };
    std::uint64_t expected = next_;
    // A call not heard of at all (a gap) holds every call after it.
    for (auto it = entries_.begin(); it != entries_.end() && it->first == expected; ++it, ++expected) {
        Entry& entry = it->second;
        if (entry.state == Entry::done) continue;
        // Lane 0 keeps its place among all calls; the other lanes only among their own and lane 0.
        const bool blocked = !waiting.empty() && (entry.lane == 0 || waits_for(0) || waits_for(entry.lane));
        if (entry.state == Entry::ready && !blocked) {
            entry.state = Entry::done;
            std::exchange(entry.delivery, nullptr)();
        } else if (!waits_for(entry.lane)) {
            waiting.push_back(entry.lane);
        }
    }
    while (!entries_.empty() && entries_.begin()->first == next_ && entries_.begin()->second.state == Entry::done) {
        entries_.erase(entries_.begin());
        ++next_;
    }
}

std::optional<ArgumentPieces::Piece> ArgumentPieces::parse(std::string_view header) {
    const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
        if (digits.empty() || digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        std::uint64_t n = 0;
        for (char digit : digits) n = n * 10 + static_cast<std::uint64_t>(digit - '0');
        return n;
    };
    const auto space = header.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    auto offset = number(header.substr(0, space));
    auto total = number(header.substr(space + 1));
    if (!offset || !total || *offset >= *total || *total > kMaxWhole) return std::nullopt;
    return Piece{*offset, *total};
}

ArgumentPieces::Outcome ArgumentPieces::add(const CallTag& tag, std::string_view name, Piece piece,
                                            std::string_view bytes, std::size_t padding, std::string& whole) {
    const auto key = std::pair(tag.page, tag.seq);
    auto it = joins_.find(key);
    const bool fits = !bytes.empty() && piece.offset < piece.total && bytes.size() <= piece.total - piece.offset;
    const bool starts = piece.offset == 0 && it == joins_.end() && joins_.size() < kMaxJoins;
    const bool follows = it != joins_.end() && it->second.name == name && it->second.total == piece.total &&
                         it->second.buffer.size() == piece.offset;
    if (!fits || !(starts || follows)) {
        if (it != joins_.end()) joins_.erase(it);
        return Outcome::refused;
    }
    if (starts) {
        it = joins_.emplace(key, Join{std::string(name), piece.total, {}}).first;
        it->second.buffer.reserve(piece.total + padding);
    }
    std::string& buffer = it->second.buffer;
    buffer.append(bytes);
    if (buffer.size() < piece.total) return Outcome::more;
    buffer.resize(piece.total + padding);
    whole = std::move(buffer);
    joins_.erase(it);
    return Outcome::whole;
}

void ArgumentPieces::drop(const CallTag& tag) { joins_.erase(std::pair(tag.page, tag.seq)); }

void ArgumentPieces::keep_only(std::string_view page) {
    std::erase_if(joins_, [&](const auto& entry) { return entry.first.first != page; });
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
