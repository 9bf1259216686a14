// How the program ends on purpose (the tray's quit, an update's restart, the
// pages' exit, SIGTERM, SIGINT, SIGHUP): the pages first hand over what they
// hold (an open note draft, the saves still in their chain), then the storage
// worker finishes, then it ends.
#pragma once

#include <functional>

#include "shell/application.hpp"

namespace tickwell {

// The shell's before-end hook. Waits for the pages' answer while they answer or
// storage work moves, about 10 s without either; a page that is gone or still
// loading holds nothing up. When a save still fails, a quit or restart asks the
// user first (default: stay); a signal does not ask.
void before_end(Application& app, EndReason reason, std::function<void(bool may_end)> may_end);

}  // namespace tickwell
