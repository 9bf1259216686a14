// Where the user's data folder is, from the environment as the program sees it.
#include "base/data_home.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or unsets a variable for one test and puts it back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataHome, FromTheEnvironment) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    for (const Case& c : {Case{"/x/data", "/home/u", "/x/data"}, Case{"relative/data", "/home/u", "/home/u/.local/share"},
                          Case{"", "/home/u", "/home/u/.local/share"}, Case{nullptr, "/home/u", "/home/u/.local/share"},
                          Case{nullptr, "", ""}, Case{nullptr, nullptr, ""}, Case{"/x/data", nullptr, "/x/data"}}) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "<unset>") + " " + (c.home ? c.home : "<unset>"));
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(tickwell::data_home().string(), c.expected);
    }
}

}  // namespace
