// The built pages, compiled into the program (generated from dist/ by tools/embed.cpp).
#pragma once

#include "shell/asset_table.hpp"

namespace tickwell {

AssetTable embedded_asset_table();

}  // namespace tickwell
