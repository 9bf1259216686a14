// The quick-capture hotkey: its stored accelerator, its registration, and the
// two commands that read and change it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/app_handle.hpp"
#include "base/result.hpp"

namespace tickwell {

class GlobalHotkeys;

// Setting: absent = the default accelerator, empty text = hotkey off.
inline constexpr std::string_view kQuickCaptureShortcutKey = "quick_capture_shortcut";
inline constexpr std::string_view kDefaultQuickCaptureAccelerator = "CommandOrControl+Shift+K";

struct QuickCaptureShortcut {
    std::optional<std::string> accelerator;  // none: the hotkey is switched off
    bool active = false;                     // this program holds the hotkey now

    bool operator==(const QuickCaptureShortcut&) const = default;
};

// {"accelerator":…,"active":…}, both keys always, in that order.
std::string serialize_quick_capture_shortcut(const QuickCaptureShortcut& shortcut);

// The stored accelerator and whether it is registered. Never fails. `hotkeys` may be null.
QuickCaptureShortcut get_quick_capture_shortcut(const AppHandle& app, const GlobalHotkeys* hotkeys);

// Absent or empty switches the hotkey off. A refused change answers an error of
// kind invalid_shortcut (text that does not parse, or a key the layout cannot type)
// or shortcut_in_use, whose text is the pages' code for it, and leaves the stored
// hotkey in force; so does one whose setting cannot be
// stored. The steps below, in one go.
Result<void> set_quick_capture_shortcut(const AppHandle& app, GlobalHotkeys* hotkeys,
                                        const std::optional<std::string>& accelerator);

// set_quick_capture_shortcut in the steps that run where they belong: the grab
// on the window's thread, the write with the other storage commands.
struct QuickCaptureShortcutChange {
    std::optional<Result<void>> refused;  // the answer of a change refused at once; nothing to store then
    std::string store;                    // the text to store
    std::string before;                   // the stored text, whose hotkey comes back if storing fails
};
// On the window's thread: moves the grab.
QuickCaptureShortcutChange begin_quick_capture_shortcut_change(const AppHandle& app, GlobalHotkeys* hotkeys,
                                                               const std::optional<std::string>& accelerator);
// Where storage runs.
Result<void> store_quick_capture_shortcut(const AppHandle& app, const QuickCaptureShortcutChange& change);
// On the window's thread, with what storing gave: a failed write puts the grab
// back as it was, so the hotkey in force is always the stored one.
Result<void> finish_quick_capture_shortcut_change(GlobalHotkeys* hotkeys, const QuickCaptureShortcutChange& change,
                                                  Result<void> stored);
// What get_quick_capture_shortcut tells while `change` waits to be stored: the hotkey grabbed for it.
QuickCaptureShortcut quick_capture_shortcut_in_force(const GlobalHotkeys* hotkeys,
                                                      const QuickCaptureShortcutChange& change);

// Registers the stored hotkey (the default when none is stored, nothing when
// it is switched off), as at start. Failures are dropped.
void register_stored_quick_capture_shortcut(const AppHandle& app, GlobalHotkeys* hotkeys);

}  // namespace tickwell
