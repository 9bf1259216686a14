// Passive grabs on the root window, seen through a GDK event filter, so the
// presses arrive on the GTK main thread with the rest of the program's events.
#include "shell/global_hotkey.hpp"
#include "shell/global_hotkey_x11.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <array>
#include <tuple>
#include <utility>
#include <vector>

namespace tickwell {

namespace {

constexpr unsigned relevant_modifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

struct Grab {
    Hotkey hotkey;
    KeySym keysym = 0;
    unsigned modifiers = 0;  // the X modifier mask
    KeyCode keycode = 0;     // 0: not grabbed, since a layout change left it without its key or it is taken
    bool pressed = false;
};

// The key that types `keysym` in the current layout, 0 when none does. Asked of GDK's
// keymap, which tells of layout changes and answers on any display.
KeyCode keycode_for(GdkKeymap* keymap, unsigned long keysym) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!keymap || !gdk_keymap_get_entries_for_keyval(keymap, static_cast<guint>(keysym), &keys, &count)) return 0;
    // As Xlib picks: the first group and level that has it, then the lowest key.
    const GdkKeymapKey* best = &keys[0];
    for (gint i = 1; i < count; ++i)
        if (std::tie(keys[i].group, keys[i].level, keys[i].keycode) < std::tie(best->group, best->level, best->keycode))
            best = &keys[i];
    const KeyCode keycode = best->keycode <= 255 ? static_cast<KeyCode>(best->keycode) : 0;
    g_free(keys);
    return keycode;
}

unsigned numlock_mask(Display* display) {
    KeyCode numlock = XKeysymToKeycode(display, XK_Num_Lock);
    if (numlock == 0) return 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return 0;
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[modifier * map->max_keypermod + k] == numlock) mask = 1u << modifier;
    XFreeModifiermap(map);
    return mask;
}

}  // namespace

struct GlobalHotkeys::State {
    GdkKeymap* keymap = nullptr;
    gulong keys_changed = 0;
    GdkDisplay* gdk_display = nullptr;
    Display* display = nullptr;
    Window root = 0;
    std::vector<Grab> grabs;
    std::function<void(const Hotkey&, HotkeyState)> handler;

    // Lock and NumLock must not stop the hotkey, so every combination of them is grabbed too.
    std::array<unsigned, 4> variants() const {
        unsigned numlock = numlock_mask(display);
        return {0u, LockMask, numlock, LockMask | numlock};
    }

    // Another of our hotkeys may be the same physical combination ("Plus" and "=").
    bool held_by_other(const Grab* self, KeyCode keycode, unsigned modifiers) const {
        for (const Grab& grab : grabs)
            if (&grab != self && grab.keycode == keycode && grab.modifiers == modifiers) return true;
        return false;
    }

    Grab* find(const Hotkey& hotkey) {
        for (Grab& grab : grabs)
            if (grab.hotkey == hotkey) return &grab;
        return nullptr;
    }

    // 0, or the X error that refused it.
    int grab(KeyCode keycode, unsigned modifiers) {
        gdk_x11_display_error_trap_push(gdk_display);
        for (unsigned variant : variants())
            XGrabKey(display, keycode, modifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
        // Pops after an XSync, so every grab's answer is in.
        int error = gdk_x11_display_error_trap_pop(gdk_display);
        // Drop the variants we did get: half a hotkey would fire only with NumLock on.
        if (error != 0) ungrab(keycode, modifiers);
        return error;
    }

    void ungrab(KeyCode keycode, unsigned modifiers) {
        gdk_x11_display_error_trap_push(gdk_display);
        for (unsigned variant : variants()) XUngrabKey(display, keycode, modifiers | variant, root);
        // Synced, so the combination is free for others as soon as this returns.
        XSync(display, False);
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
    }

    void release(Grab& grab) {
        if (grab.keycode != 0 && !held_by_other(&grab, grab.keycode, grab.modifiers))
            ungrab(grab.keycode, grab.modifiers);
        grab.keycode = 0;
        grab.pressed = false;
    }

    // Another layout: each hotkey moves to the key that types its key now.
    static void follow_layout(GdkKeymap*, gpointer data) {
        auto* self = static_cast<State*>(data);
        for (Grab& grab : self->grabs) {
            const KeyCode now = keycode_for(self->keymap, grab.keysym);
            if (now == grab.keycode) continue;
            self->release(grab);
            const unsigned modifiers = grab.modifiers;
            if (now != 0 && (self->held_by_other(&grab, now, modifiers) || self->grab(now, modifiers) == 0))
                grab.keycode = now;
        }
    }

    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* self = static_cast<State*>(data);
        auto* event = static_cast<XEvent*>(native);
        if ((event->type != KeyPress && event->type != KeyRelease) || event->xkey.window != self->root)
            return GDK_FILTER_CONTINUE;
        const XKeyEvent& key = event->xkey;
        for (Grab& grab : self->grabs) {
            if (grab.keycode != key.keycode) continue;
            if (event->type == KeyPress) {
                if ((key.state & relevant_modifiers) != grab.modifiers) continue;
                // With detectable auto-repeat a held key sends presses only: report the first.
                if (grab.pressed) return GDK_FILTER_REMOVE;
                grab.pressed = true;
                self->report(grab.hotkey, HotkeyState::Pressed);
                return GDK_FILTER_REMOVE;
            }
            // Users let go of the modifiers first, so the release matches on the key alone.
            if (!grab.pressed) continue;
            grab.pressed = false;
            self->report(grab.hotkey, HotkeyState::Released);
            return GDK_FILTER_REMOVE;
        }
        return GDK_FILTER_CONTINUE;
    }

