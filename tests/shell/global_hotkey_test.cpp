// gtest before Xlib: Xlib's macros (None, Bool) break gtest's headers.
#include <gtest/gtest.h>

#include "shell/global_hotkey.hpp"
#include "shell/global_hotkey_x11.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "desktop_session.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tickwell {

// Lets gtest print HotkeyState values by name in failed expectations.
void PrintTo(HotkeyState state, std::ostream* out) {
    *out << (state == HotkeyState::Pressed ? "Pressed" : "Released");
}

namespace {

using namespace hotkey_modifier;

// Unwraps the parse result; it is used only on texts the tests expect to be valid.
Hotkey parse(const std::string& text) { return parse_accelerator(text).value(); }
using test::pump_for;
using test::pump_until;
using test::run;

TEST(ParseAccelerator, ReadsTheHotkeyNotation) {
    struct Case {
        const char* text;
        unsigned modifiers;
        unsigned long keysym;
    };
    // Modifier names have several spellings and any case, and spaces around parts are trimmed. A
    // repeated modifier counts once, and the original text is kept unchanged in hotkey->text.
    const Case cases[] = {
        {"CommandOrControl+Shift+K", control | shift, XK_k},
        {"CmdOrCtrl+Alt+Space", control | alt, XK_space},
        {"ctrl+shift+k", control | shift, XK_k},
        {" Control + Shift + K ", control | shift, XK_k},
        {"Option+Super+7", alt | super, XK_7},
        {"Meta+F12", super, XK_F12},
        {"Shift+F24", shift, XK_F24},
        {"Alt+Up", alt, XK_Up},
        {"Alt+ArrowDown", alt, XK_Down},
        {"Ctrl+Enter", control, XK_Return},
        {"Ctrl+KeyQ", control, XK_q},
        {"Ctrl+Digit3", control, XK_3},
        {"Ctrl+Plus", control, XK_plus},
        {"Ctrl+/", control, XK_slash},
        {"Ctrl+Ctrl+K", control, XK_k},
        {"F5", 0, XK_F5},
    };
    for (const Case& c : cases) {
        auto hotkey = parse_accelerator(c.text);
        ASSERT_TRUE(hotkey.ok()) << c.text << ": " << hotkey.message();
        EXPECT_EQ(hotkey->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(x11_keysym(hotkey->key), c.keysym) << c.text;
        EXPECT_EQ(hotkey->text, c.text);
    }
    // The four modifier bits map to the X masks Control, Shift, Mod1 and Mod4.
    EXPECT_EQ(x11_modifier_mask(control | shift | alt | super), unsigned{ControlMask | ShiftMask | Mod1Mask | Mod4Mask});
}

// The notation's names are read in one file and given keysyms in another: each must reach a keysym.
TEST(ParseAccelerator, EveryNamedKeyHasAKeysymAndSpellingsOfOneKeyAreOneHotkey) {
    const char* names[] = {
        "Space", "Enter", "Tab", "Backspace", "Delete", "Insert", "Escape", "Home", "End", "PageUp", "PageDown",
        "Up", "Down", "Left", "Right", "CapsLock", "NumLock", "ScrollLock", "PrintScreen", "Pause", "Plus", "Minus",
        "Equal", "Comma", "Period", "Slash", "Backslash", "Semicolon", "Quote", "Backquote", "BracketLeft",
        "BracketRight", "NumAdd", "NumSubtract", "NumMultiply", "NumDivide", "NumDecimal", "NumEnter", "NumEqual",
        "AudioVolumeUp", "AudioVolumeDown", "AudioVolumeMute", "MediaPlay", "MediaPause", "MediaStop",
        "MediaTrackNext", "MediaTrackPrev", "Numpad0", "Num9", "F1", "F24", "A", "Z", "0", "9"};
    // Every name must reach a non-zero keysym through x11_keysym.
    for (const char* name : names) {
        auto hotkey = parse_accelerator(std::string("Ctrl+") + name);
        ASSERT_TRUE(hotkey.ok()) << name << ": " << hotkey.message();
        EXPECT_NE(x11_keysym(hotkey->key), 0u) << name;
    }
    const std::pair<const char*, const char*> same[] = {
        {"Return", "Enter"}, {"Del", "Delete"}, {"Esc", "Escape"}, {"ArrowUp", "Up"}, {"ArrowDown", "Down"},
        {"ArrowLeft", "Left"}, {"ArrowRight", "Right"}, {"NumpadAdd", "NumAdd"}, {"NumpadSubtract", "NumSubtract"},
        {"NumpadMultiply", "NumMultiply"}, {"NumpadDivide", "NumDivide"}, {"NumpadDecimal", "NumDecimal"},
        {"NumpadEnter", "NumEnter"}, {"NumpadEqual", "NumEqual"}, {"VolumeUp", "AudioVolumeUp"},
        {"VolumeDown", "AudioVolumeDown"}, {"VolumeMute", "AudioVolumeMute"}, {"MediaPlayPause", "MediaPlay"},
        {"MediaTrackPrevious", "MediaTrackPrev"}, {"`", "Backquote"}, {"-", "Minus"}, {"=", "Equal"},
        {"[", "BracketLeft"}, {"]", "BracketRight"}, {"\\", "Backslash"}, {";", "Semicolon"}, {"'", "Quote"},
        {",", "Comma"}, {".", "Period"}, {"/", "Slash"}, {"KeyQ", "q"}, {"Digit3", "3"}, {"Num4", "Numpad4"}};
    // Each alternative spelling, with the modifier in either case, must give a Hotkey equal to the
    // one from the other spelling.
    for (const auto& [one, other] : same) {
        EXPECT_EQ(parse(std::string("Alt+") + one), parse(std::string("alt+") + other)) << one << " / " << other;
    }
    // Plus names its own keysym, not the key it shares with equals.
    EXPECT_NE(parse("Ctrl+Plus"), parse("Ctrl+="));
}

TEST(ParseAccelerator, RefusesWhatIsNotAHotkey) {
    // Refused: blank text, modifiers only, empty parts, a modifier after the key, two keys, an
    // unknown modifier, function keys outside 1 to 24, unknown names and non-ASCII keys, each with
    // the invalid_shortcut kind.
    for (const char* text : {"", "   ", "Ctrl+Shift", "Shift", "Ctrl+", "+K", "Ctrl++K", "K+Ctrl", "Ctrl+A+B",
                             "Ctrl+Hyper+K", "Ctrl+F25", "Ctrl+F0", "Ctrl+KK", "Ctrl+é"}) {
        auto hotkey = parse_accelerator(text);
        ASSERT_FALSE(hotkey.ok()) << '"' << text << '"';
        EXPECT_EQ(hotkey.error().kind, ErrorKind::invalid_shortcut) << '"' << text << '"';
    }
}

using test::OtherClient;

// Records every state handed to the handler, in order.
struct Seen {
    std::vector<HotkeyState> states;
    int presses() const { return static_cast<int>(std::count(states.begin(), states.end(), HotkeyState::Pressed)); }
};

class GlobalHotkeyTest : public ::testing::Test {
protected:
    // Each test gets the shared Xvfb display and a fresh GlobalHotkeys whose handler records the
    // last hotkey and every state.
    void SetUp() override {
        test::use_x_display();
        hotkeys = std::make_unique<GlobalHotkeys>();
        hotkeys->set_handler([this](const Hotkey& hotkey, HotkeyState state) {
            last = hotkey;
            seen.states.push_back(state);
        });
    }
    // Destroying the hotkeys first gives back its grabs; the keyup then clears any keys a failing
    // test left held, so the next test starts clean.
    void TearDown() override {
        hotkeys.reset();
        run({"xdotool", "keyup", "ctrl+shift+alt+k"});
    }

    std::unique_ptr<GlobalHotkeys> hotkeys;
    Seen seen;
    Hotkey last;
};

TEST_F(GlobalHotkeyTest, HeldHotkeyGivesOnePressAndOneRelease) {
    ASSERT_TRUE(hotkeys->register_hotkey(parse("CommandOrControl+Shift+K")).ok());
    EXPECT_TRUE(hotkeys->is_registered(parse("ctrl+shift+k")));

    // Held past the X server's auto-repeat delay (660 ms), which would send repeats.
    ASSERT_EQ(run({"xdotool", "keydown", "ctrl+shift+k"}), 0);
    // The test waits for the first press, then keeps pumping to show that no repeat presses
    // arrive.
    ASSERT_TRUE(pump_until([&] { return seen.presses() == 1; }));
    pump_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(seen.states, std::vector{HotkeyState::Pressed});
    EXPECT_EQ(last.text, "CommandOrControl+Shift+K");

    // Modifiers let go first: the release still counts.
    ASSERT_EQ(run({"xdotool", "keyup", "ctrl+shift"}), 0);
    ASSERT_EQ(run({"xdotool", "keyup", "k"}), 0);
    // The release is reported once the main key goes up, even with no modifiers still down.
    ASSERT_TRUE(pump_until([&] { return seen.states.size() == 2; }));
    EXPECT_EQ(seen.states, (std::vector{HotkeyState::Pressed, HotkeyState::Released}));

    // A second press is reported again.
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+k"}), 0);
    // A full key tap yields a press and a release, four states in all.
    ASSERT_TRUE(pump_until([&] { return seen.states.size() == 4; }));
    EXPECT_EQ(seen.presses(), 2);
}

TEST_F(GlobalHotkeyTest, FiresWithNumLockAndCapsLockOn) {
    ASSERT_TRUE(hotkeys->register_hotkey(parse("Ctrl+Shift+K")).ok());
    // The lock keys add their own modifier bits to key events, and the hotkey must still match
    // with them on.
    ASSERT_EQ(run({"xdotool", "key", "Num_Lock", "Caps_Lock"}), 0);
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+k"}), 0);
    bool fired = pump_until([&] { return seen.presses() == 1; });
    // The locks are toggled back off before the check, so a failure does not leave them on for
    // later tests.
    run({"xdotool", "key", "Num_Lock", "Caps_Lock"});
    EXPECT_TRUE(fired);
}

TEST_F(GlobalHotkeyTest, OtherCombinationsAndUnregisteredHotkeysDoNothing) {
    ASSERT_TRUE(hotkeys->register_hotkey(parse("Ctrl+Shift+K")).ok());
    // Subsets and supersets of the registered modifiers do not fire it.
    ASSERT_EQ(run({"xdotool", "key", "ctrl+k", "ctrl+alt+shift+k", "shift+k"}), 0);
    pump_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(seen.states.empty());

    hotkeys->unregister_all();
    EXPECT_FALSE(hotkeys->is_registered(parse("Ctrl+Shift+K")));
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+k"}), 0);
    pump_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(seen.states.empty());
    // Released for real: another program can take it now.
    EXPECT_TRUE(OtherClient().grab(XK_k, ControlMask | ShiftMask));
}

TEST_F(GlobalHotkeyTest, CombinationHeldByAnotherClientIsInUse) {
    OtherClient other;
    // The other client takes Ctrl+Alt+J first, so our grab of the same combination is refused.
    ASSERT_TRUE(other.grab(XK_j, ControlMask | Mod1Mask));
    auto refused = hotkeys->register_hotkey(parse("Ctrl+Alt+J"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ErrorKind::shortcut_in_use);
    EXPECT_EQ(refused.message(), "Could not register the hotkey: another program already uses that combination.");
    EXPECT_FALSE(hotkeys->is_registered(parse("Ctrl+Alt+J")));
    // Ours still works next to it.
    EXPECT_TRUE(hotkeys->register_hotkey(parse("Ctrl+Shift+K")).ok());
}

TEST_F(GlobalHotkeyTest, RefusedRegistrationLeavesNoHalfGrab) {
    // The other client holds only the NumLock variant, so our plain grab succeeds
    // before the refusal; it must be given back.
    {
        OtherClient numlock_holder;
        ASSERT_TRUE(numlock_holder.grab(XK_l, ControlMask | Mod1Mask | Mod2Mask));
        auto refused = hotkeys->register_hotkey(parse("Ctrl+Alt+L"));
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().kind, ErrorKind::shortcut_in_use);
    }
    // After the scope closes, the plain and Caps Lock variants must be free for another client, so
    // nothing of the refused grab is left.
    EXPECT_TRUE(OtherClient().grab(XK_l, ControlMask | Mod1Mask));
    EXPECT_TRUE(OtherClient().grab(XK_l, ControlMask | Mod1Mask | LockMask));
}

TEST_F(GlobalHotkeyTest, RegisteringTwiceAndUnregisteringOneOfTwo) {
    // Two spellings of one combination are one hotkey, and registering it again succeeds.
    ASSERT_TRUE(hotkeys->register_hotkey(parse("Ctrl+Shift+K")).ok());
    ASSERT_TRUE(hotkeys->register_hotkey(parse("CmdOrCtrl+Shift+K")).ok());
    ASSERT_TRUE(hotkeys->register_hotkey(parse("Ctrl+Alt+K")).ok());
    // Only the unregistered combination is given back; Ctrl+Shift+K still fires once, and
    // Ctrl+Alt+K is free to grab.
    hotkeys->unregister(parse("Ctrl+Alt+K"));
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+k"}), 0);
    ASSERT_TRUE(pump_until([&] { return seen.states.size() == 2; }));
    EXPECT_EQ(seen.presses(), 1);
    EXPECT_TRUE(OtherClient().grab(XK_k, ControlMask | Mod1Mask));
}

// Keycodes of the evdev keymap: the key of row 2's first letter (Q in QWERTY, A in
// AZERTY), the one below it (A in QWERTY, Q in AZERTY), and F20 (no F20 keysym on it).
constexpr const char* row2_first = "24";
constexpr const char* row3_first = "38";

// Switches the test display's layout and waits until GDK has it.
bool use_layout(const char* layout, unsigned long keysym, KeyCode keycode) {
    // Returns false if setxkbmap fails or if GDK does not map the keysym to that keycode within
    // the pump limit.
    if (run({"setxkbmap", layout}) != 0) return false;
    return pump_until([&] {
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        bool found = false;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                              static_cast<guint>(keysym), &keys, &count)) {
            // Only group 0 counts, which is the layout just set.
            for (gint i = 0; i < count; ++i) found = found || (keys[i].keycode == keycode && keys[i].group == 0);
            g_free(keys);
        }
        return found;
    });
}

