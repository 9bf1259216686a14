// Native open, save and message dialogs for the pages. Each call shows a dialog
// and answers when the user is done; the event loop keeps running meanwhile.
//   "plugin:dialog|open"    { options: { title, multiple, directory, defaultPath, filters } }
//                            -> path, [paths] when multiple, or null when cancelled
//   "plugin:dialog|save"    { options: { title, defaultPath, filters } } -> path or null
//   "plugin:dialog|message" { message, title, kind: "info"|"warning"|"error", buttons }
//                            -> the label of the pressed button
//   filters: [{ name, extensions: ["json", …] }]
//   buttons: "Ok" | "OkCancel" | "YesNo" | "YesNoCancel" | { OkCustom: label }
//            | { OkCancelCustom: [ok, cancel] } | { YesNoCancelCustom: [yes, no, cancel] }
#pragma once

#include <string>
#include <vector>

#include "shell/application.hpp"

namespace tickwell {

class DialogPlugin : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }
    void handle(Application& app, std::string_view command, const Invocation& call, PendingReply reply) override;
};

// The labels of a message dialog's buttons, first the accepting one, last the
// one that closing the dialog means; an error for a form not listed above.
Result<std::vector<std::string>> message_button_labels(std::string_view args_json);

}  // namespace tickwell
