#include "shell/single_instance_plugin.hpp"

#include "shell/automation.hpp"

namespace tickwell {

Result<StartOutcome> SingleInstancePlugin::before_display(Application& app) {
    // A web driver starts its own copy of the test build beside any other.
    if (automation_requested()) return StartOutcome::go_on();
    instance_.emplace(SingleInstance::acquire(app.context().identifier));
    if (!instance_->is_primary()) return StartOutcome::end(0);
    return StartOutcome::go_on();
}

Result<void> SingleInstancePlugin::initialize(Application& app) {
    if (instance_) {
        instance_->listen([this, &app] {
            if (callback_) callback_(app, {}, {});
        });
    }
    return success();
}

void SingleInstancePlugin::on_exit(Application&) {
    if (instance_) instance_->release();
}

}  // namespace tickwell
