// The compiled-in application context the shell runs with: identity, the window
// list, plugin settings, the default window icon, package information, the
// embedded pages and the pages' resolved capability.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/asset_table.hpp"
#include "shell/capability.hpp"
#include "shell/updater/semver.hpp"

namespace tickwell {

struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";  // application-relative page path
    std::string title;
    int width = 800, height = 600;   // inner size, logical pixels
    std::optional<int> min_width, min_height, max_width, max_height;
    bool center = false;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool decorations = true;
    bool visible = true, focus = true;
    bool fullscreen = false, maximized = false;
    bool drag_drop_enabled = true;  // the shell's own file-drop handling
    bool create = true;             // created when the application starts
};

struct Icon {
    std::vector<std::uint8_t> rgba;  // width * height * 4, rows from the top
    int width = 0, height = 0;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string version_text;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::string dev_url;           // only for running against the pages' development server
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::map<std::string, std::string> plugin_settings;  // plugin name -> JSON text
    std::optional<Icon> default_window_icon;
    PackageInfo package_info;
    AssetTable assets;
    std::vector<PermissionManifest> permission_manifests;
    ResolvedCapability capability;
};

}  // namespace tickwell
