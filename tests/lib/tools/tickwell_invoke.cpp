// tickwell-invoke NAME [ARGUMENT-JSON]
//
// Runs one command through the dispatcher against the data folder under
// $XDG_DATA_HOME, and prints the compact reply; an error text goes to the error
// output with exit code 1, a usage or display problem gives 2. The hotkey
// commands run on the X display in $DISPLAY, after the stored hotkey has been
// registered as the program does at start; the grabs end with this process.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "lib/dispatcher.hpp"
#include "lib/quick_capture.hpp"
#include "shell/global_hotkey.hpp"
#include "storage/app_handle.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tickwell-invoke NAME [ARGUMENT-JSON]\n");
        return 2;
    }
    const std::string_view name = argv[1];
    const std::string_view args = argc == 3 ? std::string_view(argv[2]) : std::string_view("{}");

    const tickwell::AppHandle app = tickwell::app_handle_from_environment();
    std::unique_ptr<tickwell::GlobalHotkeys> hotkeys;
    if (name == "get_quick_capture_shortcut" || name == "set_quick_capture_shortcut") {
        if (!gtk_init_check(nullptr, nullptr)) {
            std::fprintf(stderr, "tickwell-invoke: cannot open the X display\n");
            return 2;
        }
        hotkeys = std::make_unique<tickwell::GlobalHotkeys>();
        tickwell::register_stored_quick_capture_shortcut(app, hotkeys.get());
    }

    tickwell::CommandContext ctx{app, hotkeys.get()};
    auto reply = tickwell::invoke_handler(name, args, ctx);
    if (!reply) {
        std::fprintf(stderr, "Command %s not found\n", argv[1]);
        return 1;
    }
    if (!*reply) {
        std::fprintf(stderr, "%s\n", reply->message().c_str());
        return 1;
    }
    std::fwrite(reply->value().data(), 1, reply->value().size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
