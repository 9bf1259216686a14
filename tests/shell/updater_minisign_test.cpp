/*
 * Tests the minisign reader and verifier: parsing and base64-decoding public keys and signature
 * files, then checking files against a signature and a key. Suite setup makes two key pairs with
 * the minisign tool. It signs the same 100000 bytes under three names, so those signatures differ
 * only by key or algorithm, and also signs an empty file. A copy with one bit flipped serves for
 * tamper checks. Helpers split a signature file into lines and rewrite the decoded second line,
 * whose bytes begin with the algorithm tag and then the eight-byte key id the tests overwrite.
 */
#include "shell/updater/minisign.hpp"

#include "updater_fixture.hpp"

#include <gtest/gtest.h>

namespace tickwell {
namespace {

using test::MinisignKeys;
using test::read_file;
using test::TempDir;
using test::write_file;

// Splits on \n and drops the separators. A final newline adds no empty line, and empty text gives
// no lines. For "a\nb\n": the first pass pushes "a" and moves start to 2, the second pushes "b"
// and moves it to 4, and the loop ends. With no newline left, npos - start as the length takes the
// rest of the text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl - start));
        start = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

// Ends every line with \n, so join_lines(lines_of(t)) gives t back whenever t ends in a newline.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Decodes a signature line, lets `edit` change its bytes, encodes it again.
std::string edit_signature_line(const std::string& signature_file, void (*edit)(std::string&, const std::string&),
                                const std::string& other = {}) {
    auto lines = lines_of(signature_file);
    // Base64 decodes to fewer bytes than its text, so the text length is enough room. length then
    // receives the real size.
    std::string raw(lines[1].size(), '\0');
    std::size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), lines[1].data(), lines[1].size(),
                      nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    raw.resize(length);
    // other is passed straight to edit; the key-id case uses it for the id to write in.
    edit(raw, other);
    // The same base64 variant as the tool's output keeps the line readable, so only the edited
    // bytes differ.
    lines[1] = test::base64(raw);
    return join_lines(lines);
}

class UpdaterMinisign : public ::testing::Test {
protected:
    // Byte i is i*7 mod 251, so the bytes vary; for i = 40 that is 280 mod 251 = 29. package,
    // legacy and other get identical contents, so their signatures differ only by algorithm or
    // key.
    static void SetUpTestSuite() {
        dir = new TempDir;
        ours = new MinisignKeys(MinisignKeys::generate(dir->path(), "ours"));
        theirs = new MinisignKeys(MinisignKeys::generate(dir->path(), "theirs"));
        std::string bytes;
        for (int i = 0; i < 100000; ++i) bytes += static_cast<char>(i * 7 % 251);
        write_file(dir->path() / "package", bytes);
        write_file(dir->path() / "legacy", bytes);
        write_file(dir->path() / "other", bytes);
        write_file(dir->path() / "empty", "");
        prehashed = read_file(ours->sign(dir->path() / "package", "tickwell 0.9.0"));
        legacy = read_file(ours->sign(dir->path() / "legacy", "tickwell 0.9.0", true));
        foreign = read_file(theirs->sign(dir->path() / "other", "tickwell 0.9.0"));
        empty = read_file(ours->sign(dir->path() / "empty", "empty"));
        // Written after all signing, so flipped differs from package by one bit at offset 50000
        // and matches no signature.
        bytes[50000] ^= 0x01;
        write_file(dir->path() / "flipped", bytes);
    }
    static void TearDownTestSuite() {
        delete ours;
        delete theirs;
        delete dir;
    }

    // On a parse failure it records a failure and returns a default key instead of stopping, so
    // the case tables still run.
    static MinisignPublicKey key_of(const MinisignKeys& keys) {
        auto key = parse_minisign_public_key(read_file(keys.public_file));
        EXPECT_TRUE(key.ok());
        return key.ok() ? *key : MinisignPublicKey{};
    }

