#include "shell/opener_plugin.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "shell/bridge.hpp"
#include "shell/json_args.hpp"
#include "shell/opener.hpp"

namespace tickwell {

bool opener_allows(const ResolvedCapability& capability, std::string_view url) {
    auto scope = capability.global_url_scopes.find("opener");
    if (scope == capability.global_url_scopes.end()) return false;
    // A glob reads "http://x\nfile:///etc/passwd" as an http address; a handler
    // may not. So nothing with control characters or white space is opened, and
    // the scope is matched on the address as parsed, not on the text as sent.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    auto parsed = parse_address(url);
    if (!parsed) return false;
    const bool web = parsed->scheme == "http" || parsed->scheme == "https";
    // A web address without a host would be read as a local path by some handlers.
    if (web && !parsed->has_host) return false;
    for (const auto& pattern : scope->second) {
        if (glob_match(pattern, parsed->normal_form)) return true;
    }
    return false;
}

namespace {

bool same_ascii_letters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

// Other fields are the mail program's business: some attach a local file named by
// "attach" or "attachment" to the message, or take headers from the address.
std::string mail_fields_kept(std::string_view url) {
    constexpr std::string_view kScheme = "mailto:";
    constexpr std::array<std::string_view, 4> kKept = {"subject", "body", "cc", "bcc"};
    if (!same_ascii_letters(url.substr(0, kScheme.size()), kScheme)) return std::string(url);
    // A mail address has no use for a fragment (a "#" of its own text is written %23).
    const std::string_view whole = url.substr(0, url.find('#'));
    const auto question = whole.find('?');
    std::string kept(whole.substr(0, question));
    if (question == std::string_view::npos) return kept;
    char separator = '?';
    std::string_view fields = whole.substr(question + 1);
    while (!fields.empty()) {
        const auto amp = fields.find('&');
        const std::string_view field = fields.substr(0, amp);
        fields = amp == std::string_view::npos ? std::string_view() : fields.substr(amp + 1);
        const std::string_view name = field.substr(0, field.find('='));
        if (std::none_of(kKept.begin(), kKept.end(), [&](std::string_view k) { return same_ascii_letters(name, k); })) {
            continue;
        }
        kept += separator;
        kept += field;
        separator = '&';
    }
    return kept;
}

std::vector<std::string_view> OpenerPlugin::page_scripts() const { return {opener_script}; }

void OpenerPlugin::handle(Application& app, std::string_view command, const Invocation& call, PendingReply reply) {
    auto args = JsonArgs::parse(call.args_json);
    if (!args) return reply.reject(args.message());
    if (command == "open_url") {
        auto url = args->string("url");
        if (!url) return reply.reject(invalid_args_text("url", "open_url", "expected a string"));
        if (!opener_allows(app.context().capability, *url)) return reply.reject("Not allowed to open url " + *url);
        auto opened = open_with_system(*url);
        return opened ? reply.resolve("null") : reply.reject(opened.message());
    }
    if (command == "reveal_item_in_dir") {
        std::vector<std::string> paths;
        if (auto one = args->string("path")) paths.push_back(*one);
        if (auto many = args->strings("paths")) paths.insert(paths.end(), many->begin(), many->end());
        if (paths.empty()) return reply.reject(invalid_args_text("path", "reveal_item_in_dir", "expected a string"));
        for (const auto& path : paths) {
            std::error_code ec;
            if (!std::filesystem::path(path).is_absolute() || !std::filesystem::exists(path, ec)) {
                return reply.reject("Could not reveal " + path + ": the path does not exist");
            }
            if (auto shown = reveal_in_folder(path); !shown) return reply.reject(shown.message());
        }
        return reply.resolve("null");
    }
    Plugin::handle(app, command, call, std::move(reply));
}

}  // namespace tickwell
