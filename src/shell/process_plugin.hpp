// Lets the pages end or restart the program.
#pragma once

#include "shell/application.hpp"

namespace tickwell {

class ProcessPlugin : public Plugin {
public:
    std::string_view name() const override { return "process"; }
    void handle(Application& app, std::string_view command, const Invocation& call, PendingReply reply) override;
};

}  // namespace tickwell
