// HTTPS requests for the updater: certificates and host names are always
// checked, plain HTTP is never used, and redirects may only lead to HTTPS.
#pragma once

#include "base/result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tickwell {

struct HttpsOptions {
    // Trusted certificate authorities in place of the system store. Only test
    // builds set this (see updater_plugin.cpp); empty means the system store.
    std::string ca_file;
    // A server that sends less than `low_speed_bytes` a second for
    // `low_speed_secs` in a row is given up, and so is a request that has not
    // ended after `max_secs`: a trickling server must not hold a check or a
    // download (and the user's wait) for hours.
    long low_speed_bytes = 1024;
    long low_speed_secs = 60;
    long max_secs = 3600;
};

// The whole body of a successful (2xx) GET.
Result<std::string> https_get(const std::string& url, const HttpsOptions& options);

struct DownloadSink {
    // Once, before any chunk; the length is absent when the server does not give it.
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    // Each chunk in order; an error stops the transfer.
    std::function<Result<void>(std::string_view chunk)> chunk;
};

// Streams the body of a successful GET to the sink. A transfer that ends
// early (connection dropped, fewer bytes than announced) is an error.
Result<void> https_download(const std::string& url, const HttpsOptions& options, const DownloadSink& sink);

}  // namespace tickwell