    static inline TempDir* dir = nullptr;
    static inline MinisignKeys* ours = nullptr;
    static inline MinisignKeys* theirs = nullptr;
    static inline std::string prehashed, legacy, foreign, empty;
};

// Decoding the setting and parsing the file must agree on key id and key bytes. The two suite keys
// must have different ids, or the another-key cases would prove nothing.
TEST_F(UpdaterMinisign, ConfiguredKeyIsBase64OfThePublicKeyFile) {
    std::string setting = ours->pubkey_setting();
    EXPECT_EQ(setting.size(), 152u);
    auto decoded = decode_minisign_public_key(setting);
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    auto from_file = key_of(*ours);
    EXPECT_EQ(decoded->key_id, from_file.key_id);
    EXPECT_EQ(decoded->key, from_file.key);
    EXPECT_NE(from_file.key_id, key_of(*theirs).key_id);
}

TEST_F(UpdaterMinisign, RefusesWhatIsNotAPublicKey) {
    std::string pub = read_file(ours->public_file);
    auto lines = lines_of(pub);
    const std::string cases[] = {
        "",
        lines[1],                                        // key line without its comment line
        lines[0] + "\n" + lines[1].substr(4) + "\n",     // key line cut short
        lines[0] + "\n" + lines[1] + "\nextra\n",
        read_file(ours->secret_file),
        prehashed,
    };
    for (const auto& text : cases) EXPECT_FALSE(parse_minisign_public_key(text).ok()) << text;
    // A valid setting with its first four characters dropped still decodes cleanly, because four
    // base64 characters make three whole bytes. So the parser, not the decoder, must refuse it.
    EXPECT_FALSE(decode_minisign_public_key("not base64!").ok());
    EXPECT_FALSE(decode_minisign_public_key(test::base64(pub).substr(4)).ok());
}

TEST_F(UpdaterMinisign, ReadsSignatureFilesOfBothAlgorithms) {
    // prehashed follows the algorithm tag, and key_id must equal the signer's.
    auto sig = parse_minisign_signature(prehashed);
    ASSERT_TRUE(sig.ok()) << sig.message();
    EXPECT_TRUE(sig->prehashed);
    EXPECT_EQ(sig->trusted_comment, "tickwell 0.9.0");
    EXPECT_EQ(sig->key_id, key_of(*ours).key_id);

    // Takes the base64 of a whole signature file, the form the feed stores.
    auto old = decode_minisign_signature(test::base64(legacy));
    ASSERT_TRUE(old.ok()) << old.message();
    EXPECT_FALSE(old->prehashed);
}

TEST_F(UpdaterMinisign, RefusesMalformedSignatureFiles) {
    auto lines = lines_of(prehashed);
    // Lines are indexed as untrusted comment, signature, trusted comment, global signature. %%%%
    // is not base64, and the last case keeps the length but sets an unknown algorithm byte.
    const std::string cases[] = {
        "",
        join_lines({lines[0], lines[1], lines[2]}),                        // no global signature
        join_lines({lines[0], lines[1], "comment: x", lines[3]}),          // no trusted-comment prefix
        join_lines({"comment", lines[1], lines[2], lines[3]}),             // no untrusted-comment prefix
        join_lines({lines[0], lines[1].substr(0, 40), lines[2], lines[3]}),  // signature cut short
        join_lines({lines[0], lines[1], lines[2], lines[3].substr(8)}),    // global signature cut short
        join_lines({lines[0], "%%%%", lines[2], lines[3]}),
        edit_signature_line(prehashed, [](std::string& raw, const std::string&) { raw[1] = 'X'; }),
    };
    for (const auto& text : cases) EXPECT_FALSE(parse_minisign_signature(text).ok()) << text;
    EXPECT_FALSE(decode_minisign_signature("@@@").ok());
}

TEST_F(UpdaterMinisign, VerifiesOnlyUntamperedFilesSignedByTheKey) {
    // from must occur in text, since find returning npos would make replace throw.
    auto with_comment = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string file;
        std::string signature;
        const char* error;  // nullptr when it verifies
    } cases[] = {
        {"prehashed", "package", prehashed, nullptr},
        {"legacy", "legacy", legacy, nullptr},
        {"empty file", "empty", empty, nullptr},
        {"untrusted comment edited", "package",
         with_comment(prehashed, "untrusted comment: ", "untrusted comment: edited "), nullptr},
        {"one byte flipped", "flipped", prehashed, "does not match the package"},
        {"one byte flipped, legacy", "flipped", legacy, "does not match the package"},
        {"another key", "other", foreign, "signed by another key"},
        {"another key under our key id", "other",
         edit_signature_line(foreign, [](std::string& raw, const std::string& id) { raw.replace(2, 8, id); },
                             std::string(reinterpret_cast<const char*>(key_of(*ours).key_id.data()), 8)),
         "does not match the package"},
        {"trusted comment edited", "package", with_comment(prehashed, "tickwell 0.9.0", "tickwell 9.9.9"),
         "trusted comment is not signed"},
        {"prehashed tag on a legacy signature", "legacy",
         edit_signature_line(legacy, [](std::string& raw, const std::string&) { raw[1] = 'D'; }),
         "does not match the package"},
        {"legacy tag on a prehashed signature", "package",
         edit_signature_line(prehashed, [](std::string& raw, const std::string&) { raw[1] = 'd'; }),
         "does not match the package"},
    };
    auto key = key_of(*ours);
    for (const auto& c : cases) {
        auto sig = parse_minisign_signature(c.signature);
        // Every case must parse, since tampering may only show up at verification.
        ASSERT_TRUE(sig.ok()) << c.name << ": " << sig.message();
        auto result = verify_minisign_file(dir->path() / c.file, *sig, key);
        if (!c.error) {
            EXPECT_TRUE(result.ok()) << c.name << ": " << result.message();
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_NE(result.message().find(c.error), std::string::npos) << c.name << ": " << result.message();
        }
    }
    auto sig = parse_minisign_signature(prehashed);
    // A missing file must fail verification rather than pass.
    EXPECT_FALSE(verify_minisign_file(dir->path() / "missing", *sig, key).ok());
}

}  // namespace
}  // namespace tickwell
