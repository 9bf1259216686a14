// The program's compiled-in application context.
#pragma once

#include "shell/context.hpp"
#include "base/result.hpp"

namespace tickwell {

// Builds the context from constants and takes the asset table over. Fails only
// in a broken build (a constant that does not parse).
Result<AppContext> build_app_context(AssetTable assets);

}  // namespace tickwell
