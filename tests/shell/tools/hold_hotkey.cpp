// Holds a key combination as another X client would, for tests of the
// "in use" path: tickwell-hold-hotkey "<accelerator>".
// Prints "held" once the grab is in place (exit 2 when it is refused), then
// keeps it until the process is terminated (the X server drops it then).
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>

#include "shell/global_hotkey.hpp"
#include "shell/global_hotkey_x11.hpp"

namespace {
bool refused = false;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <accelerator>\n", argv[0]);
        return 64;
    }
    auto hotkey = tickwell::parse_accelerator(argv[1]);
    if (!hotkey.ok()) {
        std::fprintf(stderr, "%s\n", hotkey.message().c_str());
        return 64;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    XSetErrorHandler([](Display*, XErrorEvent*) {
        refused = true;
        return 0;
    });
    KeyCode keycode = XKeysymToKeycode(display, static_cast<KeySym>(tickwell::x11_keysym(hotkey->key)));
    XGrabKey(display, keycode, tickwell::x11_modifier_mask(hotkey->modifiers), DefaultRootWindow(display), False,
             GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (refused || keycode == 0) return 2;
    std::puts("held");
    std::fflush(stdout);
    while (true) pause();
}
