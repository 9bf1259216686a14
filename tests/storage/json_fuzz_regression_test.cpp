// Inputs the fuzzer kept, its seed corpus and a few hand-made hostile texts,
// each held to the fuzz target's properties.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/read_app_data_check.hpp"

namespace tickwell {
namespace {

// The fuzz folder is a sibling of the test data folder: the parent of TICKWELL_TEST_DATA, plus
// "fuzz".
const std::filesystem::path kFuzzDir = std::filesystem::path(TICKWELL_TEST_DATA).parent_path() / "fuzz";

std::string file_text(const std::filesystem::path& path) {
    // Binary mode hands every byte, including NUL and carriage returns, to the check unchanged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(JsonFuzzRegression, KeptInputs) {
    std::size_t count = 0;
    for (const char* folder : {"regressions", "corpus"}) {
        for (const auto& entry : std::filesystem::directory_iterator(kFuzzDir / folder)) {
            SCOPED_TRACE(entry.path().string());
            // An empty result from check_read_app_data is what the test takes as every property
            // holding.
            EXPECT_EQ(check_read_app_data(file_text(entry.path())), "");
            ++count;
        }
    }
    // A missing or empty folder would otherwise pass with nothing checked.
    EXPECT_GT(count, 0u);
}

TEST(JsonFuzzRegression, HostileTexts) {
    const std::string empty = R"({"projects":[],"tasks":[]})";
    // The texts cover deep nesting, nesting under an unknown key, and a NUL after or inside the
    // text. They also cover an unpaired surrogate escape, number overflow, a name of 1 << 20 =
    // 1048576 bytes, a key repeated through an escape, truncated input and empty or blank text.
    // Each must keep the properties whether it reads or fails.
    const std::string hostile[] = {
        std::string(100'000, '['),
        "{\"x\":" + std::string(5'000, '[') + std::string(5'000, ']') + ",\"projects\":[],\"tasks\":[]}",
        empty + std::string(1, '\0'),
        std::string(empty.data(), 5) + std::string(1, '\0') + empty.substr(5),
        R"({"projects":[],"tasks":[["t","p","\u0000\ud83d\ude80","","","",false,"",null]]})",
        R"({"projects":[],"tasks":[["\ud800","p","","","","",false,"",null]]})",
        R"({"x":1e999,"projects":[],"tasks":[]})",
        R"({"x":-0.0e-0,"y":18446744073709551615,"projects":[],"tasks":[]})",
        R"({"projects":[],"tasks":[],"notes":[["n","p","","\xe6\x97)",
        "{\"projects\":[[\"p\",\"" + std::string(1 << 20, 'e') + "\",\"\",\"\",\"\",\"\"]],\"tasks\":[]}",
        R"({"\u0070rojects":[],"tasks":[],"tasks":[]})",
        "\xEF\xBB\xBF" + empty,
        "\xEF\xBB",
        "",
        "  ",
        "[",
        "]",
    };
    for (const std::string& text : hostile) {
        // Only the first 80 bytes go into the trace, since some texts are megabytes long.
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_EQ(check_read_app_data(text), "");
    }
}

}  // namespace
}  // namespace tickwell
