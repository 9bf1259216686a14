// The hotkey notation read into X keysyms and modifier masks (the X11 backend of the hotkey face).
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "shell/global_hotkey.hpp"

namespace tickwell {
namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

unsigned modifier_of(const std::string& name) {
    using namespace hotkey_modifier;
    if (name == "COMMANDORCONTROL" || name == "COMMANDORCTRL" || name == "CMDORCTRL" ||
        name == "CMDORCONTROL" || name == "CONTROL" || name == "CTRL")
        return control;
    if (name == "SHIFT") return shift;
    if (name == "ALT" || name == "OPTION") return alt;
    if (name == "SUPER" || name == "META" || name == "CMD" || name == "COMMAND") return super;
    return 0;
}

struct Named {
    const char* name;
    unsigned long keysym;
};

constexpr std::array named_keys{
    Named{"SPACE", XK_space},          Named{"ENTER", XK_Return},
    Named{"RETURN", XK_Return},        Named{"TAB", XK_Tab},
    Named{"BACKSPACE", XK_BackSpace},  Named{"DELETE", XK_Delete},
    Named{"DEL", XK_Delete},           Named{"INSERT", XK_Insert},
    Named{"ESCAPE", XK_Escape},        Named{"ESC", XK_Escape},
    Named{"HOME", XK_Home},            Named{"END", XK_End},
    Named{"PAGEUP", XK_Page_Up},       Named{"PAGEDOWN", XK_Page_Down},
    Named{"UP", XK_Up},                Named{"DOWN", XK_Down},
    Named{"LEFT", XK_Left},            Named{"RIGHT", XK_Right},
    Named{"ARROWUP", XK_Up},           Named{"ARROWDOWN", XK_Down},
    Named{"ARROWLEFT", XK_Left},       Named{"ARROWRIGHT", XK_Right},
    Named{"CAPSLOCK", XK_Caps_Lock},   Named{"NUMLOCK", XK_Num_Lock},
    Named{"SCROLLLOCK", XK_Scroll_Lock}, Named{"PRINTSCREEN", XK_Print},
    Named{"PAUSE", XK_Pause},
    Named{"PLUS", XK_plus},            Named{"MINUS", XK_minus},
    Named{"EQUAL", XK_equal},          Named{"COMMA", XK_comma},
    Named{"PERIOD", XK_period},        Named{"SLASH", XK_slash},
    Named{"BACKSLASH", XK_backslash},  Named{"SEMICOLON", XK_semicolon},
    Named{"QUOTE", XK_apostrophe},     Named{"BACKQUOTE", XK_grave},
    Named{"BRACKETLEFT", XK_bracketleft}, Named{"BRACKETRIGHT", XK_bracketright},
    Named{"NUMADD", XK_KP_Add},        Named{"NUMPADADD", XK_KP_Add},
    Named{"NUMSUBTRACT", XK_KP_Subtract}, Named{"NUMPADSUBTRACT", XK_KP_Subtract},
    Named{"NUMMULTIPLY", XK_KP_Multiply}, Named{"NUMPADMULTIPLY", XK_KP_Multiply},
    Named{"NUMDIVIDE", XK_KP_Divide},  Named{"NUMPADDIVIDE", XK_KP_Divide},
    Named{"NUMDECIMAL", XK_KP_Decimal}, Named{"NUMPADDECIMAL", XK_KP_Decimal},
    Named{"NUMENTER", XK_KP_Enter},    Named{"NUMPADENTER", XK_KP_Enter},
    Named{"NUMEQUAL", XK_KP_Equal},    Named{"NUMPADEQUAL", XK_KP_Equal},
    Named{"AUDIOVOLUMEUP", XF86XK_AudioRaiseVolume},
    Named{"VOLUMEUP", XF86XK_AudioRaiseVolume},
    Named{"AUDIOVOLUMEDOWN", XF86XK_AudioLowerVolume},
    Named{"VOLUMEDOWN", XF86XK_AudioLowerVolume},
    Named{"AUDIOVOLUMEMUTE", XF86XK_AudioMute},
    Named{"VOLUMEMUTE", XF86XK_AudioMute},
    Named{"MEDIAPLAY", XF86XK_AudioPlay},  Named{"MEDIAPAUSE", XF86XK_AudioPause},
    Named{"MEDIAPLAYPAUSE", XF86XK_AudioPlay}, Named{"MEDIASTOP", XF86XK_AudioStop},
    Named{"MEDIATRACKNEXT", XF86XK_AudioNext},
    Named{"MEDIATRACKPREV", XF86XK_AudioPrev},
    Named{"MEDIATRACKPREVIOUS", XF86XK_AudioPrev},
};

// Single punctuation characters written as themselves.
constexpr std::array punctuation{
    Named{"`", XK_grave},     Named{"-", XK_minus},       Named{"=", XK_equal},
    Named{"[", XK_bracketleft}, Named{"]", XK_bracketright}, Named{"\\", XK_backslash},
    Named{";", XK_semicolon}, Named{"'", XK_apostrophe},  Named{",", XK_comma},
    Named{".", XK_period},    Named{"/", XK_slash},
};

unsigned long keysym_of(const std::string& name) {
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'A' && c <= 'Z') return XK_a + static_cast<unsigned long>(c - 'A');
        if (c >= '0' && c <= '9') return XK_0 + static_cast<unsigned long>(c - '0');
    }
    // Key codes as the web reports them: KeyA, Digit1, Numpad1.
    if (name.size() == 4 && name.starts_with("KEY") && name[3] >= 'A' && name[3] <= 'Z')
        return XK_a + static_cast<unsigned long>(name[3] - 'A');
    if (name.size() == 6 && name.starts_with("DIGIT") && std::isdigit(static_cast<unsigned char>(name[5])))
        return XK_0 + static_cast<unsigned long>(name[5] - '0');
    for (std::string_view prefix : {"NUMPAD", "NUM"}) {
        if (name.size() == prefix.size() + 1 && name.starts_with(prefix) &&
            std::isdigit(static_cast<unsigned char>(name.back())))
            return XK_KP_0 + static_cast<unsigned long>(name.back() - '0');
    }
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' &&
        std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
        name[1] != '0') {
        int n = std::stoi(name.substr(1));
        if (n >= 1 && n <= 24) return XK_F1 + static_cast<unsigned long>(n - 1);
    }
    for (const Named& key : named_keys)
        if (name == key.name) return key.keysym;
    for (const Named& key : punctuation)
        if (name == key.name) return key.keysym;
    return 0;
}

Error parse_error(std::string_view text, std::string_view why) {
    return Error{"Could not read the shortcut \"" + std::string(text) + "\": " + std::string(why)};
}

}  // namespace

Result<Hotkey> parse_accelerator(std::string_view text) {
    Hotkey hotkey;
    hotkey.text = std::string(text);
    if (trim(text).empty()) return parse_error(text, "it is empty.");

    std::size_t start = 0;
    while (true) {
        std::size_t plus = text.find('+', start);
        std::string_view token = trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        bool last = plus == std::string_view::npos;
        if (token.empty()) return parse_error(text, "a part is empty.");
        if (hotkey.keysym != 0) return parse_error(text, "the key must come last.");

        std::string name = upper(token);
        if (unsigned modifier = modifier_of(name)) {
            hotkey.modifiers |= modifier;
        } else if (unsigned long keysym = keysym_of(name)) {
            hotkey.keysym = keysym;
        } else {
            std::string why = "\"";
            why.append(token).append("\" is not a key.");
            return parse_error(text, why);
        }
        if (last) break;
        start = plus + 1;
    }
    if (hotkey.keysym == 0) return parse_error(text, "it has no key.");
    return hotkey;
}

}  // namespace tickwell
