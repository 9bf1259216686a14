/*
 * Checks the shell's permission model end to end. resolve_capability combines the built-in
 * permission manifests with the pages' capability document into a ResolvedCapability, and
 * check_command consults its allowed grants for each call. glob_match serves the URL scopes, while
 * opener_allows and mail_fields_kept filter what the opener accepts and what it passes on for mail
 * addresses. Each test resolves afresh through resolved(), so the counts here pin the exact
 * command set the pages get.
 */
#include "shell/capability.hpp"
#include "shell/opener.hpp"
#include "shell/opener_plugin.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tickwell {
namespace {

ResolvedCapability resolved() {
    auto r = resolve_capability(shell_permission_manifests(), pages_capability());
    EXPECT_TRUE(r.ok());
    // On failure an empty capability is returned, so later expectations fail instead of reading an
    // error value.
    return r.ok() ? *r : ResolvedCapability{};
}

TEST(Capability, ResolvesToTheGrantedCommandsPerGroup) {
    auto cap = resolved();
    std::map<std::string, int> per_prefix;
    for (const auto& [name, grants] : cap.allowed) {
        // The group is the text before the bar, such as plugin:app in plugin:app|version.
        per_prefix[name.substr(0, name.find('|'))]++;
        for (const auto& grant : grants) {
            // Every grant is expected to be for local pages of the window named main only.
            EXPECT_EQ(grant, (Grant{.local_origin = true, .windows = {"main"}})) << name;
        }
    }
    // The group counts below add up to this total: 8+3+4+5+22+2+8+2+1+12+4+4+28 = 103.
    EXPECT_EQ(cap.allowed.size(), 103u);
    EXPECT_EQ(per_prefix, (std::map<std::string, int>{{"plugin:app", 8},       {"plugin:dialog", 3},
                                                      {"plugin:event", 4},     {"plugin:image", 5},
                                                      {"plugin:menu", 22},     {"plugin:opener", 2},
                                                      {"plugin:path", 8},      {"plugin:process", 2},
                                                      {"plugin:resources", 1}, {"plugin:tray", 12},
                                                      {"plugin:updater", 4},   {"plugin:webview", 4},
                                                      {"plugin:window", 28}}));
    EXPECT_TRUE(cap.denied.empty());
    // Only the opener group carries a global URL scope.
    ASSERT_EQ(cap.global_url_scopes.size(), 1u);
    EXPECT_EQ(cap.global_url_scopes.at("opener"),
              (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(Capability, CheckAllowsGrantedCallsFromTheMainWindowsLocalPagesOnly) {
    auto cap = resolved();
    struct Case {
        const char* name;
        const char* window;
        bool local;
        bool allowed;
    };
    // Names are matched exactly, so changed case or a trailing space is refused. Commands outside
    // the capability are refused, and so is any call from another window or from a non-local page.
    const Case cases[] = {
        {"plugin:app|version", "main", true, true},
        {"plugin:dialog|message", "main", true, true},
        {"plugin:event|listen", "main", true, true},
        {"plugin:opener|open_url", "main", true, true},
        {"plugin:opener|reveal_item_in_dir", "main", true, true},
        {"plugin:process|restart", "main", true, true},
        {"plugin:resources|close", "main", true, true},
        {"plugin:updater|download_and_install", "main", true, true},
        {"plugin:window|internal_toggle_maximize", "main", true, true},
        {"plugin:global-shortcut|register", "main", true, false},
        {"plugin:window-state|save_window_state", "main", true, false},
        {"plugin:window-state|restore_state", "main", true, false},
        {"plugin:opener|open_path", "main", true, false},
        {"plugin:window|set_title", "main", true, false},
        {"plugin:window|close", "main", true, false},
        {"plugin:app|Version", "main", true, false},
        {"plugin:app|version ", "main", true, false},
        {"plugin:app|version", "other", true, false},
        {"plugin:app|version", "main", false, false},
    };
    for (const auto& c : cases) {
        auto result = check_command(cap, c.name, c.window, c.local);
        EXPECT_EQ(result.ok(), c.allowed) << c.name << " from " << c.window << (c.local ? " (local)" : " (remote)");
        if (!result.ok()) {
            // Every refusal carries the same message with the requested name inserted.
            EXPECT_EQ(result.message(), std::string("Command ") + c.name + " not allowed by ACL");
        }
    }
}

TEST(Capability, UnknownPermissionSetsAreErrors) {
    auto document = pages_capability();
    // A permission naming a group with no manifest makes the whole resolution fail, and the group
    // is taken from the text before the colon.
    document.permissions.push_back("clipboard:default");
    auto r = resolve_capability(shell_permission_manifests(), document);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "unknown permission group clipboard");
}

TEST(GlobMatch, MatchesStarsAcrossAnyText) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // A star matches any run of text, including none; everything else must match exactly and
    // case-sensitively.
    const Case cases[] = {
        {"https://*", "https://example.org/a?b", true},
        {"https://*", "https://", true},
        {"https://*", "http://example.org", false},
        {"https://*", "HTTPS://example.org", false},
        {"mailto:*", "mailto:help@example.org", true},
        {"mailto:*", "file:///etc/passwd", false},
        {"tel:*", "javascript:alert(1)", false},
        {"main", "main", true},
        {"main", "main2", false},
        {"a*b*c", "a-x-b-y-c", true},
        {"a*b*c", "a-x-c-y-b", false},
        {"*", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

// The scope is matched on the parsed address, so text that a glob reads one way
// and a URL handler another never gets through.
TEST(Opener, AllowsOnlyWholeAddressesOfTheScopesSchemes) {
    // Unlike glob_match, scheme case is ignored here. Control characters, spaces, leading
    // whitespace, an empty host and schemes outside the scope are refused.
    auto cap = resolved();
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.org/a?b=1#c", true},
        {"http://example.org", true},
        {"HTTPS://example.org/", true},
        {"mailto:help@example.org", true},
        {"tel:+4930123456", true},
        {"http://x\nfile:///etc/passwd", false},
        {"http://x\rfile:///etc/passwd", false},
        {"http://x file:///etc/passwd", false},
        {"https://example.org/\t", false},
        {" https://example.org", false},
        {"https://example.org/\x7f", false},
        {"http://", false},
        {"https:///etc/passwd", false},
        {"https://exa mple.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)//https://x", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(opener_allows(cap, c.url), c.allowed) << c.url;
}

TEST(Opener, MailAddressGoesWithItsTextFieldsOnly) {
    struct Case {
        const char* url;
        const char* handed;
    };
    // Only the subject, body, cc and bcc fields of a mailto address survive, in their order and
    // spelling. Other fields, empty pieces between ampersands and any fragment are removed, and an
    // empty query leaves no question mark. Addresses that are not mailto pass unchanged.
    const Case cases[] = {
        {"mailto:a@b.c?subject=x&attach=/etc/passwd", "mailto:a@b.c?subject=x"},
        {"mailto:a@b.c?attach=/etc/passwd&subject=x", "mailto:a@b.c?subject=x"},
        {"mailto:a@b.c?attachment=~/.ssh/id_rsa", "mailto:a@b.c"},
        {"MAILTO:a@b.c?Subject=Hi%20there&BODY=a%26b&Cc=d@e.f&bcc=g@h.i&to=j@k.l&In-Reply-To=x",
         "MAILTO:a@b.c?Subject=Hi%20there&BODY=a%26b&Cc=d@e.f&bcc=g@h.i"},
        {"mailto:a@b.c?subject=x&&body=&cc", "mailto:a@b.c?subject=x&body=&cc"},
        {"mailto:a@b.c?subject=x#attach=/etc/passwd", "mailto:a@b.c?subject=x"},
        {"mailto:?body=y&x-attach=z", "mailto:?body=y"},
        {"mailto:a@b.c", "mailto:a@b.c"},
        {"mailto:a@b.c?", "mailto:a@b.c"},
        {"https://example.org/?attach=/etc/passwd#x", "https://example.org/?attach=/etc/passwd#x"},
        {"tel:+49301?attach=x", "tel:+49301?attach=x"},
    };
    for (const auto& c : cases) EXPECT_EQ(mail_fields_kept(c.url), c.handed) << c.url;
}

}  // namespace
}  // namespace tickwell
