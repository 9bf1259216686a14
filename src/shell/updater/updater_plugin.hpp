// "plugin:updater|check", "download", "install" and "download_and_install" for
// the pages. Network and disk work runs on a worker thread; its channel
// messages and the reply come back on the event loop, in order. An update that
// a check found is held in the application's resource table under its rid.
#pragma once

#include "shell/application.hpp"
#include "shell/updater/updater.hpp"

#include <cstdint>
#include <map>
#include <memory>

namespace tickwell {

class UpdaterPlugin : public Plugin {
public:
    std::string_view name() const override { return "updater"; }
    // Reads the endpoint and public key from the configuration's "updater" settings.
    Result<void> initialize(Application& app) override;
    void handle(Application& app, std::string_view command, const Invocation& call, PendingReply reply) override;

private:
    std::shared_ptr<PendingUpdate> pending(std::uint32_t rid);

    std::shared_ptr<const Updater> updater_;
    // The rids this plugin handed out; the resource table owns the updates.
    std::map<std::uint32_t, std::weak_ptr<PendingUpdate>> issued_;
};

}  // namespace tickwell
