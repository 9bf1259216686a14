// Native open, save and message dialogs: the face the dialog plugin uses;
// dialogs_gtk.cpp is its backend. Each dialog answers once, when the user is
// done, while the event loop keeps running.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tickwell {

class Window;

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // "json", or "*" for any file
};

struct FileDialog {
    enum class Kind { open, open_folder, save } kind = Kind::open;
    std::string title;
    bool multiple = false;
    // A folder to start in, or (saving) a file whose folder and name are proposed.
    std::string default_path;
    std::vector<FileFilter> filters;
};

// The chosen paths, or nothing when the user cancelled.
using FileDialogDone = std::function<void(std::optional<std::vector<std::string>> paths)>;

// `parent`, when given and shown, is the window the dialog belongs to.
void show_file_dialog(Window* parent, const FileDialog& dialog, FileDialogDone done);

struct MessageDialog {
    enum class Kind { info, warning, error } kind = Kind::info;
    std::optional<std::string> title;  // none: the platform's default
    std::string message;
    std::vector<std::string> buttons;  // the accepting one first; never empty
    std::size_t default_button = 0;    // the one Return presses
};

// The index of the pressed button; closing the dialog counts as the last one.
void show_message_dialog(Window* parent, const MessageDialog& dialog, std::function<void(std::size_t)> done);

}  // namespace tickwell
