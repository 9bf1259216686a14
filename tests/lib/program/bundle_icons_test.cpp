// The package's icons as the build rendered them: each file of the configuration's
// icon list exists, and every image in it has the size its name or entry says.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lib/app_context.hpp"
#include "lib/embedded_assets.hpp"
#include "lib/window_icon.hpp"

namespace tickwell {
namespace {

namespace fs = std::filesystem;
// The build supplies this folder path through a macro.
const fs::path kIcons = TICKWELL_BUNDLE_ICONS_DIR;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file yields an empty string, and png_size turns that into (0, 0), so the size
    // check fails instead of crashing.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each char is cast through uint8_t so bytes of 0x80 and above do not sign-extend into the higher
// bits.
std::uint32_t be32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    // Reads from the last byte down, so the byte at 'at' ends up lowest; for example, 0x10 0x00
    // gives 16.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(b[at + i]);
    return v;
}

// Width and height from a PNG's IHDR chunk; (0, 0) when the bytes are not a PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
    // The 8-byte signature is followed by the IHDR header at offset 12, then width at 16 and
    // height at 20, so 24 bytes is the minimum size.
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
    return {be32(png, 16), be32(png, 20)};
}

TEST(BundleIcons, TheConfiguredListExistsAfterTheBuild) {
    auto ctx = build_app_context(embedded_asset_table());
    ASSERT_TRUE(ctx.ok());
    ASSERT_EQ(ctx->bundle_icons.size(), 5u);
    for (const auto& icon : ctx->bundle_icons) {
        ASSERT_TRUE(icon.starts_with("icons/")) << icon;
        // substr(6) drops the "icons/" prefix because kIcons already names that folder.
        EXPECT_TRUE(fs::is_regular_file(kIcons / icon.substr(6))) << icon;
    }
}

TEST(BundleIcons, PngFilesHaveTheSizesTheirNamesSay) {
    // The @2x file is twice 128, so 256 pixels on a side.
    const std::map<std::string, std::uint32_t> expected = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
    for (const auto& [name, side] : expected) {
        EXPECT_EQ(png_size(read(kIcons / name)), std::make_pair(side, side)) << name;
    }
}

TEST(BundleIcons, IcoDirectoryListsPngImagesOfTheSizesItClaims) {
    const std::string ico = read(kIcons / "icon.ico");
    ASSERT_GE(ico.size(), 6u);
    // The ICO header is a zero word, a type word and a count, which make 6 bytes; 16-byte
    // directory entries follow.
    EXPECT_EQ(le(ico, 0, 2), 0u);
    EXPECT_EQ(le(ico, 2, 2), 1u) << "an icon, not a cursor";
    const std::uint32_t count = le(ico, 4, 2);
    // The whole directory must lie inside the file before any entry is read.
    ASSERT_GE(ico.size(), 6 + 16 * std::size_t{count});
    std::vector<std::uint32_t> sides;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * std::size_t{i};
        std::uint32_t width = le(ico, entry, 1), height = le(ico, entry + 1, 1);
        // In each entry, byte 0 is the width, byte 1 the height, then the image's byte length at
        // offset 8 and its file offset at 12.
        const std::uint32_t size = le(ico, entry + 8, 4), offset = le(ico, entry + 12, 4);
        ASSERT_LE(std::size_t{offset} + size, ico.size()) << "entry " << i;
        // A stored 0 means 256.
        if (width == 0) width = 256;
        if (height == 0) height = 256;
        EXPECT_EQ(png_size(ico.substr(offset, size)), std::make_pair(width, height)) << "entry " << i;
        sides.push_back(width);
    }
    // The sides must appear in exactly this order, not just as a set.
    EXPECT_EQ(sides, (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 128, 256}));
}

TEST(BundleIcons, IcnsEntriesArePngImagesOfTheirTypesSizes) {
    const std::string icns = read(kIcons / "icon.icns");
    ASSERT_GE(icns.size(), 8u);
    ASSERT_EQ(icns.substr(0, 4), "icns");
    // The length word after the "icns" tag must equal the whole file's size.
    ASSERT_EQ(be32(icns, 4), icns.size());
    const std::map<std::string, std::uint32_t> side_of = {{"icp4", 16}, {"icp5", 32},  {"icp6", 64},  {"ic07", 128},
                                                          {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}};
    std::vector<std::string> types;
    // Blocks follow one another from offset 8; each length counts its own 8-byte type-and-length
    // header.
    for (std::size_t at = 8; at < icns.size();) {
        ASSERT_LE(at + 8, icns.size());
        const std::string type = icns.substr(at, 4);
        const std::uint32_t length = be32(icns, at + 4);
        // A length below 8 would leave 'at' stuck or move it backwards, so the loop could not
        // finish.
        ASSERT_GE(length, 8u);
        ASSERT_LE(at + length, icns.size()) << type;
        ASSERT_TRUE(side_of.contains(type)) << type;
        const std::uint32_t side = side_of.at(type);
        EXPECT_EQ(png_size(icns.substr(at + 8, length - 8)), std::make_pair(side, side)) << type;
        types.push_back(type);
        at += length;
    }
    EXPECT_EQ(types.size(), side_of.size());
}

// One picture: the 32×32 file shows exactly the pixels of the compiled-in window icon.
TEST(BundleIcons, The32PixelFileIsTheWindowIcon) {
    GError* error = nullptr;
    GdkPixbuf* png = gdk_pixbuf_new_from_file((kIcons / "32x32.png").c_str(), &error);
    ASSERT_NE(png, nullptr) << (error ? error->message : "");
    // The image must have an alpha channel so that each pixel spans 4 bytes, like the compiled-in
    // RGBA data.
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));
    ASSERT_EQ(gdk_pixbuf_get_width(png), kDefaultWindowIconSize);
    // Rows can be padded past width * 4, so each row is copied separately without the padding.
    const int stride = gdk_pixbuf_get_rowstride(png);
    const guchar* pixels = gdk_pixbuf_read_pixels(png);
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < kDefaultWindowIconSize; ++y)
        rows.insert(rows.end(), pixels + y * stride, pixels + y * stride + kDefaultWindowIconSize * 4);
    g_object_unref(png);
    EXPECT_EQ(rows, std::vector<std::uint8_t>(kDefaultWindowIconRgba.begin(), kDefaultWindowIconRgba.end()));
}

}  // namespace
}  // namespace tickwell
