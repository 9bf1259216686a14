/*
 * Fetches HTTPS resources through libcurl, which is loaded with dlopen on first use and reached
 * only through the function table that curl_api returns. make_request builds a handle that allows
 * only https, checks certificates and applies the limits from HttpsOptions. https_download then
 * adds an error buffer and a write callback bound to a Transfer, runs the request, and reports the
 * sink's own error ahead of curl's. The Transfer records whether the sink's started callback has
 * run, so it runs once: at the first body callback, or after a successful transfer that delivered
 * none. https_get is https_download with a sink that appends every chunk to one string.
 */
#include "shell/updater/http.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>

namespace tickwell {
namespace {

// The HTTP client is opened at the first request rather than linked: loading it
// and the TLS libraries it pulls in took 15-20 ms of every start, for requests
// that come later, if at all.
struct CurlApi {
    // Each pointer has the signature of the libcurl function it is resolved from, so calls through
    // it pass arguments just as calls to the linked API would.
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
    CURLcode (*easy_perform)(CURL* curl);
    const char* (*easy_strerror)(CURLcode code);
    void (*easy_cleanup)(CURL* curl);
};

template <class F>
bool resolve(void* library, const char* name, F& out) {
    // The void pointer from dlsym is cast to the function pointer type; a missing symbol leaves
    // out null and returns false.
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

// Nothing when the library is missing or incomplete.
const CurlApi* curl_api() {
    // A static local is initialised only once, so dlopen, symbol lookup and curl_global_init
    // happen at most once per process. A failure is remembered too: later calls return nullptr
    // without trying again.
    static const CurlApi* const api = []() -> const CurlApi* {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        // This is static so that the pointer returned from the lambda stays valid after it ends;
        // the library handle is never closed, so the resolved pointers stay valid as well.
        static CurlApi loaded{};
        const bool complete =
            resolve(library, "curl_global_init", loaded.global_init) &&
            resolve(library, "curl_easy_init", loaded.easy_init) &&
            resolve(library, "curl_easy_setopt", loaded.easy_setopt) &&
            resolve(library, "curl_easy_getinfo", loaded.easy_getinfo) &&
            resolve(library, "curl_easy_perform", loaded.easy_perform) &&
            resolve(library, "curl_easy_strerror", loaded.easy_strerror) &&
            resolve(library, "curl_easy_cleanup", loaded.easy_cleanup);
        if (!complete || loaded.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
        return &loaded;
    }();
    return api;
}

struct CurlDeleter {
    // This only runs for a non-null handle, which only exists when easy_init came from a loaded
    // api, so curl_api() is not null here.
    void operator()(CURL* curl) const { curl_api()->easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// Shared with on_data through CURLOPT_WRITEDATA. sink_error keeps the sink's own message, because
// curl only learns that the write callback failed.
struct Transfer {
    const DownloadSink* sink = nullptr;
    CURL* curl = nullptr;
    bool started = false;
    std::optional<Error> sink_error;
};

void announce_start(Transfer& t) {
    if (t.started) return;
    t.started = true;
    curl_off_t length = -1;
    // A failed lookup is treated like an unknown length. For example, "Content-Length: 5000" gives
    // started(5000), and a response without that header gives started(nullopt).
    if (curl_api()->easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    if (t.sink->started)
        t.sink->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    size_t bytes = size * count;
    announce_start(t);
    // Returning 0 for zero bytes still equals the count curl offered, so it is not taken as a
    // failure.
    if (bytes == 0) return 0;
    if (auto result = t.sink->chunk(std::string_view(data, bytes)); !result) {
        t.sink_error = result.error();
        // Returning this value makes easy_perform stop and fail with a write error.
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

Result<CurlHandle> make_request(const std::string& url, const HttpsOptions& options) {
    const CurlApi* api = curl_api();
    // A missing library and a failed easy_init end in the same error.
    CurlHandle curl(api != nullptr ? api->easy_init() : nullptr);
    if (!curl) return Error{"Could not reach the update server: the HTTP client did not start"};
    CURL* c = curl.get();
    const auto set = api->easy_setopt;
    // The chain stops at the first refused option. Allowing only "https", for both requests and
    // redirects, rules out plain HTTP even after a redirect. VERIFYHOST 2 requires the certificate
    // to match the host name. FAILONERROR makes statuses of 400 and above fail the transfer.
    // NOSIGNAL keeps timeouts from using signals.
    bool ok = set(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              set(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              set(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              set(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              set(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
              set(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              set(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              set(c, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
              set(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              set(c, CURLOPT_CONNECTTIMEOUT, 30L) == CURLE_OK &&
              set(c, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes) == CURLE_OK &&
              set(c, CURLOPT_LOW_SPEED_TIME, options.low_speed_secs) == CURLE_OK &&
              set(c, CURLOPT_TIMEOUT, options.max_secs) == CURLE_OK &&
              set(c, CURLOPT_USERAGENT, "Tickwell updater") == CURLE_OK;
    // When a CA file is given, CAPATH is cleared so that only the authorities in that file are
    // trusted.
    if (ok && !options.ca_file.empty())
        ok = set(c, CURLOPT_CAINFO, options.ca_file.c_str()) == CURLE_OK &&
             set(c, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    if (!ok) return Error{"Could not reach the update server: the HTTP client refused its settings"};
    return curl;
}

Result<void> perform(CURL* curl, const char* error_buffer, const std::string& url) {
    const CurlApi* api = curl_api();
    CURLcode code = api->easy_perform(curl);
    if (code != CURLE_OK) {
        // The buffer holds curl's detailed message when curl wrote one; when its first byte is
        // still 0, the generic text for the code is used.
        std::string cause = error_buffer[0] ? error_buffer : api->easy_strerror(code);
        return Error{"Could not download " + url + ": " + cause};
    }
    long status = 0;
    api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // This rejects anything outside 200-299 that got past FAILONERROR, such as 304. If the lookup
    // fails, status stays 0 and is rejected as well.
    if (status < 200 || status > 299)
        return Error{"Could not download " + url + ": the server answered " + std::to_string(status)};
    return success();
}

}  // namespace

Result<void> https_download(const std::string& url, const HttpsOptions& options, const DownloadSink& sink) {
    auto curl = make_request(url, options);
    if (!curl) return curl.error();
    Transfer transfer{&sink, curl->get(), false, std::nullopt};
    // The buffer and the transfer live on this stack frame, which lasts longer than the
    // synchronous perform that writes to them.
    char error_buffer[CURL_ERROR_SIZE] = {};
    const CurlApi* api = curl_api();
    api->easy_setopt(curl->get(), CURLOPT_ERRORBUFFER, error_buffer);
    api->easy_setopt(curl->get(), CURLOPT_WRITEFUNCTION, on_data);
    api->easy_setopt(curl->get(), CURLOPT_WRITEDATA, &transfer);
    auto result = perform(curl->get(), error_buffer, url);
    // The sink's error comes first, because curl's own error would only be a generic write
    // failure.
    if (transfer.sink_error) return *transfer.sink_error;
    if (!result) return result;
    announce_start(transfer);  // an empty body still starts
    return success();
}

Result<std::string> https_get(const std::string& url, const HttpsOptions& options) {
    std::string body;
    // A null started is skipped by the check in announce_start.
    DownloadSink sink{nullptr, [&](std::string_view chunk) -> Result<void> {
                          body.append(chunk);
                          return success();
                      }};
    if (auto result = https_download(url, options, sink); !result) return result.error();
    return body;
}

}  // namespace tickwell
