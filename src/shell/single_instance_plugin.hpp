// One running program per user: a second launch asks the first to act and ends with 0.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/application.hpp"
#include "shell/single_instance.hpp"

namespace tickwell {

class SingleInstancePlugin : public Plugin {
public:
    // Runs in the first process for each later launch, with that launch's
    // arguments and working folder (this platform hands neither over).
    using Callback = std::function<void(Application&, const std::vector<std::string>& args, const std::string& cwd)>;
    explicit SingleInstancePlugin(Callback callback) : callback_(std::move(callback)) {}

    std::string_view name() const override { return "single-instance"; }
    // A second launch has asked the running one to show its window: the start ends with 0.
    Result<StartOutcome> before_display(Application& app) override;
    Result<void> initialize(Application& app) override;
    void on_exit(Application& app) override;

private:
    Callback callback_;
    std::optional<SingleInstance> instance_;
};

}  // namespace tickwell
