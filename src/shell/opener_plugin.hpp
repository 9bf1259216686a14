// Opens URLs and reveals files with the system's handlers, within the URL scope
// the pages are granted; adds the link-click rule to every page.
#pragma once

#include "shell/application.hpp"

namespace tickwell {

class OpenerPlugin : public Plugin {
public:
    std::string_view name() const override { return "opener"; }
    std::vector<std::string_view> page_scripts() const override;
    void handle(Application& app, std::string_view command, const Invocation& call, PendingReply reply) override;
};

// True when `url` matches one of the opener's granted URL patterns.
bool opener_allows(const ResolvedCapability& capability, std::string_view url);

}  // namespace tickwell
