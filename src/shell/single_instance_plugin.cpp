#include "shell/single_instance_plugin.hpp"

#include <cstdlib>

#include "shell/webview.hpp"

namespace tickwell {

Result<void> SingleInstancePlugin::before_gtk(Application& app) {
    // A web driver starts its own copy of the test build beside any other.
    if (automation_requested()) return success();
    instance_.emplace(SingleInstance::acquire(app.context().identifier));
    if (!instance_->is_primary()) std::exit(0);
    return success();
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
