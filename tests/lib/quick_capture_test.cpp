// The two hotkey commands through the dispatcher, on a real X server (Xvfb)
// with real key presses (xdotool) and a second X client holding grabs.
// gtest before Xlib: Xlib's macros break gtest's headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "desktop_session.hpp"
#include "lib/dispatcher.hpp"
#include "lib/quick_capture.hpp"
#include "shell/global_hotkey.hpp"
#include "storage/database.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tickwell {
namespace {

namespace fs = std::filesystem;

using test::OtherClient;

class QuickCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::use_x_display();
        char pattern[] = "/tmp/tickwell-quick-capture-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        app_ = app_handle_for_base(base_);
    }
    void TearDown() override {
        hotkeys_.reset();
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    // The program as after its setup step: the stored hotkey registered, presses counted.
    void start() {
        hotkeys_ = std::make_unique<GlobalHotkeys>();
        hotkeys_->set_handler([this](const Hotkey&, HotkeyState state) {
            if (state == HotkeyState::Pressed) ++presses_;
        });
        register_stored_quick_capture_shortcut(app_, hotkeys_.get());
    }

    std::string answer(std::string_view name, std::string_view args = "{}") {
        CommandContext ctx{app_, hotkeys_.get()};
        auto reply = invoke_handler(name, args, ctx);
        if (!reply) return "not handled";
        return reply->ok() ? reply->value() : "error: " + reply->message();
    }
    std::string shortcut() { return answer("get_quick_capture_shortcut"); }
    std::string set(std::string_view args) { return answer("set_quick_capture_shortcut", args); }

    // Presses the keys (xdotool names) and tells whether our hotkey fired.
    bool fires(const char* keys) {
        const int before = presses_;
        if (test::run({"xdotool", "key", keys}) != 0) return false;
        return test::pump_until([&] { return presses_ > before; }, std::chrono::milliseconds(3000));
    }
    bool stays_quiet(const char* keys) {
        const int before = presses_;
        if (test::run({"xdotool", "key", keys}) != 0) return false;
        test::pump_for(std::chrono::milliseconds(250));
        return presses_ == before;
    }

    fs::path base_;
    AppHandle app_;
    std::unique_ptr<GlobalHotkeys> hotkeys_;
    int presses_ = 0;
};

// Saves run on their own thread and hold the database's write lock for their
// whole transaction; the hotkey commands run beside them on the window's thread
// and must read the stored hotkey without waiting for the lock.
TEST_F(QuickCaptureTest, ReadsTheStoredHotkeyWhileASaveHoldsTheWriteLock) {
    start();
    ASSERT_EQ(set(R"({"accelerator":"Alt+Shift+J"})"), "null");
    auto writer = open_database(app_);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->execute_batch("BEGIN DEFERRED; DELETE FROM tasks; "
                                      "INSERT OR REPLACE INTO metadata (key, value) "
                                      "VALUES ('quick_capture_shortcut', 'Alt+Shift+L')"));
    EXPECT_EQ(shortcut(), R"({"accelerator":"Alt+Shift+J","active":true})");
    ASSERT_TRUE(writer->execute_batch("ROLLBACK"));
}

TEST_F(QuickCaptureTest, FreshInstallHasTheDefaultHotkeyActive) {
    start();
    EXPECT_EQ(shortcut(), R"({"accelerator":"CommandOrControl+Shift+K","active":true})");
    EXPECT_TRUE(fires("ctrl+shift+k"));
    EXPECT_FALSE(get_setting(app_, kQuickCaptureShortcutKey).has_value());
}

TEST_F(QuickCaptureTest, ReportsTheStoredTextAsStored) {
    struct Case {
        const char* stored;
        const char* reply;
    };
    const Case cases[] = {
        {"", R"({"accelerator":null,"active":false})"},
        {"Ctrl+Nokey", R"({"accelerator":"Ctrl+Nokey","active":false})"},
        {" ctrl + SHIFT + k ", R"({"accelerator":" ctrl + SHIFT + k ","active":true})"},
        {"Alt+\"Q\"", R"({"accelerator":"Alt+\"Q\"","active":false})"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(set_setting(app_, kQuickCaptureShortcutKey, c.stored).ok());
        start();
        EXPECT_EQ(shortcut(), c.reply) << '"' << c.stored << '"';
    }
}

TEST_F(QuickCaptureTest, NotActiveWhenAnotherProgramHeldItAtStart) {
    OtherClient other;
    ASSERT_TRUE(other.grab(XK_k, ControlMask | ShiftMask));
    start();
    EXPECT_EQ(shortcut(), R"({"accelerator":"CommandOrControl+Shift+K","active":false})");
}

TEST_F(QuickCaptureTest, ChangingTheHotkeyMovesTheGrabAndStoresTheTextAsSent) {
    start();
    EXPECT_EQ(set(R"({"accelerator":"ctrl+ALT+m","other":1})"), "null");
    EXPECT_EQ(get_setting(app_, kQuickCaptureShortcutKey), "ctrl+ALT+m");
    EXPECT_EQ(shortcut(), R"({"accelerator":"ctrl+ALT+m","active":true})");
    EXPECT_TRUE(fires("ctrl+alt+m"));
    EXPECT_TRUE(stays_quiet("ctrl+shift+k"));
    // The old combination is free again for other programs.
    EXPECT_TRUE(OtherClient().grab(XK_k, ControlMask | ShiftMask));

    // The one in force, spelled differently: accepted, and it still fires.
    EXPECT_EQ(set(R"({"accelerator":"Ctrl+Alt+M"})"), "null");
    EXPECT_EQ(get_setting(app_, kQuickCaptureShortcutKey), "Ctrl+Alt+M");
    EXPECT_TRUE(fires("ctrl+alt+m"));
}

