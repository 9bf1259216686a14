// The hotkey notation read into a portable hotkey: modifier bits and the key's one name.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>

#include "shell/global_hotkey.hpp"

namespace tickwell {
namespace {

// Upper-cases byte by byte; the unsigned char cast keeps bytes above 127 out of toupper's
// undefined range.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Strips only space, tab, newline and carriage return, from both ends.
std::string_view trim(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// Names arrive upper-cased, so "ctrl" and "Ctrl" both give control. Several spellings share one
// bit, so "Ctrl+Control+K" sets control once. A result of 0 tells the caller to try the name as a
// key.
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

// Keys written by their own name.
constexpr std::string_view named_keys[] = {
    "SPACE",         "ENTER",          "TAB",          "BACKSPACE",      "DELETE",          "INSERT",
    "ESCAPE",        "HOME",           "END",          "PAGEUP",         "PAGEDOWN",        "UP",
    "DOWN",          "LEFT",           "RIGHT",        "CAPSLOCK",       "NUMLOCK",         "SCROLLLOCK",
    "PRINTSCREEN",   "PAUSE",          "PLUS",         "MINUS",          "EQUAL",           "COMMA",
    "PERIOD",        "SLASH",          "BACKSLASH",    "SEMICOLON",      "QUOTE",           "BACKQUOTE",
    "BRACKETLEFT",   "BRACKETRIGHT",   "NUMADD",       "NUMSUBTRACT",    "NUMMULTIPLY",     "NUMDIVIDE",
    "NUMDECIMAL",    "NUMENTER",       "NUMEQUAL",     "AUDIOVOLUMEUP",  "AUDIOVOLUMEDOWN", "AUDIOVOLUMEMUTE",
    "MEDIAPLAY",     "MEDIAPAUSE",     "MEDIASTOP",    "MEDIATRACKNEXT", "MEDIATRACKPREV",
};

// Other spellings of the same keys, single punctuation characters among them.
constexpr std::pair<std::string_view, std::string_view> other_spellings[] = {
    {"RETURN", "ENTER"},
    {"DEL", "DELETE"},
    {"ESC", "ESCAPE"},
    {"ARROWUP", "UP"},
    {"ARROWDOWN", "DOWN"},
    {"ARROWLEFT", "LEFT"},
    {"ARROWRIGHT", "RIGHT"},
    {"NUMPADADD", "NUMADD"},
    {"NUMPADSUBTRACT", "NUMSUBTRACT"},
    {"NUMPADMULTIPLY", "NUMMULTIPLY"},
    {"NUMPADDIVIDE", "NUMDIVIDE"},
    {"NUMPADDECIMAL", "NUMDECIMAL"},
    {"NUMPADENTER", "NUMENTER"},
    {"NUMPADEQUAL", "NUMEQUAL"},
    {"VOLUMEUP", "AUDIOVOLUMEUP"},
    {"VOLUMEDOWN", "AUDIOVOLUMEDOWN"},
    {"VOLUMEMUTE", "AUDIOVOLUMEMUTE"},
    {"MEDIAPLAYPAUSE", "MEDIAPLAY"},
    {"MEDIATRACKPREVIOUS", "MEDIATRACKPREV"},
    {"`", "BACKQUOTE"},
    {"-", "MINUS"},
    {"=", "EQUAL"},
    {"[", "BRACKETLEFT"},
    {"]", "BRACKETRIGHT"},
    {"\\", "BACKSLASH"},
    {";", "SEMICOLON"},
    {"'", "QUOTE"},
    {",", "COMMA"},
    {".", "PERIOD"},
    {"/", "SLASH"},
};

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The key's one name, or none when `name` (in upper case) names no key.
std::optional<std::string> key_of(const std::string& name) {
    // Single letters and digits are their own names: "K" gives "K".
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || is_digit(name[0]))) return name;
    // Key codes as the web reports them: KeyA, Digit1, Numpad1.
    if (name.size() == 4 && name.starts_with("KEY") && name[3] >= 'A' && name[3] <= 'Z') return name.substr(3);
    if (name.size() == 6 && name.starts_with("DIGIT") && is_digit(name[5])) return name.substr(5);
    // Both "NUMPAD5" and "NUM5" give "NUMPAD5". The size check keeps "NUMADD" out of this branch,
    // so it reaches named_keys.
    for (std::string_view prefix : {"NUMPAD", "NUM"}) {
        if (name.size() == prefix.size() + 1 && name.starts_with(prefix) && is_digit(name.back()))
            return "NUMPAD" + name.substr(name.size() - 1);
    }
    // F1 to F24 only. A leading zero is refused ("F0", "F01"), at most two digits reach stoi, and
    // "F25" passes the digit test but fails the range, falling through to no match.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && name[1] != '0' &&
        std::all_of(name.begin() + 1, name.end(), is_digit)) {
        const int n = std::stoi(name.substr(1));
        if (n >= 1 && n <= 24) return name;
    }
    for (std::string_view key : named_keys)
        if (name == key) return name;
    // "+" has no spelling here because it separates parts, so the plus key is written PLUS. "ESC"
    // gives "ESCAPE", and "," gives "COMMA".
    for (const auto& [spelling, key] : other_spellings)
        if (name == spelling) return std::string(key);
    return std::nullopt;
}

Error parse_error(std::string_view text, std::string_view why) {
    return Error{"Could not read the shortcut \"" + std::string(text) + "\": " + std::string(why),
                 ErrorKind::invalid_shortcut};
}

}  // namespace

// hotkey.text keeps the input exactly as given, spaces and case included. Trace of
// "CommandOrControl+Shift+K": COMMANDORCONTROL sets control, SHIFT sets shift, K becomes the key,
// and the loop ends at the last part.
Result<Hotkey> parse_accelerator(std::string_view text) {
    Hotkey hotkey;
    hotkey.text = std::string(text);
    if (trim(text).empty()) return parse_error(text, "it is empty.");

    std::size_t start = 0;
    while (true) {
        std::size_t plus = text.find('+', start);
        // Each part runs from start to the next '+', or to the end for the last part, with
        // surrounding whitespace trimmed: "Ctrl + K" reads as CTRL and K.
        std::string_view token = trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        bool last = plus == std::string_view::npos;
        // A doubled or trailing '+' gives an empty part: "Shift+" fails here on its second part.
        if (token.empty()) return parse_error(text, "a part is empty.");
        // Checked before the part is read, so any part after the key fails: "K+Shift" is refused
        // when SHIFT is reached.
        if (!hotkey.key.empty()) return parse_error(text, "the key must come last.");

        std::string name = upper(token);
        if (unsigned modifier = modifier_of(name)) {
            hotkey.modifiers |= modifier;
        } else if (auto key = key_of(name)) {
            hotkey.key = std::move(*key);
        } else {
            std::string why = "\"";
            why.append(token).append("\" is not a key.");
            return parse_error(text, why);
        }
        if (last) break;
        start = plus + 1;
    }
    // A text of modifiers only, as in "Ctrl+Shift", leaves the key empty.
    if (hotkey.key.empty()) return parse_error(text, "it has no key.");
    return hotkey;
}

}  // namespace tickwell
