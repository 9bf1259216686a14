// The embedded page assets: Brotli-compressed files looked up by exact path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tickwell {

struct AssetEntry {
    std::string_view path;                 // absolute, e.g. "/index.html"
    std::span<const std::uint8_t> stored;  // Brotli-compressed bytes
};

class AssetTable {
public:
    AssetTable() = default;
    AssetTable(std::vector<AssetEntry> entries, std::vector<std::string> script_hashes);

    // The file's bytes, decompressed into a new buffer on every call; nothing when the
    // path is not in the table or its stored bytes do not decompress.
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;

    const std::vector<AssetEntry>& entries() const { return entries_; }
    // One "'sha256-…'" source per script asset; the same for every page.
    const std::vector<std::string>& script_hashes() const { return script_hashes_; }

private:
    std::vector<AssetEntry> entries_;
    std::unordered_map<std::string_view, std::span<const std::uint8_t>> by_path_;
    std::vector<std::string> script_hashes_;
};

// Brotli-decompresses `stored` into a new buffer; nothing when it is not a whole valid stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored);

// Content type of a served file, from its extension.
std::string_view mime_type_for_path(std::string_view path);

}  // namespace tickwell
