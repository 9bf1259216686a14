/*
 * Parses minisign public keys and signatures and checks a file against them with libsodium.
 * Parsing splits the text into lines, base64-decodes the key or signature lines and copies
 * fixed-width fields only after the decoded lengths match exactly. The decode_ variants first undo
 * an outer base64 layer that holds the whole file. Verification requires matching key ids, then
 * checks the signature over either the file's streamed BLAKE2b-512 digest or its read-only mapped
 * bytes, and finally checks the global signature over the signature followed by the trusted
 * comment.
 */
#include "shell/updater/minisign.hpp"

#include "base/fd.hpp"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tickwell {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Only the first call runs sodium_init, and the function-local static makes that one call
// thread-safe; later calls return the stored outcome, which base64 decoding and verification both
// consult.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::string> base64_decode(std::string_view text) {
    if (!sodium_ready()) return std::nullopt;
    // Sizes the buffer for the most bytes the text could decode to: three per four characters plus
    // three to spare. For example, 56 characters allow 45 bytes.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Decoding fails unless it consumes the whole text, so trailing junk or a stray space is
    // rejected. The ignore set is null, so no character is skipped.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// Lines without their line ends; a final line end is optional, CR LF is accepted.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Strips one trailing CR, so a file with CR LF line ends yields the same lines as one with
        // LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // Text ending in a line end gives no empty last line because the loop stops on an empty
        // remainder: "a\nb\n" gives two lines, while "a\n\nb" gives three.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::string_view from) {
    // Copies exactly N bytes from the start of the view; each caller checks the decoded length
    // first, so the view always holds at least N bytes.
    std::memcpy(to.data(), from.data(), N);
}

// A read-only mapping of a whole file: a legacy signature covers the bytes
// themselves, and mapping them costs no heap however large the package.
class MappedFile {
public:
    // Only regular files are mapped. An empty file yields an object with no mapping, because mmap
    // rejects a zero length. The descriptor closes when open returns, and the mapping stays valid
    // after that.
    static Result<MappedFile> open(const std::filesystem::path& path) {
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.valid()) return Error{"Could not read the update package: " + errno_text(errno)};
        struct stat info {};
        if (::fstat(file.get(), &info) != 0) return Error{"Could not read the update package: " + errno_text(errno)};
        if (!S_ISREG(info.st_mode)) return Error{"Could not read the update package: not a regular file"};
        MappedFile mapped;
        mapped.size_ = static_cast<std::size_t>(info.st_size);
        if (mapped.size_ == 0) return mapped;
        void* data = ::mmap(nullptr, mapped.size_, PROT_READ, MAP_PRIVATE, file.get(), 0);
        if (data == MAP_FAILED) return Error{"Could not read the update package: " + errno_text(errno)};
        mapped.data_ = static_cast<const unsigned char*>(data);
        return mapped;
    }
    MappedFile(MappedFile&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    // Only move construction exists, which is enough to return the object through Result; a
    // moved-from object holds null and unmaps nothing.
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
    }
    // For an empty file this returns a pointer to an empty literal, so the crypto call gets a
    // non-null pointer with size zero.
    const unsigned char* data() const { return data_ != nullptr ? data_ : reinterpret_cast<const unsigned char*>(""); }
    std::size_t size() const { return size_; }

private:
    MappedFile() = default;
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Reads 64 KiB at a time, so memory stays fixed however large the package is. Reads interrupted by
// a signal are retried. The digest is unkeyed and 64 bytes long.
Result<std::array<unsigned char, crypto_generichash_blake2b_BYTES_MAX>> blake2b_512(
    const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return Error{"Could not read the update package: " + errno_text(errno)};
    crypto_generichash_blake2b_state state;
    crypto_generichash_blake2b_init(&state, nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
    unsigned char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{"Could not read the update package: " + errno_text(errno)};
        if (n == 0) break;
        crypto_generichash_blake2b_update(&state, buffer, static_cast<std::size_t>(n));
    }
    std::array<unsigned char, crypto_generichash_blake2b_BYTES_MAX> digest{};
    crypto_generichash_blake2b_final(&state, digest.data(), digest.size());
    return digest;
}

}  // namespace

