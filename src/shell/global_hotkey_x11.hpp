// The hotkey face in X11's terms: for the X11 backend, and for tests and tools
// that hold a combination as another X client would.
#pragma once

#include <string_view>

namespace tickwell {

// The X keysym of a hotkey's key (letters in lower case); 0 for a name it does not know.
unsigned long x11_keysym(std::string_view key);
// The X modifier mask of hotkey_modifier bits.
unsigned x11_modifier_mask(unsigned modifiers);

}  // namespace tickwell
