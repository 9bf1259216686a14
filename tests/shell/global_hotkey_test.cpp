// gtest before Xlib: Xlib's macros (None, Bool) break gtest's headers.
#include <gtest/gtest.h>

#include "shell/global_hotkey.hpp"

#include <algorithm>
#include <vector>

#include "desktop_session.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tickwell {

void PrintTo(HotkeyState state, std::ostream* out) {
    *out << (state == HotkeyState::Pressed ? "Pressed" : "Released");
}

namespace {

using namespace hotkey_modifier;
using test::pump_for;
using test::pump_until;
using test::run;

TEST(ParseAccelerator, ReadsTheHotkeyNotation) {
    struct Case {
        const char* text;
        unsigned modifiers;
        unsigned long keysym;
    };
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
        EXPECT_EQ(hotkey->keysym, c.keysym) << c.text;
        EXPECT_EQ(hotkey->text, c.text);
    }
}

TEST(ParseAccelerator, RefusesWhatIsNotAHotkey) {
    for (const char* text : {"", "   ", "Ctrl+Shift", "Shift", "Ctrl+", "+K", "Ctrl++K", "K+Ctrl", "Ctrl+A+B",
                             "Ctrl+Hyper+K", "Ctrl+F25", "Ctrl+F0", "Ctrl+KK", "Ctrl+é"}) {
        auto hotkey = parse_accelerator(text);
        EXPECT_FALSE(hotkey.ok()) << '"' << text << '"';
    }
}

using test::OtherClient;

struct Seen {
    std::vector<HotkeyState> states;
    int presses() const { return static_cast<int>(std::count(states.begin(), states.end(), HotkeyState::Pressed)); }
};

class GlobalHotkeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::use_x_display();
        hotkeys = std::make_unique<GlobalHotkeys>();
        hotkeys->set_handler([this](const Hotkey& hotkey, HotkeyState state) {
            last = hotkey;
            seen.states.push_back(state);
        });
    }
    void TearDown() override {
        hotkeys.reset();
        run({"xdotool", "keyup", "ctrl+shift+alt+k"});
    }

    Hotkey parse(const char* text) { return parse_accelerator(text).value(); }

    std::unique_ptr<GlobalHotkeys> hotkeys;
    Seen seen;
    Hotkey last;
};

TEST_F(GlobalHotkeyTest, HeldHotkeyGivesOnePressAndOneRelease) {
    ASSERT_TRUE(hotkeys->register_hotkey(parse("CommandOrControl+Shift+K")).ok());
    EXPECT_TRUE(hotkeys->is_registered(parse("ctrl+shift+k")));

    // Held past the X server's auto-repeat delay (660 ms), which would send repeats.
    ASSERT_EQ(run({"xdotool", "keydown", "ctrl+shift+k"}), 0);
    ASSERT_TRUE(pump_until([&] { return seen.presses() == 1; }));
    pump_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(seen.states, std::vector{HotkeyState::Pressed});
    EXPECT_EQ(last.text, "CommandOrControl+Shift+K");

    // Modifiers let go first: the release still counts.
    ASSERT_EQ(run({"xdotool", "keyup", "ctrl+shift"}), 0);
    ASSERT_EQ(run({"xdotool", "keyup", "k"}), 0);
    ASSERT_TRUE(pump_until([&] { return seen.states.size() == 2; }));
    EXPECT_EQ(seen.states, (std::vector{HotkeyState::Pressed, HotkeyState::Released}));

    // A second press is reported again.
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+k"}), 0);
    ASSERT_TRUE(pump_until([&] { return seen.states.size() == 4; }));
    EXPECT_EQ(seen.presses(), 2);
}

TEST_F(GlobalHotkeyTest, FiresWithNumLockAndCapsLockOn) {
    ASSERT_TRUE(hotkeys->register_hotkey(parse("Ctrl+Shift+K")).ok());
    ASSERT_EQ(run({"xdotool", "key", "Num_Lock", "Caps_Lock"}), 0);
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+k"}), 0);
    bool fired = pump_until([&] { return seen.presses() == 1; });
    run({"xdotool", "key", "Num_Lock", "Caps_Lock"});
    EXPECT_TRUE(fired);
}

TEST_F(GlobalHotkeyTest, OtherCombinationsAndUnregisteredHotkeysDoNothing) {
    ASSERT_TRUE(hotkeys->register_hotkey(parse("Ctrl+Shift+K")).ok());
    ASSERT_EQ(run({"xdotool", "key", "ctrl+k", "ctrl+alt+shift+k", "shift+k"}), 0);
    pump_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(seen.states.empty());

    hotkeys->unregister_all();
    EXPECT_FALSE(hotkeys->is_registered(parse("Ctrl+Shift+K")));
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+k"}), 0);
    pump_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(seen.states.empty());
    // Released for real: another program can take it now.
    EXPECT_TRUE(OtherClient().grab(XK_k, control | shift));
}

TEST_F(GlobalHotkeyTest, CombinationHeldByAnotherClientIsInUse) {
    OtherClient other;
    ASSERT_TRUE(other.grab(XK_j, control | alt));
    auto refused = hotkeys->register_hotkey(parse("Ctrl+Alt+J"));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(hotkey_in_use(refused.error()));
    EXPECT_FALSE(hotkeys->is_registered(parse("Ctrl+Alt+J")));
    // Ours still works next to it.
    EXPECT_TRUE(hotkeys->register_hotkey(parse("Ctrl+Shift+K")).ok());
}

TEST_F(GlobalHotkeyTest, RefusedRegistrationLeavesNoHalfGrab) {
    // The other client holds only the NumLock variant, so our plain grab succeeds
    // before the refusal; it must be given back.
    {
        OtherClient numlock_holder;
        ASSERT_TRUE(numlock_holder.grab(XK_l, control | alt | Mod2Mask));
        auto refused = hotkeys->register_hotkey(parse("Ctrl+Alt+L"));
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(hotkey_in_use(refused.error()));
    }
    EXPECT_TRUE(OtherClient().grab(XK_l, control | alt));
    EXPECT_TRUE(OtherClient().grab(XK_l, control | alt | LockMask));
}

TEST_F(GlobalHotkeyTest, RegisteringTwiceAndUnregisteringOneOfTwo) {
    ASSERT_TRUE(hotkeys->register_hotkey(parse("Ctrl+Shift+K")).ok());
    ASSERT_TRUE(hotkeys->register_hotkey(parse("CmdOrCtrl+Shift+K")).ok());
    ASSERT_TRUE(hotkeys->register_hotkey(parse("Ctrl+Alt+K")).ok());
    hotkeys->unregister(parse("Ctrl+Alt+K"));
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+k"}), 0);
    ASSERT_TRUE(pump_until([&] { return seen.states.size() == 2; }));
    EXPECT_EQ(seen.presses(), 1);
    EXPECT_TRUE(OtherClient().grab(XK_k, control | alt));
}

}  // namespace
}  // namespace tickwell
