// The UTF-8 check shared by the layers.
#pragma once

#include <string_view>

namespace tickwell {

// Whether `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace tickwell