// Accepts exactly two lines. The second decodes to 42 bytes: the tag "Ed", an 8-byte key id at
// offset 2 and the 32-byte Ed25519 key at offset 10. The comment line's text is not used.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
    Error invalid{"Could not read the update public key: it is not a minisign public key"};
    auto lines = split_lines(file_text);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) return invalid;
    auto raw = base64_decode(lines[1]);
    if (!raw || raw->size() != 2 + 8 + 32 || raw->substr(0, 2) != "Ed") return invalid;
    MinisignPublicKey key;
    copy_bytes(key.key_id, std::string_view(*raw).substr(2, 8));
    copy_bytes(key.key, std::string_view(*raw).substr(10, 32));
    return key;
}

Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_file) {
    auto text = base64_decode(base64_file);
    if (!text) return Error{"Could not read the update public key: it is not base64 text"};
    return parse_minisign_public_key(*text);
}

// Requires exactly four lines. Line two decodes to 74 bytes: a 2-byte tag, an 8-byte key id at
// offset 2 and a 64-byte signature at offset 10. Line four decodes to the 64-byte global
// signature. The trusted comment is stored without its prefix, exactly as it will be verified.
Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
    Error invalid{"Could not read the update signature: it is not a minisign signature"};
    auto lines = split_lines(file_text);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return invalid;
    auto raw = base64_decode(lines[1]);
    if (!raw || raw->size() != 2 + 8 + 64) return invalid;
    MinisignSignature sig;
    std::string_view algorithm = std::string_view(*raw).substr(0, 2);
    if (algorithm == "ED")
        sig.prehashed = true;
    else if (algorithm == "Ed")
        sig.prehashed = false;
    else
        return invalid;
    copy_bytes(sig.key_id, std::string_view(*raw).substr(2, 8));
    copy_bytes(sig.signature, std::string_view(*raw).substr(10, 64));
    sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    auto global = base64_decode(lines[3]);
    if (!global || global->size() != 64) return invalid;
    copy_bytes(sig.global_signature, *global);
    return sig;
}

Result<MinisignSignature> decode_minisign_signature(std::string_view base64_file) {
    auto text = base64_decode(base64_file);
    if (!text) return Error{"Could not read the update signature: it is not base64 text"};
    return parse_minisign_signature(*text);
}

Result<void> verify_minisign_file(const std::filesystem::path& file, const MinisignSignature& signature,
                                  const MinisignPublicKey& key) {
    if (!sodium_ready()) return Error{"Could not verify the update: the crypto library did not start"};
    // Key ids are compared before the file is read, so a signature from another key fails with its
    // own message and the package is never hashed.
    if (signature.key_id != key.key_id)
        return Error{"Could not verify the update: it is signed by another key"};

    int bad = 0;
    if (signature.prehashed) {
        auto digest = blake2b_512(file);
        if (!digest) return digest.error();
        // For prehashed signatures the signed message is the 64-byte digest, not the file's
        // contents.
        bad = crypto_sign_verify_detached(signature.signature.data(), digest->data(), digest->size(),
                                          key.key.data());
    } else {
        auto mapped = MappedFile::open(file);
        if (!mapped) return mapped.error();
        bad = crypto_sign_verify_detached(signature.signature.data(), mapped->data(), mapped->size(),
                                          key.key.data());
    }
    if (bad != 0) return Error{"Could not verify the update: the signature does not match the package"};

    // The global signature covers the 64-byte file signature followed by the comment's bytes, so
    // the trusted comment verifies only together with this very file signature.
    std::vector<unsigned char> signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0)
        return Error{"Could not verify the update: the trusted comment is not signed"};
    return success();
}

}  // namespace tickwell
