/*
 * Turns fixed per-group tables into permission manifests, expands a capability document's
 * permission sets into maps from wire command names to the grants that name them, and checks each
 * call against those maps. Data flows from group_tables through manifest_for into
 * shell_permission_manifests, then resolve_capability walks the document's sets depth first with a
 * Resolution, and check_command tests the result. Each grant carries the document's window
 * patterns and local-origin flag, matched at call time by glob_match. Resolution keeps a reference
 * to the manifest list, so that list must outlive it.
 */
#include "shell/capability.hpp"

#include <algorithm>
#include <utility>

namespace tickwell {

namespace {

// One group's manifest, written out: each command gets an "allow-" and a "deny-"
// permission, and the default set holds the "allow-" ones of the first list.
struct GroupTable {
    // The group's name as sets and wire names use it, such as "core:window" or "dialog".
    const char* group;
    std::vector<std::string> granted_by_default;
    std::vector<std::string> others;
    // Added to the permissions and to the default set by their own identifiers, with no "deny-"
    // partner made for them.
    std::vector<Permission> extra_in_default;  // permissions under other names, or carrying a scope
    std::vector<Permission> extra;
    // Set references here are resolved later by Resolution, so a name with no matching manifest
    // only fails when a document reaches this group's default.
    std::vector<std::string> default_sets;  // other groups' default sets that this one's includes
};

// Built once on first use and shared. A group with no granted_by_default and no extras, such as
// "global-shortcut" or "window-state", ends up with an empty default set, while "core" holds only
// other groups' defaults.
const std::vector<GroupTable>& group_tables() {
    static const std::vector<GroupTable> tables = {
        {.group = "core",
         .default_sets = {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                          "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                          "core:tray:default"}},
        {.group = "core:app",
         .granted_by_default = {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                                "supports_multiple_windows", "version", "shell_version"},
         .others = {"app_hide", "app_show", "default_window_icon", "set_app_theme", "set_dock_visibility"}},
        {.group = "core:event", .granted_by_default = {"emit", "emit_to", "listen", "unlisten"}},
        {.group = "core:image", .granted_by_default = {"from_bytes", "from_path", "new", "rgba", "size"}},
        {.group = "core:menu",
         .granted_by_default = {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
                                "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
                                "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
                                "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                                "set_text", "text"}},
        {.group = "core:path",
         .granted_by_default = {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                                "resolve_directory"}},
        {.group = "core:resources", .granted_by_default = {"close"}},
        {.group = "core:tray",
         .granted_by_default = {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                                "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                                "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {.group = "core:webview",
         .granted_by_default = {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
         .others = {"create_webview", "create_webview_window", "print", "reparent", "set_webview_focus",
                    "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
                    "clear_all_browsing_data"}},
        {.group = "core:window",
         .granted_by_default = {"activity_name", "available_monitors", "current_monitor", "cursor_position",
                                "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                                "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                                "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                                "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                                "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"},
         .others = {"center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention",
                    "set_always_on_top", "set_decorations", "set_focus", "set_fullscreen", "set_icon",
                    "set_max_size", "set_min_size", "set_position", "set_resizable", "set_size", "set_title", "show",
                    "start_dragging", "toggle_maximize", "unmaximize", "unminimize"}},
        // The dialog's questions are its message command under other names.
        {.group = "dialog",
         .granted_by_default = {"open", "save"},
         .extra_in_default = {{.identifier = "allow-ask", .command = "message"},
                              {.identifier = "allow-confirm", .command = "message"},
                              {.identifier = "allow-message", .command = "message"}},
         .extra = {{.identifier = "deny-message", .command = "message", .deny = true}}},
        {.group = "global-shortcut",
         .others = {"is_registered", "register", "register_all", "unregister", "unregister_all"}},
        {.group = "opener",
         .granted_by_default = {"open_url", "reveal_item_in_dir"},
         .others = {"open_path"},
         .extra_in_default = {{.identifier = "allow-default-urls",
                               .scope_urls = {"mailto:*", "tel:*", "http://*", "https://*"}}}},
        {.group = "process", .granted_by_default = {"exit", "restart"}},
        {.group = "updater", .granted_by_default = {"check", "download", "download_and_install", "install"}},
        {.group = "window-state", .others = {"filename", "restore_state", "save_window_state"}},
    };
    return tables;
}

// Underscores become hyphens, so prefix "allow-" with "register_listener" gives
// "allow-register-listener"; other characters are copied as they are.
std::string permission_name(std::string_view prefix, std::string_view command) {
    std::string name(prefix);
    for (char c : command) name += c == '_' ? '-' : c;
    return name;
}

// Permissions come out as allow then deny per command, then the extras. For "dialog" that is
// allow-open, deny-open, allow-save, deny-save, allow-ask, allow-confirm, allow-message,
// deny-message, with a default set of allow-open, allow-save, allow-ask, allow-confirm,
// allow-message.
PermissionManifest manifest_for(const GroupTable& g) {
    PermissionManifest m{.group = g.group};
    auto add = [&](const std::string& command, bool in_default) {
        m.permissions.push_back({.identifier = permission_name("allow-", command), .command = command});
        m.permissions.push_back({.identifier = permission_name("deny-", command), .command = command, .deny = true});
        if (in_default) m.default_set.push_back(permission_name("allow-", command));
    };
    for (const auto& c : g.granted_by_default) add(c, true);
    for (const auto& c : g.others) add(c, false);
    for (const auto& p : g.extra_in_default) {
        m.permissions.push_back(p);
        m.default_set.push_back(p.identifier);
    }
    m.permissions.insert(m.permissions.end(), g.extra.begin(), g.extra.end());
    m.default_set.insert(m.default_set.end(), g.default_sets.begin(), g.default_sets.end());
    return m;
}

// Drops a leading "core:" only, so "core:window" gives "plugin:window|" and "dialog" gives
// "plugin:dialog|"; the command is appended after the bar.
std::string wire_prefix(std::string_view group) {
    if (group.starts_with("core:")) group.remove_prefix(5);
    return "plugin:" + std::string(group) + "|";
}

// Expands permission sets into the commands and scopes they grant, depth first.
class Resolution {
public:
    // Every permission reached through this resolution records the same grant, built once from the
    // document's origin flag and window patterns.
    Resolution(const std::vector<PermissionManifest>& manifests, const CapabilityDocument& document)
        : manifests_(manifests), grant_{.local_origin = document.local_origin, .windows = document.windows} {}

    // "group:default" names a group's default set.
    Result<void> reach_set(std::string_view reference) {
        // The last colon splits off the set name, so "core:app:default" looks up group "core:app".
        // Only sets named "default" exist; anything else is an error.
        auto colon = reference.rfind(':');
        if (colon == std::string_view::npos || reference.substr(colon + 1) != "default")
            return Error{"unknown permission set " + std::string(reference)};
        const auto* m = find_manifest(reference.substr(0, colon));
        if (m == nullptr) return Error{"unknown permission group " + std::string(reference.substr(0, colon))};
        for (const auto& member : m->default_set) {
            // Stops at the first member that fails and hands its error back up through every
            // enclosing set.
            if (auto reached = reach_member(*m, member); !reached) return reached;
        }
        return success();
    }

    // Callable only on an rvalue, since it moves the collected maps out.
    ResolvedCapability take() && { return std::move(resolved_); }

private:
    // A member is another set ("group:default") or one of the group's permissions.
    Result<void> reach_member(const PermissionManifest& m, const std::string& member) {
        // Permission identifiers never contain a colon, so any member with one is treated as
        // another group's set and resolved in turn.
        if (member.find(':') != std::string::npos) return reach_set(member);
        auto it = std::find_if(m.permissions.begin(), m.permissions.end(),
                               [&](const Permission& p) { return p.identifier == member; });
        if (it == m.permissions.end()) return Error{"unknown permission " + m.group + ":" + member};
        // A permission may carry only scopes, like "allow-default-urls", which adds URL patterns
        // and grants no command.
        if (!it->command.empty()) {
            auto& target = it->deny ? resolved_.denied : resolved_.allowed;
            // Reaching the same permission twice appends the grant again; check_command only asks
            // whether any grant matches, so repeats change nothing.
            target[wire_prefix(m.group) + it->command].push_back(grant_);
        }
        if (!it->scope_urls.empty()) {
            // Scopes are keyed by group and accumulate across every permission reached.
            auto& scope = resolved_.global_url_scopes[m.group];
            scope.insert(scope.end(), it->scope_urls.begin(), it->scope_urls.end());
        }
        return success();
    }

    const PermissionManifest* find_manifest(std::string_view group) const {
        for (const auto& m : manifests_) {
            if (m.group == group) return &m;
        }
        return nullptr;
    }

    // Borrowed from the caller; resolve_capability keeps the Resolution inside its own call.
    const std::vector<PermissionManifest>& manifests_;
    const Grant grant_;
    ResolvedCapability resolved_;
};

}  // namespace

std::vector<PermissionManifest> shell_permission_manifests() {
    std::vector<PermissionManifest> manifests;
    for (const auto& g : group_tables()) manifests.push_back(manifest_for(g));
    return manifests;
}

// Grants the listed default sets to the window labelled "main" only, and only while it shows the
// app's own origin.
CapabilityDocument pages_capability() {
    return {.windows = {"main"},
            .local_origin = true,
            .permissions = {"core:default", "dialog:default", "opener:default", "process:default", "updater:default"}};
}

Result<ResolvedCapability> resolve_capability(const std::vector<PermissionManifest>& manifests,
                                              const CapabilityDocument& document) {
    Resolution resolution(manifests, document);
    // The first set that fails ends the resolution with its error; no partial capability is
    // returned.
    for (const auto& set : document.permissions) {
        if (auto reached = resolution.reach_set(set); !reached) return reached.error();
    }
    return std::move(resolution).take();
}

Result<void> check_command(const ResolvedCapability& capability, std::string_view name,
                           std::string_view window_label, bool local_origin) {
    // A grant applies when its origin rule holds and any of its window patterns matches the label;
    // a grant without local_origin applies whatever the origin.
    auto granted_here = [&](const std::vector<Grant>& grants) {
        return std::any_of(grants.begin(), grants.end(), [&](const Grant& g) {
            if (g.local_origin && !local_origin) return false;
            return std::any_of(g.windows.begin(), g.windows.end(),
                               [&](const std::string& pattern) { return glob_match(pattern, window_label); });
        });
    };
    auto denied = capability.denied.find(name);
    auto allowed = capability.allowed.find(name);
    // A matching deny wins over any allow. A name absent from allowed is refused even if nothing
    // denies it, so "plugin:dialog|message" passes only through allow-ask, allow-confirm or
    // allow-message and fails once deny-message applies here.
    bool ok = allowed != capability.allowed.end() && granted_here(allowed->second) &&
              !(denied != capability.denied.end() && granted_here(denied->second));
    if (ok) return success();
    // Same wording as the refusal the bridge gives a call without the window's key.
    return Error{"Command " + std::string(name) + " not allowed by ACL"};
}

// Only '*' is special, matching any run of characters including none; every other character must
// match exactly.
bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative match with one backtrack point: linear enough for URLs and labels.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // Remember where the star sits and where in the text its run begins, first trying an
            // empty run.
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch after a star, let the star absorb one more character and retry. For
            // pattern "m*n" and text "man", the 'n' fails against 'a', the star takes 'a', and 'n'
            // then matches.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace tickwell
