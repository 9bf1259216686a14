/*
 * Checks AssetTable, which holds Brotli-compressed bytes under exact request paths and inflates
 * them on every lookup, and also checks the extension-to-MIME mapping. The fixture compresses its
 * two texts with compress() for each test. It derives the broken variants from those same bytes
 * and builds one table over all five paths plus a script hash list. Each test then reads the table
 * through get(), entries() and script_hashes().
 */
#include "shell/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>

namespace tickwell {
namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
    // The buffer is sized to the encoder's worst case plus slack. BrotliEncoderCompress writes the
    // real length back into size, and resize trims the buffer to it.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

class AssetTableTest : public ::testing::Test {
protected:
    std::string page = "<!doctype html><div id=\"root\"></div>";
    // At 300003 bytes this text makes the lookup produce output in more than one step, so a
    // decoder that stopped after one step would return a short page.
    std::string big = std::string(300000, 'x') + "end";  // more than one decoder chunk
    std::vector<std::uint8_t> page_z = compress(page);
    std::vector<std::uint8_t> big_z = compress(big);
    std::vector<std::uint8_t> corrupt = {0x1b, 0xff, 0xff, 0x00, 0x42};
    // Dropping the last two bytes leaves a stream that ends early, so get() must give nothing
    // rather than a partial page.
    std::vector<std::uint8_t> truncated{page_z.begin(), page_z.end() - 2};
    // One zero byte after a complete stream: the test expects extra data past the stream's end to
    // count as a failure too.
    std::vector<std::uint8_t> trailing = [&] {
        auto bytes = page_z;
        bytes.push_back(0);
        return bytes;
    }();
    AssetTable table{{{"/index.html", page_z},
                      {"/assets/big.js", big_z},
                      {"/corrupt.css", corrupt},
                      {"/truncated.css", truncated},
                      {"/trailing.css", trailing}},
                     {"'sha256-abc='"}};
};

TEST_F(AssetTableTest, LooksUpExactPathsAndDecompressesIntoANewBufferEachTime) {
    auto first = table.get("/index.html");
    auto second = table.get("/index.html");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(text_of(*first), page);
    // Different data pointers show that each get() inflates into a fresh buffer rather than
    // handing out a shared one.
    EXPECT_NE(first->data(), second->data());
    EXPECT_EQ(text_of(*table.get("/assets/big.js")), big);
    EXPECT_EQ(table.entries().size(), 5u);
    EXPECT_EQ(table.script_hashes(), std::vector<std::string>{"'sha256-abc='"});
}

TEST_F(AssetTableTest, GivesNothingForOtherPathsAndForStoredBytesThatDoNotDecompress) {
    // Paths match byte for byte: there is no slash added in front, no case folding, no
    // trailing-slash or dot-segment cleanup and no directory index; broken stored bytes also give
    // nothing.
    for (const char* path : {"index.html", "/", "/INDEX.HTML", "/index.html/", "/./index.html", "/assets/",
                             "/missing.js", "/corrupt.css", "/truncated.css", "/trailing.css"}) {
        EXPECT_FALSE(table.get(path).has_value()) << path;
    }
}

TEST(MimeType, FollowsTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},         {"/assets/index-1.js", "text/javascript"},
        {"/assets/index-1.css", "text/css"},  {"/app-icon.svg", "image/svg+xml"},
        {"/data.json", "application/json"},   {"/font.woff2", "font/woff2"},
        {"/noextension", "application/octet-stream"}, {"/dir.d/file", "application/octet-stream"},
    };
    // The last two cases show that only the final segment's extension counts, so a dot in a
    // directory name does not pick a type.
    for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for_path(path), type) << path;
}

}  // namespace
}  // namespace tickwell