    void report(Hotkey hotkey, HotkeyState state) {
        // A copy: the handler may unregister the very hotkey it is told about.
        if (auto call = handler) call(hotkey, state);
    }
};

GlobalHotkeys::GlobalHotkeys() : state_(std::make_unique<State>()) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    state_->keymap = gdk_keymap_get_for_display(display);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    state_->gdk_display = display;
    state_->display = GDK_DISPLAY_XDISPLAY(display);
    state_->root = DefaultRootWindow(state_->display);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(state_->display, True, &supported);
    gdk_window_add_filter(nullptr, State::filter, state_.get());
    state_->keys_changed = g_signal_connect(state_->keymap, "keys-changed", G_CALLBACK(State::follow_layout), state_.get());
}

GlobalHotkeys::~GlobalHotkeys() {
    if (!state_->display) return;
    unregister_all();
    g_signal_handler_disconnect(state_->keymap, state_->keys_changed);
    gdk_window_remove_filter(nullptr, State::filter, state_.get());
}

Result<void> GlobalHotkeys::register_hotkey(const Hotkey& hotkey) {
    State& s = *state_;
    if (!s.display) return Error{"Could not register the hotkey: system-wide hotkeys need an X11 display."};
    if (is_registered(hotkey)) return success();
    // One left without its key by a layout change is registered anew.
    unregister(hotkey);
    const KeySym keysym = x11_keysym(hotkey.key);
    const unsigned modifiers = x11_modifier_mask(hotkey.modifiers);
    KeyCode keycode = keycode_for(s.keymap, keysym);
    if (keycode == 0)
        return Error{"Could not register the hotkey: that key is not on this keyboard.", ErrorKind::invalid_shortcut};

    if (!s.held_by_other(nullptr, keycode, modifiers)) {
        int error = s.grab(keycode, modifiers);
        if (error == BadAccess)
            return Error{"Could not register the hotkey: another program already uses that combination.",
                         ErrorKind::shortcut_in_use};
        if (error != 0) return Error{"Could not register the hotkey: the X server refused it."};
    }
    s.grabs.push_back(Grab{hotkey, keysym, modifiers, keycode, false});
    return success();
}

void GlobalHotkeys::unregister(const Hotkey& hotkey) {
    State& s = *state_;
    if (Grab* grab = s.find(hotkey)) {
        s.release(*grab);
        s.grabs.erase(s.grabs.begin() + (grab - s.grabs.data()));
    }
}

void GlobalHotkeys::unregister_all() {
    State& s = *state_;
    while (!s.grabs.empty()) unregister(s.grabs.back().hotkey);
}

bool GlobalHotkeys::is_registered(const Hotkey& hotkey) const {
    for (const Grab& grab : state_->grabs)
        if (grab.hotkey == hotkey) return grab.keycode != 0;
    return false;
}

bool GlobalHotkeys::on_keyboard(const Hotkey& hotkey) const {
    return keycode_for(state_->keymap, x11_keysym(hotkey.key)) != 0;
}

void GlobalHotkeys::set_handler(std::function<void(const Hotkey&, HotkeyState)> handler) {
    state_->handler = std::move(handler);
}

}  // namespace tickwell
