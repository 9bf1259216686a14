/*
 * Serves embedded page assets: the constructor indexes each entry's compressed bytes by exact
 * path, get looks a path up and decompresses it with brotli_decompress on every call, and
 * mime_type_for_path picks a content type from a path's extension.
 */
#include "shell/asset_table.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace tickwell {

AssetTable::AssetTable(std::vector<AssetEntry> entries, std::vector<std::string> script_hashes)
    : entries_(std::move(entries)), script_hashes_(std::move(script_hashes)) {
    by_path_.reserve(entries_.size());
    // emplace keeps the first entry for a repeated path, so later duplicates are never served.
    for (const auto& entry : entries_) by_path_.emplace(entry.path, entry.stored);
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
    auto it = by_path_.find(path);
    if (it == by_path_.end()) return std::nullopt;
    return brotli_decompress(it->second);
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;

    std::vector<std::uint8_t> out;
    // Only a first guess at the size; the vector still grows past it.
    out.reserve(stored.size() * 4);
    std::array<std::uint8_t, 64 * 1024> chunk;
    const std::uint8_t* next_in = stored.data();
    std::size_t available_in = stored.size();
    while (true) {
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        auto status = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out,
                                                    &next_out, nullptr);
        // Keeps each round's output before the status is checked.
        out.insert(out.end(), chunk.data(), next_out);
        if (status == BROTLI_DECODER_RESULT_SUCCESS) {
            if (available_in != 0) return std::nullopt;  // trailing bytes: not one clean stream
            return out;
        }
        // All input is given at once, so needing more input means the stream is cut short.
        if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        return std::nullopt;  // error, or the stream ends early
    }
}

std::string_view mime_type_for_path(std::string_view path) {
    struct Known {
        std::string_view extension, type;
    };
    static constexpr Known known[] = {
        {".html", "text/html"},         {".js", "text/javascript"},   {".mjs", "text/javascript"},
        {".css", "text/css"},           {".svg", "image/svg+xml"},    {".png", "image/png"},
        {".ico", "image/x-icon"},       {".json", "application/json"}, {".woff2", "font/woff2"},
        {".woff", "font/woff"},         {".txt", "text/plain"},       {".wasm", "application/wasm"},
        {".jpg", "image/jpeg"},         {".webp", "image/webp"},
    };
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // The dot must come after the last slash: "/a.b/file" is served as octet-stream. Matching is
    // case-sensitive, so ".PNG" is not known.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        auto extension = path.substr(dot);
        for (const auto& k : known) {
            if (k.extension == extension) return k.type;
        }
    }
    return "application/octet-stream";
}

}  // namespace tickwell
