/*
 * Connects page commands to an `Updater`. `initialize` reads the "updater" plugin settings and
 * accepts them only with exactly one HTTPS endpoint and a public key that decodes. It then builds
 * one immutable `Updater` that is shared with the worker threads. `handle` runs each network or
 * disk command on a detached thread and posts its reply back to the event loop. A successful
 * `check` stores the found update in the application's resource table and keeps a weak link to it
 * in `issued_` under the returned rid. Download and install commands therefore need a rid that an
 * earlier `check` returned and whose update still exists.
 */
#include "shell/updater/updater_plugin.hpp"

#include "shell/json_args.hpp"
#include "shell/platform.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/restart.hpp"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <thread>

namespace tickwell {
namespace {

// PendingReply is answered on the event loop only; the worker just carries it.
void answer_later(PendingReply reply, Result<std::string> answer) {
    // The reply and the answer go into shared pointers so the posted closure holds only pointers.
    // The reply is settled once, on the event loop, never on the worker.
    auto shared = std::make_shared<PendingReply>(std::move(reply));
    auto result = std::make_shared<Result<std::string>>(std::move(answer));
    platform::post([shared, result] {
        if (result->ok())
            shared->resolve(std::move(result->value()));
        else
            shared->reject(result->message());
    });
}

// A `Channel` argument crosses the bridge as "__CHANNEL__:<id>".
std::optional<std::uint32_t> channel_id(const JsonArgs& args, std::string_view key) {
    // Parses the id after the prefix and accepts nothing else. "__CHANNEL__:42" gives 42.
    // "__CHANNEL__:42x" fails the end check, and "__CHANNEL__:", "__CHANNEL__:-1" and a value
    // above 4294967295 all fail in from_chars.
    constexpr std::string_view prefix = "__CHANNEL__:";
    auto text = args.string(key);
    if (!text || !text->starts_with(prefix)) return std::nullopt;
    std::uint32_t id = 0;
    const char* begin = text->data() + prefix.size();
    const char* end = text->data() + text->size();
    auto [stop, ec] = std::from_chars(begin, end, id);
    if (ec != std::errc{} || stop != end) return std::nullopt;
    return id;
}

#ifdef TICKWELL_AUTOMATION
// Test builds may be pointed at a loopback feed, a test key and a test CA.
void apply_test_overrides(UpdaterConfig& config) {
    if (const char* v = std::getenv("TICKWELL_TEST_UPDATE_ENDPOINT")) config.endpoint = v;
    if (const char* v = std::getenv("TICKWELL_TEST_UPDATE_PUBKEY")) config.pubkey = v;
    if (const char* v = std::getenv("TICKWELL_TEST_CA")) config.https.ca_file = v;
}
#endif

}  // namespace

// Fails when the "updater" entry is missing, is not valid JSON, or lists zero or two or more
// endpoints.
Result<void> UpdaterPlugin::initialize(Application& app) {
    const auto& settings = app.context().plugin_settings;
    auto found = settings.find("updater");
    if (found == settings.end()) return Error{"Could not start the updater: it has no settings"};
    auto args = JsonArgs::parse(found->second);
    if (!args) return Error{"Could not start the updater: " + args.message()};
    auto endpoints = args->strings("endpoints");
    auto pubkey = args->string("pubkey");
    if (!endpoints || endpoints->size() != 1 || !pubkey)
        return Error{"Could not start the updater: it needs one endpoint and a public key"};

    // The current version and the startup executable go into the config here; the trailing {}
    // value-initializes the last member.
    UpdaterConfig config{endpoints->front(), *pubkey, app.context().package_info.version_text, startup_executable(),
                         {}};
#ifdef TICKWELL_AUTOMATION
    // The overrides are applied before the checks below, so a test endpoint must still be HTTPS
    // and a test key must still decode.
    apply_test_overrides(config);
#endif
    if (!config.endpoint.starts_with("https://"))
        return Error{"Could not start the updater: its endpoint is not an HTTPS address"};
    // The key is decoded only to reject a bad one at start; the Updater receives the key text.
    if (auto key = decode_minisign_public_key(config.pubkey); !key)
        return Error{"Could not start the updater: " + key.message()};
    updater_ = std::make_shared<const Updater>(std::move(config));
    return success();
}

// Returns null both for a rid this plugin never issued and for one whose update the resource table
// has already dropped. The second case also removes the stale entry.
std::shared_ptr<PendingUpdate> UpdaterPlugin::pending(std::uint32_t rid) {
    auto it = issued_.find(rid);
    if (it == issued_.end()) return nullptr;
    auto update = it->second.lock();
    if (!update) issued_.erase(it);
    return update;
}

void UpdaterPlugin::handle(Application& app, std::string_view command, const Invocation& call, PendingReply reply) {
    // Every command is refused when initialize failed and left updater_ empty.
    if (!updater_) return reply.reject("Could not use the updater: it did not start");
    auto args = JsonArgs::parse(call.args_json);
    if (!args) return reply.reject(args.message());
    // Each worker holds its own reference, so the Updater stays alive while any command is
    // running.
    auto updater = updater_;

    if (command == "check") {
        auto shared = std::make_shared<PendingReply>(std::move(reply));
        // The worker only calls check. The lambda posted back to the event loop is the only code
        // that touches issued_, the resource table and the reply.
        std::thread([&app, this, updater, shared] {
            auto found = updater->check();
            platform::post([&app, this, shared, found = std::move(found)]() mutable {
                if (!found) return shared->reject(found.message());
                // "No update" answers JSON null and issues no rid.
                if (!*found) return shared->resolve("null");
                // Expired entries are pruned on each successful check, so issued_ does not keep
                // growing with closed rids.
                std::erase_if(issued_, [](const auto& entry) { return entry.second.expired(); });
                std::uint32_t rid = app.resources().add(*found);
                issued_[rid] = *found;
                shared->resolve(update_metadata_json(rid, (*found)->metadata()));
            });
        }).detach();
        return;
    }

    bool with_download = command == "download" || command == "download_and_install";
    // Any command other than these four goes to the base Plugin handler.
    if (!with_download && command != "install") return Plugin::handle(app, command, call, std::move(reply));

    auto rid = args->integer("rid");
    // The range is checked before the cast: -1 or 4294967296 is rejected rather than wrapped.
    if (!rid || *rid < 0 || *rid > UINT32_MAX)
        return reply.reject(invalid_args_text("rid", command, "expected a number"));
    auto update = pending(static_cast<std::uint32_t>(*rid));
    // The same message covers a rid that was never issued.
    if (!update) return reply.reject("Could not find the update " + std::to_string(*rid) + ": it was closed");

    // install leaves the listener empty and needs no onEvent channel.
    DownloadListener listener;
    if (with_download) {
        auto channel = channel_id(*args, "onEvent");
        if (!channel)
            return reply.reject(invalid_args_text("onEvent", command, "expected a channel"));
        // The event is turned into JSON on the worker. Each channel message is then posted, so the
        // messages reach the window on the event loop in the order the download emitted them.
        listener = [&app, label = std::string(call.window_label), id = *channel](const DownloadEvent& event) {
            platform::post([&app, label, id, json = download_event_json(event)] { app.send_channel(label, id, json); });
        };
    }
    // The reply and a copy of the command move into the thread, because handle returns as soon as
    // the thread is detached.
    std::thread([updater, update, listener, reply = std::move(reply), command = std::string(command)]() mutable {
        Result<void> done = command == "download"   ? updater->download(*update, listener)
                            : command == "install" ? updater->install(*update)
                                                   : updater->download_and_install(*update, listener);
        // Success answers JSON null, and a failure carries the download or install error text.
        answer_later(std::move(reply), done ? Result<std::string>(std::string("null")) : Result<std::string>(done.error()));
    }).detach();
}

}  // namespace tickwell
