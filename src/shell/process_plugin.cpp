/*
 * Answers the pages' "exit" and "restart" commands and passes any other command to the base
 * Plugin. Exit resolves the call before asking the application to end; restart holds the reply and
 * only ever rejects it, on failure.
 */
#include "shell/process_plugin.hpp"

#include <memory>

#include "shell/json_args.hpp"

namespace tickwell {

void ProcessPlugin::handle(Application& app, std::string_view command, const Invocation& call, PendingReply reply) {
    if (command == "exit") {
        auto args = JsonArgs::parse(call.args_json);
        auto code = args ? args->integer("code").value_or(0) : 0;
        reply.resolve("null");
        app.request_exit(static_cast<int>(code));
        return;
    }
    if (command == "restart") {
        auto pending = std::make_shared<PendingReply>(std::move(reply));
        app.request_restart([pending](const Error& error) { pending->reject(error.message); });
        return;
    }
    Plugin::handle(app, command, call, std::move(reply));
}

}  // namespace tickwell
