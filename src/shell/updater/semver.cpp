/*
 * Parses strict semantic versions and orders them by precedence. Parsing takes off the build part
 * after the first '+', then the pre-release part after the first remaining '-', and then requires
 * exactly three numeric core parts. Comparison goes major, minor, patch, then pre-release
 * identifiers in turn, with numeric ones ordered by value and before alphanumeric ones.
 */
#include "shell/updater/semver.hpp"

#include <algorithm>
#include <charconv>

namespace tickwell {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

bool parse_number(std::string_view s, std::uint64_t& out) {
    // "0" passes but "01" does not. from_chars reports overflow past 2^64-1, so an oversized
    // number is rejected rather than wrapped.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && end == s.data() + s.size();
}

// Always returns at least one part and keeps empty ones: "1..2" gives "1", "", "2", and the
// callers' checks then reject the empty part.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto dot = s.find('.');
        parts.push_back(s.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        s.remove_prefix(dot + 1);
    }
}

// Compares "9" with "10" by length first, so 9 ranks lower even though "9" sorts after "10" as
// text.
int compare_identifier(const std::string& a, const std::string& b) {
    bool a_num = is_digits(a), b_num = is_digits(b);
    if (a_num && b_num) {
        // Numeric identifiers have no leading zeros, so length orders them first.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b);
    }
    // When one identifier is numeric and the other is not, the numeric one ranks lower.
    if (a_num != b_num) return a_num ? -1 : 1;
    return a.compare(b);
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
    Error invalid{"Could not read the version \"" + std::string(text) + "\": it is not a semantic version"};
    SemVer v;
    std::string_view rest = text;
    // Build identifiers may have leading zeros, unlike pre-release numbers, and they never affect
    // precedence.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        std::string_view build = rest.substr(plus + 1);
        for (auto id : split_dots(build))
            if (!is_identifier(id)) return invalid;
        v.build = std::string(build);
        rest = rest.substr(0, plus);
    }
    // Only the first '-' starts the pre-release part, since later dashes are legal inside
    // identifiers: "1.0.0-rc-1" has the single identifier "rc-1".
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto id : split_dots(rest.substr(dash + 1))) {
            if (!is_identifier(id) || (is_digits(id) && id.size() > 1 && id[0] == '0')) return invalid;
            v.pre_release.emplace_back(id);
        }
        rest = rest.substr(0, dash);
    }
    auto core = split_dots(rest);
    if (core.size() != 3 || !parse_number(core[0], v.major) || !parse_number(core[1], v.minor) ||
        !parse_number(core[2], v.patch))
        return invalid;
    return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    // A release outranks any of its pre-releases.
    if (a.pre_release.empty() || b.pre_release.empty())
        return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
    std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i)
        if (int c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c < 0 ? -1 : 1;
    if (a.pre_release.size() == b.pre_release.size()) return 0;
    // When all shared identifiers match, the shorter list ranks lower: 1.0.0-alpha precedes
    // 1.0.0-alpha.1.
    return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

}  // namespace tickwell
