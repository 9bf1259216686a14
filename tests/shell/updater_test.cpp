// The updater against a real loopback HTTPS server, real minisign signatures
// and a real executable file that it replaces.
#include "shell/updater/install.hpp"
#include "shell/updater/updater.hpp"

#include "updater_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace tickwell {
namespace {

using test::HttpsServer;
using test::MinisignKeys;
using test::read_file;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// The executable's content before any update; SetUp writes it for every test, and the refusal
// cases check afterwards that it is still byte for byte the same.
const std::string old_build = "#!/bin/sh\necho 0.8.0\n";

// Lists one folder's entry names in directory order, so tests can prove that no staged, temporary
// or backup file was left beside the executable.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

// Keys, certificates, the HTTPS server and every served file are built once for the suite and held
// in static pointers, while each test gets its own fresh install folder that holds the old build.
class UpdaterEndToEnd : public ::testing::Test {
protected:
    // The order matters: dir must exist before root() is called, because root() dereferences it,
    // and the served folder must exist before the server is built on it.
    static void SetUpTestSuite() {
        dir = new TempDir;
        fs::create_directory(root());
        // The key called ours is the one the updater trusts through pubkey_setting(); the key
        // called theirs only signs the other-key package, which gives a genuine signature from a
        // key the updater does not trust.
        ours = new MinisignKeys(MinisignKeys::generate(dir->path(), "ours"));
        auto theirs = MinisignKeys::generate(dir->path(), "theirs");
        auto certs = test::TestCertificates::generate(dir->path());
        ca_file = new std::string(certs.ca_cert.string());
        // Two certificate pairs are given; the comment on the server field says port 1 carries the
        // one for another host name.
        server = new HttpsServer(root(), {{certs.server_cert, certs.server_key},
                                          {certs.other_name_cert, certs.other_name_key}});

        package = new std::string("#!/bin/sh\necho 0.9.0\n");
        // Padding the package past 300000 bytes makes downloads arrive in several progress chunks
        // and go well over the 64 KiB limit of the size-limit test.
        for (int i = 0; i < 300000; ++i) *package += static_cast<char>('a' + i % 26);
        write_file(root() / "tickwell-0.9.0", *package);
        // The trusted comment names a version and a platform; the downgrade and other-platform
        // cases show that the updater compares it with the feed's version and with its own
        // platform.
        std::string good = read_file(ours->sign(root() / "tickwell-0.9.0", "tickwell 0.9.0 linux-x86_64"));
        std::string flipped = *package;
        // Flipping one bit keeps the length but changes the content, so the package still carries
        // the good signature but no longer matches it.
        flipped[123456] ^= 0x20;
        write_file(root() / "flipped", flipped);
        write_file(root() / "other-key", *package);
        std::string foreign = read_file(theirs.sign(root() / "other-key", "tickwell 0.9.0 linux-x86_64"));
        std::string edited = good;
        // find locates the version inside the trusted comment of the signature file, and the
        // 5-character replacement changes only that text, leaving the signature lines exactly as
        // they were.
        edited.replace(edited.find("0.9.0 linux"), 5, "9.9.9");

        // Builds a release feed as JSON text, with the raw signature file base64-encoded into the
        // platform entry; the platform defaults to the one the updater asks for, so only
        // no-platform.json names another.
        auto feed = [](const std::string& version, const std::string& url, const std::string& signature,
                       const std::string& platform = "linux-x86_64") {
            return R"({"version":")" + version + R"(","notes":"Faster sync","pub_date":"2026-12-16T12:00:00Z",)"
                   R"("platforms":{")" + platform + R"(":{"url":")" + url + R"(","signature":")" +
                   test::base64(signature) + R"("}}})";
        };
        // The HTTPS address of the good package, shared by every feed that differs only in its
        // version or its signature.
        const std::string pkg = server->url("/tickwell-0.9.0");
        write_file(root() / "latest.json", feed("0.9.0", pkg, good));
        // The first test expects the /chunked/ route to start without a content length, and
        // /redirect?to= sends the client on to the address it is given.
        write_file(root() / "chunked.json", feed("0.9.0", server->url("/chunked/tickwell-0.9.0"), good));
        write_file(root() / "redirect.json", feed("0.9.0", server->url("/redirect?to=" + pkg), good));
        // A feed version equal to the running 0.8.0, older than it, or a pre-release of it must
        // give no update; 0.8.1 must give one.
        write_file(root() / "same.json", feed("0.8.0", pkg, good));
        write_file(root() / "older.json", feed("0.7.12", pkg, good));
        write_file(root() / "pre-release.json", feed("0.8.0-rc.2", pkg, good));
        write_file(root() / "patch.json", feed("0.8.1", pkg, good));
        write_file(root() / "flipped.json", feed("0.9.0", server->url("/flipped"), good));
        write_file(root() / "other-key.json", feed("0.9.0", server->url("/other-key"), foreign));
        // Edited to match a newer feed, which the global signature must catch.
        write_file(root() / "edited-comment.json", feed("9.9.9", pkg, edited));
        // plain_url gives the server's plain-HTTP address: the feed reader refuses it at check(),
        // while the redirect variant on the next line is only refused by the client during the
        // download.
        write_file(root() / "plain-http.json", feed("0.9.0", server->plain_url("/tickwell-0.9.0"), good));
        write_file(root() / "redirect-to-http.json",
                   feed("0.9.0", server->url("/redirect?to=" + server->plain_url("/tickwell-0.9.0")), good));
        // HTML text stands for a feed that is not JSON at all.
        write_file(root() / "not-json.json", "<html><body>Moved</body></html>");
        write_file(root() / "no-platform.json", feed("0.9.0", pkg, good, "darwin-aarch64"));
        // The refusal test expects the /drop/ route to cut the connection in the middle of the
        // download.
        write_file(root() / "dropped.json", feed("0.9.0", server->url("/drop/tickwell-0.9.0"), good));
        // No file is ever written under this name, so the server answers 404 for the package.
        write_file(root() / "missing.json", feed("0.9.0", server->url("/no-such-file"), good));

        // Genuine signatures of ours whose trusted comment names another release.
        auto signed_as = [&](const std::string& name, const std::string& comment) {
            // Each name gets its own copy of the package, so the signature is genuine and only the
            // trusted comment is wrong.
            write_file(root() / name, *package);
            return read_file(ours->sign(root() / name, comment));
        };
        // The feed offers 9.9.9 but the signature says 0.7.0; the expected error quotes both, the
        // signed text first.
        write_file(root() / "downgrade.json",
                   feed("9.9.9", server->url("/old-build"), signed_as("old-build", "tickwell 0.7.0 linux-x86_64")));
        write_file(root() / "same-as-running.json",
                   feed("0.9.0", server->url("/running-build"), signed_as("running-build", "tickwell 0.8.0 linux-x86_64")));
        write_file(root() / "other-platform.json",
                   feed("0.9.0", server->url("/arm-build"), signed_as("arm-build", "tickwell 0.9.0 linux-aarch64")));
        // A trusted comment in a completely different format must fail the same comparison.
        write_file(root() / "other-comment.json",
                   feed("0.9.0", server->url("/plain-build"), signed_as("plain-build", "timestamp:1765886400\tfile:tickwell")));
        // A single trailing space is enough to fail, so the comparison is exact and nothing trims
        // the comment.
        write_file(root() / "padded-comment.json",
                   feed("0.9.0", server->url("/padded-build"), signed_as("padded-build", "tickwell 0.9.0 linux-x86_64 ")));
        write_file(root() / "legacy.json",
                   feed("0.9.0", server->url("/legacy-build"), [&] {
                       write_file(root() / "legacy-build", *package);
                       // The third argument makes sign produce the legacy signature form, which
                       // LegacySignaturesStillInstall expects to install like the others.
                       return read_file(ours->sign(root() / "legacy-build", "tickwell 0.9.0 linux-x86_64", true));
                   }()));

        // A feed just over 1 MiB, valid in every other way.
        std::string long_feed = feed("0.9.0", pkg, good);
        // The padding length is (1 << 20) + 1 minus the feed's size, so the file ends up exactly 1
        // MiB plus one byte; for example, an 800-byte feed gets 1047777 x characters inside its
        // notes.
        long_feed.insert(long_feed.find("Faster sync"), std::string((1 << 20) + 1 - long_feed.size(), 'x'));
        write_file(root() / "long.json", long_feed);
    }
    // The server is deleted first, while the files it serves still exist, and dir is deleted last
    // because the keys and the served folder sit inside it.
    static void TearDownTestSuite() {
        delete server;
        delete package;
        delete ca_file;
        delete ours;
        delete dir;
    }
    // Only valid between SetUpTestSuite and TearDownTestSuite, because it dereferences dir.
    static fs::path root() { return dir->path() / "www"; }

    void SetUp() override {
        // Stops the test at once if the shared server is not listening, instead of letting every
        // case fail with download errors.
        ASSERT_TRUE(server->listening(2));
        fs::create_directory(install_dir.path() / "bin");
        // Rewritten for each test because a successful install replaces it.
        write_file(executable(), old_build);
        // The first test checks this 0750 mode after the install, to show that the replacement
        // keeps it.
        fs::permissions(executable(), fs::perms(0750));
        // Downloads go to the temporary folder; keep them where the tests can see them.
        fs::create_directory(install_dir.path() / "tmp");
        // The old TMPDIR is saved so that TearDown can restore it and the redirect does not leak
        // into later tests; an unset variable and an empty one are both recorded as empty and
        // unset again afterwards.
        old_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", (install_dir.path() / "tmp").c_str(), 1);
    }
    void TearDown() override {
        if (old_tmpdir.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", old_tmpdir.c_str(), 1);
    }

    fs::path executable() const { return install_dir.path() / "bin" / "tickwell"; }

    // Builds a config with the feed address, the trusted key, the running version 0.8.0 and the
    // target executable; trust_test_ca false passes an empty CA path, so the server's certificate
    // is not trusted.
    Updater updater(const std::string& feed, bool trust_test_ca = true) const {
        return Updater(UpdaterConfig{server->url("/" + feed), ours->pubkey_setting(), "0.8.0", executable(),
                                     HttpsOptions{trust_test_ca ? *ca_file : ""}});
    }

    static inline TempDir* dir = nullptr;
    static inline MinisignKeys* ours = nullptr;
    static inline std::string* ca_file = nullptr;
    static inline std::string* package = nullptr;
    static inline HttpsServer* server = nullptr;  // port 1 has a certificate for another host name

    // Fresh for each test: its bin folder holds the executable and its tmp folder takes the
    // downloads.
    TempDir install_dir;
    std::string old_tmpdir;
};

