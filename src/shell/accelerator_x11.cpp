// The hotkey face in X11's terms: keys as keysyms, modifiers as X modifier masks.
#include "shell/global_hotkey_x11.hpp"

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <charconv>
#include <utility>

#include "shell/global_hotkey.hpp"

namespace tickwell {
namespace {

// Holds one entry for every name in the parser's named_keys list, mapped to its X keysym; lookups
// are linear.
constexpr std::pair<std::string_view, unsigned long> named_keysyms[] = {
    {"SPACE", XK_space},
    {"ENTER", XK_Return},
    {"TAB", XK_Tab},
    {"BACKSPACE", XK_BackSpace},
    {"DELETE", XK_Delete},
    {"INSERT", XK_Insert},
    {"ESCAPE", XK_Escape},
    {"HOME", XK_Home},
    {"END", XK_End},
    {"PAGEUP", XK_Page_Up},
    {"PAGEDOWN", XK_Page_Down},
    {"UP", XK_Up},
    {"DOWN", XK_Down},
    {"LEFT", XK_Left},
    {"RIGHT", XK_Right},
    {"CAPSLOCK", XK_Caps_Lock},
    {"NUMLOCK", XK_Num_Lock},
    {"SCROLLLOCK", XK_Scroll_Lock},
    {"PRINTSCREEN", XK_Print},
    {"PAUSE", XK_Pause},
    {"PLUS", XK_plus},
    {"MINUS", XK_minus},
    {"EQUAL", XK_equal},
    {"COMMA", XK_comma},
    {"PERIOD", XK_period},
    {"SLASH", XK_slash},
    {"BACKSLASH", XK_backslash},
    {"SEMICOLON", XK_semicolon},
    {"QUOTE", XK_apostrophe},
    {"BACKQUOTE", XK_grave},
    {"BRACKETLEFT", XK_bracketleft},
    {"BRACKETRIGHT", XK_bracketright},
    {"NUMADD", XK_KP_Add},
    {"NUMSUBTRACT", XK_KP_Subtract},
    {"NUMMULTIPLY", XK_KP_Multiply},
    {"NUMDIVIDE", XK_KP_Divide},
    {"NUMDECIMAL", XK_KP_Decimal},
    {"NUMENTER", XK_KP_Enter},
    {"NUMEQUAL", XK_KP_Equal},
    {"AUDIOVOLUMEUP", XF86XK_AudioRaiseVolume},
    {"AUDIOVOLUMEDOWN", XF86XK_AudioLowerVolume},
    {"AUDIOVOLUMEMUTE", XF86XK_AudioMute},
    {"MEDIAPLAY", XF86XK_AudioPlay},
    {"MEDIAPAUSE", XF86XK_AudioPause},
    {"MEDIASTOP", XF86XK_AudioStop},
    {"MEDIATRACKNEXT", XF86XK_AudioNext},
    {"MEDIATRACKPREV", XF86XK_AudioPrev},
};

}  // namespace

unsigned long x11_keysym(std::string_view key) {
    // Letters map to the lower-case keysyms, which run contiguously: "K" gives XK_a + 10, that is
    // XK_k. Digits are mapped the same way from XK_0.
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return XK_a + static_cast<unsigned long>(key[0] - 'A');
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return XK_0 + static_cast<unsigned long>(key[0] - '0');
    // "NUMPAD7" gives XK_KP_0 + 7, the keypad's own keysym rather than the top-row digit's.
    if (key.size() == 7 && key.starts_with("NUMPAD") && key[6] >= '0' && key[6] <= '9')
        return XK_KP_0 + static_cast<unsigned long>(key[6] - '0');
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        unsigned n = 0;
        // from_chars must consume every character after 'F', and the number must lie in 1 to 24.
        // "F12" gives XK_F1 + 11, while "F0" and "F1X" fall through to the table.
        const auto [end, error] = std::from_chars(key.data() + 1, key.data() + key.size(), n);
        if (error == std::errc() && end == key.data() + key.size() && n >= 1 && n <= 24) return XK_F1 + (n - 1);
    }
    for (const auto& [name, keysym] : named_keysyms)
        if (key == name) return keysym;
    // 0 is NoSymbol in X11, the answer for a name with no keysym here.
    return 0;
}

// Maps the portable modifier bits to X masks, with alt going to Mod1Mask and super to Mod4Mask;
// any bits outside these four are ignored.
unsigned x11_modifier_mask(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & hotkey_modifier::shift) mask |= ShiftMask;
    if (modifiers & hotkey_modifier::control) mask |= ControlMask;
    if (modifiers & hotkey_modifier::alt) mask |= Mod1Mask;
    if (modifiers & hotkey_modifier::super) mask |= Mod4Mask;
    return mask;
}

}  // namespace tickwell
