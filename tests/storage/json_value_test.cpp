// The value form: objects keep byte-wise sorted keys, one value per key.
#include <gtest/gtest.h>

#include "storage/json_read.hpp"
#include "storage/json_value.hpp"
#include "storage/json_write.hpp"

namespace tickwell {
namespace {

// Collects an object's keys in stored order, which is how these tests observe the sorting.
std::vector<std::string> keys_of(const JsonValue& object) {
    std::vector<std::string> keys;
    for (const auto& member : object.as_object()) keys.push_back(member.first);
    return keys;
}

using Keys = std::vector<std::string>;

TEST(JsonValue, RecordKeyOrders) {
    // The fields follow the record order id, projectId, title, note, dueDate, priority, completed,
    // createdAt, completedAt. The task is completed with completedAt "d".
    const Task task{"t", "p", "x", "", "", "low", true, "c", "d"};
    // The value form stores keys in byte-wise sorted order, not in the fixed record order that the
    // record writers use.
    EXPECT_EQ(keys_of(record_to_json_value(task)),
              (Keys{"completed", "completedAt", "createdAt", "dueDate", "id", "note", "priority", "projectId", "title"}));
    // Default-built records still produce every key, because empty fields are written rather than
    // dropped.
    EXPECT_EQ(keys_of(record_to_json_value(Project{})), (Keys{"color", "createdAt", "description", "id", "name", "notes"}));
    EXPECT_EQ(keys_of(record_to_json_value(Note{})), (Keys{"body", "createdAt", "id", "projectId", "title", "updatedAt"}));
    // An empty workspace still has all three list keys, in sorted order.
    EXPECT_EQ(keys_of(app_data_to_json_value({})), (Keys{"notes", "projects", "tasks"}));
}

TEST(JsonValue, TaskValues) {
    Task task{"t", "p", "x", "", "", "low", true, "c", "d"};
    const JsonValue value = record_to_json_value(task);
    EXPECT_EQ(*value.find("completed"), JsonValue(true));
    EXPECT_EQ(*value.find("completedAt"), JsonValue("d"));
    // Once completed_at is cleared, the key holds null instead of disappearing, and the count of 9
    // confirms that no key was dropped.
    task.completed_at.reset();
    const JsonValue without = record_to_json_value(task);
    EXPECT_TRUE(without.find("completedAt")->is_null());
    EXPECT_EQ(without.as_object().size(), 9u);
}

TEST(JsonValue, InsertSortsByteWiseAndReplaces) {
    JsonValue object = JsonValue::object();
    // The keys are inserted in a scrambled order. Byte-wise comparison puts "Z" (0x5A) before "_"
    // (0x5F) before the lowercase keys, and puts "é" last because its first UTF-8 byte is above
    // 0x7F.
    for (const char* key : {"é", "b", "Z", "a", "savedAt", "_"}) object.insert(key, JsonValue(1));
    // Inserting an existing key replaces its value; it does not add a second member.
    object.insert("b", JsonValue("again"));
    EXPECT_EQ(keys_of(object), (Keys{"Z", "_", "a", "b", "savedAt", "é"}));
    EXPECT_EQ(*object.find("b"), JsonValue("again"));
    // A key that is absent gives a null pointer, not an exception.
    EXPECT_EQ(object.find("missing"), nullptr);
}

TEST(JsonValue, SnapshotShapedTextReadsBack) {
    AppData data;
    data.projects.push_back({"p1", "Home", "", "", "#fff", "c"});
    data.tasks.push_back({"t1", "p1", "Tab\tand 🚀", "", "", "low", false, "c", std::nullopt});
    JsonValue snapshot = app_data_to_json_value(data);
    // Snapshot-only keys such as savedAt and device go into sorted position among the list keys.
    // The reads at the end show that both readers ignore them.
    snapshot.insert("savedAt", JsonValue(std::int64_t{1734350000}));
    snapshot.insert("device", JsonValue("laptop"));
    EXPECT_EQ(keys_of(snapshot), (Keys{"device", "notes", "projects", "savedAt", "tasks"}));

    const std::string pretty = to_pretty_json(snapshot);
    // The pretty form indents two spaces per level, puts ": " after each key and places each
    // member on its own line.
    EXPECT_TRUE(pretty.starts_with("{\n  \"device\": \"laptop\",\n  \"notes\": [],\n  \"projects\": [\n    {\n      \"color\": \"#fff\","));
    EXPECT_NE(pretty.find("\n  \"savedAt\": 1734350000,\n"), std::string::npos);
    // The tab is written as the \t escape, while the emoji stays as raw UTF-8 bytes.
    EXPECT_NE(pretty.find("\"title\": \"Tab\\tand 🚀\"\n    }\n  ]\n}"), std::string::npos);
    EXPECT_EQ(pretty.back(), '}');
    EXPECT_EQ(*read_app_data_json(pretty), data);
    EXPECT_EQ(*read_app_data_json(to_compact_json(snapshot)), data);
}

TEST(JsonValue, WrittenLikeTheRecordWriters) {
    // The value writers use the same layout as the record writers, but the top-level keys come out
    // sorted (notes, projects, tasks), not as projects, tasks, notes.
    EXPECT_EQ(to_pretty_json(app_data_to_json_value({})), "{\n  \"notes\": [],\n  \"projects\": [],\n  \"tasks\": []\n}");
    EXPECT_EQ(to_compact_json(app_data_to_json_value({})), R"({"notes":[],"projects":[],"tasks":[]})");
    // An empty object prints as "{}" with no inner newline, even in pretty form.
    EXPECT_EQ(to_pretty_json(JsonValue::object()), "{}");
    EXPECT_EQ(to_compact_json(JsonValue::array({JsonValue(), JsonValue(false), JsonValue(-3)})), "[null,false,-3]");
}

}  // namespace
}  // namespace tickwell
