// Web-driver automation, compiled into test builds only.
#pragma once

namespace tickwell {

// True when the test build was started by a web driver (never in released builds).
bool automation_requested();

}  // namespace tickwell
