// Dialogs on GTK: a GtkFileChooserDialog and a GtkMessageDialog, answered from
// their "response" signal.
#include <gtk/gtk.h>

#include <filesystem>

#include "shell/dialogs.hpp"
#include "shell/window_gtk.hpp"

namespace tickwell {

namespace {

// A hidden window is not used as the parent, so the dialog then opens on its own.
GtkWindow* parent_of(Window* window) {
    return window != nullptr && window->is_visible() ? GTK_WINDOW(window->native().window) : nullptr;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const FileFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            // Extension "json" becomes pattern "*.json". The temporary string lives until the call
            // returns, so `c_str` stays valid.
            gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
    }
}

// `data` is the heap callback from `show_file_dialog`. It is called once, then freed, and the
// dialog is destroyed so no later response can reach freed memory.
void on_file_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* done = static_cast<FileDialogDone*>(data);
    std::optional<std::vector<std::string>> paths;
    // Any response except Accept, including closing the window, reports a cancel.
    if (response == GTK_RESPONSE_ACCEPT) {
        paths.emplace();
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        // The names are copied into strings before the list and its strings are freed.
        for (GSList* l = files; l != nullptr; l = l->next) paths->emplace_back(static_cast<char*>(l->data));
        g_slist_free_full(files, g_free);
    }
    (*done)(std::move(paths));
    delete done;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

struct PendingMessage {
    std::function<void(std::size_t)> done;
    std::size_t buttons;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingMessage*>(data);
    // A response outside the button ids, such as a negative one from closing the window, maps to
    // the last button. With three buttons, closing gives index 2.
    const std::size_t index = response >= 0 && static_cast<std::size_t>(response) < pending->buttons
                                  ? static_cast<std::size_t>(response)
                                  : pending->buttons - 1;
    pending->done(index);
    delete pending;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void show_file_dialog(Window* parent, const FileDialog& d, FileDialogDone done) {
    const bool save = d.kind == FileDialog::Kind::save;
    const auto action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                             : (d.kind == FileDialog::Kind::open_folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                        : GTK_FILE_CHOOSER_ACTION_OPEN);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(d.title.c_str(), parent_of(parent), action, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open",
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, d.multiple);
    // Only takes effect for a save chooser.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, d.filters);
    if (!d.default_path.empty()) {
        std::filesystem::path p(d.default_path);
        std::error_code ec;
        // An existing folder becomes the start folder. Otherwise the path's parent folder is used
        // if it exists, and saving proposes the file name. For example, "/tmp/out/report.json"
        // opens in "/tmp/out" with "report.json" proposed.
        if (std::filesystem::is_directory(p, ec)) {
            gtk_file_chooser_set_current_folder(chooser, p.c_str());
        } else {
            if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec)) {
                gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
            }
            if (save) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
        }
    }
    // Ownership of the heap callback passes to `on_file_response`, which deletes it.
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), new FileDialogDone(std::move(done)));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_present(GTK_WINDOW(dialog));
}

void show_message_dialog(Window* parent, const MessageDialog& d, std::function<void(std::size_t)> done) {
    const auto type = d.kind == MessageDialog::Kind::warning ? GTK_MESSAGE_WARNING
                      : d.kind == MessageDialog::Kind::error ? GTK_MESSAGE_ERROR
                                                             : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(parent_of(parent), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                               d.message.c_str());
    if (d.title) gtk_window_set_title(GTK_WINDOW(dialog), d.title->c_str());
    // Added last-to-first so the accepting button sits at the right, as GTK places them.
    for (std::size_t i = d.buttons.size(); i-- > 0;) {
        // Each button's response id is its index, which `on_message_response` passes back
        // unchanged.
        gtk_dialog_add_button(GTK_DIALOG(dialog), d.buttons[i].c_str(), static_cast<gint>(i));
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(d.default_button));
    auto* pending = new PendingMessage{std::move(done), d.buttons.size()};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace tickwell
