// The default window icon: the product's mark at 32 × 32, RGBA, rows from the top
// (generated from icons/app-icon.svg by tools/render_icon.cpp).
#pragma once

#include <array>
#include <cstdint>

namespace tickwell {

inline constexpr int kDefaultWindowIconSize = 32;
extern const std::array<std::uint8_t, 32 * 32 * 4> kDefaultWindowIconRgba;

}  // namespace tickwell
