// What the pages may call among the shell's own commands. Permission manifests of
// the shell and its plugins, the pages' capability, its resolved form and the check
// applied to every "plugin:" call.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tickwell {

// One permission of a group: allows or denies one command, or carries URL scope entries.
struct Permission {
    std::string identifier;             // "allow-open", "deny-open", "allow-default-urls"
    std::string command;                // empty for a scope-only permission
    bool deny = false;
    std::vector<std::string> scope_urls;  // glob patterns ("https://*")
};

struct PermissionManifest {
    std::string group;                    // "core:window", "dialog", ...
    std::vector<std::string> default_set;  // members: permission identifiers or "group:set" names
    std::vector<Permission> permissions;
};

struct CapabilityDocument {
    std::vector<std::string> windows;      // window label patterns
    bool local_origin = true;              // granted to the locally served pages only
    std::vector<std::string> permissions;  // "core:default", "dialog:default", ...
};

struct Grant {
    bool local_origin = true;
    std::vector<std::string> windows;
    bool operator==(const Grant&) const = default;
};

struct ResolvedCapability {
    std::map<std::string, std::vector<Grant>, std::less<>> allowed;  // wire name -> grants
    std::map<std::string, std::vector<Grant>, std::less<>> denied;
    std::map<std::string, std::vector<std::string>, std::less<>> global_url_scopes;  // group -> patterns
};

// The manifests of the shell's groups and its plugins.
std::vector<PermissionManifest> shell_permission_manifests();

// The one capability of the pages: window "main", local pages, the default sets of
// "core", "dialog", "opener", "process" and "updater".
CapabilityDocument pages_capability();

// Expands the document's permission sets through the manifests; an unknown set or
// permission is an error.
Result<ResolvedCapability> resolve_capability(const std::vector<PermissionManifest>& manifests,
                                              const CapabilityDocument& document);

// The check in front of every "plugin:" command: success, or "Command <name> not allowed by ACL".
Result<void> check_command(const ResolvedCapability& capability, std::string_view name,
                           std::string_view window_label, bool local_origin);

// Shell-style glob: '*' matches any run of characters, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace tickwell
