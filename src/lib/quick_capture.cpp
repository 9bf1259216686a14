#include "lib/quick_capture.hpp"

#include "base/json_writer.hpp"
#include "shell/global_hotkey.hpp"
#include "storage/database.hpp"

namespace tickwell {

namespace {

std::string stored_accelerator(const AppHandle& app) {
    // An unreadable database reads as absent, so the default applies.
    return get_setting(app, kQuickCaptureShortcutKey).value_or(std::string(kDefaultQuickCaptureAccelerator));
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
    std::string text = stored_accelerator(app);
    if (text.empty()) return {std::nullopt, false};
    auto hotkey = parse_accelerator(text);
    const bool active = hotkey.ok() && hotkeys != nullptr && hotkeys->is_registered(*hotkey);
    return {std::move(text), active};
}

void register_stored_quick_capture_shortcut(const AppHandle& app, GlobalHotkeys* hotkeys) {
    if (hotkeys == nullptr) return;
    const std::string text = stored_accelerator(app);
    if (text.empty()) return;
    if (auto hotkey = parse_accelerator(text)) (void)hotkeys->register_hotkey(*hotkey);
}

Result<void> set_quick_capture_shortcut(const AppHandle& app, GlobalHotkeys* hotkeys,
                                        const std::optional<std::string>& accelerator) {
    if (hotkeys != nullptr) hotkeys->unregister_all();
    if (!accelerator || accelerator->empty()) return set_setting(app, kQuickCaptureShortcutKey, "");

    auto hotkey = parse_accelerator(*accelerator);
    if (!hotkey) {
        register_stored_quick_capture_shortcut(app, hotkeys);
        return Error{std::string(kInvalidShortcut)};
    }
    if (hotkeys == nullptr || !hotkeys->register_hotkey(*hotkey)) {
        // A key the layout cannot type is no hotkey here; it is not in use either.
        const bool typable = hotkeys == nullptr || hotkeys->on_keyboard(*hotkey);
        register_stored_quick_capture_shortcut(app, hotkeys);
        return Error{std::string(typable ? kShortcutInUse : kInvalidShortcut)};
    }
    // Stored exactly as sent: the next start parses the same text.
    return set_setting(app, kQuickCaptureShortcutKey, *accelerator);
}

}  // namespace tickwell
