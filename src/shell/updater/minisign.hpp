// Minisign public keys and signatures, and the check of a file against them.
// Keys and signatures are Ed25519; "ED" signatures sign the BLAKE2b-512 digest
// of the file, legacy "Ed" signatures sign the file's bytes.
#pragma once

#include "base/result.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tickwell {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = true;  // "ED"; false for legacy "Ed"
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file: a comment line and the key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);
// The configured form: the standard base64 of a whole public-key file.
Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_file);

// The text of a signature file: untrusted comment, signature, trusted comment, global signature.
Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);
// The form carried in release feeds: the standard base64 of a whole signature file.
Result<MinisignSignature> decode_minisign_signature(std::string_view base64_file);

// Succeeds only when the key ids match, the file's signature holds and the
// trusted comment is covered by the global signature.
Result<void> verify_minisign_file(const std::filesystem::path& file, const MinisignSignature& signature,
                                  const MinisignPublicKey& key);

}  // namespace tickwell