TEST_F(QuickCaptureTest, SwitchingOffStoresEmptyText) {
    for (const char* args : {R"({"accelerator":null})", "{}", R"({"accelerator":""})"}) {
        ASSERT_TRUE(set_setting(app_, kQuickCaptureShortcutKey, "Ctrl+Alt+O").ok());
        start();
        ASSERT_TRUE(fires("ctrl+alt+o"));
        EXPECT_EQ(set(args), "null") << args;
        EXPECT_TRUE(stays_quiet("ctrl+alt+o")) << args;
        EXPECT_EQ(get_setting(app_, kQuickCaptureShortcutKey), "") << args;
        EXPECT_EQ(shortcut(), R"({"accelerator":null,"active":false})") << args;
    }
}

TEST_F(QuickCaptureTest, RefusedChangeKeepsTheStoredHotkeyInForce) {
    ASSERT_TRUE(set_setting(app_, kQuickCaptureShortcutKey, "Ctrl+Alt+P").ok());
    start();
    OtherClient other;
    ASSERT_TRUE(other.grab(XK_j, ControlMask | Mod1Mask));

    struct Case {
        const char* args;
        const char* error;
    };
    for (const Case& c : {Case{R"({"accelerator":"Ctrl+Shift"})", "error: invalid_shortcut"},
                          Case{R"({"accelerator":"   "})", "error: invalid_shortcut"},
                          // The keymap has no F20 keysym: not on this keyboard, and not in use either.
                          Case{R"({"accelerator":"Ctrl+F20"})", "error: invalid_shortcut"},
                          Case{R"({"accelerator":"Ctrl+Alt+J"})", "error: shortcut_in_use"}}) {
        EXPECT_EQ(set(c.args), c.error) << c.args;
        EXPECT_EQ(get_setting(app_, kQuickCaptureShortcutKey), "Ctrl+Alt+P") << c.args;
        EXPECT_EQ(shortcut(), R"({"accelerator":"Ctrl+Alt+P","active":true})") << c.args;
        EXPECT_TRUE(fires("ctrl+alt+p")) << c.args;
    }
}

TEST_F(QuickCaptureTest, RefusedChangeWithTheHotkeySwitchedOffRegistersNothing) {
    ASSERT_TRUE(set_setting(app_, kQuickCaptureShortcutKey, "").ok());
    start();
    EXPECT_EQ(set(R"({"accelerator":"Ctrl+"})"), "error: invalid_shortcut");
    EXPECT_EQ(shortcut(), R"({"accelerator":null,"active":false})");
    EXPECT_TRUE(stays_quiet("ctrl+shift+k"));
}

// A write that fails puts the grab back as it was, so what the command reports
// is what is grabbed: the stored hotkey.
TEST_F(QuickCaptureTest, AChangeThatCannotBeStoredLeavesTheStoredHotkeyInForce) {
    ASSERT_TRUE(set_setting(app_, kQuickCaptureShortcutKey, "Ctrl+Alt+P").ok());
    start();
    {
        auto db = open_database(app_);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->execute_batch("CREATE TRIGGER refuse BEFORE INSERT ON metadata "
                                      "WHEN NEW.key = 'quick_capture_shortcut' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    for (const char* args : {R"({"accelerator":"Ctrl+Alt+N"})", R"({"accelerator":null})"}) {
        EXPECT_EQ(set(args), "error: Could not save a setting: refused") << args;
        EXPECT_EQ(shortcut(), R"({"accelerator":"Ctrl+Alt+P","active":true})") << args;
        EXPECT_TRUE(fires("ctrl+alt+p")) << args;
        EXPECT_TRUE(stays_quiet("ctrl+alt+n")) << args;
    }
    EXPECT_EQ(get_setting(app_, kQuickCaptureShortcutKey), "Ctrl+Alt+P");
}

TEST_F(QuickCaptureTest, AChangeThatCannotBeStoredInAnUnusableFolderLeavesTheDefaultInForce) {
    // The data folder cannot be made: a file stands in its place. Unreadable reads as the default.
    fs::create_directories(app_.data_dir.parent_path());
    { std::ofstream(app_.data_dir) << "not a folder"; }
    start();
    const std::string reply = set(R"({"accelerator":"Ctrl+Alt+N"})");
    EXPECT_TRUE(reply.starts_with("error: Could not ")) << reply;
    EXPECT_EQ(shortcut(), R"({"accelerator":"CommandOrControl+Shift+K","active":true})");
    EXPECT_TRUE(fires("ctrl+shift+k"));
    EXPECT_TRUE(stays_quiet("ctrl+alt+n"));
}

// The program stores the change on its storage worker; until then the command
// reports the hotkey grabbed for it.
TEST_F(QuickCaptureTest, WhileAChangeWaitsToBeStoredItIsTheOneReported) {
    start();
    auto change = begin_quick_capture_shortcut_change(app_, hotkeys_.get(), std::string("Ctrl+Alt+M"));
    ASSERT_FALSE(change.refused);
    EXPECT_EQ(serialize_quick_capture_shortcut(quick_capture_shortcut_in_force(hotkeys_.get(), change)),
              R"({"accelerator":"Ctrl+Alt+M","active":true})");
    EXPECT_TRUE(fires("ctrl+alt+m"));
    EXPECT_FALSE(get_setting(app_, kQuickCaptureShortcutKey).has_value());
    ASSERT_TRUE(finish_quick_capture_shortcut_change(hotkeys_.get(), change, store_quick_capture_shortcut(app_, change)));
    EXPECT_EQ(shortcut(), R"({"accelerator":"Ctrl+Alt+M","active":true})");
}

}  // namespace
}  // namespace tickwell
