// The pages' font stack begins with a family Linux rarely has. The web engine
// asks fontconfig for every family of the stack it passes over, once for each
// size and weight the pages set, and each miss costs about as much as a hit: on
// a first screen with a dozen sizes that was over 100 ms of the first layout.
// This makes the first family a hit: fontconfig is told that it stands for the
// family the rest of the stack would have found, so the text looks the same.
// That family is then the request's only one: the engine tells bound families
// from weak ones by one trial match per family in the request, for each size and
// weight, and the user's configuration leaves over a hundred families in it
// (about 3 ms per size and weight here).
#include "shell/page_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <pango/pango.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "shell/owned.hpp"

namespace tickwell {

namespace {

// The family fontconfig picks for `name`, or "" when it only substitutes
// another one for it (the engine then passes over `name`).
std::string installed_family(FcConfig* config, const char* name, bool generic) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    std::string family;
    FcChar8* found = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch && found) {
        const char* text = reinterpret_cast<const char*>(found);
        if (generic || g_ascii_strcasecmp(text, name) == 0) family = text;
    }
    if (match) FcPatternDestroy(match);
    return family;
}

// The desktop's interface font family, which the engine takes for system-ui.
std::string interface_family() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return {};
    gchar* name = nullptr;
    g_object_get(settings, "gtk-font-name", &name, nullptr);
    if (!name) return {};
    PangoFontDescription* description = pango_font_description_from_string(name);
    g_free(name);
    std::string family;
    if (const char* f = pango_font_description_get_family(description)) family = f;
    pango_font_description_free(description);
    // A list names its first family first.
    if (auto comma = family.find(','); comma != std::string::npos) family.resize(comma);
    return family;
}

std::string escaped(const std::string& text) {
    GText e(g_markup_escape_text(text.c_str(), -1));
    return e.get();
}

}  // namespace

void alias_missing_page_font(const std::string& family, const std::filesystem::path& config_file) {
    // After a restart in place the variable is still ours; the file it names
    // wraps the user's configuration, so it is written again from that.
    if (const char* current = std::getenv("FONTCONFIG_FILE"); current && config_file == current) {
        g_unsetenv("FONTCONFIG_FILE");
    }
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return;
    std::string target;
    if (installed_family(config, family.c_str(), false).empty()) {
        // What the stack would have found: the interface font when installed, else sans-serif.
        const std::string ui = interface_family();
        if (!ui.empty()) target = installed_family(config, ui.c_str(), false);
        if (target.empty()) target = installed_family(config, "sans-serif", true);
    }
    // Asked of our own configuration: FcConfigFilename(nullptr) would load the default one
    // first, ~8 ms more before the engine's processes can start.
    FcChar8* base_name = FcConfigGetFilename(config, nullptr);
    std::string base = base_name ? reinterpret_cast<const char*>(base_name) : "";
    FcStrFree(base_name);
    FcConfigDestroy(config);
    if (target.empty() || base.empty()) return;

    std::string text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        "  <include ignore_missing=\"yes\">" +
        escaped(base) +
        "</include>\n"
        "  <match target=\"pattern\">\n"
        "    <test name=\"family\"><string>" +
        escaped(family) +
        "</string></test>\n"
        "    <edit name=\"family\" mode=\"assign_replace\" binding=\"strong\"><string>" +
        escaped(target) + "</string></edit>\n  </match>\n</fontconfig>\n";
    std::error_code ignored;
    std::filesystem::create_directories(config_file.parent_path(), ignored);
    // Replaced whole: a running engine process may read it.
    if (!write_file_atomically(config_file, text)) return;
    g_setenv("FONTCONFIG_FILE", config_file.c_str(), TRUE);
}

}  // namespace tickwell
