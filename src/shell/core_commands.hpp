// The shell's own command groups ("plugin:app|…", "plugin:event|…", "plugin:window|…"
// and the rest that are not a plugin's).
#pragma once

#include <string_view>

#include "shell/application.hpp"

namespace tickwell {

// Answers and returns true when `group` is one of the shell's own groups.
bool handle_core_command(Application& app, std::string_view group, std::string_view command, const Invocation& call,
                         PendingReply& reply);

}  // namespace tickwell
