/*
 * Checks that the context built from the embedded asset table carries the expected product
 * identity, one main window, package version, updater settings and window icon. It also checks
 * that the table holds the built entry page with its style sheet inline and a script hash for each
 * embedded script. Each test builds its own context through built(), so no test depends on
 * another's state.
 */
#include "lib/app_context.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "lib/embedded_assets.hpp"

namespace tickwell {
namespace {

AppContext built() {
    auto ctx = build_app_context(embedded_asset_table());
    EXPECT_TRUE(ctx.ok());
    // A failed build is recorded by EXPECT_TRUE, and a default AppContext is returned so the
    // test's later checks report mismatches instead of dereferencing an empty result.
    return ctx.ok() ? std::move(*ctx) : AppContext{};
}

// Copies the raw bytes into a string one to one, with no decoding, so substring searches can run
// on the page.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(AppContext, IdentityWindowAndPackage) {
    auto ctx = built();
    EXPECT_EQ(ctx.product_name, "Tickwell");
    EXPECT_EQ(ctx.version, "0.8.0");
    EXPECT_EQ(ctx.identifier, "com.hollowmere.tickwell");
    ASSERT_EQ(ctx.windows.size(), 1u);
    const auto& w = ctx.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Tickwell");
    // Comparing the pair reports width and height together when either one differs.
    EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1200, 780));
    EXPECT_EQ(w.min_width, 860);
    EXPECT_EQ(w.min_height, 620);
    EXPECT_FALSE(w.max_width.has_value());
    EXPECT_TRUE(w.center && w.resizable && w.decorations && w.visible && w.focus && w.create);
    EXPECT_FALSE(w.maximized || w.fullscreen);
    EXPECT_FALSE(w.drag_drop_enabled);

    EXPECT_EQ(ctx.package_info.version_text, "0.8.0");
    EXPECT_EQ(std::make_tuple(ctx.package_info.version.major, ctx.package_info.version.minor,
                              ctx.package_info.version.patch),
              std::make_tuple(0u, 8u, 0u));
    EXPECT_TRUE(ctx.package_info.version.pre_release.empty() && ctx.package_info.version.build.empty());
    EXPECT_EQ(ctx.package_info.package_name, "tickwell");
    EXPECT_EQ(ctx.capability.allowed.size(), 103u);
}

TEST(AppContext, UpdaterHasOneHttpsEndpointAndAMinisignPublicKey) {
    auto ctx = built();
    ASSERT_EQ(ctx.plugin_settings.size(), 1u);
    const std::string& json = ctx.plugin_settings.at("updater");
    const std::string prefix = R"({"endpoints":[")";
    // rfind with position 0 matches only at the start, so this is a starts-with test on the whole
    // settings text.
    ASSERT_EQ(json.rfind(prefix, 0), 0u) << json;
    // The endpoint ends at the first quote after the prefix; this parse relies on the exact
    // compact layout of the JSON.
    auto endpoint_end = json.find('"', prefix.size());
    std::string endpoint = json.substr(prefix.size(), endpoint_end - prefix.size());
    EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
    EXPECT_TRUE(endpoint.ends_with("/downloads/latest.json"));
    const std::string key_prefix = R"("],"pubkey":")";
    // The key prefix must follow the endpoint's closing quote directly, which also proves the
    // endpoints array holds exactly one entry.
    ASSERT_EQ(json.compare(endpoint_end, key_prefix.size(), key_prefix), 0) << json;
    std::string pubkey = json.substr(endpoint_end + key_prefix.size());
    ASSERT_TRUE(pubkey.ends_with("\"}"));
    // Strips the closing quote and brace that the previous line proved are present.
    pubkey.resize(pubkey.size() - 2);
    EXPECT_EQ(pubkey.size(), 152u);

    gsize size = 0;
    // The setting is base64 of a small text file: a comment line, then a second base64 line that
    // holds the key bytes.
    guchar* raw = g_base64_decode(pubkey.c_str(), &size);
    std::string file(reinterpret_cast<char*>(raw), size);
    g_free(raw);
    auto newline = file.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(file.rfind("untrusted comment: ", 0), 0u);
    std::string key_line = file.substr(newline + 1);
    // The inner line may end with a newline, which is removed before the second decode.
    if (key_line.ends_with("\n")) key_line.pop_back();
    guchar* key = g_base64_decode(key_line.c_str(), &size);
    EXPECT_EQ(size, 2u + 8u + 32u);  // algorithm, key id, Ed25519 key
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 2), "Ed");
    g_free(key);
}

