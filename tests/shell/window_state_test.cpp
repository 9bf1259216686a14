/*
 * Tests the window-state file, which maps window names to size, position and flags: the map is
 * written through a temporary file and read back, and missing, damaged or malformed entries read
 * as absent. Each test uses its own folder under the system temporary directory, removed before
 * and after the test.
 */
#include "shell/window_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tickwell {
namespace {

class WindowStateFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Joining the random seed and the test name keeps separate runs and separate tests from
        // sharing one folder.
        dir = std::filesystem::temp_directory_path() /
              ("tickwell-window-state-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const std::string& text) {
        std::filesystem::create_directories(dir);
        std::ofstream(file()) << text;
    }
    // The file sits in a config folder under dir, which SetUp never creates.
    std::filesystem::path file() const { return dir / "config" / ".window-state.json"; }
    std::filesystem::path dir;
};

TEST_F(WindowStateFile, RoundTripsEveryKindOfState) {
    WindowStates states{{"main", {.width = 1000, .height = 700, .x = -20, .y = 90, .maximized = true,
                                  .visible = false, .decorated = false, .fullscreen = true}},
                        {"other", {.width = 300, .height = 200, .x = 0, .y = 0}}};
    ASSERT_TRUE(write_window_states(file(), states).ok());  // makes the folder too
    EXPECT_EQ(read_window_states(file()), states);
    // Nothing beside it: the temporary file it was written through is renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()), {}), 1);
}

TEST_F(WindowStateFile, MissingOrDamagedFilesReadAsNoStateAndBadEntriesAreSkipped) {
    // A missing file gives an empty map, not an error.
    EXPECT_TRUE(read_window_states(file()).empty());
    std::filesystem::create_directories(file().parent_path());
    // Truncated JSON also reads as no state at all.
    std::ofstream(file()) << "{\"main\": {\"width\": 10";
    EXPECT_TRUE(read_window_states(file()).empty());
    std::ofstream(file()) << R"({"main": {"width": 800, "height": 600, "x": 1, "y": 2},
                                 "zero": {"width": 0, "height": 600, "x": 1, "y": 2},
                                 "text": {"width": "800", "height": 600, "x": 1, "y": 2},
                                 "list": [1, 2]})";
    // Zero width, a width given as text, and a non-object entry are each dropped, while main
    // survives.
    auto states = read_window_states(file());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states.at("main"), (WindowState{.width = 800, .height = 600, .x = 1, .y = 2}));
}

}  // namespace
}  // namespace tickwell
