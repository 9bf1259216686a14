/*
 * Tests parse_release_feed, which takes a JSON update feed and a platform name and returns the
 * version, notes, date, package address and minisign signature for that platform. Once per suite,
 * a temporary folder gets one package signed with a fresh key. The base64 of that .minisig file is
 * the signature that entry() splices into every platform object, so each feed carries a signature
 * that really parses. The cases cover a full feed, the optional fields, a table of malformed feeds
 * matched by error text, and a feed written by the sign-release tool, whose signature is then
 * verified against the signed build.
 */
#include "shell/updater/feed.hpp"

#include "updater_fixture.hpp"

#include <gtest/gtest.h>

namespace tickwell {
namespace {

using test::MinisignKeys;
using test::TempDir;

class UpdaterFeed : public ::testing::Test {
protected:
    // Runs once before any test, because key generation and signing start external programs. The
    // result is kept in a heap-held static that entry() reads. The trusted comment given here is
    // what ReadsTheEntryOfThisPlatform expects back.
    static void SetUpTestSuite() {
        dir = new TempDir;
        auto keys = MinisignKeys::generate(dir->path(), "k");
        test::write_file(dir->path() / "pkg", "package bytes");
        signature = new std::string(test::base64(test::read_file(keys.sign(dir->path() / "pkg", "tickwell 0.9.0"))));
    }
    // Deleting dir removes the folder along with the keys, the package and its .minisig.
    static void TearDownTestSuite() {
        delete signature;
        delete dir;
    }
    // Joins text with no JSON escaping, so url must hold no quote or backslash; base64 needs none.
    // Valid only between suite setup and teardown, since it dereferences signature.
    static std::string entry(const std::string& url) {
        return R"({"url":")" + url + R"(","signature":")" + *signature + R"("})";
    }
    static inline TempDir* dir = nullptr;
    static inline std::string* signature = nullptr;
};

TEST_F(UpdaterFeed, ReadsTheEntryOfThisPlatform) {
    // The notes hold an escaped quote and a \n escape that the parser must unescape. Two platforms
    // show that the entry is chosen by key, not by position.
    std::string json = R"({ "version": "0.9.0", "notes": "Faster \"sync\"\nand fixes", "pub_date": "2026-12-16T12:00:00Z",
        "platforms": { "darwin-aarch64": )" + entry("https://example.com/mac") + R"(,
                       "linux-x86_64": )" + entry("https://updates.example.com/tickwell-0.9.0") + R"( } })";
    auto feed = parse_release_feed(json, "linux-x86_64");
    ASSERT_TRUE(feed.ok()) << feed.message();
    EXPECT_EQ(feed->version, "0.9.0");
    // semver is parsed from the version text, so for 0.9.0 the minor part is 9.
    EXPECT_EQ(feed->semver.minor, 9u);
    EXPECT_EQ(feed->notes, "Faster \"sync\"\nand fixes");
    EXPECT_EQ(feed->pub_date, "2026-12-16T12:00:00Z");
    EXPECT_EQ(feed->url, "https://updates.example.com/tickwell-0.9.0");
    EXPECT_EQ(feed->signature.trusted_comment, "tickwell 0.9.0");
    // The input has real line breaks between platforms, yet raw_json has none. It must parse again
    // to a valid feed.
    EXPECT_EQ(feed->raw_json.find('\n'), std::string::npos);
    EXPECT_TRUE(parse_release_feed(feed->raw_json, "linux-x86_64").ok());
}

TEST_F(UpdaterFeed, NotesAndDateAreOptional) {
    // Runs the same feed twice: once with notes and pub_date absent, once with both null. extra
    // ends in a comma so it can sit before "version".
    for (std::string extra : {"", R"("notes": null, "pub_date": null,)"}) {
        auto feed = parse_release_feed(
            R"({)" + extra + R"("version":"1.0.0","platforms":{"linux-x86_64":)" + entry("https://h/p") + "}}",
            "linux-x86_64");
        ASSERT_TRUE(feed.ok()) << feed.message();
        // Absent and null notes both read as empty text, and pub_date stays an empty optional.
        EXPECT_EQ(feed->notes, "");
        EXPECT_FALSE(feed->pub_date);
    }
}

TEST_F(UpdaterFeed, RefusesBrokenFeeds) {
    const std::string good_entry = entry("https://h/p");
    // Each case must fail, and its message must contain error. An empty error matches any message,
    // since find of an empty string returns 0, so the HTML, empty and trailing-text cases only
    // need to fail. Plain http, file and an https address with no host are all refused.
    struct Case {
        std::string json;
        const char* error;
    } cases[] = {
        {"<html>Not found</html>", ""},
        {"", ""},
        {R"(["0.9.0"])", "not a JSON object"},
        {R"({"platforms":{"linux-x86_64":)" + good_entry + "}}", "\"version\""},
        {R"({"version":9,"platforms":{"linux-x86_64":)" + good_entry + "}}", "\"version\""},
        {R"({"version":"v0.9.0","platforms":{"linux-x86_64":)" + good_entry + "}}", "not a semantic version"},
        {R"({"version":"0.9.0","notes":["x"],"platforms":{"linux-x86_64":)" + good_entry + "}}", "\"notes\""},
        {R"({"version":"0.9.0"})", "\"platforms\""},
        {R"({"version":"0.9.0","platforms":{"darwin-aarch64":)" + good_entry + "}}", "no package for linux-x86_64"},
        {R"({"version":"0.9.0","platforms":{"linux-x86_64":)" + entry("http://h/p") + "}}", "not an HTTPS address"},
        {R"({"version":"0.9.0","platforms":{"linux-x86_64":)" + entry("file:///tmp/p") + "}}", "not an HTTPS address"},
        {R"({"version":"0.9.0","platforms":{"linux-x86_64":)" + entry("https://") + "}}", "not an HTTPS address"},
        {R"({"version":"0.9.0","platforms":{"linux-x86_64":{"url":"https://h/p"}}})", "\"signature\""},
        {R"({"version":"0.9.0","platforms":{"linux-x86_64":{"url":"https://h/p","signature":"bm90IGEgc2lnbmF0dXJl"}}})",
         "not a minisign signature"},
        {R"({"version":"0.9.0","platforms":{"linux-x86_64":)" + good_entry + "}} trailing", ""},
    };
    for (const auto& c : cases) {
        auto feed = parse_release_feed(c.json, "linux-x86_64");
        // ASSERT stops the test at the first case that wrongly parses, and streams the offending
        // JSON.
        ASSERT_FALSE(feed.ok()) << c.json;
        EXPECT_NE(feed.message().find(c.error), std::string::npos) << c.json << " -> " << feed.message();
    }
}

// tools/sign-release is what maintainers publish feeds with; its output must pass here.
TEST_F(UpdaterFeed, SignReleaseToolWritesAFeedThatVerifies) {
    // A second key pair, apart from the suite's, so the check below shows that the tool signed
    // with the key passed by -s.
    auto keys = MinisignKeys::generate(dir->path(), "release");
    auto build = dir->path() / "tickwell";
    // Only the bytes of the build matter here, as the data that gets signed.
    test::write_file(build, "#!/bin/sh\necho 0.9.0\n");
    auto output = dir->path() / "latest.json";
    // TICKWELL_TEST_DATA must be defined at compile time; the tool is found relative to it.
    std::string tool = std::string(TICKWELL_TEST_DATA) + "/../../../tools/sign-release";
    // The notes hold a quote, newline, tab and backslash, which tests the tool's JSON escaping
    // against the parser's unescaping. The feed is the tool's standard output, captured into
    // output.
    ASSERT_EQ(test::run({tool, "-s", keys.secret_file, "-n", "Line \"one\"\n\ttwo \\ three", "-p", "linux-x86_64",
                         build, "0.9.0", "https://updates.example.com/tickwell-0.9.0"},
                        output),
              0);
    auto feed = parse_release_feed(test::read_file(output), "linux-x86_64");
    ASSERT_TRUE(feed.ok()) << feed.message() << "\n" << test::read_file(output);
    EXPECT_EQ(feed->version, "0.9.0");
    EXPECT_EQ(feed->notes, "Line \"one\"\n\ttwo \\ three");
    // No date is passed to the tool, yet the feed must carry one.
    EXPECT_TRUE(feed->pub_date);
    EXPECT_EQ(feed->url, "https://updates.example.com/tickwell-0.9.0");
    // The key goes in the configured form, base64 of the public-key file, and the build is
    // verified against the signature read back from the feed.
    auto key = decode_minisign_public_key(keys.pubkey_setting());
    ASSERT_TRUE(key.ok());
    auto verified = verify_minisign_file(build, feed->signature, *key);
    EXPECT_TRUE(verified.ok()) << verified.message();

    // Refused before anything is signed.
    std::filesystem::remove(build.string() + ".minisig");
    // A failed spawn returns -1, which also passes these not-zero checks.
    EXPECT_NE(test::run({tool, "-s", keys.secret_file, build, "0.9.0", "http://updates.example.com/p"}), 0);
    EXPECT_NE(test::run({tool, "-s", keys.secret_file, build, "v0.9.0", "https://updates.example.com/p"}), 0);
    EXPECT_FALSE(std::filesystem::exists(build.string() + ".minisig"));
}

}  // namespace
}  // namespace tickwell