// The same package arrives three ways: directly, without a length, and through a redirect; each
// case must end with the new content, the old mode, and nothing else in bin.
TEST_F(UpdaterEndToEnd, ChecksDownloadsVerifiesAndReplacesTheExecutable) {
    struct Case {
        const char* feed;
        bool length_known;
    } cases[] = {{"latest.json", true}, {"chunked.json", false}, {"redirect.json", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feed);
        // Restored for each case, because the previous case already installed the new build.
        write_file(executable(), old_build);
        auto u = updater(c.feed);
        auto found = u.check();
        ASSERT_TRUE(found.ok()) << found.message();
        ASSERT_TRUE(*found);
        const UpdateMetadata& meta = (*found)->metadata();
        EXPECT_EQ(meta.current_version, "0.8.0");
        EXPECT_EQ(meta.version, "0.9.0");
        EXPECT_EQ(meta.date, "2026-12-16T12:00:00Z");
        EXPECT_EQ(meta.body, "Faster sync");
        // The check is only a prefix because rawJson carries the whole feed after it; 7 is the id
        // passed in and echoed as rid.
        std::string json = update_metadata_json(7, meta);
        EXPECT_TRUE(json.starts_with(R"({"rid":7,"currentVersion":"0.8.0","version":"0.9.0",)"
                                     R"("date":"2026-12-16T12:00:00Z","body":"Faster sync","rawJson":{"version":"0.9.0",)"))
            << json;

        std::vector<DownloadEvent> events;
        auto installed = u.download_and_install(**found, [&](const DownloadEvent& e) { events.push_back(e); });
        ASSERT_TRUE(installed.ok()) << installed.message();

        // Three events at least: started, one or more progress events, and finished.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front().kind, DownloadEvent::Kind::started);
        EXPECT_EQ(events.back().kind, DownloadEvent::Kind::finished);
        if (c.length_known) {
            // With a known length, the Started event carries the package size; without one, its
            // data object is empty.
            EXPECT_EQ(events.front().content_length, package->size());
            EXPECT_EQ(download_event_json(events.front()),
                      R"({"event":"Started","data":{"contentLength":)" + std::to_string(package->size()) + "}}");
        } else {
            EXPECT_FALSE(events.front().content_length);
            EXPECT_EQ(download_event_json(events.front()), R"({"event":"Started","data":{}})");
        }
        std::uint64_t sum = 0;
        // Every event between the first and the last must be a progress event, and their chunk
        // lengths must add up to the exact package size.
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, DownloadEvent::Kind::progress);
            sum += events[i].chunk_length;
        }
        EXPECT_EQ(sum, package->size());

        EXPECT_EQ(read_file(executable()), *package);
        EXPECT_EQ(fs::status(executable()).permissions(), fs::perms(0750));
        // Only the executable is left, so no staged or backup copy stays beside it.
        EXPECT_EQ(names_in(install_dir.path() / "bin"), std::vector<std::string>{"tickwell"});
    }
    // A progress event serialises only chunkLength, and a finished event has no data key at all.
    EXPECT_EQ(download_event_json({DownloadEvent::Kind::progress, std::nullopt, 16384}),
              R"({"event":"Progress","data":{"chunkLength":16384}})");
    EXPECT_EQ(download_event_json({DownloadEvent::Kind::finished, std::nullopt, 0}), R"({"event":"Finished"})");
}

