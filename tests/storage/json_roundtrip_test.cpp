// Every written form of a generated M workspace reads back as the same
// workspace, through the text reader and through the parsed-value reader.
#include <gtest/gtest.h>

#include <regex>

#include "bench/workspace_generator.hpp"
#include "storage/json_read.hpp"
#include "storage/json_value.hpp"
#include "storage/json_write.hpp"

namespace tickwell {
namespace {

// Three written forms must each read back equal to the generated data: pretty text from the record
// writer, compact text, and pretty text from the value tree. The compact text is then parsed with
// simdjson and given to the value reader, which reads the parsed tree instead of text.
TEST(JsonRoundTrip, GeneratedMWorkspace) {
    const AppData data = generate_workspace(kWorkspaceM);
    // Checks that the generator kept the M size. Otherwise the equality checks below could pass on
    // a nearly empty workspace.
    ASSERT_EQ(data.tasks.size(), kWorkspaceM.tasks);

    const std::string compact = serialize_app_data(data);
    for (const std::string& text : {app_data_to_pretty_json(data), compact, to_pretty_json(app_data_to_json_value(data))}) {
        const Result<AppData> back = read_app_data_json(text);
        ASSERT_TRUE(back.ok()) << back.message();
        EXPECT_TRUE(*back == data);
    }

    simdjson::dom::parser parser;
    simdjson::dom::element root;
    ASSERT_EQ(parser.parse(compact).get(root), simdjson::SUCCESS);
    // The result of get_object is taken through value_unsafe, so this line relies on the compact
    // text's root being a JSON object.
    const Result<AppData> parsed = read_app_data_value(root.get_object().value_unsafe());
    ASSERT_TRUE(parsed.ok()) << parsed.message();
    EXPECT_TRUE(*parsed == data);
}

TEST(WorkspaceGenerator, DeterministicAndRealistic) {
    const AppData a = generate_workspace(kWorkspaceS);
    EXPECT_TRUE(a == generate_workspace(kWorkspaceS));
    // A different seed must give a different workspace. Otherwise the first equality could pass
    // for a generator that ignores its seed.
    EXPECT_FALSE(a == generate_workspace(kWorkspaceS, kDefaultWorkspaceSeed + 1));
    EXPECT_EQ(a.projects.size(), 20u);
    EXPECT_EQ(a.notes.size(), 100u);

    const std::regex task_id("task-[0-9]{13}-[0-9a-z]{6}");
    // The empty alternative before the bar lets an empty due date match. Any other due date must
    // have the four-two-two digit date shape.
    const std::regex due("|[0-9]{4}-[0-9]{2}-[0-9]{2}");
    std::size_t completed = 0, non_ascii = 0;
    for (const Task& t : a.tasks) {
        EXPECT_TRUE(std::regex_match(t.id, task_id)) << t.id;
        EXPECT_TRUE(std::regex_match(t.due_date, due)) << t.due_date;
        EXPECT_GE(t.title.size(), 20u);
        // A completed task must have a completion stamp, and an open task must have none.
        EXPECT_EQ(t.completed, t.completed_at.has_value());
        completed += t.completed;
        // Counts bytes at or above 0x80, which are the non-ASCII bytes of the UTF-8 titles.
        for (unsigned char c : t.title) non_ascii += c >= 0x80;
    }
    // About 30 percent of tasks must be completed, within 25 to 35 percent.
    EXPECT_NEAR(static_cast<double>(completed) / a.tasks.size(), 0.3, 0.05);
    EXPECT_GT(non_ascii, 0u);
}

}  // namespace
}  // namespace tickwell
