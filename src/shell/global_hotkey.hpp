// System-wide hotkeys: the accelerator notation, and a set of registered hotkeys
// that report their presses. The X11 backend translates keys and modifiers
// (global_hotkey_x11.hpp).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tickwell {

namespace hotkey_modifier {
inline constexpr unsigned shift = 1u << 0;
inline constexpr unsigned control = 1u << 1;
inline constexpr unsigned alt = 1u << 2;
inline constexpr unsigned super = 1u << 3;
}  // namespace hotkey_modifier

struct Hotkey {
    unsigned modifiers = 0;  // hotkey_modifier bits
    // The key's one name whatever its spelling: "K", "7", "F12", "NUMPAD3", "ENTER", "SLASH".
    std::string key;
    std::string text;  // the accelerator text it was parsed from

    // Two hotkeys are the same combination whatever their spelling.
    bool operator==(const Hotkey& other) const { return modifiers == other.modifiers && key == other.key; }
};

// Accelerator notation: '+'-separated modifiers first, one key last, e.g.
// "CommandOrControl+Shift+K". Names are case-insensitive; CommandOrControl and
// CmdOrCtrl mean Control here. Fails (ErrorKind::invalid_shortcut) on empty text,
// modifiers without a key, a key that is not last, or an unknown name.
Result<Hotkey> parse_accelerator(std::string_view text);

enum class HotkeyState { Pressed, Released };

class GlobalHotkeys {
public:
    // Needs the display open first (platform::open_display); works when it is X11
    // (elsewhere every registration fails).
    GlobalHotkeys();
    ~GlobalHotkeys();
    GlobalHotkeys(const GlobalHotkeys&) = delete;
    GlobalHotkeys& operator=(const GlobalHotkeys&) = delete;

    // Registering a combination already held by this object succeeds and changes nothing.
    // The grab is on the key that types the hotkey's key in the current layout, and
    // moves with it when the layout changes. A combination another program holds
    // fails with ErrorKind::shortcut_in_use, a key this keyboard lacks with
    // ErrorKind::invalid_shortcut.
    Result<void> register_hotkey(const Hotkey& hotkey);
    void unregister(const Hotkey& hotkey);
    void unregister_all();
    // False too while a layout change has left it without its key, or it lost its key to another program.
    bool is_registered(const Hotkey& hotkey) const;
    // Whether the current layout has a key that types the hotkey's key.
    bool on_keyboard(const Hotkey& hotkey) const;

    // Called on the GTK main thread once per press (never for key repeat)
    // and once per release.
    void set_handler(std::function<void(const Hotkey&, HotkeyState)> handler);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace tickwell
