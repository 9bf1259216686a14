// Shared pieces of the updater tests: temporary folders, running the real
// minisign and openssl tools, and a loopback HTTPS server with a test CA.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tickwell::test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tickwell-updater-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// Runs a program, its output discarded or written to `output`; gives its exit status.
inline int run(std::vector<std::string> args, const fs::path& output = {}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A minisign key pair made by the minisign tool, without a password.
struct MinisignKeys {
    fs::path public_file;
    fs::path secret_file;

    static MinisignKeys generate(const fs::path& folder, const std::string& name) {
        MinisignKeys keys{folder / (name + ".pub"), folder / (name + ".key")};
        EXPECT_EQ(run({"minisign", "-G", "-W", "-p", keys.public_file, "-s", keys.secret_file}), 0);
        return keys;
    }
    // The configured form: base64 of the whole public-key file.
    std::string pubkey_setting() const { return base64(read_file(public_file)); }

    // Signs `file` into `file`.minisig; `legacy` makes an "Ed" signature.
    fs::path sign(const fs::path& file, const std::string& trusted_comment, bool legacy = false) const {
        fs::path signature = file.string() + ".minisig";
        std::vector<std::string> args{"minisign", "-S", "-s", secret_file, "-m", file, "-x", signature,
                                      "-t", trusted_comment};
        if (legacy) args.push_back("-l");
        EXPECT_EQ(run(args), 0);
        return signature;
    }
};

// A test certificate authority and server certificates it signs, made by openssl.
struct TestCertificates {
    fs::path ca_cert;
    fs::path server_cert;  // for IP 127.0.0.1
    fs::path server_key;
    fs::path other_name_cert;  // signed by the same CA for another host name only
    fs::path other_name_key;

    static TestCertificates generate(const fs::path& folder) {
        TestCertificates c{folder / "ca.pem", folder / "server.pem", folder / "server.key",
                           folder / "other.pem", folder / "other.key"};
        fs::path ca_key = folder / "ca.key";
        EXPECT_EQ(run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", ca_key, "-out", c.ca_cert, "-days", "2", "-subj", "/CN=Tickwell Test CA",
                       "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"}),
                  0);
        auto issue = [&](const fs::path& cert, const fs::path& key, const std::string& san) {
            fs::path csr = cert.string() + ".csr";
            fs::path ext = cert.string() + ".ext";
            write_file(ext, "subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
            EXPECT_EQ(run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=tickwell-test"}),
                      0);
            EXPECT_EQ(run({"openssl", "x509", "-req", "-in", csr, "-CA", c.ca_cert, "-CAkey", ca_key,
                           "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", ext}),
                      0);
        };
        issue(c.server_cert, c.server_key, "IP:127.0.0.1");
        issue(c.other_name_cert, c.other_name_key, "DNS:updates.example.com");
        return c;
    }
};

// tests/shell/data/updater/https_server.py on 127.0.0.1, serving the files of
// `root` on one free port per certificate and one for plain HTTP. Paths under /chunked/ are sent without a
// length, under /drop/ cut off halfway, under /trickle/ at 2 KB a second, and /redirect?to=URL answers 302.
class HttpsServer {
public:
    using Certificate = std::pair<fs::path, fs::path>;  // certificate, key

    HttpsServer(const fs::path& root, const std::vector<Certificate>& certificates) {
        int out[2];
        if (::pipe(out) != 0) std::abort();
        std::string script = std::string(TICKWELL_TEST_DATA) + "/updater/https_server.py";
        // Debian's own interpreter starts fastest; any python3 on the PATH will do.
        std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        std::vector<std::string> args{python, script, root};
        for (const auto& [cert, key] : certificates) {
            args.push_back(cert);
            args.push_back(key);
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawnp(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The server prints its ports once it listens.
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        std::istringstream ports(line);
        for (int port; ports >> port;) ports_.push_back(port);
    }
    ~HttpsServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool listening(std::size_t certificates) const { return pid_ > 0 && ports_.size() == certificates + 1; }
    // The address of `path` on the port of the certificate numbered `which`.
    std::string url(const std::string& path, std::size_t which = 0) const {
        return "https://127.0.0.1:" + std::to_string(port(which)) + path;
    }
    int port(std::size_t which = 0) const { return which < ports_.size() ? ports_[which] : 0; }
    std::string plain_url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(ports_.empty() ? 0 : ports_.back()) + path;
    }

private:
    pid_t pid_ = -1;
    std::vector<int> ports_;
};

}  // namespace tickwell::test