// Builds an xdotool key argument that presses the modifiers with a key given by its keycode.
std::string combo(const char* modifiers, const char* keycode) { return std::string(modifiers) + "+" + keycode; }

TEST_F(GlobalHotkeyTest, GrabsTheKeyThatTypesTheLetterAndFollowsTheLayout) {
    // The display is this process's own, but the tests in it share it.
    struct Restore {
        // Restores the us layout even if an assertion ends the test early.
        ~Restore() { run({"setxkbmap", "us"}); }
    } restore;
    const Hotkey letter = parse("Ctrl+Shift+A");
    const Hotkey digit = parse("Ctrl+Alt+1");
    ASSERT_TRUE(hotkeys->register_hotkey(letter).ok());
    ASSERT_TRUE(hotkeys->register_hotkey(digit).ok());
    // On us, keycode 38 types A, so the letter hotkey fires.
    ASSERT_EQ(run({"xdotool", "key", combo("ctrl+shift", row3_first)}), 0);
    ASSERT_TRUE(pump_until([&] { return seen.presses() == 1; }));

    // AZERTY: A moves up a row, 1 stays (it is typed with Shift there).
    ASSERT_TRUE(use_layout("fr", XK_a, 24));
    EXPECT_TRUE(hotkeys->is_registered(letter));
    // Under fr, keycode 38 types Q, so the same press no longer matches, and the grab on that key
    // has been given back.
    ASSERT_EQ(run({"xdotool", "key", combo("ctrl+shift", row3_first)}), 0);
    pump_for(std::chrono::milliseconds(200));
    EXPECT_EQ(seen.presses(), 1) << "the key that types Q now";
    EXPECT_TRUE(OtherClient().grab(XK_q, ControlMask | ShiftMask)) << "given back";
    // Keycode 24 types A under fr, and the press of keycode 10 must fire the digit hotkey, which
    // keeps its key.
    ASSERT_EQ(run({"xdotool", "key", combo("ctrl+shift", row2_first), "ctrl+alt+10"}), 0);
    EXPECT_TRUE(pump_until([&] { return seen.presses() == 3; }));

    // A layout without Latin letters: the letter hotkey waits without a key, and comes back with one.
    ASSERT_TRUE(use_layout("ru", XK_Cyrillic_shorti, 24));
    // With no key typing a, the letter hotkey is neither grabbed nor on the keyboard, while the
    // digit keeps its grab.
    EXPECT_FALSE(hotkeys->is_registered(letter));
    EXPECT_FALSE(hotkeys->on_keyboard(letter));
    EXPECT_TRUE(hotkeys->is_registered(digit));
    // Going back to us grabs the letter again without a new register call.
    ASSERT_TRUE(use_layout("us", XK_a, 38));
    EXPECT_TRUE(hotkeys->is_registered(letter));
    ASSERT_EQ(run({"xdotool", "key", combo("ctrl+shift", row3_first)}), 0);
    EXPECT_TRUE(pump_until([&] { return seen.presses() == 4; }));

    // Registered under AZERTY: the key labelled A there.
    hotkeys->unregister_all();
    ASSERT_TRUE(use_layout("fr", XK_a, 24));
    // Registration picks the key for the current layout, so under fr it grabs keycode 24.
    ASSERT_TRUE(hotkeys->register_hotkey(letter).ok());
    ASSERT_EQ(run({"xdotool", "key", combo("ctrl+shift", row2_first)}), 0);
    EXPECT_TRUE(pump_until([&] { return seen.presses() == 5; }));
}

TEST_F(GlobalHotkeyTest, KeyTheLayoutCannotTypeIsNotOnTheKeyboard) {
    // F13 to F24 are other keysyms on the evdev keymap (F20 is the microphone's mute).
    for (const char* text : {"Ctrl+F13", "Ctrl+F20", "Alt+F24"}) {
        const Hotkey hotkey = parse(text);
        // Each keysym here is refused with invalid_shortcut and left unregistered, and the test
        // expects on_keyboard to report it absent first.
        EXPECT_FALSE(hotkeys->on_keyboard(hotkey)) << text;
        auto refused = hotkeys->register_hotkey(hotkey);
        ASSERT_FALSE(refused.ok()) << text;
        EXPECT_EQ(refused.error().kind, ErrorKind::invalid_shortcut) << text;
        EXPECT_FALSE(hotkeys->is_registered(hotkey)) << text;
    }
    // Keys the layout does type are on the keyboard.
    EXPECT_TRUE(hotkeys->on_keyboard(parse("Ctrl+F12")));
    EXPECT_TRUE(hotkeys->on_keyboard(parse("Ctrl+Shift+K")));
}

}  // namespace
}  // namespace tickwell