// When the feed is not newer, check() succeeds with an empty result rather than returning an
// error.
TEST_F(UpdaterEndToEnd, CheckFindsOnlyNewerVersions) {
    for (const char* feed : {"same.json", "older.json", "pre-release.json"}) {
        auto found = updater(feed).check();
        ASSERT_TRUE(found.ok()) << feed << ": " << found.message();
        EXPECT_FALSE(*found) << feed;
    }
    auto patch = updater("patch.json").check();
    ASSERT_TRUE(patch.ok()) << patch.message();
    ASSERT_TRUE(*patch);
    EXPECT_EQ((*patch)->metadata().version, "0.8.1");
}

// fails_at_check says whether check() or download_and_install() must be the step that fails; error
// only needs to appear somewhere in the message.
TEST_F(UpdaterEndToEnd, RefusesAndLeavesTheExecutableUnchanged) {
    struct Case {
        const char* name;
        std::string feed_url;
        bool trust_test_ca;
        bool fails_at_check;
        const char* error;
    } cases[] = {
        {"one byte flipped", server->url("/flipped.json"), true, false, "does not match the package"},
        {"signed by another key", server->url("/other-key.json"), true, false, "signed by another key"},
        {"trusted comment edited", server->url("/edited-comment.json"), true, false, "trusted comment is not signed"},
        {"package over http", server->url("/plain-http.json"), true, true, "not an HTTPS address"},
        {"redirect to http", server->url("/redirect-to-http.json"), true, false, "Could not download"},
        {"certificate not trusted", server->url("/latest.json"), false, true, "Could not download"},
        {"certificate for another host", server->url("/latest.json", 1), true, true, "Could not download"},
        {"feed not JSON", server->url("/not-json.json"), true, true, "Could not read the release feed"},
        {"feed without this platform", server->url("/no-platform.json"), true, true, "no package for linux-x86_64"},
        {"feed not found", server->url("/nothing.json"), true, true, "404"},
        {"connection dropped mid-download", server->url("/dropped.json"), true, false, "Could not download"},
        {"package not found", server->url("/missing.json"), true, false, "404"},
        {"older release under a newer version", server->url("/downgrade.json"), true, false,
         "signed as \"tickwell 0.7.0 linux-x86_64\", not as \"tickwell 9.9.9 linux-x86_64\""},
        {"running release under a newer version", server->url("/same-as-running.json"), true, false,
         "signed as \"tickwell 0.8.0 linux-x86_64\""},
        {"release for another platform", server->url("/other-platform.json"), true, false,
         "signed as \"tickwell 0.9.0 linux-aarch64\""},
        {"signature with another comment", server->url("/other-comment.json"), true, false, "signed as \"timestamp:"},
        {"comment with a trailing space", server->url("/padded-comment.json"), true, false, "signed as"},
        {"feed over 1 MiB", server->url("/long.json"), true, true, "Could not read the release feed: it is larger than 1 MiB"},
        {"feed over 1 MiB without a length", server->url("/chunked/long.json"), true, true,
         "Could not read the release feed: it is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Updater u(UpdaterConfig{c.feed_url, ours->pubkey_setting(), "0.8.0", executable(),
                                HttpsOptions{c.trust_test_ca ? *ca_file : ""}});
        auto found = u.check();
        // result takes the first failure in order; a case where check() finds nothing gets "no
        // update", which matches none of the expected texts, so that case fails.
        Result<void> result = success();
        if (!found)
            result = found.error();
        else if (!*found)
            result = Error{"no update"};
        else
            result = u.download_and_install(**found, nullptr);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(!found.ok(), c.fails_at_check) << result.message();
        EXPECT_NE(result.message().find(c.error), std::string::npos) << result.message();
        EXPECT_EQ(read_file(executable()), old_build);
        EXPECT_EQ(names_in(install_dir.path() / "bin"), std::vector<std::string>{"tickwell"});
    }
    // After every case, including the ones that fail in the middle of a download, nothing may be
    // left in the temporary folder.
    EXPECT_TRUE(names_in(install_dir.path() / "tmp").empty());
}

