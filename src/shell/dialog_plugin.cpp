/*
 * Turns the pages' dialog commands into `FileDialog` and `MessageDialog` requests and answers from
 * the completion callbacks. The reply moves into a `shared_ptr` captured by each callback, because
 * `std::function` needs a copyable callable. `message_button_labels` validates the button forms,
 * and its labels both fill the dialog and convert the pressed index back into the label returned
 * to the page.
 */
#include "shell/dialog_plugin.hpp"

#include <memory>

#include "base/json_writer.hpp"
#include "shell/dialogs.hpp"
#include "shell/json_args.hpp"

namespace tickwell {

namespace {

void file_dialog(Application& app, bool save, const Invocation& call, PendingReply reply) {
    auto args = JsonArgs::parse(call.args_json);
    if (!args) return reply.reject(args.message());
    // Options may be nested under "options" or given at the top level of the arguments.
    std::optional<JsonArgs> options = args->object("options");
    if (!options) options = *args;
    FileDialog dialog;
    // Saving ignores "directory" and "multiple", so a save dialog always picks one file.
    const bool directory = !save && options->boolean("directory").value_or(false);
    dialog.kind = save ? FileDialog::Kind::save : directory ? FileDialog::Kind::open_folder : FileDialog::Kind::open;
    dialog.multiple = !save && options->boolean("multiple").value_or(false);
    dialog.title = options->string("title").value_or(save ? "Save File" : "Open File");
    dialog.default_path = options->string("defaultPath").value_or("");
    // A filter without a name gets an empty one, and one without extensions gets no patterns.
    for (const auto& f : options->objects("filters").value_or(std::vector<JsonArgs>{})) {
        dialog.filters.push_back(FileFilter{f.string("name").value_or(""),
                                            f.strings("extensions").value_or(std::vector<std::string>{})});
    }
    // Copied out because the callback outlives this function and must know which answer shape to
    // use.
    const bool multiple = dialog.multiple;
    show_file_dialog(app.get_window(call.window_label), dialog,
                     [reply = std::make_shared<PendingReply>(std::move(reply)),
                      multiple](std::optional<std::vector<std::string>> paths) {
                         if (!paths) return reply->resolve("null");
                         // With "multiple" the answer is always an array, even an empty one.
                         if (multiple) return reply->resolve(json_string_array(*paths));
                         // A single pick answers the first path, or null if none came back.
                         reply->resolve(paths->empty() ? "null" : json_string(paths->front()));
                     });
}

void message_dialog(Application& app, const Invocation& call, PendingReply reply) {
    auto args = JsonArgs::parse(call.args_json);
    if (!args) return reply.reject(args.message());
    // Parsed on its own so that an invalid button form rejects before any dialog appears.
    auto labels = message_button_labels(call.args_json);
    if (!labels) return reply.reject(labels.message());
    const std::string kind = args->string("kind").value_or("info");
    // The pages' questions default to their safe answer, the last (cancelling) button.
    const std::size_t safe = labels->size() - 1;
    MessageDialog dialog{.kind = kind == "warning" ? MessageDialog::Kind::warning
                                 : kind == "error" ? MessageDialog::Kind::error
                                                   : MessageDialog::Kind::info,
                         .title = args->string("title"),
                         .message = args->string("message").value_or(""),
                         .buttons = std::move(*labels),
                         .default_button = safe};
    auto shared = std::make_shared<PendingReply>(std::move(reply));
    show_message_dialog(app.get_window(call.window_label), dialog,
                        [shared, labels = dialog.buttons](std::size_t index) { shared->resolve(json_string(labels[index])); });
}

}  // namespace

Result<std::vector<std::string>> message_button_labels(std::string_view args_json) {
    auto args = JsonArgs::parse(args_json);
    if (!args) return Error{args.message()};
    auto fail = [] { return Error{invalid_args_text("buttons", "message", "unknown button set"), ErrorKind::invalid_args}; };
    // Without a preset, the OK label defaults to "Ok" and a cancel button appears only if
    // labelled. For example, okButtonLabel "Go" with cancelButtonLabel "Stop" gives ["Go","Stop"].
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
    // Custom forms are tried in this order. An array of the wrong length falls through to the
    // error, so ["Yes","No"] under YesNoCancelCustom fails.
    if (auto ok = custom->string("OkCustom")) return std::vector<std::string>{*ok};
    if (auto pair = custom->strings("OkCancelCustom"); pair && pair->size() == 2) return *pair;
    if (auto three = custom->strings("YesNoCancelCustom"); three && three->size() == 3) return *three;
    return fail();
}

void DialogPlugin::handle(Application& app, std::string_view command, const Invocation& call, PendingReply reply) {
    if (command == "open") return file_dialog(app, false, call, std::move(reply));
    if (command == "save") return file_dialog(app, true, call, std::move(reply));
    if (command == "message") return message_dialog(app, call, std::move(reply));
    // Any other command goes to the base plugin's handling.
    Plugin::handle(app, command, call, std::move(reply));
}

}  // namespace tickwell
