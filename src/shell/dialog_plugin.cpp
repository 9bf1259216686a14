#include "shell/dialog_plugin.hpp"

#include <gtk/gtk.h>

#include <filesystem>

#include "base/json_writer.hpp"
#include "shell/json_args.hpp"
#include "shell/window_gtk.hpp"

namespace tickwell {

namespace {

struct PendingDialog {
    PendingReply reply;
    std::vector<std::string> labels;  // message dialogs: response id i -> labels[i]
    bool multiple = false;
};

GtkWindow* parent_of(Application& app, const Invocation& call) {
    Window* window = app.get_window(call.window_label);
    return window != nullptr && window->is_visible() ? GTK_WINDOW(window->native().window) : nullptr;
}

void add_filters(GtkFileChooser* chooser, const JsonArgs& options) {
    auto filters = options.objects("filters");
    if (!filters) return;
    for (const auto& f : *filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        auto extensions = f.strings("extensions").value_or(std::vector<std::string>{});
        gtk_file_filter_set_name(filter, f.string("name").value_or("").c_str());
        for (const auto& ext : extensions) {
            gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

void on_file_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    std::string reply = "null";
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        std::vector<std::string> paths;
        for (GSList* l = files; l != nullptr; l = l->next) paths.emplace_back(static_cast<char*>(l->data));
        g_slist_free_full(files, g_free);
        if (pending->multiple) {
            reply = json_string_array(paths);
        } else if (!paths.empty()) {
            reply = json_string(paths.front());
        }
    }
    pending->reply.resolve(reply);
    delete pending;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void file_dialog(Application& app, bool save, const Invocation& call, PendingReply reply) {
    auto args = JsonArgs::parse(call.args_json);
    if (!args) return reply.reject(args.message());
    std::optional<JsonArgs> options = args->object("options");
    if (!options) options = *args;
    const bool directory = !save && options->boolean("directory").value_or(false);
    const bool multiple = !save && options->boolean("multiple").value_or(false);
    const auto action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                             : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    const std::string title = options->string("title").value_or(save ? "Save File" : "Open File");
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent_of(app, call), action, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open",
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, *options);
    if (auto path = options->string("defaultPath"); path && !path->empty()) {
        std::filesystem::path p(*path);
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            gtk_file_chooser_set_current_folder(chooser, p.c_str());
        } else {
            if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec)) {
                gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
            }
            if (save) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
        }
    }
    auto* pending = new PendingDialog{std::move(reply), {}, multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_present(GTK_WINDOW(dialog));
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    // Closing the dialog counts as its last button (cancel, or the only one).
    std::size_t index = response >= 0 && static_cast<std::size_t>(response) < pending->labels.size()
                            ? static_cast<std::size_t>(response)
                            : pending->labels.size() - 1;
    pending->reply.resolve(json_string(pending->labels[index]));
    delete pending;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void message_dialog(Application& app, const Invocation& call, PendingReply reply) {
    auto args = JsonArgs::parse(call.args_json);
    if (!args) return reply.reject(args.message());
    auto labels = message_button_labels(call.args_json);
    if (!labels) return reply.reject(labels.message());
    const std::string kind = args->string("kind").value_or("info");
    const auto type = kind == "warning" ? GTK_MESSAGE_WARNING : kind == "error" ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO;
    const std::string message = args->string("message").value_or("");
    GtkWidget* dialog = gtk_message_dialog_new(parent_of(app, call), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                               message.c_str());
    if (auto title = args->string("title")) gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    // Shown last-to-first so the accepting button sits at the right, as GTK places them.
    for (std::size_t i = labels->size(); i-- > 0;) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), (*labels)[i].c_str(), static_cast<gint>(i));
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    auto* pending = new PendingDialog{std::move(reply), std::move(*labels), false};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

Result<std::vector<std::string>> message_button_labels(std::string_view args_json) {
    auto args = JsonArgs::parse(args_json);
    if (!args) return Error{args.message()};
    auto fail = [] { return Error{"invalid args `buttons` for command `message`: unknown button set"}; };
    if (args->is_null("buttons")) {
        std::vector<std::string> labels{args->string("okButtonLabel").value_or("Ok")};
        if (auto cancel = args->string("cancelButtonLabel")) labels.push_back(*cancel);
        return labels;
    }
    if (auto preset = args->string("buttons")) {
        if (*preset == "Ok") return std::vector<std::string>{"Ok"};
        if (*preset == "OkCancel") return std::vector<std::string>{"Ok", "Cancel"};
        if (*preset == "YesNo") return std::vector<std::string>{"Yes", "No"};
        if (*preset == "YesNoCancel") return std::vector<std::string>{"Yes", "No", "Cancel"};
        return fail();
    }
    auto custom = args->object("buttons");
    if (!custom) return fail();
    if (auto ok = custom->string("OkCustom")) return std::vector<std::string>{*ok};
    if (auto pair = custom->strings("OkCancelCustom"); pair && pair->size() == 2) return *pair;
    if (auto three = custom->strings("YesNoCancelCustom"); three && three->size() == 3) return *three;
    return fail();
}

void DialogPlugin::handle(Application& app, std::string_view command, const Invocation& call, PendingReply reply) {
    if (command == "open") return file_dialog(app, false, call, std::move(reply));
    if (command == "save") return file_dialog(app, true, call, std::move(reply));
    if (command == "message") return message_dialog(app, call, std::move(reply));
    Plugin::handle(app, command, call, std::move(reply));
}

}  // namespace tickwell
