/*
 * Keeps the quick-capture hotkey's grab in line with its stored setting. Readers go through
 * stored_accelerator, which falls back to the default when nothing is stored, and shortcut_of,
 * which reports the text and whether its hotkey is registered now. A change runs in three steps
 * that share one QuickCaptureShortcutChange. begin drops every grab and tries the new one,
 * grabbing the old text again on refusal; store writes the text; finish grabs the old text again
 * when the write failed. set_quick_capture_shortcut runs the three in a row.
 */
#include "lib/quick_capture.hpp"

#include "base/json_writer.hpp"
#include "shell/global_hotkey.hpp"
#include "storage/database.hpp"

namespace tickwell {

namespace {

// A stored empty string is a value, so value_or keeps it and the hotkey reads as off rather than
// as the default.
std::string stored_accelerator(const AppHandle& app) {
    // An unreadable database reads as absent, so the default applies.
    return get_setting(app, kQuickCaptureShortcutKey).value_or(std::string(kDefaultQuickCaptureAccelerator));
}

// Empty text registers nothing; failures are dropped.
void register_accelerator(GlobalHotkeys* hotkeys, const std::string& text) {
    if (hotkeys == nullptr || text.empty()) return;
    if (auto hotkey = parse_accelerator(text)) (void)hotkeys->register_hotkey(*hotkey);
}

// The pages tell a refusal by its text alone.
Error refusal(ErrorKind kind) {
    return Error{std::string(kind == ErrorKind::shortcut_in_use ? page_error::shortcut_in_use
                                                                 : page_error::invalid_shortcut),
                 kind};
}

// Empty text gives {none, false}. Other text is reported as given even when it does not parse;
// active is then false, as it also is with null hotkeys.
QuickCaptureShortcut shortcut_of(const GlobalHotkeys* hotkeys, std::string text) {
    if (text.empty()) return {std::nullopt, false};
    auto hotkey = parse_accelerator(text);
    const bool active = hotkey.ok() && hotkeys != nullptr && hotkeys->is_registered(*hotkey);
    return {std::move(text), active};
}

}  // namespace

std::string serialize_quick_capture_shortcut(const QuickCaptureShortcut& shortcut) {
    JsonWriter out(JsonWriter::Style::compact);
    out.begin_object();
    out.key("accelerator");
    if (shortcut.accelerator) {
        out.string(*shortcut.accelerator);
    } else {
        out.null();
    }
    out.key("active");
    out.boolean(shortcut.active);
    out.end_object();
    return std::move(out).take();
}

QuickCaptureShortcut get_quick_capture_shortcut(const AppHandle& app, const GlobalHotkeys* hotkeys) {
    return shortcut_of(hotkeys, stored_accelerator(app));
}

void register_stored_quick_capture_shortcut(const AppHandle& app, GlobalHotkeys* hotkeys) {
    if (hotkeys == nullptr) return;
    register_accelerator(hotkeys, stored_accelerator(app));
}

QuickCaptureShortcutChange begin_quick_capture_shortcut_change(const AppHandle& app, GlobalHotkeys* hotkeys,
                                                               const std::optional<std::string>& accelerator) {
    // A read: it does not wait for a save holding the write lock.
    QuickCaptureShortcutChange change;
    change.before = stored_accelerator(app);
    // Every grab is dropped first, so the new accelerator is tried with none of this program's
    // hotkeys held; each refusal below grabs `before` again.
    if (hotkeys != nullptr) hotkeys->unregister_all();
    // Absent or empty: nothing is grabbed and store stays empty, which is then written and later
    // reads back as off.
    if (!accelerator || accelerator->empty()) return change;

    auto hotkey = parse_accelerator(*accelerator);
    if (!hotkey) {
        register_accelerator(hotkeys, change.before);
        change.refused = refusal(ErrorKind::invalid_shortcut);
        return change;
    }
    if (hotkeys == nullptr || !hotkeys->register_hotkey(*hotkey)) {
        // A key the layout cannot type is no hotkey here; it is not in use either.
        const bool typable = hotkeys == nullptr || hotkeys->on_keyboard(*hotkey);
        register_accelerator(hotkeys, change.before);
        change.refused = refusal(typable ? ErrorKind::shortcut_in_use : ErrorKind::invalid_shortcut);
        return change;
    }
    // Stored exactly as sent: the next start parses the same text.
    change.store = *accelerator;
    return change;
}

Result<void> store_quick_capture_shortcut(const AppHandle& app, const QuickCaptureShortcutChange& change) {
    return set_setting(app, kQuickCaptureShortcutKey, change.store);
}

Result<void> finish_quick_capture_shortcut_change(GlobalHotkeys* hotkeys, const QuickCaptureShortcutChange& change,
                                                  Result<void> stored) {
    // The grab is put back only when the write failed; the write's result is handed back unchanged
    // either way.
    if (!stored && hotkeys != nullptr) {
        hotkeys->unregister_all();
        register_accelerator(hotkeys, change.before);
    }
    return stored;
}

QuickCaptureShortcut quick_capture_shortcut_in_force(const GlobalHotkeys* hotkeys,
                                                      const QuickCaptureShortcutChange& change) {
    return shortcut_of(hotkeys, change.store);
}

Result<void> set_quick_capture_shortcut(const AppHandle& app, GlobalHotkeys* hotkeys,
                                        const std::optional<std::string>& accelerator) {
    auto change = begin_quick_capture_shortcut_change(app, hotkeys, accelerator);
    // A refusal answers before anything is written, so the stored setting is left untouched.
    if (change.refused) return *change.refused;
    return finish_quick_capture_shortcut_change(hotkeys, change, store_quick_capture_shortcut(app, change));
}

}  // namespace tickwell