TEST_F(UpdaterEndToEnd, LegacySignaturesStillInstall) {
    auto u = updater("legacy.json");
    auto found = u.check();
    ASSERT_TRUE(found.ok() && *found);
    auto installed = u.download_and_install(**found, nullptr);
    ASSERT_TRUE(installed.ok()) << installed.message();
    EXPECT_EQ(read_file(executable()), *package);
}

// The sixth config field sets a 64 KiB package limit; both the known-length and the unknown-length
// download must stop while the data is arriving.
TEST_F(UpdaterEndToEnd, APackageOverTheSizeLimitIsRefusedWhileItArrives) {
    for (const char* feed : {"latest.json", "chunked.json"}) {
        SCOPED_TRACE(feed);
        Updater u(UpdaterConfig{server->url(std::string("/") + feed), ours->pubkey_setting(), "0.8.0", executable(),
                                HttpsOptions{*ca_file}, 64 * 1024});
        auto found = u.check();
        ASSERT_TRUE(found.ok() && *found);
        std::uint64_t received = 0;
        auto result = u.download_and_install(**found, [&](const DownloadEvent& e) { received += e.chunk_length; });
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.message(), "Could not download the update: the package is larger than 65536 bytes");
        // Progress never reports more than the limit, which shows the download stopped before the
        // whole package arrived.
        EXPECT_LE(received, 64u * 1024);
        EXPECT_EQ(read_file(executable()), old_build);
        EXPECT_TRUE(names_in(install_dir.path() / "tmp").empty());
    }
}