TEST(AppContext, WindowIconIsTheMarkAt32By32) {
    auto ctx = built();
    ASSERT_TRUE(ctx.default_window_icon);
    const auto& icon = *ctx.default_window_icon;
    ASSERT_EQ(icon.rgba.size(), 4096u);
    ASSERT_EQ(std::make_pair(icon.width, icon.height), std::make_pair(32, 32));
    auto pixel = [&](int x, int y) {
        // Pixels are stored row by row at 4 bytes each, so (3, 16) starts at (16 * 32 + 3) * 4 =
        // 2060.
        const auto* p = &icon.rgba[(y * 32 + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    auto near = [](std::array<int, 4> got, std::array<int, 4> want) {
        for (int i = 0; i < 4; ++i) {
            // A colour passes when every channel, alpha included, is within 24 of the expected
            // value.
            if (std::abs(got[i] - want[i]) > 24) return false;
        }
        return true;
    };
    EXPECT_EQ(pixel(0, 0)[3], 0) << "transparent corner";
    EXPECT_TRUE(near(pixel(3, 16), {0x17, 0x21, 0x30, 255})) << "navy square";
    EXPECT_TRUE(near(pixel(10, 10), {0xFF, 0x6B, 0x4A, 255})) << "coral square";
}

TEST(EmbeddedAssets, HoldTheBuiltEntryPageAndScriptHashes) {
    auto table = embedded_asset_table();
    auto page = table.get("/index.html");
    ASSERT_TRUE(page);
    const std::string html = text_of(*page);
    for (const char* part : {"<html lang=\"en\">", "<meta charset=\"UTF-8\"", "width=device-width, initial-scale=1.0",
                             "content=\"#172130\"", "<title>Tickwell</title>", "type=\"module\"", "<style>",
                             "<div id=\"root\">"}) {
        EXPECT_NE(html.find(part), std::string::npos) << part;
    }
    // The style sheet travels inside the page, ahead of its script: the first paint fetches nothing.
    EXPECT_LT(html.find("<style>"), html.find("type=\"module\""));
    // No linked style sheet may appear, so the page needs no extra request to be styled.
    EXPECT_EQ(html.find("rel=\"stylesheet\""), std::string::npos);
    ASSERT_TRUE(table.get("/app-icon.svg"));

    std::vector<std::string> expected_hashes;
    for (const auto& entry : table.entries()) {
        auto bytes = table.get(entry.path);
        ASSERT_TRUE(bytes) << entry.path;
        // Every entry must be readable, and no separate .css file may be stored.
        EXPECT_FALSE(entry.path.ends_with(".css")) << entry.path;
        // The stored form of an entry may be at most 63 bytes larger than its content.
        EXPECT_LT(entry.stored.size(), bytes->size() + 64) << entry.path;
        if (!entry.path.ends_with(".js")) continue;
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, bytes->data(), bytes->size());
        gchar* b64 = g_base64_encode(digest, sizeof digest);
        // Each hash is built as a quoted 'sha256-<base64 digest>' in table order, so script_hashes
        // must match both the format and the order.
        expected_hashes.push_back(std::string("'sha256-") + b64 + "'");
        g_free(b64);
    }
    EXPECT_EQ(table.script_hashes(), expected_hashes);
    // This entry must be absent from the table.
    EXPECT_FALSE(table.get("/vite.svg"));
}

}  // namespace
}  // namespace tickwell
