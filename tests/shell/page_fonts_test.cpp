#include <gtest/gtest.h>

#include "shell/page_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace tickwell {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The family `config` gives for a request of `name`.
std::string matched(FcConfig* config, const char* name) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* family = nullptr;
    std::string out;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) out = reinterpret_cast<char*>(family);
    if (match) FcPatternDestroy(match);
    return out;
}

struct Family {
    std::string name;
    bool bound;  // a strong or same binding
};

// The families a request of `name` carries after configuration, in order.
std::vector<Family> families_of(FcConfig* config, const char* name) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    std::vector<Family> out;
    FcValue value;
    FcValueBinding binding;
    for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        if (value.type == FcTypeString)
            out.push_back({reinterpret_cast<const char*>(value.u.s), binding != FcValueBindingWeak});
    }
    FcPatternDestroy(pattern);
    return out;
}

// Whether a request of `name` is bound to `target`: the web engine takes a match
// only from the families up to the request's last bound one.
bool bound_to(FcConfig* config, const char* name, const std::string& target) {
    const auto families = families_of(config, name);
    int last_bound = -1;
    for (int i = 0; i < static_cast<int>(families.size()); ++i) {
        if (families[i].bound) last_bound = i;
    }
    for (int i = 0; i <= last_bound; ++i) {
        if (families[i].name == target && families[i].name != name) return true;
    }
    return false;
}

class PageFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("FONTCONFIG_FILE");
        dir = fs::temp_directory_path() / ("page-fonts-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        file = dir / "app" / "fonts.conf";
    }
    void TearDown() override {
        unsetenv("FONTCONFIG_FILE");
        fs::remove_all(dir);
    }
    fs::path dir, file;
};

TEST_F(PageFontsTest, AMissingFamilyStandsForWhatTheRestOfTheStackFinds) {
    FcConfig* plain = FcInitLoadConfigAndFonts();
    const std::string sans = matched(plain, "sans-serif");
    ASSERT_FALSE(sans.empty());
    // Without the file a missing family is only substituted, which the engine refuses.
    EXPECT_FALSE(bound_to(plain, "Tickwell Missing Face", sans));
    FcConfigDestroy(plain);

    // Names with markup in them must not break the file.
    for (const char* family : {"Tickwell Missing Face", "A&B <Face> \"x\""}) {
        SCOPED_TRACE(family);
        alias_missing_page_font(family, file);
        ASSERT_TRUE(fs::exists(file));
        const char* env = std::getenv("FONTCONFIG_FILE");
        ASSERT_NE(env, nullptr);
        EXPECT_EQ(fs::path(env), file);

        // The engine accepts the family only when the configuration binds it to the
        // match; without a display there is no interface font, so sans-serif's family.
        FcConfig* aliased = FcInitLoadConfigAndFonts();
        EXPECT_EQ(matched(aliased, family), sans);
        EXPECT_TRUE(bound_to(aliased, family, sans));
        // And the request carries that family alone: the engine makes a trial match for
        // each family of a request, for every size and weight the pages use.
        const auto families = families_of(aliased, family);
        ASSERT_EQ(families.size(), 1u);
        EXPECT_EQ(families[0].name, sans);
        // Everything else still resolves as before: the user's configuration is included.
        EXPECT_EQ(matched(aliased, "sans-serif"), sans);
        FcConfigDestroy(aliased);
        unsetenv("FONTCONFIG_FILE");
    }
}

TEST_F(PageFontsTest, AnInstalledFamilyIsLeftAlone) {
    FcConfig* plain = FcInitLoadConfigAndFonts();
    const std::string installed = matched(plain, "sans-serif");
    FcConfigDestroy(plain);

    alias_missing_page_font(installed, file);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(std::getenv("FONTCONFIG_FILE"), nullptr);
}

TEST_F(PageFontsTest, ARestartInPlaceWrapsTheUsersConfigurationNotItsOwnFile) {
    alias_missing_page_font("Tickwell Missing Face", file);
    const std::string first = read(file);
    ASSERT_FALSE(first.empty());
    // The restarted process inherits the variable naming our own file.
    alias_missing_page_font("Tickwell Missing Face", file);
    EXPECT_EQ(read(file), first);
    EXPECT_EQ(first.find(file.string()), std::string::npos);
    EXPECT_EQ(fs::path(std::getenv("FONTCONFIG_FILE")), file);
}

}  // namespace
}  // namespace tickwell