// The feed reader already refuses http:// packages; the client must refuse them too.
TEST_F(UpdaterEndToEnd, HttpsClientNeverSpeaksPlainHttp) {
    // The plain port really serves, so a refusal below is the client's doing.
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    // A raw socket to the plain port on loopback, bypassing the client under test.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server->port(2)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A bare HTTP/1.0 request with no Host header is enough for the server to answer over plain
    // text.
    std::string request = "GET /latest.json HTTP/1.0\r\n\r\n";
    ASSERT_EQ(::write(sock, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    // 15 bytes are read, with room left for the terminator, which is enough for "HTTP/1.1 200".
    char reply[16] = {};
    ASSERT_GT(::read(sock, reply, sizeof reply - 1), 0);
    ::close(sock);
    EXPECT_TRUE(std::string(reply).starts_with("HTTP/1.1 200")) << reply;

    HttpsOptions trusted{*ca_file};
    // The same file over HTTPS succeeds, so the two failures below come only from the scheme.
    EXPECT_TRUE(https_get(server->url("/latest.json"), trusted).ok());
    EXPECT_FALSE(https_get(server->plain_url("/latest.json"), trusted).ok());
    // A redirect from HTTPS to plain HTTP must also be refused.
    EXPECT_FALSE(https_get(server->url("/redirect?to=" + server->plain_url("/latest.json")), trusted).ok());
}

// install() before download() must fail; download() must stage one file in tmp without touching
// the executable; install() then puts it in place and leaves tmp empty.
TEST_F(UpdaterEndToEnd, DownloadAloneInstallsNothing) {
    auto u = updater("latest.json");
    auto found = u.check();
    ASSERT_TRUE(found.ok() && *found) << (found.ok() ? "null" : found.message());
    auto premature = u.install(**found);
    ASSERT_FALSE(premature.ok());
    EXPECT_NE(premature.message().find("has not been downloaded"), std::string::npos);

    int events = 0;
    auto downloaded = u.download(**found, [&](const DownloadEvent&) { ++events; });
    ASSERT_TRUE(downloaded.ok()) << downloaded.message();
    EXPECT_GE(events, 3);
    EXPECT_EQ(read_file(executable()), old_build);
    EXPECT_EQ(names_in(install_dir.path() / "tmp").size(), 1u);

    auto installed = u.install(**found);
    ASSERT_TRUE(installed.ok()) << installed.message();
    EXPECT_EQ(read_file(executable()), *package);
    EXPECT_TRUE(names_in(install_dir.path() / "tmp").empty());
}

TEST_F(UpdaterEndToEnd, ClosingAnUpdateRemovesItsDownload) {
    {
        // When u and found go out of scope at the brace, the staged download must be removed with
        // them.
        auto u = updater("latest.json");
        auto found = u.check();
        ASSERT_TRUE(found.ok() && *found);
        ASSERT_TRUE(u.download(**found, nullptr).ok());
        EXPECT_EQ(names_in(install_dir.path() / "tmp").size(), 1u);
    }
    EXPECT_TRUE(names_in(install_dir.path() / "tmp").empty());
}

// Runs `body` in a child process as an ordinary user (nobody when root, since root
// may write anywhere) and gives the text it returns.
std::string as_ordinary_user(const std::function<std::string()>& body) {
    // The child writes its text into out[1] and the parent reads out[0] until end of file.
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(out[0]);
        // If dropping root fails, the child exits with 2, so the parent reports "the child failed"
        // instead of running the body as root.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        // body runs in the child, so any change it makes to memory is lost; only the returned text
        // and its effects on files come back.
        const std::string text = body();
        (void)!::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    // End of file only arrives once the child exits, because the parent has already closed its own
    // copy of the write end.
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that was killed or exited with a nonzero status gives "the child failed" instead of
    // partial text.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
    return text;
}

// Turns a result into "ok" or its message, so results can be compared as strings.
std::string outcome(const Result<void>& result) { return result.ok() ? "ok" : result.message(); }

TEST_F(UpdaterEndToEnd, SaysSoWhenTheFolderIsNotWritable) {
    // 0755 lets the other user reach bin, and 0555 makes bin itself unwritable.
    fs::permissions(install_dir.path(), fs::perms(0755));
    fs::permissions(install_dir.path() / "bin", fs::perms(0555));
    auto u = updater("latest.json");
    auto found = u.check();
    ASSERT_TRUE(found.ok() && *found);

    const std::string messages = as_ordinary_user([&] {
        std::string text = outcome(u.download_and_install(**found, nullptr)) + "\n";
        // Staging on its own must give the same message as the full install, which shows the
        // refusal comes from the staging step.
        auto staged = StagedExecutable::stage(executable(), executable());
        return text + (staged.ok() ? std::string("ok") : staged.message()) + "\n";
    });

    // The message ends with the system error text for the denied write.
    const std::string expected = "Could not install the update: the folder " + (install_dir.path() / "bin").string() +
                                 " is not writable, so the new version must be installed by hand: Permission denied";
    EXPECT_EQ(messages, expected + "\n" + expected + "\n");
    EXPECT_EQ(read_file(executable()), old_build);
}

// Whether the running program may replace itself, as the pages are told before they
// offer an update: a folder it cannot write, or a sticky folder where neither the
// file nor the folder is its own, leaves updates to the package.
TEST(CanReplaceExecutable, FollowsTheFolderAndTheStickyBit) {
    TempDir dir;
    // 0755 lets the ordinary user enter the case folders.
    fs::permissions(dir.path(), fs::perms(0755));
    struct Case {
        const char* name;
        fs::perms folder;
        bool file_is_ours;  // owned by the ordinary user (root can hand it over)
        bool replaceable;
    };
    const Case cases[] = {
        {"writable folder", fs::perms(0777), false, true},
        {"read-only folder", fs::perms(0555), true, false},
        {"sticky folder, someone else's file", fs::perms(01777), false, false},
        {"sticky folder, own file", fs::perms(01777), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.path() / c.name;
        fs::create_directory(folder);
        write_file(folder / "tickwell", old_build);
        // As root, the file is given to the id that as_ordinary_user switches to, or kept by root;
        // without root, only the cases where the file already belongs to the running user can run.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown((folder / "tickwell").c_str(), c.file_is_ours ? 65534 : 0, 0), 0);
        } else if (!c.file_is_ours) {
            continue;  // only root can give the file to someone else
        }
        fs::permissions(folder, c.folder);
        // A folder without write permission gives "Permission denied", while a sticky folder
        // refusal gives "Operation not permitted".
        const std::string expected =
            c.replaceable ? "ok"
                          : "Could not install the update: the folder " + folder.string() +
                                " is not writable, so the new version must be installed by hand: " +
                                (c.folder == fs::perms(0555) ? "Permission denied" : "Operation not permitted");
        EXPECT_EQ(as_ordinary_user([&] { return outcome(can_replace_executable(folder / "tickwell")); }), expected);
        // Makes the folder writable again once its case is done.
        fs::permissions(folder, fs::perms(0755));
    }
    // The one who may write anywhere may replace it anywhere.
    if (::geteuid() == 0) {
        // Called directly, without the child, so it runs with root's rights on the read-only
        // folder.
        EXPECT_TRUE(can_replace_executable(dir.path() / "read-only folder" / "tickwell").ok());
    }
}

}  // namespace
}  // namespace tickwell
